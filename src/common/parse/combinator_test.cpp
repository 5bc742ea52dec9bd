/*
 * Checks the parser kernel by running small grammars over short texts and comparing values,
 * consumption flags, positions and rendered error messages. Where the raw reply matters, a parser
 * is applied directly to a State; where the message matters, a whole parse runs and its error is
 * rendered to text. Expected messages are compared as complete strings, so the order and wording
 * of the listed items count too. The cases go from choice and error merging through pending
 * expectations, positions and texts to sequences, recursive rules and the environment.
 */
#include "common/parse/parse.hpp"

#include <gtest/gtest.h>

namespace vornale::common::parse {
namespace {

// The outcome of running p over a text: the rendered error, or the value
// and whether input was consumed.
template <ParserArg P> auto runOn(P&& p, std::string_view text) {
  // The reply's state points to the input, which must therefore outlive this call. There is one
  // static per parser type, so a later call with the same type overwrites the input that an
  // earlier reply points to.
  static Input input;
  input = Input{text, Encoding::Utf8, "t"};
  return asParser(std::forward<P>(p))(State{&input, {}});
}

// A success yields "parsed", so an unexpected match shows up as a readable difference instead of
// an access to an error that is not there.
template <ParserArg P> std::string errorOf(P&& p, std::string_view text) {
  auto r = parseText(std::forward<P>(p), "t", text);
  return r ? "parsed" : errorTextMultiLine(r.error());
}

// On "ac" the first alternative reads 'a' and fails at 'c'. Having consumed input, it decides the
// choice, and the second alternative is not tried. With attempt the same failure counts as
// unconsumed, so the second starts again at 'a' and yields 'c'.
TEST(ParseModel, FailureAfterConsumingIsFinal) {
  const auto ab = single('a') >> single('b');
  const auto ac = single('a') >> single('c');
  auto r = runOn(ab | ac, "ac");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(errorOf(ab | ac, "ac"), "unexpected 'c'\nexpecting 'b'\n");
  auto backtracked = runOn(attempt(ab) | ac, "ac");
  ASSERT_TRUE(backtracked.ok());
  EXPECT_EQ(*backtracked.value, U'c');
}

// All alternatives fail at offset 0, so their expected items form one list. A plain character such
// as 'c' can stand in the chain because the other operand of the operator is a parser.
TEST(ParseModel, EmptyFailuresAtOnePositionMerge) {
  EXPECT_EQ(errorOf(single('a') | single('b') | 'c', "d"),
            "unexpected 'd'\nexpecting 'a', 'b', or 'c'\n");
  EXPECT_EQ(errorOf(choice(chunk("far"), chunk("near")), "x"),
            "unexpected 'x'\nexpecting \"far\" or \"near\"\n");
  auto r = runOn(single('a') | 'b', "b");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.consumed);
}

// attempt clears the consumed flag but keeps the error where it arose: 'b' is missed at offset 1,
// column 2. The failure of 'c' at offset 0 is nearer the start, so its item is dropped.
TEST(ParseModel, OfErrorsAtDifferentPositionsTheFurtherStands) {
  const auto p = attempt(single('a') >> 'b') | 'c';
  auto r = parseText(p, "t", "ax");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().pos, (SourcePos{"t", 1, 2}));
  EXPECT_EQ(errorTextMultiLine(r.error()), "unexpected 'x'\nexpecting 'b'\n");
}

TEST(ParseModel, AConsumedFailureMergesWithEarlierErrorsAtItsPosition) {
  // The first alternative gives back what it read and fails where the
  // second, having consumed the same text, fails too: their items unite.
  const auto p = attempt(single('a') >> 'b') | (single('a') >> 'c') | 'd';
  // The first alternative fails unconsumed at offset 1, expecting 'b'. The second fails consumed
  // at the same offset, expecting 'c'. The choice ends there with both items, and 'd' is not
  // tried.
  auto r = runOn(p, "ax");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(errorOf(p, "ax"), "unexpected 'x'\nexpecting 'b' or 'c'\n");
  // An earlier error at the start stays out of a consumed failure further on.
  EXPECT_EQ(errorOf(single('d') | (single('a') >> 'c'), "ax"), "unexpected 'x'\nexpecting 'c'\n");
}

TEST(ParseModel, LabelReplacesWhatAnEmptyFailureExpects) {
  EXPECT_EQ(errorOf(label("digit", satisfy(isAsciiDigit)), "x"),
            "unexpected 'x'\nexpecting digit\n");
  // The outer label replaces everything the inner choice expected, the inner label included,
  // because the whole choice failed without consuming.
  EXPECT_EQ(errorOf(label("number", single('0') | label("digit", satisfy(isAsciiDigit))), "x"),
            "unexpected 'x'\nexpecting number\n");
  // The 'a' was consumed before the failure, so the label does not apply and the precise item 'b'
  // stays.
  EXPECT_EQ(errorOf(label("pair", single('a') >> 'b'), "ax"), "unexpected 'x'\nexpecting 'b'\n");
  EXPECT_EQ(errorOf(hidden(single('a')) | 'b', "x"), "unexpected 'x'\nexpecting 'b'\n");
}

TEST(ParseModel, RepetitionEndsLeaveTheirExpectedItemsPending) {
  // On "aac" the third attempt of the repetition fails at 'c' without consuming. That ends the
  // loop but leaves 'a' pending, and the failure of 'b' at the same place takes it in. With no 'a'
  // at all, as on "c", the first attempt does the same.
  const auto p = many(single('a')) >> 'b';
  EXPECT_EQ(errorOf(p, "aac"), "unexpected 'c'\nexpecting 'a' or 'b'\n");
  EXPECT_EQ(errorOf(p, "c"), "unexpected 'c'\nexpecting 'a' or 'b'\n");
  EXPECT_EQ(errorOf(some(single('a')) << eof(), "aab"),
            "unexpected 'b'\nexpecting 'a' or end of input\n");
  // The space pending after skipMany is dropped when skipSome reads 'a'; only the 'a' pending
  // after that loop reaches the error.
  EXPECT_EQ(errorOf(skipMany(single(' ')) >> skipSome(single('a')) >> 'b', " ac"),
            "unexpected 'c'\nexpecting 'a' or 'b'\n");
  // A step that consumes input drops what was pending before it.
  EXPECT_EQ(errorOf(many(single('a')) >> single('x') >> 'b', "axc"),
            "unexpected 'c'\nexpecting 'b'\n");
}

TEST(ParseModel, HintsJoinOnlyErrorsAtTheirPosition) {
  // The repetition leaves 'a' pending at offset 1, but the error arises at offset 2, so 'a' does
  // not join it. The reply still counts as consumed, since the repetition read an 'a' before
  // attempt cleared the flag of its own part.
  const auto p = many(single('a')) >> attempt(single('b') >> 'c');
  auto r = runOn(p, "abx");
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.consumed);
  EXPECT_EQ(errorOf(p, "abx"), "unexpected 'x'\nexpecting 'c'\n");
}

TEST(ParseModel, LabelledHintsBecomeTheLabelOrTheRestOfIt) {
  const auto p = label("as", many(single('a'))) >> 'b';
  // Nothing was consumed, so the pending 'a' takes the plain name. On "aac" two characters were
  // read, and it takes the form with "the rest of".
  EXPECT_EQ(errorOf(p, "c"), "unexpected 'c'\nexpecting 'b' or as\n");
  EXPECT_EQ(errorOf(p, "aac"), "unexpected 'c'\nexpecting 'b' or the rest of as\n");
  // A labelled success with nothing pending leaves nothing pending.
  EXPECT_EQ(errorOf(label("a", single('a')) >> 'b', "ac"), "unexpected 'c'\nexpecting 'b'\n");
  // Hiding empties the pending items whether or not spaces were read, so optional blanks stay out
  // of messages.
  EXPECT_EQ(errorOf(hidden(many(single(' '))) >> 'b', " c"), "unexpected 'c'\nexpecting 'b'\n");
}

// An alternative that failed before a success without consumption could still have matched here,
// so its items stay pending. maybe and option are choices that end in pure, and behave the same
// way.
TEST(ParseModel, AlternativesBeforeAnEmptySuccessStayPending) {
  EXPECT_EQ(errorOf((single('a') | pure(U'z')) >> 'b', "c"),
            "unexpected 'c'\nexpecting 'a' or 'b'\n");
  EXPECT_EQ(errorOf(maybe(single('-')) >> digitChar(), "x"),
            "unexpected 'x'\nexpecting '-' or digit\n");
  EXPECT_EQ(errorOf(option(U'+', single('-')) >> digitChar(), "x"),
            "unexpected 'x'\nexpecting '-' or digit\n");
}

TEST(ParseModel, CustomMessagesAndEndOfInput) {
  EXPECT_EQ(errorOf(fail("bad value"), "x"), "bad value\n");
  // The type argument is needed because all alternatives of a choice must yield one type, here
  // char32_t.
  EXPECT_EQ(errorOf(single('a') | fail<char32_t>("no a"), "x"),
            "unexpected 'x'\nexpecting 'a'\nno a\n");
  // The messages come out in sorted order, not in the order of the alternatives.
  EXPECT_EQ(errorOf(fail("b") | fail("a"), ""), "a\nb\n");
  EXPECT_EQ(errorOf(single('a') << eof(), "ab"), "unexpected 'b'\nexpecting end of input\n");
  EXPECT_EQ(errorOf(single('a'), ""), "unexpected end of input\nexpecting 'a'\n");
  // An error without items or messages still renders as a text. A choice over an empty list gives
  // the same error.
  EXPECT_EQ(errorOf(empty(), "x"), "unknown parse error\n");
  EXPECT_EQ(errorOf(choice(std::vector<Parser<Unit>>{}), ""), "unknown parse error\n");
  EXPECT_EQ(errorOf(unexpected(Label{"thing"}), "x"), "unexpected thing\n");
  EXPECT_TRUE(parseText(eof(), "t", ""));
}

TEST(ParseModel, PendingHintsLeaveAFailureWithOnlyMessagesAlone) {
  // On "1fx" this reads '1' and 'f' and stops at 'x' with "hexadecimal digit" pending, which the
  // cases below either show or leave out. A label around fail gives the error an expected item,
  // and that is enough for the pending item to join.
  const auto digits = some(hexDigitChar());
  const std::vector<std::pair<Parser<Unit>, std::string>> cases = {
      // A check after a repetition reports its message alone ...
      {discard(digits >> fail("out of range")), "out of range\n"},
      {discard(maybe(single('-')) >> fail("no sign")), "no sign\n"},
      {discard(many(single('a')) >> (fail("b") | fail("a"))), "a\nb\n"},
      // ... while an error that names items still takes them.
      {discard(digits >> (single('-') | fail<char32_t>("no dash"))),
       "unexpected 'x'\nexpecting '-' or hexadecimal digit\nno dash\n"},
      {discard(digits >> label("dash", fail("no dash"))),
       "expecting dash or hexadecimal digit\nno dash\n"},
  };
  for (const auto& [p, text] : cases)
    EXPECT_EQ(errorOf(p, "1fx"), text);
  EXPECT_EQ(errorOf(discard(maybe(single('-')) >> fail("no sign")), "x"), "no sign\n");
}

TEST(ParseModel, RepeatingAParserThatConsumesNothingIsAGrammarFault) {
  // pure succeeds with the offset unchanged, so the first round would repeat forever; the
  // repetition throws instead.
  EXPECT_THROW(runOn(many(pure(1)), "x"), ProgramError);
}

// Takes the rest of the input at once, as a success without consumed input.
Reply<std::string> restAtOnce(const State& s) {
  // Failing at the end is what stops a repetition of this parser. A success there would not move
  // the offset and would raise the grammar fault.
  if (s.atEnd())
    return failureHere(s, {Label{"rest"}});
  // Stepping character by character keeps line and column right for whatever runs after it.
  State end = s;
  while (!end.atEnd())
    end = end.after(end.peek());
  return Reply<std::string>(false, std::string(s.rest()), end);
}

TEST(ParseModel, AParserThatMovesOnWithoutConsumingRepeats) {
  const auto word = takeWhile1(isLetter, "letter") << single(' ');
  // The first round takes "ab" and its space. At "cd" no space follows, so attempt gives the
  // letters back and restAtOnce takes them. At the end both fail without consuming, and the loop
  // stops with two items.
  const auto r = parseText(many(attempt(word) | primitive(restAtOnce)) << eof(), "t", "ab cd");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (std::vector<std::string>{"ab", "cd"}));
  const auto alone = parseText(many(primitive(restAtOnce)) << eof(), "t", "xyz");
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(*alone, std::vector<std::string>{"xyz"});
}

TEST(ParseModel, PositionsCountLinesColumnsAndTabStops) {
  // The parser accepts any character, so the end position is the one after the whole text.
  // Positions are written as offset, line and column.
  const auto endOf = [](std::string_view text, Encoding encoding = Encoding::Utf8) {
    const Input input{text, encoding, "t"};
    return runParser(skipMany(anySingle()), input)->end;
  };
  EXPECT_EQ(endOf("abc"), (Position{3, 1, 4}));
  EXPECT_EQ(endOf("\t"), (Position{1, 1, 9}));
  EXPECT_EQ(endOf("a\tb"), (Position{3, 1, 10}));
  // Seven digits leave the column at 8, and the tab moves it to the stop at 9. With eight digits
  // the column is already 9, so the tab goes on to 17.
  EXPECT_EQ(endOf("1234567\t"), (Position{8, 1, 9}));
  EXPECT_EQ(endOf("12345678\t"), (Position{9, 1, 17}));
  EXPECT_EQ(endOf("ab\ncd"), (Position{5, 2, 3}));
  // The offset counts bytes and the column counts characters: the two-byte character advances the
  // offset by 2 and the column by 1. Read as bytes, the same text is two characters.
  EXPECT_EQ(endOf("\xc3\xa9\t"), (Position{3, 1, 9}));
  EXPECT_EQ(endOf("\xc3\xa9", Encoding::Bytes), (Position{2, 1, 3}));
  const Input narrow{"\tx", Encoding::Utf8, "t", 4};
  EXPECT_EQ(runParser(single('\t') >> getPosition(), narrow)->value, (Position{1, 1, 5}));
  auto r = parseText(single('a') >> single('\n') >> single('b'), "src.s", "a\nc");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().pos, (SourcePos{"src.s", 2, 1}));
  EXPECT_EQ(errorTextMultiLinePos(r.error()), "src.s:2:1:\nunexpected 'c'\nexpecting 'b'\n");
}

TEST(ParseModel, PositionsMoveToAnotherSourceAndCountOnFromThere) {
  const auto moved = single('a') >> setSourcePos("inc.h", 7, 3);
  // Counting goes on from 7:3: 'b' moves to column 4, the line feed to 8:1, and 'c' to 8:2.
  EXPECT_EQ(parseText(moved >> chunk("b\nc") >> getSourcePos(), "src.s", "ab\nc"),
            (SourcePos{"inc.h", 8, 2}));
  const auto back = moved >> single('b') >> setSourcePos("src.s", 2, 1) >> getSourcePos();
  EXPECT_EQ(parseText(back, "src.s", "ab"), (SourcePos{"src.s", 2, 1}));
  // Errors name the source the position has moved to, also after
  // backtracking past other moves.
  const auto other = attempt(single('a') >> setSourcePos("x.h", 1, 1) >> single('z'));
  // The shift operator binds tighter than the bar, so the second alternative is moved followed by
  // 'X'. Both alternatives fail at offset 1 under different source names, and the error carries
  // the name set by the second.
  const auto r = parseText(other | moved >> single('X'), "src.s", "ab");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().pos, (SourcePos{"inc.h", 7, 3}));
}

TEST(ParseModel, TextAndByteStreams) {
  EXPECT_EQ(parseText(anySingle(), "t", "\xc3\xa9").value(), U'\u00e9');
  // A byte that is not valid UTF-8 reads as the replacement character; it does not make the parse
  // fail.
  EXPECT_EQ(parseText(anySingle(), "t", "\xff").value(), U'\uFFFD');
  EXPECT_EQ(parseBytes(many(anySingle()), "t", "\xc3\xa9").value(),
            (std::vector<char32_t>{0xC3, 0xA9}));
  EXPECT_EQ(parseBytes(takeWhile(isHexDigit) << eof(), "t", "aF1").value(), "aF1");
}

TEST(ParseModel, LookAheadAndNotFollowedByConsumeNothing) {
  auto r = runOn(lookAhead(chunk("ab")), "abc");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.consumed);
  EXPECT_EQ(*r.value, "ab");
  // notFollowedBy names the character found but expects nothing, so the message has no "expecting"
  // line.
  EXPECT_EQ(errorOf(chunk("if") << notFollowedBy(alphaNumChar()), "ifx"), "unexpected 'x'\n");
  EXPECT_EQ(parseText(chunk("if") << notFollowedBy(alphaNumChar()), "t", "if(").value(), "if");
}

TEST(ParseModel, ChunksMatchWholeTextsOrConsumeNothing) {
  auto r = runOn(chunkIgnoreCase("near"), "NeAr!");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.value, "NeAr");
  EXPECT_EQ(r.state.pos.offset, 4u);
  const auto failureOf = [](std::string_view text) {
    auto r = parseText(chunk("near"), "t", text);
    // Reading the error is valid only for texts that fail, so the lambda must not be given one
    // that starts with "near".
    EXPECT_EQ(r.error().expected, (ItemSet{Tokens{U"near"}}));
    return r.error().unexpected;
  };
  // Two characters matched before the mismatch, yet the failure counts as unconsumed. Chunks can
  // therefore share a prefix in a choice without attempt.
  EXPECT_FALSE(runOn(chunk("near"), "nex").consumed);
  EXPECT_EQ(failureOf("nex"), (ItemSet{Tokens{U"nex"}}));
  EXPECT_EQ(failureOf("ne"), (ItemSet{Tokens{U"ne"}}));
  EXPECT_EQ(failureOf(""), (ItemSet{EndOfInput{}}));
  EXPECT_EQ(failureOf("x"), (ItemSet{Tokens{U"x"}}));
  // An empty text succeeds unconsumed, so later alternatives' items and pending hints are treated
  // as after pure.
  auto none = runOn(chunk(""), "abc");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.consumed);
  EXPECT_EQ(parseText(chunkIgnoreCase("\u00e9t\u00e9"), "t", "\u00c9T\u00c9").value(),
            "\u00c9T\u00c9");
}

TEST(ParseModel, KeywordChoicesNameEveryAlternative) {
  std::vector<Parser<std::string>> keywords;
  // "far-only" must come before "far": the first success decides, so the shorter word first would
  // stop after three letters and leave "-only" to eof.
  for (const char* k : {"near", "far-only", "far", "huge", "tiny", "small", "medium", "large"})
    keywords.emplace_back(chunkIgnoreCase(k));
  const auto models = choice(keywords) << eof();
  const std::string expecting = "expecting \"far\", \"far-only\", \"huge\", \"large\", "
                                "\"medium\", \"near\", \"small\", or \"tiny\"\n";
  EXPECT_EQ(errorOf(models, "big"), "unexpected 'b'\n" + expecting);
  EXPECT_EQ(errorOf(models, ""), "unexpected end of input\n" + expecting);
  // "small" reads all of "sma" before the input ends, while the other words stop at 's'. Both
  // readings are unexpected items at offset 0, so both are named.
  EXPECT_EQ(errorOf(models, "sma"), "unexpected \"sma\" or 's'\n" + expecting);
  EXPECT_EQ(errorOf(models, "smallest"), "unexpected 'e'\nexpecting end of input\n");
  // "far-only" fails at the start of the text and "far" then matches. The error of eof lies at
  // offset 3, so the keywords no longer appear in it.
  EXPECT_EQ(errorOf(models, "far-"), "unexpected '-'\nexpecting end of input\n");
  EXPECT_EQ(errorOf(models, "small "), "unexpected space\nexpecting end of input\n");
  EXPECT_EQ(parseText(models, "cmdline", "FAR-ONLY").value(), "FAR-ONLY");
}

TEST(ParseModel, SequencesCollectValues) {
  const auto number = map(some(digitChar()), [](std::vector<char32_t> ds) {
    int v = 0;
    for (char32_t d : ds)
      v = v * 10 + static_cast<int>(d - U'0');
    return v;
  });
  EXPECT_EQ(parseText(seq(number, single(',') >> number), "t", "12,34").value(),
            std::tuple(12, 34));
  EXPECT_EQ(parseText(lift(std::plus<>(), number << '+', number), "t", "1+2").value(), 3);
  EXPECT_EQ(parseText(sepBy(number, ','), "t", "1,2,3").value(), (std::vector{1, 2, 3}));
  // sepBy1 fails without consuming on the empty text, and option turns that into an empty list.
  EXPECT_EQ(parseText(sepBy(number, ','), "t", "").value(), std::vector<int>{});
  EXPECT_EQ(parseText(count(2, number << ' '), "t", "1 2 ").value(), (std::vector{1, 2}));
  EXPECT_EQ(parseText(between('(', ')', number), "t", "(7)").value(), 7);
  EXPECT_EQ(parseText(withValue(chunk("yes"), true), "t", "yes").value(), true);
  // The text covers everything consumed, while the value is that of the right operand alone.
  EXPECT_EQ(parseText(match(number >> 'x'), "t", "42x").value(),
            std::pair(std::string("42x"), U'x'));
  const auto minus = withValue(single('-'), std::function<int(int, int)>(std::minus<>()));
  // Folding from the left gives (10-2)-3 = 5; from the right it would be 10-(2-3) = 11.
  EXPECT_EQ(parseText(chainl1(number, minus) << eof(), "t", "10-2-3").value(), 5);
  // After "1-2" the number could go on, another '-' could follow, or the input could end, so all
  // three are listed. Once '-' has been read, as in "1-x", the fold can no longer end there and
  // the missing number fails the whole.
  EXPECT_EQ(errorOf(chainl1(number, minus) << eof(), "1-2x"),
            "unexpected 'x'\nexpecting '-', digit, or end of input\n");
  EXPECT_EQ(errorOf(chainl1(number, minus), "1-x"), "unexpected 'x'\nexpecting digit\n");
  // bind: the parser that follows depends on the value before it.
  const auto repeated = andThen(anySingle(), [](char32_t c) { return single(c); });
  EXPECT_EQ(parseText(repeated, "t", "zz").value(), U'z');
  EXPECT_EQ(errorOf(repeated, "zy"), "unexpected 'y'\nexpecting 'z'\n");
}

TEST(ParseModel, SequenceBodiesStopAtTheFirstFailedStep) {
  const auto assignment =
      sequence([](Steps& st) -> std::optional<std::pair<std::string, char32_t>> {
        auto name = st(takeWhile1(isLetter, "name"));
        // Each step must be tested before the next runs. The empty return only signals the stop;
        // the error itself is kept in the steps.
        if (!name || !st(single('=')))
          return {};
        auto v = st(digitChar());
        if (!v)
          return {};
        return std::pair(*name, *v);
      });
  EXPECT_EQ(parseText(assignment, "t", "ab=7").value(), std::pair(std::string("ab"), U'7'));
  // The label of the letter run stays pending at its end, since more letters could follow. On
  // "ab=" the '=' was consumed, which drops it.
  EXPECT_EQ(errorOf(assignment, "ab7"), "unexpected '7'\nexpecting '=' or name\n");
  EXPECT_EQ(errorOf(assignment, "=7"), "unexpected '='\nexpecting name\n");
  EXPECT_EQ(errorOf(assignment, "ab="), "unexpected end of input\nexpecting digit\n");
}

// A recursive grammar: the depth of balanced parentheses.
struct Nesting {
  Rule<int> depth;
  Nesting() {
    // The rule is used by reference inside its own definition, so the object must stay in place
    // while its parsers run. pure(0) comes last because it always succeeds and would otherwise
    // hide the bracketed form. For "((()))" the innermost level gives 0 and three brackets add 1
    // each.
    depth.define(map(between('(', ')', depth), [](int d) { return d + 1; }) | pure(0));
  }
};

TEST(ParseModel, RulesMakeRecursiveGrammars) {
  const Nesting g;
  EXPECT_EQ(parseText(g.depth << eof(), "t", "((()))").value(), 3);
  // The empty inner level leaves '(' pending next to the missing ')'. In "(()" the inner ')' was
  // consumed, so only the outer one is expected.
  EXPECT_EQ(errorOf(g.depth << eof(), "("), "unexpected end of input\nexpecting '(' or ')'\n");
  EXPECT_EQ(errorOf(g.depth << eof(), "(()"), "unexpected end of input\nexpecting ')'\n");
  Parser<int> erased = g.depth << eof();
  EXPECT_EQ(parseText(erased, "t", "()").value(), 1);
  EXPECT_THROW(runOn(Parser<int>(), ""), ProgramError);
}

TEST(ParseModel, ParsersReadTheEnvironmentTheInputLends) {
  const int lent = 7;
  // The environment is held by exact type: a pointer to const int is found by environment<int>,
  // but not by environment<long>. The input built by runOn lends nothing, which raises the same
  // fault.
  const Input input{"x", Encoding::Utf8, "t", 8, {}, &lent};
  auto r = environment<int>()(State{&input, {}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r.value, &lent);
  EXPECT_FALSE(r.consumed);
  EXPECT_THROW(environment<long>()(State{&input, {}}), ProgramError);
  EXPECT_THROW(runOn(environment<int>(), "x"), ProgramError);
}

} // namespace
} // namespace vornale::common::parse
