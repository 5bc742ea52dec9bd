/*
 * Checks the typing of each kind of leaf by building a typed tree and comparing it, flattened to
 * one line of text, with the expected line. Expression text goes through `parsed` and `buildTree`,
 * and `outcome` then gives either the described leaf or the error message, so successes and
 * failures share one table form. The parameterised cases run against one shared test program in
 * the global scope with an empty history. Tests that need different debug information copy that
 * program and swap its entry graph through `withEntries`. The history and subscript tests call the
 * typing functions directly on a `TreeBuilderEnv`.
 */
#include "debugger/expression/typing/tree_builder_terms.hpp"

#include "common/show.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_configuration.hpp"
#include "translator/compiler/type_show.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_terms_test {
namespace {

namespace c = translator::compiler;
namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using translator::target::nut::Reg;

// The simulator's target description: the assembler's types with a 32-bit
// int, the Nut registers' types and arrays.
target::DebuggerConfig nutTarget() {
  return target::nut::newDebuggerConfig(translator::target::nut::defaultOptionsNut(),
                                        *test::nutAsConfig(), {}, {}, {});
}

// The same with a 16-bit int.
target::DebuggerConfig int16Target() {
  // Only the type configuration is replaced, so registers and everything else stay as in
  // `nutTarget`. The replacement ignores its argument and gives the same types with or without a
  // program.
  target::DebuggerConfig config = nutTarget();
  config.targetTypeConfig = [](const kernel::ProgramDebugInfo*) {
    return test::nearFarTypeConfig(c::typeConfig16);
  };
  return config;
}

// Built on first use and shared by the tests in this process. It points to const data, so a test
// that wants other entries has to work on a copy.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::typedProgram();
  return info;
}

// Parses with history references switched on, which is what lets `$1` and `$4` be read as history
// numbers while `$a` is a register.
ExpressionPtr<Reg> parsed(std::string_view text) {
  auto expression =
      parseExpression(nutRegisterDescription(), withHistory(test::nutParserConfig()), text);
  EXPECT_TRUE(expression) << text;
  return *expression;
}

// Address 0x200 in code memory with bank 3 becomes "0x200 code bank 3"; without a bank the last
// part is left out, as in "0x30 data".
std::string addressText(const FullAddress& address) {
  return fmt::format("{:#x} {}{}", address._address._unAddress, common::show(address._memory),
                     address._bank ? " bank " + std::to_string(address._bank->unBank) : "");
}

// A leaf as its label, its type as C text and its payload; a variable as
// the Deref of its type over its reference, which names the variable's
// entry; anything else as "other".
std::string describe(const ExpressionTree& tree) {
  // Types are compared by their C text, so differences that the text does not show, such as the
  // annotation, need a test of their own.
  const auto type = [](const DQT& t) { return common::show(t); };
  // The constant's payload is an expression that need not be a plain number. Printing "(not a
  // value)" for the other forms makes such a leaf fail its case with a readable text.
  if (const auto leaf = il::matchLoadConst(tree)) {
    const auto* value = std::get<1>(*leaf).get<translator::expr::Value>();
    return "LoadConst " + type(std::get<0>(*leaf)) + " " +
           (value ? std::to_string(value->value) : "(not a value)");
  }
  if (const auto leaf = il::matchLoadFloat(tree))
    return fmt::format("LoadFloat {} {}", type(std::get<0>(*leaf)), std::get<1>(*leaf));
  if (const auto leaf = il::matchLoadDouble(tree))
    return fmt::format("LoadDouble {} {}", type(std::get<0>(*leaf)), std::get<1>(*leaf));
  if (const auto leaf = il::matchLoadAddress(tree))
    return "LoadAddress " + type(std::get<0>(*leaf)) + " " + addressText(std::get<1>(*leaf));
  if (const auto leaf = il::matchLoadCFA(tree))
    return "LoadCFA " + type(std::get<0>(*leaf));
  if (const auto leaf = il::matchLoadRegister(tree))
    return "LoadRegister " + type(std::get<0>(*leaf)) + " " + common::show(std::get<1>(*leaf));
  // A variable is the one shape here with two levels. A Deref over anything but a variable
  // reference falls through to "other".
  if (const auto deref = il::matchDeref(tree))
    if (const auto ref = il::matchRefVar(std::get<1>(*deref))) {
      const auto& [pointer, identity, variable, attributes] = *ref;
      // An entry that is no variable and a variable without a name both show as "?", which no
      // expected text contains.
      const auto* entry = std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&variable.ndie.second);
      // In "Deref int (RefVar int* 0 g 0)" the first 0 is the reference's identity and the last
      // one the number of its attributes.
      return "Deref " + type(std::get<0>(*deref)) + " (RefVar " + type(pointer) + " " +
             std::to_string(identity.unRefIdent) + " " +
             (entry ? entry->_variable_name.value_or("?") : "?") + " " +
             std::to_string(attributes.size()) + ")";
    }
  return "other";
}

// Folds both results into one string, so that a case can expect an error message in the same way
// as a leaf, and an unexpected error shows its message in the failed comparison.
std::string outcome(const std::expected<TypedTree, std::string>& result) {
  return result ? describe(result->tree) : result.error();
}

// Chooses the target description of a case: `Nut32` runs it on `nutTarget`, `Int16` on
// `int16Target`.
enum class IntWidth : std::uint8_t { Nut32, Int16 };

struct Case {
  std::string text;
  std::string expected;
  // Defaulted so that only the cases for the 16-bit int have to name their target.
  IntWidth target = IntWidth::Nut32;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of `Case`.
// It makes a failing case show its expression instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.text; }

// Holds no state: each case builds its context and target anew.
class NutTerm : public ::testing::TestWithParam<Case> {};

TEST_P(NutTerm, TypesTheLeafInTheProgramsContext) {
  // The three parts are the value history, the debug information and the scope. The empty history
  // is what makes `$1` fail below, and the global scope limits names to those visible at the
  // outermost level.
  const EvalContext<Reg> context{{}, program(), globalContext()};
  const Case& c = GetParam();
  EXPECT_EQ(outcome(buildTree(c.target == IntWidth::Int16 ? int16Target() : nutTarget(), context,
                              *parsed(c.text))),
            c.expected);
}

// C's types: a decimal literal is signed unless its suffix says otherwise
// (or no signed type holds it), another may be unsigned; long has the 32
// bits of int here. Values are shown as the 64 bits read as signed.
INSTANTIATE_TEST_SUITE_P(
    IntegerLiterals, NutTerm,
    ::testing::Values(
        Case{"0x7FFFFFFF", "LoadConst int 2147483647"},
        Case{"0xFFFFFFFF", "LoadConst unsigned int 4294967295"},
        Case{"2147483648", "LoadConst long long 2147483648"},
        Case{"4294967295", "LoadConst long long 4294967295"},
        Case{"4294967295u", "LoadConst unsigned int 4294967295"},
        Case{"0x1FFFFFFFF", "LoadConst long long 8589934591"},
        Case{"0x1FFFFFFFFu", "LoadConst unsigned long long 8589934591"},
        Case{"5L", "LoadConst long 5"}, Case{"0xFFFFFFFFL", "LoadConst unsigned long 4294967295"},
        Case{"4294967295L", "LoadConst long long 4294967295"}, Case{"5LL", "LoadConst long long 5"},
        Case{"5u", "LoadConst unsigned int 5"}, Case{"5ULL", "LoadConst unsigned long long 5"},
        Case{"9223372036854775807", "LoadConst long long 9223372036854775807"},
        Case{"0x7FFFFFFFFFFFFFFF", "LoadConst long long 9223372036854775807"},
        // No signed type holds them.
        Case{"9223372036854775808", "LoadConst unsigned long long -9223372036854775808"},
        Case{"18446744073709551615", "LoadConst unsigned long long -1"},
        Case{"0xFFFFFFFFFFFFFFFF", "LoadConst unsigned long long -1"},
        Case{"0xFFFFFFFFFFFFFFFFu", "LoadConst unsigned long long -1"},
        Case{"18446744073709551616", "integer constant is too large for its type"},
        Case{"0x10000000000000000", "integer constant is too large for its type"},
        Case{std::string(30, '1'), "integer constant is too large for its type"},
        Case{"18446744073709551616ull", "integer constant is too large for its type"}));

// The octal escape `\377` is 255, which a signed char holds as 255 - 256 = -1; `\x80` is 128 and
// becomes -128. The euro sign does not fit a byte, so it keeps its code point 0x20AC, 8364. A
// character stays an int on the 16-bit target as well.
INSTANTIATE_TEST_SUITE_P(
    OtherLiterals, NutTerm,
    ::testing::Values(Case{"'A'", "LoadConst int 65"}, Case{"'\\377'", "LoadConst int -1"},
                      Case{"'\\x80'", "LoadConst int -128"}, Case{"'\u20AC'", "LoadConst int 8364"},
                      Case{"'A'", "LoadConst int 65", IntWidth::Int16},
                      Case{"1.5", "LoadDouble double 1.5"}, Case{"1.5f", "LoadFloat float 1.5"},
                      Case{"1.5L", "LoadDouble long double 1.5"},
                      Case{"*3:0x200", "LoadAddress void* 0x200 code bank 3"},
                      Case{"$cfa", "LoadCFA void*"}));

// The expected texts also fix the order of the lookups. The symbol table holds 99 for `red`, as
// the test with two referrers shows, so the 2 expected here can come only from the debug
// information. `top` is the lowest 64-bit number and checks that an enumerator keeps its full
// width.
INSTANTIATE_TEST_SUITE_P(
    Names, NutTerm,
    ::testing::Values(Case{"g", "Deref int (RefVar int* 0 g 0)"},
                      Case{"uc", "Deref unsigned char (RefVar unsigned char* 0 uc 0)"},
                      Case{"ll", "Deref long long (RefVar long long* 0 ll 0)"},
                      Case{"shade", "Deref enum colour (RefVar enum colour* 0 shade 0)"},
                      // A function's address, of its result type.
                      Case{"fa", "LoadAddress int 0x100 code"},
                      Case{"fd", "function symbol have no value: fd"},
                      // Without a result type, or a variable without a type: the symbol
                      // table's address.
                      Case{"fv", "LoadAddress void* 0x140 code"},
                      Case{"untyped", "LoadAddress void* 0x20 data"},
                      // The enumerator of the debug information, before the absolute
                      // symbol of its name.
                      Case{"red", "LoadConst enum colour 2"},
                      Case{"top", "LoadConst enum colour -9223372036854775808"},
                      Case{"none", "LoadConst enum colour 0"}, Case{"absval", "LoadConst int 42"},
                      Case{"foo", "unknown symbol: foo"}));

// A number after the dollar sign is a history reference and a name is a register. The history is
// empty in these cases, so `$1` has nothing to give. A field is shown in quotes after the
// register's name.
INSTANTIATE_TEST_SUITE_P(
    HistoryAndRegisters, NutTerm,
    ::testing::Values(Case{"$1", "not part of history: $1"},
                      Case{"$a", "LoadRegister register unsigned long long a"},
                      Case{"$a.x", "LoadRegister register unsigned long long a.\"x\""},
                      // Whether the register has the field is the
                      // evaluator's question.
                      Case{"$a.nosuch", "LoadRegister register unsigned long long a.\"nosuch\""}));

// With a 16-bit int, long comes before long long.
INSTANTIATE_TEST_SUITE_P(
    Int16Literals, NutTerm,
    ::testing::Values(Case{"0x7FFF", "LoadConst int 32767", IntWidth::Int16},
                      Case{"0xFFFF", "LoadConst unsigned int 65535", IntWidth::Int16},
                      Case{"0x10000", "LoadConst long 65536", IntWidth::Int16},
                      Case{"40000", "LoadConst long 40000", IntWidth::Int16},
                      Case{"40000u", "LoadConst unsigned int 40000", IntWidth::Int16},
                      Case{"70000", "LoadConst long 70000", IntWidth::Int16},
                      Case{"70000u", "LoadConst unsigned long 70000", IntWidth::Int16},
                      Case{"0x100000000", "LoadConst long long 4294967296", IntWidth::Int16},
                      Case{"5L", "LoadConst long 5", IntWidth::Int16},
                      Case{"5Lu", "LoadConst unsigned long 5", IntWidth::Int16},
                      Case{"5LL", "LoadConst long long 5", IntWidth::Int16}));

// The literals' own types: unnamed, unqualified, made by the debugger.
TEST(LiteralTypes, AreTheFixedLongDoubleType) {
  // Checks the qualifiers and the annotation, which the text of `describe` would not reveal, and
  // hands back the bare type for the checks that follow.
  const auto typeOf = [](const ExpressionTree& leaf) {
    const DQT type = il::nodeType(leaf);
    EXPECT_TRUE(type.rawQualifiers.empty());
    EXPECT_TRUE(std::holds_alternative<InternalQT>(type.rawAnnotation));
    return type.rawTypePart;
  };
  // The `true` stands for the long-double suffix. `doubleLiteral` takes no environment, so the
  // type cannot depend on the target.
  const auto longDouble = typeOf(doubleLiteral(TermLitDouble{true, 1.5}));
  // `std::get` throws when the type is no floating type, which fails the test at this point.
  const auto& floatPart = std::get<c::Float>(longDouble);
  EXPECT_EQ(floatPart.size, common::BitSize{64});
  // At 64 bits the size alone does not tell a long double from a double; the kind has to.
  EXPECT_EQ(floatPart.kind, translator::clang::FloatKind::FloatingPointLongDouble);
}

// Symbol addresses and absolute values come with the debug information too, so without it even
// `absval` is unknown, although it is 42 in the loaded program. The canonical frame address needs
// no program and is still typed.
TEST(SymbolTerm, KnowsNoNameWithoutDebugInformation) {
  const EvalContext<Reg> context{{}, nullptr, globalContext()};
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("g"))), "unknown symbol: g");
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("absval"))), "unknown symbol: absval");
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("$cfa"))), "LoadCFA void*");
  // A name that starts with a digit is no plain identifier, so the term is made by hand instead of
  // being parsed. The message sets such a name in backquotes.
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, TermSymbol{common::Symbol("1x")})),
            "unknown symbol: `1x`");
}

TEST(SymbolTerm, KeepsTheFoundEntryInTheVariablesReference) {
  const EvalContext<Reg> context{{}, program(), globalContext()};
  const auto tree = buildTree(nutTarget(), context, *parsed("g"));
  ASSERT_TRUE(tree);
  // The tree is a Deref over the variable's reference, so the reference is the Deref's operand.
  const auto ref = il::matchRefVar(std::get<1>(*il::matchDeref(tree->tree)));
  ASSERT_TRUE(ref);
  // The node is compared and not the name, because several entries may share a name but each has
  // its own node.
  EXPECT_EQ(std::get<2>(*ref).ndie.first, test::entryNode(*program(), "g"));
  // The reference also carries the unit that the entry was found in, here a compile unit.
  EXPECT_TRUE(
      std::holds_alternative<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(std::get<2>(*ref).dieTU));
}

// The program with its entries' graph changed.
std::shared_ptr<const kernel::ProgramDebugInfo> withEntries(const dwarf::DIEGraph& dies) {
  // Copies the whole program and replaces only the graph, so symbol addresses and absolute values
  // stay as they were. The shared program must not change, since other tests read it.
  kernel::ProgramDebugInfo changed = *program();
  changed._dies = std::make_shared<const dwarf::DIEGraph>(dies);
  return std::make_shared<const kernel::ProgramDebugInfo>(std::move(changed));
}

// An enumerator that a second entry refers to is no constant of one
// enumeration: the symbol table decides.
TEST(SymbolTerm, AsksTheSymbolTableForAnEnumeratorOfTwoReferrers) {
  // A copy of the graph itself, not of the pointer to it, so the inserted edges stay within this
  // test.
  dwarf::DIEGraph dies = *program()->_dies;
  // `shade` is a variable's entry. An edge from it gives each enumerator a second referrer, after
  // which no single enumeration can be said to declare it.
  const common::Node shade = test::entryNode(*program(), "shade");
  for (const std::string name : {"red", "none"})
    dies.insertEdge(shade, test::entryNode(*program(), name), dwarf::EdgeKind::RefEdge);
  const EvalContext<Reg> context{{}, withEntries(dies), globalContext()};
  // The two names cover both outcomes of the fallback: the symbol table has 99 for `red`, typed as
  // an int, and no value for `none`.
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("red"))), "LoadConst int 99");
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("none"))), "unknown symbol: none");
}

TEST(SymbolTerm, TakesAnUnsignedEnumeratorAsTheSameBits) {
  dwarf::DIEGraph dies = *program()->_dies;
  // The entry keeps its node, and with it the edge from its enumeration, while its contents are
  // exchanged. The expected type `enum colour` depends on that edge.
  const common::Node none = test::entryNode(*program(), "none");
  dwarf::DIE_Enumerator<dwarf::RefDIE> unsignedNone{};
  unsignedNone._enumerator_name = "none";
  // 0xFFFFFFFFFFFFFFFE is 2^64 - 2. The same 64 bits read as signed are -2, the number that the
  // leaf must hold.
  unsignedNone._enumerator_const_value =
      dwarf::DW_Value<dwarf::RefDIE>{dwarf::DW_Value_UInt{0xFFFFFFFFFFFFFFFE}};
  dies.insertNode(none, unsignedNone);
  const EvalContext<Reg> context{{}, withEntries(dies), globalContext()};
  EXPECT_EQ(outcome(buildTree(nutTarget(), context, *parsed("none"))), "LoadConst enum colour -2");
}

TEST(SymbolTerm, ReportsATypeTheDebugInformationCannotGive) {
  dwarf::DIEGraph dies = *program()->_dies;
  dwarf::DIE_Variable<dwarf::RefDIE> dangling{};
  dangling._variable_name = "g";
  // Refers to an entry that the graph does not hold. This differs from a variable with no type at
  // all, such as `untyped`, which falls back to the symbol table: a broken reference has to be
  // reported.
  dangling._variable_type = dwarf::RefDIE{100000};
  dies.insertNode(test::entryNode(*program(), "g"), dangling);
  const EvalContext<Reg> context{{}, withEntries(dies), globalContext()};
  const auto result = buildTree(nutTarget(), context, *parsed("g"));
  ASSERT_FALSE(result);
  // Only the start of the message is compared, which leaves the wording of the detail free.
  EXPECT_TRUE(result.error().starts_with("bad DWARF")) << result.error();
}

TEST(HistoryTerm, GivesTheStoredValueOfItsOwnType) {
  // A pointer to a 32-bit int, used for the one stored address whose type must show up as `int*`.
  const DQT intPointer =
      pdqt(mkdqt(c::Signed{common::BitSize{32}, translator::clang::IntegerKind::IntegerInt, {}}));
  const auto value = [](Value<Reg, DQT> v) { return std::make_shared<const Value<Reg, DQT>>(v); };
  const FullAddress data{Address{0x30}, MemoryKind::Data, std::nullopt};
  // Most values carry the type void, which no number has by itself. A leaf typed void therefore
  // took its type from the stored value and not from the kind of number. The key -1 shows that
  // negative numbers are ordinary keys.
  const ValueHistory<Reg> history{
      {1, value(IntegralValue<Reg, DQT>{Reg::Reg_A, voidType(), -7})},
      {2, value(FloatValue<DQT>{voidType(), 2.5F})},
      {3, value(DoubleValue<DQT>{voidType(), 0.25})},
      {4, value(AddressValue<DQT>{intPointer, data})},
      {5, value(RecordValue<DQT>{voidType(), {1, 2}})},
      {-1, value(IntegralValue<Reg, DQT>{std::nullopt, voidType(), 3})}};
  // No debug information is given: a history value brings its type along and needs no program.
  const TreeBuilderEnv env(nutTarget(), EvalContext<Reg>{history, nullptr, globalContext()});
  // Calls `historyTerm` directly, so that negative numbers can be asked for without going through
  // the parser.
  const auto term = [&](std::int64_t n) {
    const TreeResult result = historyTerm(env, TermHistory{n});
    return result ? describe(*result) : result.error();
  };
  EXPECT_EQ(term(1), "LoadConst void -7");
  EXPECT_EQ(term(2), "LoadFloat void 2.5");
  EXPECT_EQ(term(3), "LoadDouble void 0.25");
  EXPECT_EQ(term(4), "LoadAddress int* 0x30 data");
  EXPECT_EQ(term(5), "history value $5 is a record and cannot be used in an expression");
  EXPECT_EQ(term(-1), "LoadConst void 3");
  EXPECT_EQ(term(-2), "not part of history: $-2");
  EXPECT_EQ(term(6), "not part of history: $6");
  // Parsed, "$4" reads the same entry.
  EXPECT_EQ(outcome(buildTree(nutTarget(), EvalContext<Reg>{history, nullptr, globalContext()},
                              *parsed("$4"))),
            "LoadAddress int* 0x30 data");
}

// One subscript with its base and index already typed, as `registerSubscript` expects them. The
// name only labels a failure.
struct SubscriptCase {
  std::string name;
  ExpressionTree base;
  ExpressionTree index;
  std::string expected;
};

TEST(RegisterSubscript, IndexesAWholeArrayRegisterByAConstant) {
  const TreeBuilderEnv env(nutTarget(), EvalContext<Reg>{{}, program(), globalContext()});
  // Dereferences both results at once, so it is meant only for texts that parse and can be typed.
  const auto typed = [&](std::string_view text) { return *env.buildExpression(*parsed(text)); };
  // The sum of two constants is still an addition node. It is not folded, so it does not count as
  // a constant leaf although its value would be 3.
  const ExpressionTree sum = pattern::Add(il::nodeType(typed("1")), typed("1"), typed("2"));
  // The enumerator `red` is 2 and serves as an index like any integer constant, giving `stk[2]`.
  // The literal 1.5 is a constant but no integer, and `g` would have to be read from the target
  // first. For `$a` the index is fine, so the failure there is about the register alone.
  const std::vector<SubscriptCase> cases{
      {"constant", typed("$stk"), typed("3"), "LoadRegister register unsigned long long stk[3]"},
      {"enumerator", typed("$stk"), typed("red"),
       "LoadRegister register unsigned long long stk[2]"},
      {"sum", typed("$stk"), sum, "expecting value subscript with register $stk"},
      {"float", typed("$stk"), typed("1.5"), "expecting value subscript with register $stk"},
      {"variable", typed("$stk"), typed("g"), "expecting value subscript with register $stk"},
      {"no array", typed("$a"), typed("3"), "subscripting not expected on register $a"},
  };
  for (const auto& c : cases) {
    const auto result = registerSubscript(env, c.base, c.index);
    // The outer optional says whether the rule for registers applies at all, the inner result
    // whether it succeeded. The failing cases must still have a value here.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result ? describe(**result) : result->error(), c.expected) << c.name;
  }
}

TEST(RegisterSubscript, TakesANegativeIndexUnchanged) {
  const TreeBuilderEnv env(nutTarget(), EvalContext<Reg>{{}, program(), globalContext()});
  const ExpressionTree bank = *env.buildExpression(*parsed("$bank"));
  // Builds -1 as a single constant leaf by hand, so that the test does not depend on how a minus
  // sign in front of a literal is typed.
  const ExpressionTree minusOne = pattern::LoadConst<ExpressionAttribute>(
      env.typeSystem().int_, translator::expr::Expr(translator::expr::Value{-1}));
  const auto result = registerSubscript(env, bank, minusOne);
  // Needs both levels: the rule applied, and it gave a leaf.
  ASSERT_TRUE(result && *result);
  // No range is checked at this stage; the index goes into the register leaf as it is, giving
  // `bank[-1]`.
  EXPECT_EQ(describe(**result), "LoadRegister register unsigned long long bank[-1]");
}

// A register with a field, and anything that is no register, take the
// ordinary subscript.
TEST(RegisterSubscript, LeavesAnyOtherBaseToTheOrdinarySubscript) {
  const TreeBuilderEnv env(nutTarget(), EvalContext<Reg>{{}, program(), globalContext()});
  const auto typed = [&](std::string_view text) { return *env.buildExpression(*parsed(text)); };
  // An empty optional is required, not an error: an error would have a value in the optional and
  // would keep the ordinary subscript from being tried.
  EXPECT_FALSE(registerSubscript(env, typed("$stk.x"), typed("1")));
  EXPECT_FALSE(registerSubscript(env, typed("g"), typed("1")));
}

TEST(BuildTree, GivesEqualTreesForTheSameContextAndExpression) {
  const EvalContext<Reg> context{{}, program(), globalContext()};
  // One text for each source of a leaf: a variable, an enumerator, a register, a literal and a
  // function's address.
  for (const std::string text : {"g", "red", "$stk", "1.5", "fa"}) {
    const auto first = buildTree(nutTarget(), context, *parsed(text));
    const auto second = buildTree(nutTarget(), context, *parsed(text));
    ASSERT_TRUE(first && second) << text;
    // Trees are compared by value, so nothing that differs from one build to the next, such as a
    // running number, may enter a leaf.
    EXPECT_EQ(*first, *second) << text;
  }
}

} // namespace
} // namespace tree_builder_terms_test
} // namespace vornale::debugger::expression
