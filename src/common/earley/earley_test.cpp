/*
 * Exercises an Earley parser by building small grammars over integer tokens, running them on token
 * vectors and comparing the parse with expected results. Rules are created empty and then defined,
 * so that a body can refer to its own rule or to another one. Semantic actions build bracketed
 * strings or numbers, which makes the chosen tree visible in the extracted value. The checks cover
 * which prefixes parse, how ambiguity is counted and resolved, what a failed parse reports, and
 * long inputs.
 */
#include "common/earley/earley.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vornale::common::earley;

// Tokens are integers: numbers are >= 0, punctuation negative.
using Tok = int;
constexpr Tok plus = -1, equals = -2, minus = -3, openParen = -4, closeParen = -5, letterA = -6,
              letterX = -7, letterY = -8, letterZ = -9;
// Labels are tokens too; these name rules.
constexpr Tok valueLabel = -100;

template <typename V> using P = Prod<Tok, V>;
template <typename V> using R = Rule<Tok, V>;

// Returning nullopt rejects the token. An accepted one becomes its decimal text, so token 7 yields
// "7".
P<std::string> number() {
  return terminal<Tok>([](const Tok& t) -> std::optional<std::string> {
    if (t < 0)
      return std::nullopt;
    return std::to_string(t);
  });
}

P<Tok> token(Tok wanted) {
  return terminal<Tok>([wanted](const Tok& t) -> std::optional<Tok> {
    if (t != wanted)
      return std::nullopt;
    return t;
  });
}

// The label equals the token itself, so expected() can be compared with lists of plain token
// constants.
P<Tok> labelled(Tok wanted) { return label(wanted, token(wanted)); }

// The parentheses record the nesting: infix(infix("1", "+", "2"), "+", "3") gives "((1+2)+3)",
// while nesting to the right would give "(1+(2+3))".
std::string infix(std::string l, std::string op, std::string r) { return "(" + l + op + r + ")"; }

// E -> E '+' n | n
struct LeftChain {
  R<std::string> e;
  LeftChain() {
    e.define(
        alt<Tok, std::string>({seq(keepLeft(P<std::string>(e), labelled(plus)), number(),
                                   [](std::string l, std::string r) { return infix(l, "+", r); }),
                               number()}));
  }
};

// E -> n '=' E | n
struct RightChain {
  R<std::string> e;
  RightChain() {
    e.define(
        alt<Tok, std::string>({seq(keepLeft(number(), labelled(equals)), P<std::string>(e),
                                   [](std::string l, std::string r) { return infix(l, "=", r); }),
                               number()}));
  }
};

TEST(EarleyTest, LeftRecursionNestsToTheLeftAndReportsEveryPrefix) {
  LeftChain grammar;
  std::vector<Tok> tokens{1, plus, 2, plus, 3};
  auto parse = run(P<std::string>(grammar.e), std::span<const Tok>(tokens));
  // Ends are prefix lengths in tokens: "1", "1+2" and "1+2+3". Lengths 2 and 4 stop on an
  // operator, so they are no sentence, and count(4) below is 0.
  EXPECT_EQ(parse.ends(), (std::vector<std::size_t>{1, 3, 5}));
  EXPECT_EQ(parse.stop(), 5u);
  EXPECT_TRUE(parse.unconsumed().empty());
  EXPECT_EQ(parse.count(5), 1);
  EXPECT_EQ(parse.extract(5), "((1+2)+3)");
  EXPECT_EQ(parse.extract(3), "(1+2)");
  EXPECT_EQ(parse.count(4), 0);
}

TEST(EarleyTest, RightRecursionNestsToTheRight) {
  RightChain grammar;
  std::vector<Tok> tokens{1, equals, 2, equals, 3};
  auto parse = run(P<std::string>(grammar.e), std::span<const Tok>(tokens));
  EXPECT_EQ(parse.ends(), (std::vector<std::size_t>{1, 3, 5}));
  EXPECT_EQ(parse.count(5), 1);
  EXPECT_EQ(parse.extract(5), "(1=(2=3))");
  EXPECT_EQ(parse.extract(3), "(1=2)");
}

TEST(EarleyTest, RepetitionOfANullableProductionHasOneEmptyParse) {
  // S -> A* 'x' with A -> empty | 'a'
  auto a = alt<Tok, std::string>(
      {pure<Tok>(std::string("-")), map(token(letterA), [](Tok) { return std::string("a"); })});
  auto s = keepLeft(many(a), token(letterX));
  std::vector<Tok> tokens{letterX};
  auto parse = run(s, std::span<const Tok>(tokens));
  EXPECT_EQ(parse.ends(), (std::vector<std::size_t>{1}));
  // The empty alternative of A could be repeated without limit before the 'x'. The repetition must
  // still count as one parse, and its value has no "-" element.
  EXPECT_EQ(parse.count(1), 1);
  EXPECT_TRUE(parse.extract(1).empty());
}

TEST(EarleyTest, RuleMayReferToALaterSlot) {
  R<std::string> first;
  R<std::string> later;
  // The body mentions later while that rule is still undefined; both rules have their bodies
  // before run is called.
  first.define(seq(token(openParen), P<std::string>(later),
                   [](Tok, std::string v) { return "[" + v + "]"; }));
  later.define(keepLeft(number(), token(closeParen)));
  std::vector<Tok> tokens{openParen, 7, closeParen};
  auto parse = run(P<std::string>(first), std::span<const Tok>(tokens));
  ASSERT_EQ(parse.ends(), (std::vector<std::size_t>{3}));
  EXPECT_EQ(parse.extract(3), "[7]");
}

// E -> E E | a, with a third alternative of the caller's choosing.
struct Juxtaposition {
  R<std::string> e;
  explicit Juxtaposition(bool rankedThird) {
    auto pair = [this](const char* open, const char* close) {
      // Only e is reached through this. The bracket pointers are copied into the action, which
      // runs after pair has returned, and they point to string literals that outlive it.
      return seq(P<std::string>(e), P<std::string>(e), [open, close](std::string l, std::string r) {
        return open + l + " " + r + close;
      });
    };
    auto a = map(token(letterA), [](Tok) { return std::string("a"); });
    // The ranked alternative is written last on purpose: order alone would favour the round
    // brackets, so angle brackets in the result show that the rank decided.
    if (rankedThird)
      e.define(alt<Tok, std::string>({pair("(", ")"), a, ranked(-1, pair("<", ">"))}));
    else
      e.define(alt<Tok, std::string>({pair("(", ")"), a}));
  }
};

// Builds the expected text from the innermost operand outwards: n = 3 with round brackets goes
// from "a" to "(a a)" to "(a (a a))".
std::string rightNested(int n, const char* open, const char* close) {
  std::string text = "a";
  for (int i = 1; i < n; ++i)
    text = open + std::string("a ") + text + close;
  return text;
}

TEST(EarleyTest, AmbiguityIsCountedAndTheEarliestSplitIsExtracted) {
  Juxtaposition grammar(false);
  std::vector<Tok> tokens(40, letterA);
  auto parse = run(P<std::string>(grammar.e), std::span<const Tok>(tokens));
  // The count stops at 2, which means "more than one": 40 operands have far more than two trees.
  // Three operands have exactly two, "((a a) a)" and "(a (a a))".
  EXPECT_EQ(parse.count(40), 2);
  EXPECT_EQ(parse.count(1), 1);
  EXPECT_EQ(parse.count(2), 1);
  EXPECT_EQ(parse.count(3), 2);
  // The earliest split gives the left E one token at each level, hence the nesting to the right.
  EXPECT_EQ(parse.extract(40), rightNested(40, "(", ")"));
}

TEST(EarleyTest, RankedAlternativeWinsOverAnEarlierOne) {
  Juxtaposition grammar(true);
  std::vector<Tok> tokens(4, letterA);
  auto parse = run(P<std::string>(grammar.e), std::span<const Tok>(tokens));
  EXPECT_EQ(parse.count(4), 2);
  // Angle brackets are expected at all three levels, so the rank has to apply to nested pairs as
  // well as to the outermost one.
  EXPECT_EQ(parse.extract(4), rightNested(4, "<", ">"));
}

TEST(EarleyTest, AmbiguityBelowARightChainIsCounted) {
  // E -> n '=' E | X;  X -> A | B;  A -> n;  B -> n: the last operand has two readings.
  R<std::string> e;
  auto reading = [](const char* name) {
    return map(number(), [name](std::string n) { return name + n; });
  };
  auto x = alt<Tok, std::string>({reading("A"), reading("B")});
  e.define(
      alt<Tok, std::string>({seq(keepLeft(number(), token(equals)), P<std::string>(e),
                                 [](std::string l, std::string r) { return infix(l, "=", r); }),
                             x}));
  std::vector<Tok> tokens{1, equals, 2, equals, 3};
  auto parse = run(P<std::string>(e), std::span<const Tok>(tokens));
  // Operands 1 and 2 are read by number() directly; only 3 passes through x, as A3 or B3. The
  // ambiguity lies at the bottom of the chain and must still reach the count of the whole. The
  // extracted value takes A, the alternative written first.
  EXPECT_EQ(parse.count(5), 2);
  EXPECT_EQ(parse.extract(5), "(1=(2=A3))");
}

TEST(EarleyTest, CycleCountsAsAmbiguousAndStillExtracts) {
  // E -> E | a: every derivation may loop through E.
  R<std::string> e;
  e.define(alt<Tok, std::string>(
      {P<std::string>(e), map(token(letterA), [](Tok) { return std::string("a"); })}));
  std::vector<Tok> tokens{letterA};
  auto parse = run(P<std::string>(e), std::span<const Tok>(tokens));
  // The loop allows endless derivations, reported as 2. Extraction must leave the loop and return
  // "a", although the looping alternative is written first.
  EXPECT_EQ(parse.count(1), 2);
  EXPECT_EQ(parse.extract(1), "a");
}

// E -> E ('+' | '-') T | T;  T -> "value" ( n | '(' E ')' )
struct Sums {
  R<std::string> e;
  R<std::string> t;
  Sums() {
    auto op = [this](Tok symbol, const char* text) {
      return seq(keepLeft(P<std::string>(e), labelled(symbol)), P<std::string>(t),
                 [text](std::string l, std::string r) { return infix(l, text, r); });
    };
    e.define(alt<Tok, std::string>({op(plus, "+"), op(minus, "-"), P<std::string>(t)}));
    // The label covers both alternatives, so a missing operand is reported as the single
    // valueLabel and not as openParen.
    t.define(label(valueLabel,
                   alt<Tok, std::string>(
                       {number(), keepRight(labelled(openParen),
                                            keepLeft(P<std::string>(e), labelled(closeParen)))})));
  }
};

TEST(EarleyTest, FailureReportsStopLabelsAndTheRest) {
  struct Case {
    std::vector<Tok> tokens;
    std::size_t stop;
    std::vector<Tok> expected;
    std::vector<Tok> rest;
  };
  // For 1 + 2 3 4 the parse stops at index 3, because a number cannot follow a complete operand:
  // only plus or minus could, and 3 4 remains. When the input ends too early, as in "(1", stop
  // equals its length and the rest is empty.
  const std::vector<Case> cases{
      {{}, 0, {valueLabel}, {}},
      {{1, plus, plus, 2}, 2, {valueLabel}, {plus, 2}},
      {{1, plus, 2, 3, 4}, 3, {plus, minus}, {3, 4}},
      {{openParen, 1}, 2, {closeParen, plus, minus}, {}},
      {{closeParen}, 0, {valueLabel}, {closeParen}},
  };
  for (const Case& c : cases) {
    Sums grammar;
    auto parse = run(P<std::string>(grammar.e), std::span<const Tok>(c.tokens));
    // The tokens are printed on failure to tell which case of the loop broke.
    EXPECT_EQ(parse.stop(), c.stop) << testing::PrintToString(c.tokens);
    EXPECT_EQ(parse.expected(), c.expected) << testing::PrintToString(c.tokens);
    EXPECT_EQ(parse.unconsumed(), c.rest) << testing::PrintToString(c.tokens);
  }
}

TEST(EarleyTest, ExpectedLabelsWalkPastNullablePrefixesInWrittenOrder) {
  // S -> "x" X | Y* "z" Z, each label once though "x" is written twice.
  auto ys = many(labelled(letterY));
  auto start =
      alt<Tok, Tok>({labelled(letterX), keepRight(ys, labelled(letterZ)), labelled(letterX)});
  std::vector<Tok> tokens{plus};
  auto parse = run(start, std::span<const Tok>(tokens));
  EXPECT_EQ(parse.stop(), 0u);
  // letterZ is expected at position 0 as well, since the repetition of letterY before it may be
  // empty.
  EXPECT_EQ(parse.expected(), (std::vector<Tok>{letterX, letterY, letterZ}));
}

TEST(EarleyTest, LongChainsParseWithoutDeepRecursion) {
  constexpr int operands = 5001; // 10,001 tokens
  std::vector<Tok> left, right;
  for (int i = 0; i < operands; ++i) {
    // Operators go before every operand but the first, so both inputs begin and end with an
    // operand.
    if (i > 0) {
      left.push_back(plus);
      right.push_back(equals);
    }
    left.push_back(i % 10);
    right.push_back(i % 10);
  }
  // Values are sizes, so that only the parser's own depth is at stake.
  R<long> sum;
  auto digit = terminal<Tok>([](const Tok& t) -> std::optional<long> {
    if (t < 0)
      return std::nullopt;
    return t;
  });
  sum.define(alt<Tok, long>(
      {seq(keepLeft(P<long>(sum), token(plus)), digit, [](long l, long r) { return l + r; }),
       digit}));
  R<long> chain;
  // The chain counts its operands: the last one gives 1 and each one before it adds 1. The term l
  // * 0 keeps the operand's value out of the result.
  chain.define(alt<Tok, long>({seq(keepLeft(digit, token(equals)), P<long>(chain),
                                   [](long l, long r) { return l * 0 + r + 1; }),
                               map(digit, [](long) { return 1L; })}));

  auto leftParse = run(P<long>(sum), std::span<const Tok>(left));
  ASSERT_EQ(leftParse.count(left.size()), 1);
  long expectedSum = 0;
  // The 5001 operands are 500 runs of 0 to 9, each adding 45, and a final 0, so the sum is 22500.
  for (int i = 0; i < operands; ++i)
    expectedSum += i % 10;
  EXPECT_EQ(leftParse.extract(left.size()), expectedSum);

  auto rightParse = run(P<long>(chain), std::span<const Tok>(right));
  // Each operand closes one valid prefix, of length 1, 3, 5 and so on up to 10001.
  EXPECT_EQ(rightParse.ends().size(), static_cast<std::size_t>(operands));
  ASSERT_EQ(rightParse.count(right.size()), 1);
  EXPECT_EQ(rightParse.extract(right.size()), operands);
  // Five tokens hold three operands, so the count for this prefix is 3.
  EXPECT_EQ(rightParse.extract(5), 3);
}

} // namespace
