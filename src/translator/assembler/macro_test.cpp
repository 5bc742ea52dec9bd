/*
 * Checks macro expansion through substMacroBody, and how Macro is shown, ordered and named for
 * traversal. Helpers build macros whose body lines carry the definition's positions and expand
 * them from a different stack, so a result reveals which of the two it took. Single operands run
 * as a table through expandOperand, while labels, mnemonics, positions and argument counts are
 * checked on whole results.
 */
#include "translator/assembler/macro.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

using common::Pos;
using common::SourcePos;

const std::vector<SourcePos> definition = {SourcePos{Pos<>{"m.s", 2, 1}, " .macro"}};
const std::vector<SourcePos> invocation = {SourcePos{Pos<>{"inc.h", 9, 1}, {}},
                                           SourcePos{Pos<>{"m.s", 20, 1}, " m"}};

TokenizedLine bodyLine(std::optional<std::string> label, std::optional<std::string> mnemonic,
                       std::vector<Operand> operands) {
  return {definition, LineTokens{std::move(label), std::move(mnemonic), std::move(operands)}};
}

Macro macro(std::vector<std::string> params, std::vector<TokenizedLine> body) {
  return Macro{common::intern("m"), definition, std::move(params), std::move(body)};
}

// The operands of the single body line " x <operand>" after substitution.
std::vector<Operand> expandOperand(std::vector<std::string> params, Operand operand,
                                   std::vector<Operand> arguments) {
  // The body has exactly one line, so the front of the result is the whole expansion.
  const auto lines = substMacroBody(
      invocation, macro(std::move(params), {bodyLine({}, "x", {operand})}), arguments);
  EXPECT_TRUE(lines);
  return lines->front().lineResult->lineOperands;
}

// params and arguments pair up by index and must be equal in number, or the expansion is refused;
// expected is a list because one operand may become several.
struct Case {
  std::vector<std::string> params;
  Operand body;
  std::vector<Operand> arguments;
  std::vector<Operand> expected;
};

// With parameters a and ab, both match at the backslash of \abc; the longer one takes its argument
// 2 and the c stays, giving 2c. In \\a the first backslash names no parameter and stays, so the
// result is \1. Of two parameters with the same name the first wins, and an empty name matches at
// any backslash, which turns \q into 1q. Splitting comes after substitution and keeps blanks and
// empty pieces, so the one argument "1, 2,,3" yields four operands.
TEST(SubstMacroBody, ReplacesTheLongestParameterAtEachBackslash) {
  const std::vector<Case> cases = {
      {{"a", "ab"}, Op{"\\abc"}, {Op{"1"}, Op{"2"}}, {Op{"2c"}}},
      {{"a"}, Op{"\\abc"}, {Op{"1"}}, {Op{"1bc"}}},
      {{"x", "xy"}, Op{"\\xy"}, {Op{"1"}, Op{"2"}}, {Op{"2"}}},
      {{"a"}, Op{"\\\\a"}, {Op{"1"}}, {Op{"\\1"}}},
      {{"a"}, Op{"a\\"}, {Op{"1"}}, {Op{"a\\"}}},
      {{"a"}, Op{"\\b+\\a"}, {Op{"1"}}, {Op{"\\b+1"}}},
      {{"a", "a"}, Op{"\\a"}, {Op{"1"}, Op{"2"}}, {Op{"1"}}},
      {{""}, Op{"\\q"}, {Op{"1"}}, {Op{"1q"}}},
      // Inserted text is not scanned again.
      {{"a", "b"}, Op{"\\a"}, {Op{"\\b"}, Op{"2"}}, {Op{"\\b"}}},
      {{"n"}, StringOp{"x\\n"}, {Op{"1"}}, {StringOp{"x1"}}},
      {{"s"}, Op{"\\s"}, {StringOp{"hi"}}, {Op{"hi"}}},
      {{"r"}, Op{"\\r"}, {OpCombined{{"r1", "r2"}}}, {Op{"r1"}, Op{"r2"}}},
      {{"r"}, StringOp{"\\r"}, {OpCombined{{"r1", "r2"}}}, {StringOp{"r1,r2"}}},
      {{"r"}, Op{"(\\r)"}, {OpCombined{}}, {Op{"()"}}},
      {{"a"}, Op{"\\a"}, {Op{"1, 2,,3"}}, {Op{"1"}, Op{" 2"}, Op{""}, Op{"3"}}},
      {{}, Op{"p,q"}, {}, {Op{"p"}, Op{"q"}}},
      {{}, Op{""}, {}, {Op{""}}},
      {{}, StringOp{"p,q"}, {}, {StringOp{"p,q"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expandOperand(c.params, c.body, c.arguments), c.expected) << common::show(c.body);
}

TEST(SubstMacroBody, KeepsCommasInsideQuotedLiteralsTogether) {
  EXPECT_EQ(expandOperand({}, Op{"','"}, {}), (std::vector<Operand>{Op{"','"}}));
  // The quotes arrive with the argument, so the split has to recognise literals in the substituted
  // text; only the three commas between literals divide it, giving four operands.
  EXPECT_EQ(expandOperand({"c"}, Op{"\\c"}, {Op{"'\\,',\"a,b\",`s,t`,x"}}),
            (std::vector<Operand>{Op{"'\\,'"}, Op{"\"a,b\""}, Op{"`s,t`"}, Op{"x"}}));
  // A quote that nothing closes is an ordinary character.
  EXPECT_EQ(expandOperand({}, Op{"af',b"}, {}), (std::vector<Operand>{Op{"af'"}, Op{"b"}}));
}

TEST(SubstMacroBody, SubstitutesLabelsAndMnemonicsAndTakesTheInvocationsPositions) {
  // The line without tokens must survive as an empty line at the invocation's positions, and the
  // error line must come through with the definition's.
  const std::vector<TokenizedLine> body = {
      bodyLine("l\\p", "op\\p", {Op{"\\p"}, StringOp{"\\p"}}),
      bodyLine({}, {}, {}),
      {definition, std::unexpected(std::string("unexpected colon at start of line"))},
  };
  const auto lines = substMacroBody(invocation, macro({"p"}, body), {Op{"1"}});
  ASSERT_TRUE(lines);
  EXPECT_EQ(*lines,
            (std::vector<TokenizedLine>{
                {invocation, LineTokens{"l1", "op1", {Op{"1"}, StringOp{"1"}}}},
                {invocation, LineTokens{}},
                {definition, std::unexpected(std::string("unexpected colon at start of line"))},
            }));
}

TEST(SubstMacroBody, RefusesAnotherNumberOfArguments) {
  const std::string message = "incorrect number of arguments to macro";
  // The body uses no parameter, so the refusals below come from the count alone.
  const auto body = std::vector{bodyLine({}, "x", {})};
  EXPECT_EQ(substMacroBody(invocation, macro({}, body), {Op{"1"}}), std::unexpected(message));
  EXPECT_EQ(substMacroBody(invocation, macro({"a", "b"}, body), {Op{"1"}}),
            std::unexpected(message));
  EXPECT_EQ(substMacroBody(invocation, macro({"a"}, body), {Op{"1"}, Op{"2"}}),
            std::unexpected(message));
  // A matching count with an empty body is a success with no lines, not an error.
  EXPECT_EQ(substMacroBody(invocation, macro({"a"}, {}), {Op{"1"}}),
            (std::vector<TokenizedLine>{}));
}

TEST(Macro, ShowsAsARecord) {
  const Macro m{common::intern("mac"), {}, {"a"}, {}};
  EXPECT_EQ(common::show(m),
            "Macro {macName = \"mac\", macPos = [], macParams = [\"a\"], macBody = []}");
  EXPECT_EQ(common::showPrec(common::appPrec, m).front(), '(');
}

TEST(Macro, OrdersNamesByFirstInterning) {
  // The names are interned against their alphabetical order, so comparing by text would fail;
  // swapping these two lines would break the test.
  const common::Symbol first = common::intern("zz-macro-first");
  const common::Symbol second = common::intern("aa-macro-second");
  EXPECT_LT((Macro{first, {}, {}, {}}), (Macro{second, {}, {}, {}}));
  EXPECT_EQ(dataTypeName(Macro{}), "Macro");
  EXPECT_EQ(constructorFieldNames(Macro{}).size(), 4u);
}

} // namespace
} // namespace vornale::translator::assembler
