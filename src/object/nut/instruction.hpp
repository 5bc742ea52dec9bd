#pragma once
// The Nut instruction model: processor variants, word-select fields,
// register names, and InstrNut, one Nut instruction, pseudo-instruction or
// assembler item; with the records that hand this vocabulary to the generic
// tools (OperandModule, NutDisasmContext, TargetRecord), the structural text
// form of instructions and their structural equality.
//
// InstrNut<O, E, D> is generic over its operand type O, the type of every
// jump target, constant, flag and register number an instruction carries:
// relocatable expressions in the assembler and the RPN compiler, 16-bit words
// in the debugger's decoder. E and D are the types of the two assembler items
// that do not depend on O, the expression of an `Equ` and the directive of a
// `DIRECTIVE`: they belong to the expression language and to the assembler,
// which are layered on top of this model, so the tools fix them once
// (InstrNut<Expr, Expr, Directive>).

#include "common/enum.hpp"
#include "common/show.hpp"
#include "common/symbol.hpp"
#include "object/nut/alternative_storage.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut {

// ---------------------------------------------------------------------------
// Processor variants, fields and registers

enum class CPU : std::uint8_t { Nut, VUZE };

inline constexpr CPU defaultCPU = CPU::Nut;

// The word-select field of a register instruction. The first eight are, in
// order, the field codes 0 to 7 of bits 2 to 4 of a register instruction
// word; the last five are internal selectors that no field name yields.
enum class Field : std::uint8_t {
  Field_PT,
  Field_X,
  Field_WPT,
  Field_W,
  Field_PQ,
  Field_XS,
  Field_M,
  Field_S,
  Field_PT2,
  Field_ADR,
  Field_KY,
  Field_ST,
  Field_NIL,
};

// Registers and machine state items as instructions, the simulator and the
// debugger name them.
enum class Reg : std::uint8_t {
  Reg_A,
  Reg_B,
  Reg_C,
  Reg_M,
  Reg_N,
  Reg_G,
  Reg_ST,
  Reg_STH,
  Reg_T,
  PC,
  CY,
  Reg_FI,
  Reg_P,
  Reg_Q,
  PActive,
  HexMode,
  Cycles,
  DADD,
  PFAD,
  BankStatus,
  Reg_SP,
};

// The display texts: "pt" ... "s" for the encodable fields and the empty
// text for the internal ones; "a", "b", ..., "stk" for the registers. Both
// mnemonic sets write registers this way, and the HP set fields.
std::string_view fieldText(Field f);
std::string_view regText(Reg r);

// The display text whatever the precedence; never parenthesised. (CPU shows
// as its value name, "Nut" or "VUZE".)
void showsPrec(std::string& out, int prec, Field f);
void showsPrec(std::string& out, int prec, Reg r);

// ---------------------------------------------------------------------------
// The records of the mnemonic sets and of instruction text

// How one mnemonic set spells field operands: the reader of its field names,
// the name of each field (empty for a field the set cannot name), and whether
// it is the JDA set (true) or the HP set (false), which also selects the
// mnemonics of instruction text.
struct OperandModule {
  std::optional<Field> (*fieldFromName)(std::string_view name);
  std::string_view (*fieldName)(Field f);
  bool jda;
};

// What instruction text needs besides the instruction: the renderers of
// short jump targets, of labels and long targets, and of constants, and the
// mnemonic set.
template <typename O> struct NutDisasmContext {
  std::function<std::string(const O&)> showdisp;
  std::function<std::string(const O&)> showlab;
  std::function<std::string(const O&)> showcon;
  OperandModule disOperandModule;
};

// The Nut target of one assembler or RPN compiler run.
struct TargetRecord {
  CPU cpu;
  std::function<bool(CPU)> cpuIs;
  OperandModule operandModule;
};

// ---------------------------------------------------------------------------
// The alternatives of InstrNut

template <typename O, typename E, typename D> class InstrNut;

// A value held apart and shared, since values are never changed: a nested
// instruction, or a large alternative of an instruction.
template <typename T> class Boxed {
public:
  Boxed(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }

private:
  std::shared_ptr<const T> value_;
};

template <typename T> void showsPrec(std::string& out, int prec, const Boxed<T>& b) {
  common::shows(out, prec, *b);
}

namespace instruction_detail {

// Every alternative lists its fields in declaration order with fields(). The
// operand fields are marked, so that the text form, the equality and the
// generic construction treat them by their kind, not by their type (an
// operand of type std::uint16_t is still an operand, unlike INVALID's word).
template <typename O> struct OperandField { const O& value; };
template <typename O> struct OperandListField { const std::vector<O>& values; };

template <typename O> OperandField<O> operand(const O& v) { return {v}; }
template <typename O> OperandListField<O> operandList(const std::vector<O>& v) { return {v}; }

template <typename T> struct FieldView { using type = const T&; };
template <typename O> struct FieldView<OperandField<O>> { using type = OperandField<O>; };
template <typename O> struct FieldView<OperandListField<O>> { using type = OperandListField<O>; };

// The field list: the marked operand fields by value, all others by reference.
template <typename... Ts> auto fieldsOf(const Ts&... fields) {
  return std::tuple<typename FieldView<Ts>::type...>(fields...);
}

template <typename O> void showsPrec(std::string& out, int prec, const OperandField<O>& f) {
  common::shows(out, prec, f.value);
}
template <typename O> void showsPrec(std::string& out, int, const OperandListField<O>& f) {
  common::showList(out, f.values);
}

// The name of an alternative, as the argument of the templates that several
// alternatives share.
template <std::size_t N> struct ConstructorName {
  char text[N];
  constexpr ConstructorName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

} // namespace instruction_detail

// An alternative without fields.
template <instruction_detail::ConstructorName Name> struct Nullary {
  static constexpr std::string_view name = Name.view();
  auto fields() const { return std::tuple<>{}; }
};

// A conditional transfer: a true condition acts on carry set, a false one
// on carry clear.
template <instruction_detail::ConstructorName Name, typename O> struct ConditionalTransfer {
  static constexpr std::string_view name = Name.view();
  bool onCarry;
  O target; // for GO, the debugger's decoder gives the signed displacement in words
  auto fields() const {
    return instruction_detail::fieldsOf(onCarry, instruction_detail::operand(target));
  }
};

template <typename O> using GO = ConditionalTransfer<"GO", O>;
template <typename O> using GOLONG = ConditionalTransfer<"GOLONG", O>;
template <typename O> using GOSUB = ConditionalTransfer<"GOSUB", O>;

// A register and a field.
template <instruction_detail::ConstructorName Name> struct RegisterField {
  static constexpr std::string_view name = Name.view();
  Reg r;
  Field field;
  auto fields() const { return instruction_detail::fieldsOf(r, field); }
};
// dest := left op right over the field.
template <instruction_detail::ConstructorName Name> struct RegisterArithmetic {
  static constexpr std::string_view name = Name.view();
  Reg dest;
  Reg left;
  Reg right;
  Field field;
  auto fields() const { return instruction_detail::fieldsOf(dest, left, right, field); }
};
// Two registers and a field.
template <instruction_detail::ConstructorName Name> struct RegisterPair {
  static constexpr std::string_view name = Name.view();
  Reg first;
  Reg second;
  Field field;
  auto fields() const { return instruction_detail::fieldsOf(first, second, field); }
};

using CLR = RegisterField<"CLR">;
using ADD = RegisterArithmetic<"ADD">;
using SUB = RegisterArithmetic<"SUB">;
using INC = RegisterField<"INC">;
using DEC = RegisterField<"DEC">;
using NEG = RegisterField<"NEG">;
using COMPLEMENT = RegisterField<"COMPLEMENT">;
// Copies the field of the first register (the source) into the second.
using MOVE = RegisterPair<"MOVE">;
using IFLT = RegisterPair<"IFLT">;
using IFNE = RegisterPair<"IFNE">;
using IFNE0 = RegisterField<"IFNE0">;
using LSR = RegisterField<"LSR">;
using LSL = RegisterField<"LSL">;
using SWAP = RegisterPair<"SWAP">;

// One operand: a pointer value, digit, flag, register or peripheral number,
// constant, target or table entry.
template <instruction_detail::ConstructorName Name, typename O> struct Unary {
  static constexpr std::string_view name = Name.view();
  O value;
  auto fields() const { return instruction_detail::fieldsOf(instruction_detail::operand(value)); }
};

template <typename O> using PT = Unary<"PT", O>;
template <typename O> using PTEQ = Unary<"PTEQ", O>;
template <typename O> using LC = Unary<"LC", O>;
template <typename O> using FI = Unary<"FI", O>;
using SLCTP = Nullary<"SLCTP">;
using SLCTQ = Nullary<"SLCTQ">;
template <typename O> using LDI = Unary<"LDI", O>;
using DECPT = Nullary<"DECPT">;
using INCPT = Nullary<"INCPT">;
using PQEQ = Nullary<"PQEQ">;
template <typename O> using CLRF = Unary<"CLRF", O>;
template <typename O> using SETF = Unary<"SETF", O>;
template <typename O> using FSET = Unary<"FSET", O>;

// Selects the peripheral `value`; `attached` holds the instructions the peripheral
// executes, where they were decoded together with the select.
template <typename O, typename E, typename D> struct SELP {
  static constexpr std::string_view name = "SELP";
  std::optional<std::vector<InstrNut<O, E, D>>> attached;
  O value;
  auto fields() const {
    return instruction_detail::fieldsOf(attached, instruction_detail::operand(value));
  }
};

using CLRST = Nullary<"CLRST">;
template <typename O> using RCR = Unary<"RCR", O>;
using CXISA = Nullary<"CXISA">;
using SPOPND = Nullary<"SPOPND">;
using POWOFF = Nullary<"POWOFF">;
using LLD = Nullary<"LLD">;
using CLRABC = Nullary<"CLRABC">;
using GOTOC = Nullary<"GOTOC">;
using CKEY = Nullary<"CKEY">;

// True selects hexadecimal mode, false decimal mode.
struct SETHEX {
  static constexpr std::string_view name = "SETHEX";
  bool hex;
  auto fields() const { return instruction_detail::fieldsOf(hex); }
};

using DISOFF = Nullary<"DISOFF">;
using DISTOG = Nullary<"DISTOG">;
using GOTOKEY = Nullary<"GOTOKEY">;
using PUSH = Nullary<"PUSH">;
using POP = Nullary<"POP">;
using RAMSLCT = Nullary<"RAMSLCT">;
using WRITEDATA = Nullary<"WRITEDATA">;
using READDATA = Nullary<"READDATA">;
template <typename O> using READ = Unary<"READ", O>;
template <typename O> using WRITE = Unary<"WRITE", O>;
using OR = Nullary<"OR">;
using AND = Nullary<"AND">;
using PRPHSLCT = Nullary<"PRPHSLCT">;
using NOP = Nullary<"NOP">;
using RSTKB = Nullary<"RSTKB">;
using CHKKB = Nullary<"CHKKB">;
using RTN = Nullary<"RTN">;

struct RTNC {
  static constexpr std::string_view name = "RTNC";
  bool onCarry;
  auto fields() const { return instruction_detail::fieldsOf(onCarry); }
};

// Enables ROM bank 1 to 4.
struct ENROM {
  static constexpr std::string_view name = "ENROM";
  std::int64_t bank;
  auto fields() const { return instruction_detail::fieldsOf(bank); }
};

using WMLDL = Nullary<"WMLDL">;
template <typename O> using HPIL_C = Unary<"HPIL_C", O>;
template <typename O> using C_HPIL = Unary<"C_HPIL", O>;
template <typename O> using HPL_CH = Unary<"HPL_CH", O>;
template <typename O> using CH_ = Unary<"CH_", O>;
template <typename O> using PFSET = Unary<"PFSET", O>;
using PRINTC = Nullary<"PRINTC">;
using RDPTRN = Nullary<"RDPTRN">;
using RDPTRR = Nullary<"RDPTRR">;
using RTNCPU = Nullary<"RTNCPU">;
using WCMD = Nullary<"WCMD">;

// A word that decodes to no instruction.
struct INVALID {
  static constexpr std::string_view name = "INVALID";
  std::uint16_t word;
  auto fields() const { return instruction_detail::fieldsOf(word); }
};

using BREAK = Nullary<"BREAK">;
template <typename O> using PFLG = Unary<"PFLG", O>;
template <typename O> using CDATAP = Unary<"CDATAP", O>;
using ROMBLK = Nullary<"ROMBLK">;
using WPTOG = Nullary<"WPTOG">;

// An instruction paired with the one that listings show in its place (built
// by the debugger's decoder).
template <typename O, typename E, typename D> struct DisasmWrapper {
  static constexpr std::string_view name = "DisasmWrapper";
  Boxed<InstrNut<O, E, D>> instruction;
  Boxed<InstrNut<O, E, D>> shown;
  std::int64_t count;
  auto fields() const { return instruction_detail::fieldsOf(instruction, shown, count); }
};

template <typename O> using RXQ = Unary<"RXQ", O>;
template <typename O> using RGO = Unary<"RGO", O>;
template <typename O> using RGOQ = Unary<"RGOQ", O>;
template <typename O> using RXQQ = Unary<"RXQQ", O>;
template <typename O> using FAT = Unary<"FAT", O>;
template <typename O> using FATRPN = Unary<"FATRPN", O>;

// Constant words.
template <typename O> struct CON {
  static constexpr std::string_view name = "CON";
  std::vector<O> values;
  auto fields() const {
    return instruction_detail::fieldsOf(instruction_detail::operandList(values));
  }
};

// A function name with its optional pair of prompt numbers.
struct NAME {
  static constexpr std::string_view name = "NAME";
  std::string text;
  std::optional<std::pair<std::int64_t, std::int64_t>> prompt;
  auto fields() const { return instruction_detail::fieldsOf(text, prompt); }
};

template <instruction_detail::ConstructorName Name> struct TextItem {
  static constexpr std::string_view name = Name.view();
  std::string text;
  auto fields() const { return instruction_detail::fieldsOf(text); }
};
using MESSL = TextItem<"MESSL">;
using Text = TextItem<"Text">;

struct Section {
  static constexpr std::string_view name = "Section";
  common::Symbol section;
  auto fields() const { return instruction_detail::fieldsOf(section); }
};

template <typename E> struct Equ {
  static constexpr std::string_view name = "Equ";
  common::Symbol symbol;
  E value;
  auto fields() const { return instruction_detail::fieldsOf(symbol, value); }
};

template <instruction_detail::ConstructorName Name> struct SymbolList {
  static constexpr std::string_view name = Name.view();
  std::vector<common::Symbol> symbols;
  auto fields() const { return instruction_detail::fieldsOf(symbols); }
};
using Public = SymbolList<"Public">;
using External = SymbolList<"External">;

using Empty = Nullary<"Empty">;

// An assembler directive line. The directive is held once and shared by
// every copy: it is much larger than any machine instruction, and every node
// and item made of a line carries its instruction.
template <typename D> class DIRECTIVE {
public:
  static constexpr std::string_view name = "DIRECTIVE";
  DIRECTIVE(D directive = D{}) : directive_(std::move(directive)) {}
  const D& directive() const { return *directive_; }
  auto fields() const { return instruction_detail::fieldsOf(directive()); }

private:
  Boxed<D> directive_;
};

// ---------------------------------------------------------------------------
// InstrNut

namespace instruction_detail {

// Every instruction is as large as its largest alternative, and the
// assembler's nodes and items each carry one. Where operands are shared
// expressions, the few alternatives larger than three pointers (SELP,
// DisasmWrapper, NAME, MESSL, Text) are rare in sources and are held in a
// box of their own, so that an instruction stays at its common size. Where
// operands are words, as the debugger's decoder builds instructions for
// every executed cycle, each alternative is held in place.
template <typename T, typename O>
inline constexpr bool boxedAlternative = sizeof(O) >= 2 * sizeof(void*) &&
                                         sizeof(T) > 3 * sizeof(void*);

template <typename T, typename O>
using StoredAlternative = std::conditional_t<boxedAlternative<T, O>, Boxed<T>, T>;

// T is one of the alternatives.
template <typename T, typename Alternatives> inline constexpr bool isAlternative = false;
template <typename T, typename... Ts>
inline constexpr bool isAlternative<T, std::variant<Ts...>> = (std::is_same_v<T, Ts> || ...);

template <typename O, typename Alternatives> struct StorageOf;
template <typename O, typename... Ts> struct StorageOf<O, std::variant<Ts...>> {
  using type = AlternativeStorage<StoredAlternative<Ts, O>...>;
};

template <typename T> const T& unboxed(const T& alternative) { return alternative; }
template <typename T> const T& unboxed(const Boxed<T>& box) { return *box; }

} // namespace instruction_detail

template <typename O, typename E, typename D> class InstrNut {
public:
  // The 94 alternatives in declaration order: the tag is the position (0 to
  // 93), the constructor index the position plus one. (A list of types: an
  // instruction holds its alternative in an AlternativeStorage.)
  using Alternatives =
      std::variant<GO<O>, GOLONG<O>, GOSUB<O>, CLR, ADD, SUB, INC, DEC, NEG, COMPLEMENT, MOVE, IFLT,
                   IFNE, IFNE0, LSR, LSL, SWAP, PT<O>, PTEQ<O>, LC<O>, FI<O>, SLCTP, SLCTQ, LDI<O>,
                   DECPT, INCPT, PQEQ, CLRF<O>, SETF<O>, FSET<O>, SELP<O, E, D>, CLRST, RCR<O>,
                   CXISA, SPOPND, POWOFF, LLD, CLRABC, GOTOC, CKEY, SETHEX, DISOFF, DISTOG, GOTOKEY,
                   PUSH, POP, RAMSLCT, WRITEDATA, READDATA, READ<O>, WRITE<O>, OR, AND, PRPHSLCT,
                   NOP, RSTKB, CHKKB, RTN, RTNC, ENROM, WMLDL, HPIL_C<O>, C_HPIL<O>, HPL_CH<O>,
                   CH_<O>, PFSET<O>, PRINTC, RDPTRN, RDPTRR, RTNCPU, WCMD, INVALID, BREAK, PFLG<O>,
                   CDATAP<O>, ROMBLK, WPTOG, DisasmWrapper<O, E, D>, RXQ<O>, RGO<O>, RGOQ<O>,
                   RXQQ<O>, FAT<O>, FATRPN<O>, CON<O>, NAME, MESSL, Text, Section, Equ<E>, Public,
                   External, Empty, DIRECTIVE<D>>;

  template <typename T>
  requires(instruction_detail::isAlternative<std::remove_cvref_t<T>, Alternatives> &&
           std::is_constructible_v<std::remove_cvref_t<T>, T>)
      InstrNut(T&& alternative)
      : alternative_(stored(std::forward<T>(alternative))) {}

  // Copying, moving and destroying visit every alternative: defined below,
  // out of the class, so that the tools' instruction compiles them once
  // (see asm_instruction.hpp).
  InstrNut(const InstrNut& other);
  InstrNut(InstrNut&& other) noexcept;
  InstrNut& operator=(const InstrNut& other);
  InstrNut& operator=(InstrNut&& other) noexcept;
  ~InstrNut();

  // Calls f with the alternative held (never with its box).
  template <typename F> decltype(auto) visit(F&& f) const {
    const auto onHeld = [&](const auto& held) -> decltype(auto) {
      return f(instruction_detail::unboxed(held));
    };
    return alternative_.visit(onHeld);
  }
  std::size_t tag() const { return alternative_.index(); }
  std::int64_t constructorIndex() const { return static_cast<std::int64_t>(tag()) + 1; }
  template <typename T> const T* get() const {
    using Stored = instruction_detail::StoredAlternative<T, O>;
    const Stored* held = alternative_.template getIf<Stored>();
    if (!held)
      return nullptr;
    return &instruction_detail::unboxed(*held);
  }

private:
  using Storage = typename instruction_detail::StorageOf<O, Alternatives>::type;

  template <typename T> static Storage stored(T&& alternative) {
    using Alternative = std::remove_cvref_t<T>;
    using Stored = instruction_detail::StoredAlternative<Alternative, O>;
    if constexpr (std::same_as<Stored, Alternative>)
      return Storage(std::in_place_type<Alternative>, std::forward<T>(alternative));
    else
      return Storage(std::in_place_type<Stored>, Alternative(std::forward<T>(alternative)));
  }

  Storage alternative_;
};

template <typename O, typename E, typename D>
InstrNut<O, E, D>::InstrNut(const InstrNut& other) : alternative_(other.alternative_) {}
template <typename O, typename E, typename D>
InstrNut<O, E, D>::InstrNut(InstrNut&& other) noexcept
    : alternative_(std::move(other.alternative_)) {}
template <typename O, typename E, typename D>
InstrNut<O, E, D>& InstrNut<O, E, D>::operator=(const InstrNut& other) {
  alternative_ = other.alternative_;
  return *this;
}
template <typename O, typename E, typename D>
InstrNut<O, E, D>& InstrNut<O, E, D>::operator=(InstrNut&& other) noexcept {
  alternative_ = std::move(other.alternative_);
  return *this;
}
template <typename O, typename E, typename D> InstrNut<O, E, D>::~InstrNut() {}

// ---------------------------------------------------------------------------
// Structural text form

// The constructor's name, then each field after one blank at precedence 11;
// the whole in parentheses at precedence 11 and above when there are fields.
// Operands use their own text form, at precedence 11, and their own list
// form; Equ's expression and the directive use theirs.
template <typename O, typename E, typename D>
void showsPrec(std::string& out, int prec, const InstrNut<O, E, D>& instr) {
  instr.visit([&](const auto& alternative) {
    using Alternative = std::remove_cvref_t<decltype(alternative)>;
    std::apply(
        [&](const auto&... fields) {
          common::showConstructor(out, prec, Alternative::name, fields...);
        },
        alternative.fields());
  });
}

// ---------------------------------------------------------------------------
// Structural equality

template <typename O, typename E, typename D, typename OperandEqual>
bool equalInstr(const InstrNut<O, E, D>& a, const InstrNut<O, E, D>& b,
                const OperandEqual& operandEqual);

namespace instruction_detail {

template <typename O, typename E, typename D, typename OperandEqual> struct FieldEqual {
  const OperandEqual& operandEqual;

  bool operator()(const OperandField<O>& a, const OperandField<O>& b) const {
    return operandEqual(a.value, b.value);
  }
  bool operator()(const OperandListField<O>& a, const OperandListField<O>& b) const {
    return std::ranges::equal(a.values, b.values, std::cref(operandEqual));
  }
  bool operator()(const Boxed<InstrNut<O, E, D>>& a, const Boxed<InstrNut<O, E, D>>& b) const {
    return equalInstr(*a, *b, operandEqual);
  }
  bool operator()(const std::optional<std::vector<InstrNut<O, E, D>>>& a,
                  const std::optional<std::vector<InstrNut<O, E, D>>>& b) const {
    if (!a || !b)
      return !a && !b;
    return std::ranges::equal(
        *a, *b, [this](const auto& x, const auto& y) { return equalInstr(x, y, operandEqual); });
  }
  // Registers, fields, truth values, numbers, texts, names, the equate's
  // expression and the directive: their own equality.
  template <typename T> bool operator()(const T& a, const T& b) const { return a == b; }
};

} // namespace instruction_detail

// Equal when the alternatives are the same and the fields are equal pairwise
// in order; operands (also inside lists and nested instructions) compare with
// `operandEqual`.
template <typename O, typename E, typename D, typename OperandEqual>
bool equalInstr(const InstrNut<O, E, D>& a, const InstrNut<O, E, D>& b,
                const OperandEqual& operandEqual) {
  if (a.tag() != b.tag())
    return false;
  return a.visit([&](const auto& x) {
    using Alternative = std::remove_cvref_t<decltype(x)>;
    const Alternative& y = *b.template get<Alternative>();
    const instruction_detail::FieldEqual<O, E, D, OperandEqual> fieldEqual{operandEqual};
    return std::apply(
        [&](const auto&... xs) {
          return std::apply([&](const auto&... ys) { return (fieldEqual(xs, ys) && ...); },
                            y.fields());
        },
        x.fields());
  });
}

template <typename O, typename E, typename D>
requires std::equality_comparable<O>
bool operator==(const InstrNut<O, E, D>& a, const InstrNut<O, E, D>& b) {
  return equalInstr(a, b, std::equal_to<O>{});
}

} // namespace vornale::translator::target::nut

template <> struct vornale::common::EnumInfo<vornale::translator::target::nut::CPU> {
  static constexpr std::string_view typeName = "CPU";
  static constexpr std::array<std::string_view, 2> names = {"Nut", "VUZE"};
};

template <> struct vornale::common::EnumInfo<vornale::translator::target::nut::Field> {
  static constexpr std::string_view typeName = "Field";
  static constexpr std::array<std::string_view, 13> names = {
      "Field_PT", "Field_X",   "Field_WPT", "Field_W",  "Field_PQ", "Field_XS", "Field_M",
      "Field_S",  "Field_PT2", "Field_ADR", "Field_KY", "Field_ST", "Field_NIL"};
};

template <> struct vornale::common::EnumInfo<vornale::translator::target::nut::Reg> {
  static constexpr std::string_view typeName = "Reg";
  static constexpr std::array<std::string_view, 21> names = {
      "Reg_A",   "Reg_B",   "Reg_C",  "Reg_M", "Reg_N",  "Reg_G",      "Reg_ST",
      "Reg_STH", "Reg_T",   "PC",     "CY",    "Reg_FI", "Reg_P",      "Reg_Q",
      "PActive", "HexMode", "Cycles", "DADD",  "PFAD",   "BankStatus", "Reg_SP"};
};
