/*
 * Turns one parsed Nut instruction into its machine words, and parses the operands that are
 * peculiar to the target. codegen visits the instruction with WordsOf, which yields word
 * expressions and at most one relocation, then wraps them as a plain opcode or as a relocation
 * node. Operand values stay expressions with their range checks built in, so a symbol need not be
 * known yet. Fixed encodings come from tables searched by mnemonic and registers; a combination
 * that no table holds ends in an internal error.
 */
#include "translator/target/nut/code_generator.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "object/expr/operators.hpp"
#include "object/expr/range.hpp"
#include "translator/target/nut/lcd.hpp"
#include "translator/target/nut/relocation.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vornale::translator::target::nut {

namespace as = translator::assembler;
using expr::Expr;
using expr::Value;

namespace {

// Reached when an instruction that was parsed has no encoding. It doesn't return, so callers may
// use a looked-up value right after the check.
[[noreturn]] void unexpected(const AsmInstrNut& instr) {
  common::internalError("Nut code generator: no code for " + common::show(instr));
}

// The words of one instruction and the relocation that completes them.
struct Generated {
  as::WordList words;
  std::optional<RelocationExpr> relocation;
};

Generated fixed(std::initializer_list<std::int64_t> words) {
  Generated g;
  g.words.reserve(words.size());
  for (std::int64_t w : words)
    g.words.emplace_back(Value{w});
  return g;
}

// kind is one of the target's own kinds, which live as long as the program.
Generated relocated(std::initializer_list<std::int64_t> words, const RelocationDesc& kind,
                    std::uint64_t offset, const Expr& target) {
  // The words carry zeros or base bits where the target belongs; the relocation fills them in
  // later. The kind is held by reference through lasting, so a descriptor built on the stack must
  // not be passed here.
  Generated g = fixed(words);
  g.relocation =
      RelocationExpr{std::nullopt, SharedRelocationDesc::lasting(kind), offset, target, 0};
  return g;
}

const expr::Display identity = [](std::int64_t v) { return v; };

// Wraps x rather than testing it: the range is checked when the expression is evaluated, not while
// the instruction is encoded.
Expr checked(const Expr& x, expr::RangeInfo info) {
  return expr::RangeCheck{x, std::move(info), std::nullopt};
}

// The digit code of x, x checked 0..13.
Expr digitCode(const Expr& x) {
  // The digits have no arithmetic relation to their codes that this code relies on, so the
  // expression selects from the whole table, with x as the index. The range check keeps the index
  // within it.
  std::vector<Expr> table;
  for (std::int64_t code : digitCodes)
    table.emplace_back(Value{code});
  return expr::Select{checked(x, expr::arbitraryRangeCheck(13, identity)), std::move(table)};
}

// x, or x + offset when x is negative.
Expr wrapNegative(const Expr& x, std::int64_t offset) {
  // The comparison is part of the expression, so it also works for a symbol. With offset 14, -1
  // becomes 13 and 5 stays 5; a value still negative, such as -15, is left for the caller's range
  // check.
  return expr::QMark{expr::gte(x, Value{0}), x, expr::eadd(x, Value{offset})};
}

Expr unsignedField(const Expr& x, std::int64_t width) {
  return checked(x, expr::unsignedRangeCheck(width, identity));
}

// B + (v << 6), or B with the operand bits left to the relocation operator
// that the operand was written with.
Generated numberOperand(std::int64_t base, const Expr& x, const std::function<Expr(Expr)>& v) {
  // In this case v is not applied: neither the digit table, the wrapping of negative values nor
  // the range check takes part, and the operand goes to the relocation as written.
  if (const auto* relop = x.get<expr::RelocationOperator>()) {
    Generated g = fixed({base});
    g.relocation =
        RelocationExpr{common::intern(relop->name), relop->descriptor, relop->number,
                       relop->operand, 0};
    return g;
  }
  // For LC 9 the base 0x010 and 9 << 6 = 0x240 give 0x250; LC -1 is first wrapped to 15 and gives
  // 0x3D0.
  return Generated{{expr::eadd(Value{base}, expr::shiftLeft(v(x), Value{6}))}, std::nullopt};
}

Expr times64(const Expr& x) { return expr::multiply(x, Value{64}); }

// The value of the first entry of a small table whose key is the name;
// none when no entry has it. The tables are searched where they stand,
// most of them when the code generator is compiled.
template <typename Value, std::size_t N>
constexpr std::optional<Value> lookUp(const std::pair<std::string_view, Value> (&table)[N],
                                      std::string_view name) {
  // Within this template Value is the type of the table's second column, not the expression node
  // of the same name.
  for (const auto& [key, value] : table)
    if (key == name)
      return value;
  return std::nullopt;
}

// The entries of a small table whose name is Name, in table order, picked
// when the code generator is compiled: a word is then looked up among the
// few entries of its mnemonic.
template <instruction_detail::ConstructorName Name, const auto& table>
constexpr auto entriesNamed() {
  using Entry = std::remove_cvref_t<decltype(table[0])>;
  constexpr auto named = [](const Entry& entry) { return entry.name == Name.view(); };
  // The count sizes the array exactly. A mnemonic without entries gives an empty array, so its
  // lookups find nothing and the caller goes on to its next case.
  std::array<Entry, std::ranges::count_if(table, named)> entries{};
  std::ranges::copy_if(table, entries.begin(), named);
  return entries;
}

// The opcode bits 9..5 of a register instruction.
struct RegisterOp {
  std::string_view name;
  Reg a, b, c;
  std::int64_t op;
};

namespace tables {
using enum Reg;
using enum Field;

// The three registers must match how WordsOf calls registerWord: an instruction on one register
// repeats it three times, and one on a pair repeats the second. SWAP of B and C is listed in both
// orders under 7, while the exchanges with A are listed only with A first. MOVE copies its first
// register into its second.
inline constexpr RegisterOp registerOps[] = {
    {"CLR", Reg_A, Reg_A, Reg_A, 0},         {"CLR", Reg_B, Reg_B, Reg_B, 1},
    {"CLR", Reg_C, Reg_C, Reg_C, 2},         {"SWAP", Reg_A, Reg_B, Reg_B, 3},
    {"MOVE", Reg_A, Reg_B, Reg_B, 4},        {"SWAP", Reg_A, Reg_C, Reg_C, 5},
    {"MOVE", Reg_B, Reg_C, Reg_C, 6},        {"SWAP", Reg_B, Reg_C, Reg_C, 7},
    {"SWAP", Reg_C, Reg_B, Reg_B, 7},        {"MOVE", Reg_C, Reg_A, Reg_A, 8},
    {"ADD", Reg_A, Reg_A, Reg_B, 9},         {"ADD", Reg_A, Reg_A, Reg_C, 10},
    {"INC", Reg_A, Reg_A, Reg_A, 11},        {"SUB", Reg_A, Reg_A, Reg_B, 12},
    {"DEC", Reg_A, Reg_A, Reg_A, 13},        {"SUB", Reg_A, Reg_A, Reg_C, 14},
    {"ADD", Reg_C, Reg_C, Reg_C, 15},        {"ADD", Reg_C, Reg_A, Reg_C, 16},
    {"INC", Reg_C, Reg_C, Reg_C, 17},        {"SUB", Reg_C, Reg_A, Reg_C, 18},
    {"DEC", Reg_C, Reg_C, Reg_C, 19},        {"NEG", Reg_C, Reg_C, Reg_C, 20},
    {"COMPLEMENT", Reg_C, Reg_C, Reg_C, 21}, {"IFNE0", Reg_B, Reg_B, Reg_B, 22},
    {"IFNE0", Reg_C, Reg_C, Reg_C, 23},      {"IFLT", Reg_A, Reg_C, Reg_C, 24},
    {"IFLT", Reg_A, Reg_B, Reg_B, 25},       {"IFNE0", Reg_A, Reg_A, Reg_A, 26},
    {"IFNE", Reg_A, Reg_C, Reg_C, 27},       {"LSR", Reg_A, Reg_A, Reg_A, 28},
    {"LSR", Reg_B, Reg_B, Reg_B, 29},        {"LSR", Reg_C, Reg_C, Reg_C, 30},
    {"LSL", Reg_A, Reg_A, Reg_A, 31},
};

} // namespace tables

// Filtering by mnemonic comes first because registers alone are ambiguous: A, A, A belongs to CLR,
// INC, DEC, IFNE0, LSR and LSL.
template <instruction_detail::ConstructorName Name>
std::optional<std::int64_t> registerOp(Reg a, Reg b, Reg c) {
  static constexpr auto entries = entriesNamed<Name, tables::registerOps>();
  for (const RegisterOp& entry : entries)
    if (entry.a == a && entry.b == b && entry.c == c)
      return entry.op;
  return std::nullopt;
}

// The position of a field in its enumeration is its code, so reordering the enumerators would
// change the encoded words.
std::int64_t fieldCode(Field f) { return static_cast<std::int64_t>(common::ordinal(f)); }

// The moves and exchanges with M, N, G, ST and T: fixed words, each for
// one field.
struct SpecialMove {
  std::string_view name;
  Reg a, b;
  Field field;
  std::int64_t word;
};

namespace tables {

// Exchanges are listed in one order only, with C first, or ST first for ST and T. The field is
// part of each entry because the word has no room for another choice.
inline constexpr SpecialMove specialMoves[] = {
    {"MOVE", Reg_C, Reg_M, Field_W, 0x158},    {"MOVE", Reg_M, Reg_C, Field_W, 0x198},
    {"MOVE", Reg_C, Reg_N, Field_W, 0x070},    {"MOVE", Reg_N, Reg_C, Field_W, 0x0B0},
    {"MOVE", Reg_C, Reg_G, Field_PT2, 0x058},  {"MOVE", Reg_G, Reg_C, Field_PT2, 0x098},
    {"MOVE", Reg_C, Reg_ST, Field_NIL, 0x358}, {"MOVE", Reg_ST, Reg_C, Field_NIL, 0x398},
    {"MOVE", Reg_ST, Reg_T, Field_NIL, 0x258}, {"MOVE", Reg_T, Reg_ST, Field_NIL, 0x298},
    {"SWAP", Reg_C, Reg_M, Field_W, 0x1D8},    {"SWAP", Reg_C, Reg_N, Field_W, 0x0F0},
    {"SWAP", Reg_C, Reg_G, Field_PT2, 0x0D8},  {"SWAP", Reg_C, Reg_ST, Field_NIL, 0x3D8},
    {"SWAP", Reg_ST, Reg_T, Field_NIL, 0x2D8},
};

} // namespace tables

// Matches on the registers alone and hands the field back, so that the caller can tell a wrong
// field from a pair that isn't special.
template <instruction_detail::ConstructorName Name>
std::optional<std::pair<Field, std::int64_t>> specialMove(Reg a, Reg b) {
  static constexpr auto entries = entriesNamed<Name, tables::specialMoves>();
  for (const SpecialMove& entry : entries)
    if (entry.a == a && entry.b == b)
      return std::pair{entry.field, entry.word};
  return std::nullopt;
}

// The moves the processor lacks: an exchange, then the copy back.
std::optional<std::pair<MOVE, MOVE>> synthesisedMove(Reg from, Reg to) {
  using enum Reg;
  // Both results hold operands only; the caller encodes the first as a SWAP and the second as a
  // MOVE, with the field of the original instruction. For A to C, the exchange puts the old A in C
  // and the old C in A, then the copy from C gives A its value back.
  if (from == Reg_A && to == Reg_C)
    return std::pair{MOVE{Reg_A, Reg_C, {}}, MOVE{Reg_C, Reg_A, {}}};
  if (from == Reg_B && to == Reg_A)
    return std::pair{MOVE{Reg_A, Reg_B, {}}, MOVE{Reg_A, Reg_B, {}}};
  if (from == Reg_C && to == Reg_B)
    return std::pair{MOVE{Reg_B, Reg_C, {}}, MOVE{Reg_B, Reg_C, {}}};
  return std::nullopt;
}

// Packs the operation in bits 9..5, the field in bits 4..2 and the constant 2 in the lowest two.
// ADD A, A, C has operation 10, so with field code 1 the word is 0x140 | 0x004 | 0x002 = 0x146.
template <instruction_detail::ConstructorName Name>
std::int64_t registerWord(const AsmInstrNut& instr, Reg a, Reg b, Reg c, Field f) {
  const auto op = registerOp<Name>(a, b, c);
  // A field code above 7 would spill out of its three bits into the operation.
  if (!op || fieldCode(f) > 7)
    unexpected(instr);
  return (*op << 5) | (fieldCode(f) << 2) | 2;
}

// Instructions without operands, by mnemonic. An entry may hold several words, as POWOFF does, or
// none: Empty is found and yields no code, which differs from a mnemonic that is missing and
// fails.
const std::map<std::string_view, std::vector<std::int64_t>>& fixedWords() {
  static const std::map<std::string_view, std::vector<std::int64_t>> words = {
      {"NOP", {0x000}},     {"RTNCPU", {0x005}},    {"PRINTC", {0x007}},   {"SPOPND", {0x020}},
      {"ROMBLK", {0x030}},  {"READDATA", {0x038}},  {"RDPTRN", {0x03A}},   {"RDPTRR", {0x03B}},
      {"WMLDL", {0x040}},   {"POWOFF", {0x060, 0}}, {"SLCTP", {0x0A0}},    {"SLCTQ", {0x0E0}},
      {"PQEQ", {0x120}},    {"LLD", {0x160}},       {"PUSH", {0x170}},     {"CLRABC", {0x1A0}},
      {"POP", {0x1B0}},     {"GOTOC", {0x1E0}},     {"WPTOG", {0x1F0}},    {"CKEY", {0x220}},
      {"GOTOKEY", {0x230}}, {"RAMSLCT", {0x270}},   {"DISOFF", {0x2E0}},   {"WRITEDATA", {0x2F0}},
      {"DISTOG", {0x320}},  {"CXISA", {0x330}},     {"OR", {0x370}},       {"AND", {0x3B0}},
      {"CLRST", {0x3C4}},   {"RSTKB", {0x3C8}},     {"CHKKB", {0x3CC}},    {"DECPT", {0x3D4}},
      {"INCPT", {0x3DC}},   {"RTN", {0x3E0}},       {"PRPHSLCT", {0x3F0}}, {"Empty", {}},
  };
  return words;
}

// The 7-bit name code of a display code.
std::int64_t nameCode(std::int64_t v) { return (v & 0x3F) | ((v & 0x100) >> 2); }

std::vector<std::int64_t> displayCodes(const std::string& text) {
  std::vector<std::int64_t> codes;
  for (char32_t c : common::decodeUtf8(text))
    codes.push_back(charToLCD(c));
  return codes;
}

Generated words(const std::vector<std::int64_t>& values) {
  Generated g;
  g.words.reserve(values.size());
  for (std::int64_t v : values)
    g.words.emplace_back(Value{v});
  return g;
}

Generated nameWords(const AsmInstrNut& instr, const NAME& name) {
  std::vector<std::int64_t> codes;
  for (std::int64_t v : displayCodes(name.text))
    codes.push_back(nameCode(v));
  // The end mark needs a character to sit on, and front() below needs a non-empty list.
  if (codes.empty())
    unexpected(instr);
  if (name.prompt && codes.size() >= 2) {
    // The prompt values go above the 7-bit codes of the first two characters, so this has to
    // happen before the reversal moves those characters to the end.
    codes[0] |= name.prompt->first << 8;
    codes[1] |= name.prompt->second << 8;
  }
  // The name is stored backwards, and bit 7 marks its last character, which now comes first. Name
  // codes 0x01 and 0x02 with prompts 1 and 2 become 0x101 and 0x202, then the words 0x282 and
  // 0x101.
  std::reverse(codes.begin(), codes.end());
  codes.front() |= 0x80;
  return words(codes);
}

// One overload for each shape of instruction. The reference to the whole instruction serves the
// error message, so the object must not outlive the instruction being visited. Mnemonics are
// template arguments, which lets if constexpr choose the encoding when this is compiled.
struct WordsOf {
  const AsmInstrNut& instr;
  bool vuze;

  template <instruction_detail::ConstructorName N> Generated operator()(const Nullary<N>&) const {
    constexpr std::string_view name = Nullary<N>::name;
    // WCMD depends on the processor, so it is handled ahead of the table and isn't listed there.
    if constexpr (name == "WCMD") {
      if (!vuze)
        unexpected(instr);
      return fixed({0x1FC});
    }
    const auto found = fixedWords().find(name);
    if (found == fixedWords().end())
      unexpected(instr);
    return words(found->second);
  }

  template <instruction_detail::ConstructorName N>
  Generated operator()(const ConditionalTransfer<N, Expr>& t) const {
    constexpr std::string_view name = ConditionalTransfer<N, Expr>::name;
    // GO is a single word, with 0x004 added for a jump on carry. The other transfers take two
    // words, and the second tells them apart: 2 for GOLONG plus 1 for carry, so GOLONG on carry
    // starts as 0x001, 0x003.
    if constexpr (name == "GO")
      return relocated({t.onCarry ? 0x007 : 0x003}, relClass3(), 0, t.target);
    return relocated({0x001, (name == "GOLONG" ? 2 : 0) + (t.onCarry ? 1 : 0)}, relClass1(), 0,
                     t.target);
  }

  template <instruction_detail::ConstructorName N>
  Generated operator()(const RegisterField<N>& r) const {
    return fixed({registerWord<N>(instr, r.r, r.r, r.r, r.field)});
  }
  template <instruction_detail::ConstructorName N>
  Generated operator()(const RegisterArithmetic<N>& r) const {
    return fixed({registerWord<N>(instr, r.dest, r.left, r.right, r.field)});
  }
  template <instruction_detail::ConstructorName N>
  Generated operator()(const RegisterPair<N>& r) const {
    constexpr std::string_view name = RegisterPair<N>::name;
    // The special moves are tried first and fix their field: asking for another field is an error,
    // not a reason to try the general table.
    if (const auto special = specialMove<N>(r.first, r.second)) {
      if (special->first != r.field)
        unexpected(instr);
      return fixed({special->second});
    }
    // Only MOVE can be replaced by two instructions, and then the result is two words long, so
    // whoever counts or skips words must not assume one word for each MOVE.
    if constexpr (name == "MOVE")
      if (const auto pair = synthesisedMove(r.first, r.second))
        return fixed({registerWord<"SWAP">(instr, pair->first.first, pair->first.second,
                                           pair->first.second, r.field),
                      registerWord<"MOVE">(instr, pair->second.first, pair->second.second,
                                           pair->second.second, r.field)});
    return fixed({registerWord<N>(instr, r.first, r.second, r.second, r.field)});
  }

  // The operand's shape depends on the mnemonic: a digit code, a plain number of limited width, or
  // a target that a relocation completes. Each branch removes the later ones at compile time, and
  // a mnemonic that matches none ends in the internal error.
  template <instruction_detail::ConstructorName N>
  Generated operator()(const Unary<N, Expr>& u) const {
    constexpr std::string_view name = Unary<N, Expr>::name;
    const Expr& x = u.value;
    // These take a digit 0..13 that is translated by digitCodes before it is shifted into bits 6
    // and up.
    static constexpr std::pair<std::string_view, std::int64_t> digitBases[] = {
        {"CLRF", 0x004}, {"SETF", 0x008}, {"FSET", 0x00C},
        {"PTEQ", 0x014}, {"PT", 0x01C},   {"PFLG", 0x02C}};
    // Each base comes with the width in bits that its operand may have; the value goes in as it
    // is, without the digit table.
    static constexpr std::pair<std::string_view, std::pair<std::int64_t, std::int64_t>>
        plainBases[] = {{"WRITE", {0x028, 4}}, {"READ", {0x038, 4}}, {"HPIL_C", {0x200, 3}}};
    if constexpr (constexpr auto base = lookUp(digitBases, name); base)
      return numberOperand(*base, x, digitCode);
    else if constexpr (name == "RCR")
      return numberOperand(0x03C, x, [](Expr v) { return digitCode(wrapNegative(v, 14)); });
    else if constexpr (name == "LC")
      return numberOperand(0x010, x, [](Expr v) { return unsignedField(wrapNegative(v, 16), 4); });
    else if constexpr (constexpr auto base = lookUp(plainBases, name); base)
      return numberOperand(base->first, x,
                           [width = base->second](Expr v) { return unsignedField(v, width); });
    else if constexpr (name == "HPL_CH")
      return Generated{{expr::eadd(Value{0x024}, times64(unsignedField(x, 3)))}, std::nullopt};
    else if constexpr (name == "C_HPIL") {
      // One shifted operand is shared by three words. With x = 2 it is 0x080, and the words are
      // 0x0A4, 0x0BA and 0x083.
      const Expr shifted = times64(unsignedField(x, 3));
      return Generated{{expr::eadd(Value{0x024}, shifted), expr::eadd(Value{0x03A}, shifted),
                        expr::eadd(Value{0x003}, shifted)},
                       std::nullopt};
    } else if constexpr (name == "PFSET")
      return Generated{{expr::eadd(Value{0x003}, times64(unsignedField(x, 4)))}, std::nullopt};
    else if constexpr (name == "CH_")
      return Generated{
          {expr::eadd(Value{0x001},
                      expr::shiftLeft(checked(x, expr::mixedRangeCheck(8, identity)), Value{2}))},
          std::nullopt};
    else if constexpr (name == "RXQ")
      return relocated({0x001, 0x000, 0x000}, relPXQ(), 0, x);
    else if constexpr (name == "RGO")
      return relocated({0x001, 0x000, 0x000}, relPGO(), 0, x);
    else if constexpr (name == "LDI")
      return relocated({0x130, 0x000}, relCON(), 1, x);
    else if constexpr (name == "FAT")
      return relocated({0x000, 0x000}, relFAT(), 0, x);
    else if constexpr (name == "FATRPN")
      return relocated({0x200, 0x000}, relFAT(), 0, x);
    else
      unexpected(instr);
  }

  // A SELP that still has something attached has no encoding of its own here, so the attached part
  // must have been dealt with before code generation.
  Generated operator()(const SELP<Expr, Expr, as::Directive>& s) const {
    if (s.attached)
      unexpected(instr);
    return numberOperand(0x024, s.value, [](Expr v) { return unsignedField(v, 4); });
  }
  Generated operator()(const SETHEX& s) const { return fixed({s.hex ? 0x260 : 0x2A0}); }
  Generated operator()(const RTNC& r) const { return fixed({r.onCarry ? 0x360 : 0x3A0}); }
  Generated operator()(const ENROM& e) const {
    static const std::int64_t banks[] = {0x100, 0x180, 0x140, 0x1C0};
    // Banks count from 1, so the index below is bank - 1. The words don't rise with the bank: bank
    // 2 is 0x180 and bank 3 is 0x140.
    if (e.bank < 1 || e.bank > 4)
      unexpected(instr);
    return fixed({banks[e.bank - 1]});
  }
  Generated operator()(const NAME& n) const { return nameWords(instr, n); }
  Generated operator()(const MESSL& m) const {
    std::vector<std::int64_t> codes = displayCodes(m.text);
    // The last character carries 0x200 as the end mark. An empty message has nowhere to put it and
    // gives no words; Text below is encoded without a mark.
    if (!codes.empty())
      codes.back() |= 0x200;
    return words(codes);
  }
  Generated operator()(const Text& t) const { return words(displayCodes(t.text)); }
  // Takes the alternatives that no overload above accepts; a more specialised overload wins over
  // it, so a new instruction without an encoding compiles and then fails here when used.
  template <typename Other> Generated operator()(const Other&) const { unexpected(instr); }
};

} // namespace

// Takes the node over and keeps it in the resulting opcode, while source goes only into a
// relocation node.
NutOpCode codegen(const std::function<bool(CPU)>& cpuIs, const expr::Expr& source, NutNode&& node) {
  const AsmInstrNut* instr = as::nodeInstrIn(node);
  if (!instr)
    common::internalError("Nut code generator: a node that holds no instruction");
  // instr points into node, so the visit has to finish before node is moved into the opcode below.
  Generated g = instr->visit(WordsOf{*instr, cpuIs(CPU::VUZE)});
  // The words are built where they stay, in the opcode or in the shared
  // opcode that the relocation patches.
  constexpr auto words = std::in_place_type<as::OpWords<AsmInstrNut>>;
  if (!g.relocation)
    return NutOpCode(words, std::move(g.words), std::move(node));
  std::vector<RelocationExpr> relocations;
  relocations.push_back(std::move(*g.relocation));
  // The opcode with the unfinished words sits inside the relocation node, shared and const.
  // timingMarked relies on this nesting when it goes down to the words.
  return as::RelocationNode<AsmInstrNut>{
      source, std::move(relocations),
      std::make_shared<const NutOpCode>(words, std::move(g.words), std::move(node))};
}

namespace {

expr::TargetRelocationOperator relocationOperator(std::string name, const RelocationDesc& kind) {
  // Copies the kind into shared storage of its own, unlike relocated, which keeps a reference to a
  // lasting one.
  return {std::move(name), std::make_shared<const RelocationDesc>(kind), 0};
}

} // namespace

expr::ExtensionOperators dataOperators() {
  return {{relocationOperator(".fatsize", relFATSize()), relocationOperator(".low10", relLow10()),
           relocationOperator(".low12", relLow12()), relocationOperator(".low8", relLow8()),
           relocationOperator(".high8", relHigh8())}};
}

expr::ExtensionOperators nibbleOperators() {
  return {{relocationOperator(".nib0", relNib0()), relocationOperator(".nib1", relNib1()),
           relocationOperator(".nib2", relNib2()), relocationOperator(".nib3", relNib3())}};
}

// All three parsers wrap the same expression parser: the first reads plain operands, the second
// adds the operators for data and the third those for single nibbles.
NutOperandParsers nutOperandParsers(const expr::ExpressionParser& parser) {
  return NutOperandParsers{as::operandParser(parser),
                           expr::extensionOperators(parser, dataOperators()),
                           expr::extensionOperators(parser, nibbleOperators())};
}

as::OperandResult<Field> fieldOperand(const OperandModule& module, const as::Operand& o) {
  const as::OperandResult<std::string_view> text = as::unopView(o);
  if (!text)
    return std::unexpected(text.error());
  // The module's lookup compares in lower case itself.
  if (const auto field = module.fieldFromName(*text))
    return *field;
  return std::unexpected("unknown field code \"" + std::string(*text) + "\"");
}

// Tries the two-character name |- first, then hands digits and longer text to the expression
// parser, and looks up only a single character that is no digit. A one-letter symbol is therefore
// never read as an expression: X is register 3, and a letter outside the list is an error.
as::OperandResult<Expr> ss0Register(const NutOperandParsers& parsers, const as::Operand& o) {
  const as::OperandResult<std::string> text = as::unop(o);
  if (!text)
    return std::unexpected(text.error());
  if (*text == "|-")
    return Expr(Value{10});
  const std::u32string chars = common::decodeUtf8(*text);
  if (chars.size() != 1 || (chars[0] >= U'0' && chars[0] <= U'9'))
    return parsers.operands.opexpr(o);
  // The position is the register number: t is 0, x is 3, + is 10, the same as |-, and e is 15.
  static constexpr std::u32string_view letters = U"tzyxlmnopq+abcde";
  const std::u32string lower = common::decodeUtf8(common::toLowerText(*text));
  // Searching for an empty string would succeed at position 0 and yield register T, hence the test
  // for empty.
  if (const auto at = letters.find(lower); !lower.empty() && at != std::u32string_view::npos)
    return Expr(Value{static_cast<std::int64_t>(at)});
  return std::unexpected<std::string>("operand should be SS0 register name (or number)");
}

// Returns a check to be run on the next instruction, which it passes on unchanged whatever it
// finds. Only the state differs between the outcomes.
as::InstructionSequence<AsmInstrNut> arithmeticSequenceCheck() {
  return [](const std::optional<AsmInstrNut>& next, std::uint64_t, const common::SourcePos& pos,
            NutState st) -> std::pair<std::optional<AsmInstrNut>, NutState> {
    if (next && (next->get<OR>() || next->get<AND>())) {
      // The warning can't be added here, as only the Nut state is at hand; it is queued as a
      // function to be applied to the generator's state. This path leaves instructionSequence as
      // it is.
      st.adjustState.push_back([pos](as::CGState<AsmInstrNut> cg, const common::SourcePos&) {
        cg.warnings.emplace_back(pos, "this instruction should not follow after previous");
        return cg;
      });
      return {next, std::move(st)};
    }
    // Any other instruction, or none at all, ends the watch.
    st.instructionSequence.reset();
    return {next, std::move(st)};
  };
}

// Returns a copy with bits 12 and 13 set in every word, so 0x3E0 becomes 0x33E0; op itself isn't
// changed. Constants are combined at once, while other words get the OR as part of their
// expression.
NutOpCode timingMarked(const NutOpCode& op) {
  return std::visit(common::overloaded{
                        [](const as::OpWords<AsmInstrNut>& w) -> NutOpCode {
                          std::vector<Expr> marked;
                          for (const Expr& word : w.words)
                            if (const auto* v = word.get<Value>())
                              marked.emplace_back(Value{v->value | 0x3000});
                            else
                              marked.push_back(expr::ebitor(Value{0x3000}, word));
                          return as::OpWords<AsmInstrNut>{std::move(marked), w.node};
                        },
                        [](const as::RelocationNode<AsmInstrNut>& r) -> NutOpCode {
                          // The relocations stay as they are and only the nested opcode is
                          // rebuilt, by recursion, because it is shared and const.
                          return as::RelocationNode<AsmInstrNut>{
                              r.expr, r.relocations,
                              std::make_shared<const NutOpCode>(timingMarked(*r.inner))};
                        },
                        [&](const auto&) { return op; },
                    },
                    static_cast<const as::OpCodeVariant<AsmInstrNut>&>(op));
}

} // namespace vornale::translator::target::nut
