/*
 * Checks the two text layouts on value trees built by hand, with no target memory, evaluator or
 * debugging information involved. The helpers make scalars with fixed texts and compounds with a
 * given tag, name and children, and the tests pass these trees to showIndentedMultiline and
 * showCompoundSingleLine. Expected strings are compared whole, so blanks and line breaks count.
 */
#include "debugger/expression/display/value_display.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace value_display_layout_test {
namespace {

namespace c = translator::compiler;
using common::options::Interpreter;

const DQT intT = test::signedOf(32, translator::clang::IntegerKind::IntegerInt);

NutShownValue scalar(std::string text) {
  // The layouts print nothing of a scalar but its text, so the label is part of that text, and the
  // type serves only to fill the field.
  return NutShownScalar{intT, std::nullopt, std::nullopt,
                        [text = std::move(text)](Interpreter) { return text; }};
}

// A scalar whose text names the interpreter it is rendered for.
NutShownValue interpreterScalar() {
  // Reveals whether a layout hands its interpreter argument on to the scalars.
  return NutShownScalar{intT, std::nullopt, std::nullopt, [](Interpreter interpreter) {
                          return interpreter == Interpreter::MI ? "mi" : "console";
                        }};
}

// The tag number can be the same for every compound here, as the layouts print the tag's name and
// do not look the type up.
NutShownValue compound(std::string_view tag, std::optional<std::string> name,
                       std::vector<NutShownValue> children) {
  return NutShownCompound{test::made(c::Struct{c::Tag{c::TagIdent{1}, std::string(tag)}}),
                          std::move(name), std::move(children)};
}

const NutShownValue xys = compound(
    "R", std::nullopt,
    {scalar("int x = 1"), scalar("int y = 2"), compound("inner", "s", {scalar("char c = 65")})});

TEST(ValueLayout, TheConsoleIndentsEveryLevelByTwo) {
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, false, xys), "{\n"
                                                                     "  int x = 1\n"
                                                                     "  int y = 2\n"
                                                                     "  struct inner s = {\n"
                                                                     "    char c = 65\n"
                                                                     "  }\n"
                                                                     "}");
}

TEST(ValueLayout, TheMachineInterfaceKeepsOneLine) {
  // The type of the inner struct is missing on the single line, and its name follows two blanks:
  // one from the separator, one from the nested heading.
  EXPECT_EQ(showCompoundSingleLine(Interpreter::MI, xys),
            "{ int x = 1, int y = 2,  s = { char c = 65 } }");
}

TEST(ValueLayout, EmptyCompoundsAndLoneScalars) {
  const NutShownValue empty = compound("e", std::nullopt, {});
  // The closing brace still gets a line of its own when there are no children.
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, false, empty), "{\n}");
  EXPECT_EQ(showCompoundSingleLine(Interpreter::MI, empty), "{  }");
  // A scalar at the top has no braces around it in either layout.
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, false, scalar("7")), "7");
  EXPECT_EQ(showCompoundSingleLine(Interpreter::MI, scalar("7")), "7");
}

TEST(ValueLayout, TheTopHeaderShowsTypeAndName) {
  // With the header asked for, the outermost compound is written like a nested one, and the name
  // is left out when there is none.
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, true, compound("R", "v", {scalar("a")})),
            "struct R v = {\n  a\n}");
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, true, compound("R", std::nullopt, {})),
            "struct R = {\n}");
}

TEST(ValueLayout, UnnamedNestedCompoundsAreHeadedByTheirTypeAlone) {
  const NutShownValue nested =
      compound("outer", std::nullopt, {compound("inner", std::nullopt, {scalar("[0] = 1")})});
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, false, nested),
            "{\n  struct inner = {\n    [0] = 1\n  }\n}");
  // With neither type nor name the nested heading is only " = ", which gives two blanks after the
  // outer brace.
  EXPECT_EQ(showCompoundSingleLine(Interpreter::MI, nested), "{  = { [0] = 1 } }");
}

TEST(ValueLayout, ScalarsRenderForTheInterpreterGiven) {
  const NutShownValue value = compound("R", std::nullopt, {interpreterScalar()});
  // The function called decides the layout and the interpreter decides the scalar's text, so the
  // four combinations are independent.
  EXPECT_EQ(showIndentedMultiline(Interpreter::Console, false, value), "{\n  console\n}");
  EXPECT_EQ(showIndentedMultiline(Interpreter::MI, false, value), "{\n  mi\n}");
  EXPECT_EQ(showCompoundSingleLine(Interpreter::MI, value), "{ mi }");
  EXPECT_EQ(showCompoundSingleLine(Interpreter::Console, value), "{ console }");
}

} // namespace
} // namespace value_display_layout_test
} // namespace vornale::debugger::expression
