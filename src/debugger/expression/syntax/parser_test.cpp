/*
 * Runs source texts through the two entries of the parser and compares trees, rendered texts and
 * error messages. parseExpression must read the whole text in exactly one way, while
 * parseExpressionUnconsumed takes the leading part that forms an expression, settles ambiguity by
 * fixed choices and reports how many bytes it used. The helpers turn either outcome into a string
 * or a tree, and the tables pair a source with what it must give. Further tests hold the limits on
 * length and nesting, and the stack use of the longest inputs.
 */
#include "debugger/expression/syntax/parser.hpp"

#include "debugger/expression/syntax/tokenizer_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace {

using namespace test;

ParserConfig<Reg> assembly() {
  auto config = nutParserConfig();
  config.language = common::Language::Assembly;
  return config;
}

// What an entry gave, as one comparable text: the tree's rendering or the
// error's, and for the leading-part entry the bytes used.
std::string whole(const ParserConfig<Reg>& config, std::string_view source) {
  auto result = parseExpression(nutRegisterDescription(), config, source);
  return result ? text(*result) : showExprParseError(result.error());
}

// Blanks after the expression are not counted, so "x " uses 1. The count is in bytes: é + 1 uses 6
// because é takes two in UTF-8.
std::string leading(const ParserConfig<Reg>& config, std::string_view source) {
  auto result = parseExpressionUnconsumed(nutRegisterDescription(), config, source);
  if (!result)
    return showExprParseError(result.error());
  EXPECT_EQ(result->language, config.language);
  return text(result->expression) + ", " + std::to_string(result->charactersUsed);
}

// Records a failed parse as a test failure and then gives null, so that a table loop can skip that
// case and go on.
Ptr treeOf(const ParserConfig<Reg>& config, std::string_view source) {
  auto result = parseExpression(nutRegisterDescription(), config, source);
  EXPECT_TRUE(result.has_value()) << source << ": "
                                  << (result ? "" : showExprParseError(result.error()));
  return result ? *result : nullptr;
}

Ptr leadingTreeOf(const ParserConfig<Reg>& config, std::string_view source) {
  auto result = parseExpressionUnconsumed(nutRegisterDescription(), config, source);
  EXPECT_TRUE(result.has_value()) << source;
  return result ? result->expression : nullptr;
}

// An address literal that names no memory is expected in code memory, and without a bank unless
// the text gives one.
Ptr address(std::uint64_t number, std::optional<Bank> bank = std::nullopt) {
  return mk(TermLitAddress{FullAddress{Address{number}, MemoryKind::Code, bank}});
}

struct EntryCase {
  std::string source;
  bool assemblyLanguage;
  std::string whole;
  std::string leading;
};

TEST(ParseEntries, GiveTreesAndErrorTextsThroughBothEntries) {
  const std::string expecting = "parse failed, expecting: \" or expression";
  // The whole-text entry gives this message when a text has more than one reading. (t)-1 is either
  // a cast of -1 to the type t or t minus 1; the leading entry settles on the subtraction and uses
  // all 5 bytes.
  const std::string ambiguous = "expression parser failure";
  // Where the whole text fails, the leading entry can still succeed on a shorter part: a ? b : w =
  // d has no parse, but a ? b : w has one and takes 9 bytes.
  const std::vector<EntryCase> cases = {
      {"", false, expecting, expecting},
      {"   ", false, expecting, expecting},
      {"1 +", false, "parse failed, expecting: (, *, sizeof or value", "1, 1"},
      {"1)", false, "parse failed, unexpected: )", "1, 1"},
      {"x  y", false, "parse failed, unexpected: y", "x, 1"},
      {"1 + $foo - 2", false,
       "parse failed, unexpected: expected register symbol after '$', but got: foo - 2", "1, 1"},
      {"*5", false, ambiguous, "@5, 2"},
      {"sizeof (n)", false, ambiguous, "sizeof n, 10"},
      {"(t)-1", false, ambiguous, "t-1, 5"},
      {"(t)*5", false, ambiguous, "t*5, 5"},
      {"(t)-1", true, ambiguous, "t-1, 5"},
      {"(int)x", true, "(int) x", "(int) x, 6"},
      {"a + b = w", false, "parse failed, unexpected: =", "a+b, 5"},
      {"a ? b : w = d", false, "parse failed, unexpected: =", "a?b:w, 9"},
      {"s.1", false, "parse failed, unexpected: 1", "s, 1"},
      {"x ", false, "x", "x, 1"},
      {"é + 1", false, "é+1", "é+1, 6"},
  };
  for (const auto& c : cases) {
    const auto config = c.assemblyLanguage ? assembly() : nutParserConfig();
    EXPECT_EQ(whole(config, c.source), c.whole) << c.source;
    EXPECT_EQ(leading(config, c.source), c.leading) << c.source;
  }
}

// Casts to C's types read alike whatever the session's language: a session
// without a program, or with machine code only, needs them as much as a C
// one.
TEST(ParseEntries, ReadCastsInEveryLanguage) {
  // A cast between the star and the number makes the third case a dereference and not the address
  // literal that *0x0010 alone would give. The number is rendered in decimal, so 0x0010 comes back
  // as 16.
  const std::vector<std::pair<std::string, std::string>> casts = {
      {"(unsigned char)300", "(unsigned char) 300"},
      {"5+(int)5", "5+(int) 5"},
      {"*(unsigned char*)0x0010", "*(unsigned char*) 16"},
      {"(unsigned int *) p", "(unsigned int*) p"},
      {"(size_t)5", "(size_t) 5"},
  };
  for (const common::Language language : {common::Language::C, common::Language::CPP,
                                          common::Language::RPN, common::Language::Assembly}) {
    auto config = nutParserConfig();
    config.language = language;
    for (const auto& [source, rendered] : casts)
      EXPECT_EQ(whole(config, source), rendered) << source << " in " << common::show(language);
  }
}

TEST(ParseEntries, ReadTheAmbiguousFormsOneFixedWay) {
  const auto config = nutParserConfig();
  EXPECT_EQ(*leadingTreeOf(config, "*5"), *address(5));
  EXPECT_EQ(*leadingTreeOf(config, "sizeof (n)"), *un(Op::SizeOf, sym("n")));
  // With t not known as a type, the sign or ampersand after (t) is a binary operator, not the
  // prefix of a cast's operand.
  for (const auto& [source, op] : std::vector<std::pair<std::string, Op>>{
           {"(t)-1", Op::Sub}, {"(t)+1", Op::Add}, {"(t)&1", Op::And}})
    EXPECT_EQ(*leadingTreeOf(config, source), *bin(op, sym("t"), num(1))) << source;
  EXPECT_EQ(*leadingTreeOf(config, "(t)*5"), *bin(Op::Mul, sym("t"), num(5)));
  EXPECT_EQ(*leadingTreeOf(config, "x + *5"), *bin(Op::Add, sym("x"), address(5)));
}

// A name that the configuration knows for a type reads, alone in
// parentheses, as that type wherever C takes a type name; elsewhere, and
// where no reading takes it for a type, it is a symbol as any other.
TEST(ParseEntries, ReadTheKnownTypeNamesAloneInParenthesesAsTypes) {
  // The cases below rely on size_t and ptrdiff_t being among the names that nutParserConfig
  // brings; only counter_t is added here.
  auto config = nutParserConfig();
  config.typeNames.push_back("counter_t");
  const auto named = [](const std::string& name) {
    return std::vector<SpecifierQualifier>{TypedefSpecifier{name}};
  };
  // A cast takes in the prefix operator after it but no binary one: (size_t)-1 + t casts -1 and
  // then adds t. The type must stand in a single pair of brackets, so ((size_t))-1 is a
  // subtraction.
  const std::vector<std::pair<std::string, Ptr>> cases = {
      {"(size_t)-1", cast(named("size_t"), {}, un(Op::Sub, num(1)))},
      {"(size_t)7", cast(named("size_t"), {}, num(7))},
      {"(size_t)(-1)", cast(named("size_t"), {}, un(Op::Sub, num(1)))},
      {"(ptrdiff_t)-3", cast(named("ptrdiff_t"), {}, un(Op::Sub, num(3)))},
      {"( size_t ) +1", cast(named("size_t"), {}, un(Op::Add, num(1)))},
      {"(size_t)*p", cast(named("size_t"), {}, un(Op::Star, sym("p")))},
      {"(size_t)&v", cast(named("size_t"), {}, un(Op::AddrOf, sym("v")))},
      {"(counter_t)-1", cast(named("counter_t"), {}, un(Op::Sub, num(1)))},
      {"sizeof(size_t)", mk(SizeOfType{named("size_t"), {}})},
      {"sizeof (ptrdiff_t)", mk(SizeOfType{named("ptrdiff_t"), {}})},
      {"sizeof(size_t) - 1", bin(Op::Sub, mk(SizeOfType{named("size_t"), {}}), num(1))},
      {"x - (size_t)-1", bin(Op::Sub, sym("x"), cast(named("size_t"), {}, un(Op::Sub, num(1))))},
      {"(size_t)-1 + t", bin(Op::Add, cast(named("size_t"), {}, un(Op::Sub, num(1))), sym("t"))},
      // No type is asked: the symbol.
      {"size_t", sym("size_t")},
      {"size_t - 1", bin(Op::Sub, sym("size_t"), num(1))},
      {"sizeof size_t", un(Op::SizeOf, sym("size_t"))},
      {"(size_t)", sym("size_t")},
      {"(size_t) + (size_t)", bin(Op::Add, sym("size_t"), sym("size_t"))},
      {"((size_t))-1", bin(Op::Sub, sym("size_t"), num(1))},
      // A name the configuration does not know keeps the fixed reading.
      {"(t)-1", bin(Op::Sub, sym("t"), num(1))},
      {"sizeof(n)", un(Op::SizeOf, sym("n"))},
  };
  for (const auto& [source, tree] : cases)
    if (const auto parsed = leadingTreeOf(config, source)) {
      EXPECT_EQ(*parsed, *tree) << source << " gave " << text(parsed);
    }
  // The whole-text entry reads the type where the text has no other
  // reading then.
  for (const std::string source : {"(size_t)-1", "sizeof(size_t)", "(size_t)*p", "(size_t)"})
    EXPECT_EQ(whole(config, source), text(leadingTreeOf(config, source))) << source;
  // A leading expression takes the type's reading where it goes as far.
  EXPECT_EQ(leading(config, "(size_t)-1 if x"), "(size_t) -1, 10");
  // No operand follows the brackets, so there is nothing to cast. The symbol reading remains and
  // uses the 8 bytes of (size_t).
  EXPECT_EQ(leading(config, "(size_t) if x"), "size_t, 8");
  // Without the names the parser takes none for a type.
  config.typeNames.clear();
  // The text that was a cast above now has two readings again, and the leading entry goes back to
  // the subtraction.
  EXPECT_EQ(whole(config, "(size_t)-1"), "expression parser failure");
  EXPECT_EQ(leading(config, "(size_t)-1"), "size_t-1, 10");
}

// Unlike *5, this text has no second reading, since 3:0x200 is not an expression that a star could
// dereference. Both entries therefore give bank 3, address 0x200.
TEST(ParseEntries, TakeTheBankedAddressLiteralAsTheOnlyReading) {
  const auto config = nutParserConfig();
  EXPECT_EQ(*treeOf(config, "*3:0x200"), *address(0x200, Bank{3}));
  EXPECT_EQ(*leadingTreeOf(config, "*3:0x200"), *address(0x200, Bank{3}));
}

TEST(ParseEntries, RefuseTooManyTokens) {
  const auto config = nutParserConfig();
  // One token per character.
  std::string chain = "-1";
  // The chain starts at two tokens and grows by two, so it ends exactly on the limit when the
  // limit is even.
  while (chain.size() < maxExpressionTokens)
    chain += "+1";
  const auto longest = parseExpression(nutRegisterDescription(), config, chain);
  EXPECT_TRUE(longest.has_value()) << showExprParseError(longest.error());
  // This token exceeds the limit and also leaves the sum without its last operand. The expected
  // error is the one about length, so the limit has to be applied before a missing operand is
  // reported.
  chain += "+";
  const ExprParseError tooLong = ExprParseFail{"expression too long"};
  EXPECT_EQ(parseExpression(nutRegisterDescription(), config, chain).error(), tooLong);
  EXPECT_EQ(parseExpressionUnconsumed(nutRegisterDescription(), config, chain).error(), tooLong);
}

TEST(ParseEntries, RefuseBracketsNestedTooDeeply) {
  const auto config = nutParserConfig();
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '(') + "x" + std::string(depth, ')');
  };
  EXPECT_EQ(*treeOf(config, nested(maxExpressionNesting)), *sym("x"));
  const ExprParseError tooDeep = ExprParseFail{"expression nested too deeply"};
  const auto deeper = nested(maxExpressionNesting + 1);
  EXPECT_EQ(parseExpression(nutRegisterDescription(), config, deeper).error(), tooDeep);
  EXPECT_EQ(parseExpressionUnconsumed(nutRegisterDescription(), config, deeper).error(), tooDeep);
  // Brackets count alike.
  const auto mixed = "a" + std::string(maxExpressionNesting, '[') + "(1" + std::string(1, ')') +
                     std::string(maxExpressionNesting, ']');
  // The square brackets alone reach the limit; the round one inside them is one too many.
  EXPECT_EQ(parseExpression(nutRegisterDescription(), config, mixed).error(), tooDeep);
}

// No walk of the parse, the tree's rendering or its destruction goes as
// deep as the input: the longest inputs run on a small stack.
TEST(ParseEntries, ParseTheLongestInputsWithoutDeepRecursion) {
  const std::string prefixChain = std::string(maxExpressionTokens - 1, '~') + "x";
  std::string storeChain = "a";
  // From one token the chain grows by two. With a limit of 10 it would go 1, 3, 5, 7, 9 and stop
  // one short of it.
  while (storeChain.size() < maxExpressionTokens - 1)
    storeChain += "=a";
  // Each *5 can be an address literal or a dereference, so the number of readings doubles with
  // every term: three terms have 8. The parser's work must therefore not grow with the number of
  // readings.
  std::string starChain = "*5";
  while (starChain.size() + 3 <= maxExpressionTokens)
    starChain += "+*5";
  // The trees are local to this function, so their destruction runs on the small stack as well as
  // the parsing and the rendering.
  runOnSmallStack([&] {
    for (const auto& source : {prefixChain, storeChain}) {
      const auto tree = parseExpression(nutRegisterDescription(), nutParserConfig(), source);
      ASSERT_TRUE(tree.has_value()) << source.substr(0, 20);
      // Neither chain needs blanks or brackets when rendered, so the text must be as long as the
      // source.
      EXPECT_EQ(text(*tree).size(), source.size());
    }
    EXPECT_EQ(parseExpression(nutRegisterDescription(), nutParserConfig(), starChain).error(),
              ExprParseError(ExprParseFail{"expression parser failure"}));
    const auto leading =
        parseExpressionUnconsumed(nutRegisterDescription(), nutParserConfig(), starChain);
    ASSERT_TRUE(leading.has_value());
    EXPECT_EQ(leading->charactersUsed, starChain.size());
  });
}

// Commas separate the labels except before the last, which follows "or". An empty list leaves the
// message ending after the colon and blank.
TEST(ParseErrorText, JoinsTheExpectedLabels) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "parse failed, expecting: "},
      {{"a"}, "parse failed, expecting: a"},
      {{"a", "b"}, "parse failed, expecting: a or b"},
      {{"a", "b", "c"}, "parse failed, expecting: a, b or c"},
  };
  for (const auto& [expected, shown] : cases)
    EXPECT_EQ(showExprParseError(ExprParseStopped{std::nullopt, expected}), shown);
  // When an unexpected token is known, the message names it and leaves the expected labels out.
  EXPECT_EQ(showExprParseError(ExprParseStopped{"x", {"a"}}), "parse failed, unexpected: x");
  EXPECT_EQ(showExprParseError(ExprParseFail{"expression parser failure"}),
            "expression parser failure");
}

struct TreeCase {
  std::string source;
  Ptr tree;
  std::string rendered;
};

TEST(ExpressionGrammar, BuildsTheTreesOfEveryLevel) {
  // The leaves are shared between many expected trees. The comparison below goes through the
  // pointers to the contents, so it does not matter that the parser makes its own nodes.
  const auto a = sym("a"), b = sym("b"), w = sym("w"), d = sym("d"), e = sym("e");
  const auto x = sym("x"), y = sym("y"), z = sym("z"), p = sym("p");
  // A rendering need not repeat its source: a ? b, w : d gains brackets round the comma, while -
  // -x keeps its blank because --x would be a decrement.
  const std::vector<TreeCase> cases = {
      {"a - b - w", bin(Op::Sub, bin(Op::Sub, a, b), w), "a-b-w"},
      {"a = b = w", bin(Op::Store, a, bin(Op::Store, b, w)), "a=b=w"},
      {"a = b += w", bin(Op::Store, a, bin(Op::AddAsg, b, w)), "a=b+=w"},
      {"a ? b : w ? d : e", tern(a, b, tern(w, d, e)), "a?b:w?d:e"},
      {"a ? b, w : d", tern(a, bin(Op::Comma, b, w), d), "a?(b,w):d"},
      {"a, b, w", bin(Op::Comma, bin(Op::Comma, a, b), w), "a,b,w"},
      {"a + b * w", bin(Op::Add, a, bin(Op::Mul, b, w)), "a+b*w"},
      {"a & b == w", bin(Op::And, a, bin(Op::EQ, b, w)), "a&b==w"},
      {"a || b && w", bin(Op::LogOr, a, bin(Op::LogAnd, b, w)), "a||b&&w"},
      {"a | b ^ w", bin(Op::Or, a, bin(Op::Xor, b, w)), "a|b^w"},
      {"a << b < w", bin(Op::LT, bin(Op::LeftShift, a, b), w), "a<<b<w"},
      {"a != b >= w", bin(Op::NE, a, bin(Op::GE, b, w)), "a!=b>=w"},
      {"a % b / w", bin(Op::Div, bin(Op::Mod, a, b), w), "a%b/w"},
      {"-a * b", bin(Op::Mul, un(Op::Sub, a), b), "-a*b"},
      {"!a == b", bin(Op::EQ, un(Op::Bang, a), b), "!a==b"},
      {"x = y || z && w == 1 + 2 * 3",
       bin(Op::Store, x,
           bin(Op::LogOr, y,
               bin(Op::LogAnd, z,
                   bin(Op::EQ, w, bin(Op::Add, num(1), bin(Op::Mul, num(2), num(3))))))),
       "x=y||z&&w==1+2*3"},
      {"*p++", un(Op::Star, un(Op::PostInc, p)), "*p++"},
      {"++i", un(Op::PreInc, sym("i")), "++i"},
      {"i--", un(Op::PostDec, sym("i")), "i--"},
      {"&v", un(Op::AddrOf, sym("v")), "&v"},
      {"~x", un(Op::BitNot, x), "~x"},
      {"- -x", un(Op::Sub, un(Op::Sub, x)), "- -x"},
      {"s.f.g", bin(Op::Dot, bin(Op::Dot, sym("s"), sym("f")), sym("g")), "s.f.g"},
      {"p->f[2]", bin(Op::Subscript, bin(Op::Arrow, p, sym("f")), num(2)), "(p->f)[2]"},
      {"a[1, 2]", bin(Op::Subscript, a, bin(Op::Comma, num(1), num(2))), "a[1,2]"},
      {"sizeof x + 1", bin(Op::Add, un(Op::SizeOf, x), num(1)), "sizeof x+1"},
      {"sizeof(int)", mk(SizeOfType{{word("int")}, {}}), "sizeof(int)"},
      {"sizeof(char *)", mk(SizeOfType{{word("char")}, {PointerSpecifier{}}}), "sizeof(char*)"},
      {"(int)x", cast({word("int")}, {}, x), "(int) x"},
      {"(int)-1", cast({word("int")}, {}, un(Op::Sub, num(1))), "(int) -1"},
      {"(unsigned int *) p", cast({word("unsigned"), word("int")}, {PointerSpecifier{}}, p),
       "(unsigned int*) p"},
      {"(x)", x, "x"},
      {"(t)", sym("t"), "t"},
      {"\"a+1\"", bin(Op::Add, a, num(1)), "a+1"},
      {"\"a\", b", bin(Op::Comma, a, b), "a,b"},
      {"(\"a\")", a, "a"},
      {"b[\"a\"]", bin(Op::Subscript, b, a), "b[a]"},
      {"a ? \"b\" : w", tern(a, b, w), "a?b:w"},
  };
  for (const auto& c : cases) {
    const auto tree = treeOf(nutParserConfig(), c.source);
    if (!tree)
      continue;
    EXPECT_EQ(*tree, *c.tree) << c.source << " gave " << text(tree);
    EXPECT_EQ(text(tree), c.rendered) << c.source;
    if (const auto again = treeOf(nutParserConfig(), c.rendered)) {
      EXPECT_EQ(text(again), c.rendered) << c.source;
    }
  }
}

// Having no parse differs from having several: the error must be ExprParseStopped, not the
// ExprParseFail that ambiguous texts give.
TEST(ExpressionGrammar, HasNoParseForMisplacedForms) {
  // Assignment needs a unary expression on its left, which a sum or a conditional is not. Quotes
  // are accepted only where the top rule is used, and neither the right side of a comma nor the
  // operand of a prefix operator is such a place.
  const std::vector<std::pair<ParserConfig<Reg>, std::string>> cases = {
      {nutParserConfig(), "a + b = w"},
      {nutParserConfig(), "x + y = z"},
      {nutParserConfig(), "p ? x : y = 4"},
      {nutParserConfig(), "s.1"},
      {nutParserConfig(), "a, \"b\""},
      {nutParserConfig(), "-\"a\""},
      {nutParserConfig(), "\"\"a\"\""},
      {disableOperators(nutParserConfig(), {Op::ShlAsg}), "a <<= 1"},
      {disableOperators(nutParserConfig(), {Op::Comma}), "a, b"},
  };
  for (const auto& [config, source] : cases) {
    const auto result = parseExpression(nutRegisterDescription(), config, source);
    ASSERT_FALSE(result.has_value()) << source << " gave " << text(*result);
    EXPECT_TRUE(std::holds_alternative<ExprParseStopped>(result.error())) << source;
  }
}

TEST(ExpressionGrammar, EndsALeadingExpressionBeforeADisabledComma) {
  const auto config = disableOperators(nutParserConfig(), {Op::Comma});
  EXPECT_EQ(leading(config, "a, b"), "a, 1");
}

// Parsing a tree's text again renders to the same text.
TEST(ExpressionGrammar, ReadsItsRenderedTextsBack) {
  // Brackets matter in texts such as a - (b - w), since a - b - w groups the other way. Texts are
  // compared, not trees, so the first rendering must come back from a second parse unchanged.
  const std::vector<std::string> sources = {
      "a - b - w",    "a = b = w",
      "a ? b, w : d", "a, b, w",
      "-a * b",       "- -x",
      "a - (b - w)",  "(a, b)[c]",
      "*p++",         "(*p)++",
      "&*p",          "sizeof sizeof x",
      "(int)(x+1)",   "a ? b : (c = d)",
      "(a = b) + 1",  "~-!x",
      "p->f[2].g--",  "1 - -1",
      "a[b][c]",      "1 .f",
      "$a + $pc",     "$cfa",
      "'c' + 1.5",    "x<<=2",
      "a+(b,c)",
  };
  for (const auto& source : sources) {
    const auto tree = treeOf(nutParserConfig(), source);
    if (!tree)
      continue;
    if (const auto again = treeOf(nutParserConfig(), text(tree))) {
      EXPECT_EQ(text(again), text(tree)) << source;
    }
  }
}

} // namespace
} // namespace vornale::debugger::expression
