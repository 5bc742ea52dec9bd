#include "debugger/expression/typing/tree_builder_casts.hpp"

#include "common/show.hpp"
#include "debugger/expression/typing/tree_builder_type_names.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_casts_test {
namespace {

namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using A = ExpressionAttribute;
using translator::clang::CastKind;
using translator::target::nut::Reg;

const EvalContext<Reg>& inProgram() {
  static const EvalContext<Reg> context{{}, test::typedProgram(), globalContext()};
  return context;
}

const TreeBuilderEnv& env() {
  static const TreeBuilderEnv made(test::nutTarget(), inProgram());
  return made;
}

ExpressionTree typed(std::string_view text) {
  const TreeResult tree = test::typeText(inProgram(), text);
  EXPECT_TRUE(tree) << text << ": " << tree.error();
  return *tree;
}

DQT typeOf(std::string_view text) { return il::nodeType(typed(text)); }

DQT basicType(std::string word) {
  return *resolveTypeName(env(), {BasicSpecifier{std::move(word)}}, {});
}

TEST(Casts, ConvertTheOperandByTheKindOfItsConversion) {
  const auto cast = [](const DQT& type, CastKind kind, std::string_view operand) {
    return pattern::Cast<A>(type, kind, typed(operand));
  };
  const std::vector<std::pair<std::string, ExpressionTree>> cases = {
      // No range check: 300 does not fit a char.
      {"(char)300", cast(basicType("char"), CastKind::IntegralCast, "300")},
      {"(double)g", cast(basicType("double"), CastKind::IntegralToFloating, "g")},
      {"(int)1.5", cast(basicType("int"), CastKind::FloatingToIntegral, "1.5")},
      {"(void)g", cast(basicType("void"), CastKind::NoOp, "g")},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(typed(text), expected) << text;
  EXPECT_EQ(common::show(typeOf("(ST)s")), "ST");
}

// The type name is resolved before the operand is typed.
TEST(Casts, RefuseAnUnknownTypeNameBeforeTheOperand) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(struct nosuch *)foo", "invalid type name \"struct nosuch*\""},
      {"(nosuch_t)g", "invalid type name \"nosuch_t\""},
      {"(int)foo", "unknown symbol: foo"},
  };
  for (const auto& [text, message] : cases) {
    const TreeResult result = test::typeText(inProgram(), text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), message) << text;
  }
}

// Two void arms of a conditional: the type of the first.
TEST(Casts, GiveTheConditionalTwoVoidArms) {
  const ExpressionTree choice = typed("g ? (void)1 : (void)2");
  EXPECT_EQ(choice,
            pattern::QMark<A>(basicType("void"), typed("g"), typed("(void)1"), typed("(void)2")));
}

// The measured type as C text, or the message.
std::string measured(const TreeResult& result) {
  if (!result)
    return result.error();
  const auto size = il::matchSizeOf(*result);
  if (!size)
    return "no sizeof";
  const auto& [sizeType, measuredType, operand] = *size;
  EXPECT_EQ(sizeType, env().typeSystem().size_t_);
  EXPECT_FALSE(operand);
  return common::show(measuredType);
}

// sizeof of a parenthesised single name as the parser gives it when it
// takes the name for a type name.
std::string measuredName(const EvalContext<Reg>& context, const std::string& name) {
  const auto result =
      buildTree(test::nutTarget(), context, SizeOfType{{TypedefSpecifier{name}}, {}});
  return measured(result ? TreeResult(result->tree) : std::unexpected(result.error()));
}

TEST(SizeOfType, MeasuresTheObjectThatAParenthesisedNameDenotes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g", "int"},
      {"s", "struct S"},
      // The typedef wins over the object of its name.
      {"both", "both"},
      {"ST", "ST"},
      // A function's result type.
      {"fa", "int"},
      {"red", "enum colour"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(measuredName(inProgram(), name), expected) << name;
}

// Without such an object, the name is a type name only.
TEST(SizeOfType, FallsBackToTheTypeName) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"fv", "invalid type name \"fv\""},
      {"untyped", "invalid type name \"untyped\""},
      // Its constant has a second referrer.
      {"teal", "invalid type name \"teal\""},
      {"nosuch", "invalid type name \"nosuch\""},
  };
  for (const auto& [name, expected] : names)
    EXPECT_EQ(measuredName(inProgram(), name), expected) << name;
  const EvalContext<Reg> withoutProgram{{}, nullptr, globalContext()};
  EXPECT_EQ(measuredName(withoutProgram, "g"), "invalid type name \"g\"");
  // A pointer part, more words or a tag: a type name straight away.
  const std::vector<std::pair<std::string, std::string>> typeNames = {
      {"sizeof(int)", "int"},
      {"sizeof(g *)", "invalid type name \"g*\""},
      {"sizeof(unsigned g)", "invalid type name \"unsigned g\""},
      {"sizeof(struct g)", "invalid type name \"struct g\""},
      {"sizeof(struct S)", "struct S"},
  };
  for (const auto& [text, expected] : typeNames)
    EXPECT_EQ(measured(test::typeText(inProgram(), text)), expected) << text;
}

} // namespace
} // namespace tree_builder_casts_test
} // namespace vornale::debugger::expression
