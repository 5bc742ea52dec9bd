#pragma once
// The program model of the RPN compiler: RpnInstr, one step of an HP-41
// keystroke program; its operand RpnOperand; the postfix description of XROM
// calls (XROMMerge, PostfixKind); the tables of one-byte functions and of
// register names. On top of it the operations between parsing and output:
// the bytes of a step and its size, the field-width checks, the END check,
// null steps, the global label chain, the RAM check, and the text form of
// operands and alpha texts.
//
// A program is a list of assembler nodes whose instruction nodes carry the
// steps and whose contexts are RPN contexts. Values are immutable; every
// operation returns new values.

#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "object/expr/expr.hpp"
#include "object/nut/alternative_storage.hpp"
#include "translator/assembler/context.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/node.hpp"
#include "translator/target/nut/asm_instruction.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut::rpn {

using Bytes = common::Bytes;

class RpnInstr;
class RpnOperand;

namespace step_detail {
using instruction_detail::ConstructorName;

template <typename T, typename Variant> inline constexpr bool isAlternative = false;
template <typename T, typename... Ts>
inline constexpr bool isAlternative<T, std::variant<Ts...>> = (std::same_as<T, Ts> || ...);

template <typename Alternatives> struct StorageOf;
template <typename... Ts> struct StorageOf<std::variant<Ts...>> {
  using type = instruction_detail::AlternativeStorage<Ts...>;
};
} // namespace step_detail

// ---------------------------------------------------------------------------
// Postfix operands of XROM calls

// The function takes a register operand; a call whose operand equals the
// default stores no operand step.
struct SemiMergedPostfix {
  std::optional<Boxed<RpnOperand>> defaultOperand;
  friend bool operator==(const SemiMergedPostfix&, const SemiMergedPostfix&);
};
// The function takes two register operands.
struct SemiMergedDual {
  friend bool operator==(const SemiMergedDual&, const SemiMergedDual&) = default;
};
// The function takes an integer.
struct SemiMergedIntegerLiteral {
  friend bool operator==(const SemiMergedIntegerLiteral&,
                         const SemiMergedIntegerLiteral&) = default;
};

using PostfixKind = std::variant<SemiMergedPostfix, SemiMergedDual, SemiMergedIntegerLiteral>;

// How an XROM call takes its postfix operand: the merged step that carries
// it (its bytes follow the two XROM bytes and count as part of the call),
// the kind, and the text that listings append to the function's name.
struct XROMMerge {
  std::optional<Boxed<RpnInstr>> step;
  PostfixKind kind;
  std::string text;
  friend bool operator==(const XROMMerge&, const XROMMerge&);
};

// ---------------------------------------------------------------------------
// Operands

// The operand byte itself: a register, flag, digit count or label number.
struct OpNumeric {
  std::uint8_t value;
  friend bool operator==(const OpNumeric&, const OpNumeric&) = default;
};
// A text operand; for a global label the key-assignment byte comes first.
struct OpAlpha {
  Bytes text;
  friend bool operator==(const OpAlpha&, const OpAlpha&) = default;
};
// The register that holds the operand, without the indirect bit.
struct OpIndirect {
  std::uint8_t value;
  friend bool operator==(const OpIndirect&, const OpIndirect&) = default;
};
// A resolved numbered-label jump: the label number, the size of the chosen
// jump form (2 or 3 bytes) and its displacement word.
struct OpNumericDisp {
  std::uint8_t label;
  std::pair<std::int64_t, std::uint64_t> displacement;
  friend bool operator==(const OpNumericDisp&, const OpNumericDisp&) = default;
};
// An XROM function by module and function number, with its name and
// language where known.
struct OpXROM {
  std::pair<std::uint8_t, std::uint8_t> number;
  std::optional<std::pair<std::string, Language>> name;
  std::optional<XROMMerge> merge;
  friend bool operator==(const OpXROM&, const OpXROM&) = default;
};
// A function of the module being built, by the name of its `.local`
// declaration; it has no number yet.
struct OpXROMLocal {
  std::string name;
  std::optional<XROMMerge> merge;
  friend bool operator==(const OpXROMLocal&, const OpXROMLocal&) = default;
};

class RpnOperand {
public:
  using Alternatives =
      std::variant<OpNumeric, OpAlpha, OpIndirect, OpNumericDisp, OpXROM, OpXROMLocal>;

  template <typename T>
  requires step_detail::isAlternative<std::remove_cvref_t<T>, Alternatives>
  RpnOperand(T&& alternative)
      : alternative_(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(alternative)) {}

  const Alternatives& alternative() const { return alternative_; }
  template <typename T> const T* get() const { return std::get_if<T>(&alternative_); }

  friend bool operator==(const RpnOperand&, const RpnOperand&) = default;

private:
  Alternatives alternative_;
};

// ---------------------------------------------------------------------------
// Steps

// A step of bytes: an encoded step, a number entry or a text.
template <step_detail::ConstructorName Name> struct ByteStep {
  static constexpr std::string_view name = Name.view();
  Bytes bytes;
  friend bool operator==(const ByteStep&, const ByteStep&) = default;
};

// A step already in encoded form: the one-byte functions and the null step.
using RpnInstrBytes = ByteStep<"RpnInstr">;
// A number entry: its digit-entry bytes (0x10 to 0x1C) in keying order.
using RpnNumber = ByteStep<"RpnNumber">;
// A text step.
using RpnAlpha = ByteStep<"RpnAlpha">;

// A step with one operand, spelled `Mnemonic` on the calculator.
template <step_detail::ConstructorName Name, step_detail::ConstructorName Mnemonic>
struct OperandStep {
  static constexpr std::string_view name = Name.view();
  static constexpr std::string_view mnemonic = Mnemonic.view();
  RpnOperand operand;
  friend bool operator==(const OperandStep&, const OperandStep&) = default;
};

using XROM = OperandStep<"XROM", "XROM">;
using LBL = OperandStep<"LBL", "LBL">;
using GTO = OperandStep<"GTO", "GTO">;
using XEQ = OperandStep<"XEQ", "XEQ">;

// A register-operand instruction: `Code` is its operation byte in the
// two-byte form (operation, operand).
template <step_detail::ConstructorName Name, step_detail::ConstructorName Mnemonic,
          std::uint8_t Code>
struct RegisterStep {
  static constexpr std::string_view name = Name.view();
  static constexpr std::string_view mnemonic = Mnemonic.view();
  static constexpr std::uint8_t code = Code;
  RpnOperand operand;
  friend bool operator==(const RegisterStep&, const RegisterStep&) = default;
};

using RCL = RegisterStep<"RCL", "RCL", 0x90>;
using STO = RegisterStep<"STO", "STO", 0x91>;
using STOPlus = RegisterStep<"STOPlus", "ST+", 0x92>;
using STOMinus = RegisterStep<"STOMinus", "ST-", 0x93>;
using STOMult = RegisterStep<"STOMult", "ST*", 0x94>;
using STODivide = RegisterStep<"STODivide", "ST/", 0x95>;
using ISG = RegisterStep<"ISG", "ISG", 0x96>;
using DSE = RegisterStep<"DSE", "DSE", 0x97>;
using VIEW = RegisterStep<"VIEW", "VIEW", 0x98>;
using XCHG = RegisterStep<"XCHG", "X<>", 0xCE>;
using EREG = RegisterStep<"EREG", "ΣREG", 0x99>;
using ASTO = RegisterStep<"ASTO", "ASTO", 0x9A>;
using ARCL = RegisterStep<"ARCL", "ARCL", 0x9B>;
using FIX = RegisterStep<"FIX", "FIX", 0x9C>;
using SCI = RegisterStep<"SCI", "SCI", 0x9D>;
using ENG = RegisterStep<"ENG", "ENG", 0x9E>;
using TONE = RegisterStep<"TONE", "TONE", 0x9F>;
using SF = RegisterStep<"SF", "SF", 0xA8>;
using CF = RegisterStep<"CF", "CF", 0xA9>;
using FSqC = RegisterStep<"FSqC", "FS?C", 0xAA>;
using FCqC = RegisterStep<"FCqC", "FC?C", 0xAB>;
using FSq = RegisterStep<"FSq", "FS?", 0xAC>;
using FCq = RegisterStep<"FCq", "FC?", 0xAD>;

// A global label or END with the two bytes of its chain link.
struct RpnChain {
  Boxed<RpnInstr> step;
  Bytes chain;
  friend bool operator==(const RpnChain&, const RpnChain&);
};

// A machine-code instruction in a module program; it has no step bytes.
struct RpnMCODE {
  AsmInstrNut instruction;
  friend bool operator==(const RpnMCODE&, const RpnMCODE&) = default;
};

// The end of the program.
struct END {
  friend bool operator==(const END&, const END&) = default;
};

class RpnInstr {
public:
  // The alternatives, a list of types: a step holds its alternative in an
  // AlternativeStorage, which compiles in far less time than a std::variant
  // of as many (see the class).
  using Alternatives =
      std::variant<RpnInstrBytes, RpnNumber, XROM, RpnAlpha, LBL, GTO, XEQ, RCL, STO, STOPlus,
                   STOMinus, STOMult, STODivide, ISG, DSE, VIEW, XCHG, EREG, ASTO, ARCL, FIX, SCI,
                   ENG, TONE, SF, CF, FSqC, FCqC, FSq, FCq, RpnChain, RpnMCODE, END>;

  template <typename T>
  requires step_detail::isAlternative<std::remove_cvref_t<T>, Alternatives>
  RpnInstr(T&& alternative)
      : alternative_(std::in_place_type<std::remove_cvref_t<T>>, std::forward<T>(alternative)) {}

  // Copying, moving, destroying and comparing visit every alternative: they
  // are compiled once, in instruction.cpp.
  RpnInstr(const RpnInstr& other);
  RpnInstr(RpnInstr&& other) noexcept;
  RpnInstr& operator=(const RpnInstr& other);
  RpnInstr& operator=(RpnInstr&& other) noexcept;
  ~RpnInstr();

  // Calls f with the alternative held; f gives the same type for every one.
  template <typename F> decltype(auto) visit(F&& f) const { return alternative_.visit(f); }
  template <typename T> const T* get() const { return alternative_.template getIf<T>(); }

  friend bool operator==(const RpnInstr& a, const RpnInstr& b);

private:
  step_detail::StorageOf<Alternatives>::type alternative_;
};

// The register-operand instructions, whatever their operation.
template <typename T> struct IsRegisterStep : std::false_type {};
template <step_detail::ConstructorName Name, step_detail::ConstructorName Mnemonic,
          std::uint8_t Code>
struct IsRegisterStep<RegisterStep<Name, Mnemonic, Code>> : std::true_type {};
template <typename T> inline constexpr bool isRegisterStep = IsRegisterStep<T>::value;

// ---------------------------------------------------------------------------
// Programs

using RpnNode = assembler::Node<RpnInstr>;
using Program = std::vector<RpnNode>;
// Messages in place of a program.
using Messages = std::vector<std::string>;

// The step of an instruction node; any other node is an internal error.
const RpnInstr& rpnInNode(const RpnNode& node);

// ---------------------------------------------------------------------------
// Vocabulary tables

struct CodeName {
  int code;
  std::string_view name;
};

// The one-byte functions, codes 0x40 to 0x8F in ascending order.
extern const std::array<CodeName, 80> singleInstructions;

// The named operand bytes, codes 0x66 to 0x7F in ascending order; the names
// are case-sensitive.
extern const std::array<CodeName, 26> registerOperands;

// ---------------------------------------------------------------------------
// Step encoding

// The encoded form of a step: always an RpnInstrBytes step. An XROM call
// with a merged step is followed by that step's bytes. Shapes that an
// earlier stage removes (an unresolved jump, a bare END, a call by name, a
// machine-code step) and operands outside their fields are internal errors.
RpnInstr compile1(const RpnInstr& step);

// The encoded step as it lies in program memory, one byte string per
// memory step: the merged step of an XROM call is a step of its own. The
// concatenation is the bytes of compile1.
std::vector<Bytes> encodeSteps(const RpnInstr& step);

// The two-byte form of a register instruction: (code, r) for OpNumeric r,
// (code, r + 0x80) for OpIndirect r.
Bytes rpn2(std::uint8_t code, const RpnOperand& operand);

// The number of program bytes of a step: global labels and END in their
// chained sizes, XROM calls with their merged step, numbered jumps not yet
// resolved in their largest form (3 bytes).
std::int64_t sizeOf(const RpnInstr& step);

// What keeps a step from being encoded: an operand or text that does not fit
// its field, as a message that names the step; nothing when every field
// fits. Steps without an encoding of their own (machine code, calls by name)
// are checked only for their merged step.
std::optional<std::string> fieldWidthFault(const RpnInstr& step);

// ---------------------------------------------------------------------------
// Program checks, null steps and the global label chain

// The program must end with its one END; an END before the last step is
// reported at its position.
std::expected<Program, Messages> sanityCheckProgram(const Program& program);

// A null step between every two number entries that follow each other.
Program addNull(const Program& program);

// The context of a null step inserted after a number entry: the step
// number one lower; a source position stays, as the null ends the number
// entry written there.
assembler::Context clobberPos(const assembler::Context& context);

// Where a program's chain starts. In RAM the calculator's chain ends at the
// program's first global label or END, whose link is 0. A program in a
// module counts that first link from a point before its first step that
// makes the whole program end on a register boundary.
enum class ChainStart : std::uint8_t { Module, RAM };

// The total size of the program in bytes and the program with its global
// labels and END steps wrapped in RpnChain with their chain links. Every
// step whose fields do not fit, and every link of 512 registers or more,
// gives a message with the position of its step.
std::expected<std::pair<std::int64_t, Program>, Messages> buildChain(const Program& program,
                                                                     ChainStart start);

// A RAM program must not call functions of its own module: the first call
// of one is reported at its position.
std::expected<Program, Messages> ensureRamProgram(const Program& program);

// The registers of 7 bytes that n bytes fill, and the bytes in the last one
// (7 when it is full or when n is 0).
template <std::integral T> std::pair<T, T> registerCount(T n) {
  T q = n / 7;
  T r = n % 7;
  if (r < 0) {
    r += 7;
    --q;
  }
  if (r == 0)
    return {q, T{7}};
  return {static_cast<T>(q + 1), r};
}

// ---------------------------------------------------------------------------
// Operand and alpha text

// The escape letters of the control characters and the backslash.
const std::map<char32_t, char32_t>& ctrlMap();

// True for the bytes that a quoted text cannot hold: all but 0x20 to 0x7A
// and the keys of ctrlMap.
bool nonAscii(std::uint8_t code);

// A numeric operand: a register name, two digits below 10, else decimal.
std::string operand(std::uint8_t n);

// The values of bytes in decimal: "[" and "]" around them, "," between.
std::string byteList(const Bytes& text);

// An alpha text: quoted when every byte can be written so (an append text
// after ">"), else the list of its byte values. A quoted text writes the
// calculator's own characters (μ, ⊀, ≠, Σ, ├) as themselves.
std::string alphaText(const Bytes& text);

// A label name (an alpha operand): quoted when every byte can be written
// so, else the list of its byte values. It has no append form, as a label
// may start with ├ (code 0x7F), which it writes as that character.
std::string labelText(const Bytes& name);

// The text of an operand, never parenthesised. An OpXROMLocal operand has
// no text: an internal error.
void showsPrec(std::string& out, int prec, const RpnOperand& op);

} // namespace vornale::translator::target::nut::rpn

namespace vornale::common {

template <> struct EnumInfo<translator::target::nut::rpn::ChainStart> {
  static constexpr std::string_view typeName = "ChainStart";
  static constexpr std::array<std::string_view, 2> names = {"Module", "RAM"};
};

} // namespace vornale::common
