/*
 * Exercises the operand drivers with plain strings as generated code, so that the text of a result
 * shows which steps ran and in what order. Small operand readers and alternatives build
 * recognisable pieces, the driver under test combines them, and resultText flattens success or
 * failure into one string to compare. Many tests start from a copy of one constant state that
 * holds a pending modifier. A "mod(...)" wrapper in the result means that the driver applied the
 * modifier, and the state in the outcome tells whether it is still pending.
 */
#include "translator/assembler/operand_driver.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace operand_driver_test {
namespace {

namespace p = common::parse;

using Code = std::string;
using State = AssemblerState<Code>;
using Outcome = EntryOutcome<Code>;
using Operands = std::vector<Operand>;
using Alts = std::vector<Alternative<int, Code>>;

// Reads a plain operand; one that begins with "bad" fails naming it.
OperandResult<std::string> word(const Operand& operand) {
  // A string or combined operand fails here with unop's own message, so the check for "bad" must
  // first make sure that there is a text to look at.
  auto text = unop(operand);
  if (text && text->starts_with("bad"))
    return std::unexpected("bad operand " + *text);
  return text;
}

// The brackets keep the value boundaries visible: "a" and "b" give "[a][b]", which a single value
// "ab" could not produce. An empty list gives an empty text.
std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values)
    out += "[" + v + "]";
  return out;
}

// Constant because several tests share it. Each use passes State(withModifier), a fresh copy, so
// that a driver that clears the modifier cannot affect the next test.
const State withModifier =
    insertInstrModifier<Code>([](Code c) { return "mod(" + c + ")"; }, State{});

// Maps the possible outcomes to distinct texts: a failure gets the "error: " prefix, a success
// with code gives the code itself, and a success without code gives "none".
std::string resultText(const Outcome& out) {
  if (!out)
    return "error: " + out.error();
  return out->code.value_or("none");
}

// Handed to the drivers as the statement's label; the tests compare it with passThrough to check
// that it comes back unchanged.
const auto label = std::optional{mkSymbol("drv-label")};

// ---- Fixed counts ----------------------------------------------------------------------

struct CountCase {
  std::string entry;
  Operands operands;
  std::string expected;
};

// GoogleTest prints a parameter through this operator when a case fails, which makes the failing
// entry recognisable.
std::ostream& operator<<(std::ostream& out, const CountCase& c) {
  return out << c.entry << " with " << c.operands.size() << " operands";
}

// Calls the entry by its name, because the entries take different numbers of readers and builders
// and so cannot share one function type. The builders mark their work: one("x") gives "<x>" and
// two("x", "y") gives "x+y", so swapped or lost operands would change the result.
Outcome runEntry(const std::string& entry, const Operands& ops, const State& st) {
  const auto two = [](const std::string& a, const std::string& b) { return a + "+" + b; };
  const auto one = [](const std::string& a) { return "<" + a + ">"; };
  if (entry == "asm0")
    return asm0(Code("nop"), label, ops, State(st));
  if (entry == "asm1")
    return asm1(one, word, label, ops, State(st));
  if (entry == "asm2")
    return asm2(two, word, word, label, ops, State(st));
  if (entry == "asm3")
    return asm3([](auto a, auto b, auto c) { return a + b + c; }, word, word, word, label, ops,
                State(st));
  if (entry == "asm4")
    return asm4([](auto a, auto b, auto c, auto d) { return a + b + c + d; }, word, word, word,
                word, label, ops, State(st));
  // The default is a value that has already been read, not an operand, and it still goes through
  // the builder: no operands give "<dflt>".
  if (entry == "asm0opt1")
    return asm0opt1(one, word, std::string("dflt"), label, ops, State(st));
  // The default stands in for the second value, so the single operand "x" gives "x+dflt".
  if (entry == "asm1opt2")
    return asm1opt2(two, word, word, std::string("dflt"), label, ops, State(st));
  // A mistyped entry name in the table ends the test with an exception instead of being compared
  // as an ordinary outcome.
  throw std::logic_error("no entry " + entry);
}

class OperandCounts : public ::testing::TestWithParam<CountCase> {};

// The number of operands is judged before any of them is read: asm2 with "bad1", "y" and "z"
// reports too many operands, not the bad one. Once the count fits, operands are read from left to
// right and the first failure is reported, so "bad1" and "bad2" give the message for "bad1".
TEST_P(OperandCounts, CountsAreCheckedBeforeParsing) {
  const CountCase& c = GetParam();
  const Outcome out = runEntry(c.entry, c.operands, withModifier);
  EXPECT_EQ(resultText(out), c.expected);
  if (out) {
    EXPECT_EQ(out->passThrough, label);
    // Fixed-count entries leave a pending modifier pending.
    EXPECT_TRUE(out->state.instrModifier);
  }
}

// The optional entries are tried below, at and above their range. For asm1opt2 that means none
// (missing operand), one (default used), two (both read) and three (too many).
INSTANTIATE_TEST_SUITE_P(
    Entries, OperandCounts,
    ::testing::Values(
        CountCase{"asm0", {}, "nop"}, CountCase{"asm0", {Op{"x"}}, "error: too many operands"},
        CountCase{"asm1", {}, "error: missing operand"}, CountCase{"asm1", {Op{"x"}}, "<x>"},
        CountCase{"asm2", {Op{"x"}}, "error: missing operand"},
        CountCase{"asm2", {Op{"x"}, Op{"y"}, Op{"z"}}, "error: too many operands"},
        CountCase{"asm2", {Op{"bad1"}, Op{"y"}, Op{"z"}}, "error: too many operands"},
        CountCase{"asm2", {Op{"bad1"}, Op{"bad2"}}, "error: bad operand bad1"},
        CountCase{"asm2", {Op{"x"}, StringOp{"s"}}, "error: string operand not expected here"},
        CountCase{"asm2", {Op{"x"}, Op{"y"}}, "x+y"},
        CountCase{"asm3", {Op{"a"}, Op{"b"}, Op{"c"}}, "abc"},
        CountCase{"asm4", {Op{"a"}, Op{"b"}, Op{"c"}}, "error: missing operand"},
        CountCase{"asm4", {Op{"a"}, Op{"b"}, Op{"c"}, Op{"d"}}, "abcd"},
        CountCase{"asm0opt1", {}, "<dflt>"}, CountCase{"asm0opt1", {Op{"x"}}, "<x>"},
        CountCase{"asm0opt1", {Op{"x"}, Op{"y"}}, "error: too many operands"},
        CountCase{"asm1opt2", {}, "error: missing operand"},
        CountCase{"asm1opt2", {Op{"x"}}, "x+dflt"},
        CountCase{"asm1opt2", {Op{"bad"}}, "error: bad operand bad"},
        CountCase{"asm1opt2", {Op{"x"}, Op{"y"}}, "x+y"},
        CountCase{"asm1opt2", {Op{"x"}, Op{"y"}, Op{"z"}}, "error: too many operands"}));

// ---- Alternatives ----------------------------------------------------------------------------

const auto noPost = [](EntrySuccess<Code> s) { return s; };

// Builds an alternative that succeeds with its name, the driver's argument and the first operand:
// accepting("a") with 5 and "x" gives "a5:x". It reads ops[0] and unwraps unop unchecked, so use
// it only where the first operand exists and is plain. The name is captured by copy because the
// alternative outlives this call.
Alternative<int, Code> accepting(std::string name) {
  return [name](const int& arg, const Operands& ops) -> OperandResult<Code> {
    return name + std::to_string(arg) + ":" + *unop(ops[0]);
  };
}
// The message "dropped" appears in no expected result: the drivers replace an alternative's own
// failure with their general one, and these tests would show it if it leaked through.
Alternative<int, Code> rejecting() {
  return [](const int&, const Operands&) -> OperandResult<Code> {
    return std::unexpected<std::string>("dropped");
  };
}

// An absent operand is reported as missing even with no alternatives to try. With an operand
// present, an empty list of alternatives and a list in which all reject end in the same message.
TEST(AsmopsDriver, CountAndShapeFailures) {
  EXPECT_EQ(resultText(asmopsDriver(noPost, 1, Alts{}, label, {}, State{})),
            "error: missing operand");
  EXPECT_EQ(resultText(asmopsDriver(noPost, 1, Alts{}, label, {Op{"x"}}, State{})),
            "error: invalid operand field");
  EXPECT_EQ(resultText(asmopsDriver(noPost, 1, Alts{rejecting()}, label, {Op{"x"}}, State{})),
            "error: invalid operand field");
}

// The order can be read from the nesting. The first alternative rejects, "a" gives "a5:x", post
// wraps that as "post(a5:x)" and the modifier goes around the outside. The result holds no trace
// of "b", and the modifier is no longer pending afterwards.
TEST(AsmopsDriver, FirstAcceptingAlternativeThenPostThenModifier) {
  const auto post = [](EntrySuccess<Code> s) {
    s.code = "post(" + *s.code + ")";
    return s;
  };
  const Outcome out = asmopsDriver(post, 5, Alts{rejecting(), accepting("a"), accepting("b")},
                                   label, {Op{"x"}}, State(withModifier));
  EXPECT_EQ(resultText(out), "mod(post(a5:x))");
  EXPECT_FALSE(out->state.instrModifier);
  EXPECT_EQ(out->passThrough, label);
}

// Here one function looks at the operands and returns code or nothing, in place of a list of
// alternatives. Nothing becomes the invalid field message, except that an empty operand list is
// reported as missing. The code "n1" shows that the chooser received the one operand.
TEST(AsmopsDriverVarAlts, ChooserDecides) {
  const auto none = [](const Operands&) { return std::optional<Code>{}; };
  const auto some = [](const Operands& ops) {
    return std::optional<Code>("n" + std::to_string(ops.size()));
  };
  EXPECT_EQ(resultText(asmopsDriverVarAlts(noPost, none, label, {}, State{})),
            "error: missing operand");
  EXPECT_EQ(resultText(asmopsDriverVarAlts(noPost, none, label, {Op{"x"}}, State{})),
            "error: invalid operand field");
  const Outcome out = asmopsDriverVarAlts(noPost, some, label, {Op{"x"}}, State(withModifier));
  EXPECT_EQ(resultText(out), "mod(n1)");
  EXPECT_FALSE(out->state.instrModifier);
}

// Makes plain operands only; tests that need a string operand spell out the list with StringOp.
Operands ops(std::initializer_list<const char*> texts) {
  Operands out;
  for (const char* t : texts)
    out.push_back(Op{t});
  return out;
}

// The middle part must keep at least one operand after both ends are taken. With counts 1 and 1,
// four operands split into A, then B and C, then D, while two operands leave nothing between the
// ends and fail as missing. Counts of zero put the whole list in the middle, but an empty list
// still fails.
TEST(SplitOperands, LeadingMiddleTrailing) {
  const auto split = [](const Operands& o, std::int64_t n, std::int64_t k) {
    return splitOperandsForPartialCustomParse(o, n, k);
  };
  auto abcd = split(ops({"A", "B", "C", "D"}), 1, 1);
  ASSERT_TRUE(abcd);
  EXPECT_EQ(abcd->leading, ops({"A"}));
  EXPECT_EQ(abcd->middle, ops({"B", "C"}));
  EXPECT_EQ(abcd->trailing, ops({"D"}));
  EXPECT_EQ(split(ops({"A", "B"}), 1, 1).error(), "missing operand");
  auto a = split(ops({"A"}), 0, 0);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->leading.empty());
  EXPECT_EQ(a->middle, ops({"A"}));
  EXPECT_TRUE(a->trailing.empty());
  EXPECT_EQ(split({}, 0, 0).error(), "missing operand");
  EXPECT_EQ(split({}, 2, 0).error(), "missing operand");
  EXPECT_EQ(split(ops({"A", "B"}), 2, 0).error(), "missing operand");
  // Negative counts take nothing from either end, so both operands stay in the middle.
  EXPECT_EQ(split(ops({"A", "B"}), -1, -1)->middle, ops({"A", "B"}));
}

// ---- Parenthesised addressing ------------------------------------------------------------------

TEST(ParenthesisTest, WholeOperandInOnePair) {
  // The opening parenthesis at the start must be closed by the very last character. "(a)(b)"
  // begins and ends with the right characters but its first pair closes too early, so it does not
  // pass. A string or combined operand does not pass even when its text is "(x)".
  struct Case {
    Operand operand;
    bool passes;
  };
  const std::vector<Case> cases{
      {Op{"(x)"}, true},
      {Op{"((x))"}, true},
      {Op{"()"}, true},
      {Op{"(x)+1"}, false},
      {Op{"(a)(b)"}, false},
      {Op{"x+(y)"}, false},
      {Op{"(x"}, false},
      {Op{""}, false},
      {StringOp{"(x)"}, false},
      {OpCombined{{"(x)"}}, false},
      // Parentheses inside character constants do not group.
      {Op{"(')')"}, true},
      {Op{"('(')"}, true},
      {Op{"(')')+1"}, false},
      {Op{"('(')+(')')"}, false},
      {Op{"'\\''"}, false},
      {Op{"('\\'')"}, true},
      {Op{"(('\\'')+(x))"}, true},
      {Op{"('\\'')+(x)"}, false},
      // A quote that opens no constant is an ordinary character.
      {Op{"(x')"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fullyParenthesised(c.operand), c.passes) << common::show(c.operand);
}

struct ParensCase {
  std::string title;
  bool parenthesisedAlternatives; // one rejecting alternative, or none
  bool plainAlternatives;         // one accepting alternative, or none
  // Flags go by operand position, and a position past the end of the list counts as unflagged:
  // with the single flag false, a second operand "(y)" is accepted.
  std::vector<bool> flags;
  Operands operands;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ParensCase& c) { return out << c.title; }

class Parens : public ::testing::TestWithParam<ParensCase> {};

// A parenthesised operand in a flagged position is an invalid addressing mode when there are no
// parenthesised alternatives. When there are some and they all reject, the plain ones are not
// tried for such an operand and the field is invalid. An operand without enclosing parentheses
// does go on to the plain alternatives, so "x" gives "p0:x".
TEST_P(Parens, ChoosesWhichFailureOrWhichAlternatives) {
  const ParensCase& c = GetParam();
  const Alts parenthesised = c.parenthesisedAlternatives ? Alts{rejecting()} : Alts{};
  const Alts plain = c.plainAlternatives ? Alts{accepting("p")} : Alts{};
  EXPECT_EQ(resultText(asmopsDriverParens(noPost, 0, parenthesised, plain, c.flags, label,
                                          c.operands, State{})),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Parens,
    ::testing::Values(
        ParensCase{"no parenthesised forms, flagged (x)",
                   false,
                   true,
                   {true},
                   ops({"(x)"}),
                   "error: invalid addressing mode"},
        ParensCase{
            "no parenthesised forms, unflagged (x)", false, true, {false}, ops({"(x)"}), "p0:(x)"},
        ParensCase{"parenthesised forms fail, plain x", true, true, {true}, ops({"x"}), "p0:x"},
        ParensCase{"parenthesised forms fail, flagged (x)",
                   true,
                   true,
                   {true},
                   ops({"(x)"}),
                   "error: invalid operand field"},
        ParensCase{"parenthesised forms fail, no plain forms",
                   true,
                   false,
                   {true},
                   ops({"x"}),
                   "error: invalid operand field"},
        ParensCase{
            "flags shorter than the operands", false, true, {false}, ops({"x", "(y)"}), "p0:x"},
        ParensCase{
            "no alternatives, no operands", false, false, {true}, {}, "error: missing operand"},
        ParensCase{"character constant in parentheses is not a mode",
                   false,
                   true,
                   {true},
                   ops({"('(')+(')')"}),
                   "p0:('(')+(')')"}));

// The parenthesised alternatives fail first; the state they leave as it came
// reaches the plain alternative, whose success applies its pending modifier.
TEST(Parens, FailedParenthesisedTryHandsTheStateOn) {
  const Outcome out = asmopsDriverParens(noPost, 0, Alts{rejecting()}, Alts{accepting("p")}, {true},
                                         label, ops({"x"}), State(withModifier));
  EXPECT_EQ(resultText(out), "mod(p0:x)");
  EXPECT_FALSE(out->state.instrModifier);
  EXPECT_EQ(out->passThrough, label);
}

// ---- Lists
// ---------------------------------------------------------------------------------------

TEST(AsmN, FirstFailureThenEmptyField) {
  EXPECT_EQ(resultText(asmN(joined, word, label, ops({"a", "bad2", "bad3"}), State{})),
            "error: bad operand bad2");
  EXPECT_EQ(resultText(asmN(joined, word, label, {}, State{})), "error: empty operand field");
  // The variant that allows an empty list still calls the builder, which yields an empty code
  // text. A success without code would show as "none" instead.
  EXPECT_EQ(resultText(asmN0(joined, word, label, {}, State{})), "");
  // The list entries leave the modifier alone, as the fixed-count ones do: the code has no "mod"
  // wrapper and the state still holds it.
  const Outcome out = asmN(joined, word, label, ops({"a", "b"}), State(withModifier));
  EXPECT_EQ(resultText(out), "[a][b]");
  EXPECT_TRUE(out->state.instrModifier);
}

// A string operand is spread into one character constant per character before the reader sees it,
// so "AB" followed by 3 is read as three values.
TEST(AsmNString, StringsBecomeCharacterConstants) {
  EXPECT_EQ(resultText(asmNstring(joined, word, label, {StringOp{"AB"}, Op{"3"}}, State{})),
            "['A']['B'][3]");
  // An empty string contributes no operands, and emptiness is judged after the expansion. Alone it
  // therefore leaves an empty field, while beside "1" it simply vanishes.
  EXPECT_EQ(resultText(asmNstring(joined, word, label, {StringOp{""}}, State{})),
            "error: empty operand field");
  EXPECT_EQ(resultText(asmNstring(joined, word, label, {StringOp{""}, Op{"1"}}, State{})), "[1]");
  const Outcome out = asmNstring(joined, word, label, {StringOp{"x"}}, State(withModifier));
  EXPECT_TRUE(out->state.instrModifier);
}

// The raw text holds five characters once its escapes are evaluated: a, newline, double quote,
// backslash and apostrophe. Newline, backslash and apostrophe come out as hexadecimal escapes, and
// the operand already in the list follows them. A plain operand is put in front of the list
// unchanged.
TEST(AsmNString, EscapesStayOneCharacter) {
  EXPECT_EQ(
      expandStringOperand(StringOp{R"(a\n\"\\')"}, {Op{"9"}}),
      (Operands{Op{"'a'"}, Op{R"('\xa')"}, Op{"'\"'"}, Op{R"('\x5c')"}, Op{R"('\x27')"}, Op{"9"}}));
  EXPECT_EQ(expandStringOperand(Op{"1"}, {Op{"2"}}), ops({"1", "2"}));
}

// A parse runner over whole texts, which does not demand the end of input.
template <typename Parser>
OperandResult<p::ValueOf<p::ParserOf<const Parser&>>> runner(const Parser& parser,
                                                             std::string_view text) {
  auto out = p::parseText(parser, "operands", text);
  if (!out)
    return std::unexpected(p::errorTextMultiLine(out.error()));
  return *out;
}
// A function template cannot be passed as an argument without naming its types, so this generic
// lambda carries runner to the drivers.
const auto runParse = [](const auto& parser, std::string_view text) {
  return runner(parser, text);
};

// Stops at the first character outside a to z, so the comma that joins two operands ends the read:
// "ab,cd" yields "ab".
const auto letters = p::takeWhile1([](char32_t c) { return c >= U'a' && c <= U'z'; }, "letter");

// The operands reach the parser as "ab,cd", and since this runner accepts a partial read, "ab"
// counts as success. A string operand fails while the text is being joined, before the parser
// runs.
TEST(CustomParse, JoinedTextGoesToTheRunner) {
  EXPECT_EQ(customParseOperands(runParse, letters, ops({"ab", "cd"})),
            OperandResult<std::string>("ab"));
  EXPECT_EQ(customParseOperands(runParse, letters, {Op{"ab"}, StringOp{"s"}}),
            OperandResult<std::string>(std::unexpected("string operand not expected here")));
  const Outcome out = asmopsCustomParseOperands(
      runParse, letters, [](const std::string& v) { return "c:" + v; }, label, ops({"ab", "cd"}),
      State(withModifier));
  EXPECT_EQ(resultText(out), "mod(c:ab)");
  EXPECT_FALSE(out->state.instrModifier);
}

// The same parser and operands that succeed with customParseOperands fail here, because flatParse
// also requires the end of input and the comma stops the letters. The expected message comes from
// running the parser with an explicit end-of-input check, so the test does not depend on the exact
// wording.
TEST(FlatParse, WholeTextMustBeRead) {
  const Outcome partial =
      flatParse(runParse, letters, label, ops({"ab", "cd"}), State(withModifier));
  ASSERT_FALSE(partial);
  EXPECT_EQ(partial.error(), runner(letters << p::eof(), "ab,cd").error());
  EXPECT_NE(partial.error().find("end of input"), std::string::npos) << partial.error();
  const Outcome whole = flatParse(runParse, letters, label, ops({"abcd"}), State(withModifier));
  EXPECT_EQ(resultText(whole), "mod(abcd)");
  EXPECT_FALSE(whole->state.instrModifier);
  EXPECT_EQ(resultText(flatParse(runParse, letters, label, {StringOp{"s"}}, State(withModifier))),
            "error: string operand not expected here");
}

} // namespace
} // namespace operand_driver_test
} // namespace vornale::translator::assembler
