/*
 * Pins down how operand texts become expression trees, from whole operands down to single tokens.
 * Most checks parse a text and compare its printed form or its failure text; where printing could
 * hide the structure, they look at the nodes themselves. An operand can be read by the plain
 * number-or-name classifier, by the quick reading or by the full grammar, and several tests send
 * one text down more than one of these to show that they agree. Token parsers are run on a prefix
 * of the input, so that the offset where they stop can be checked too.
 */
#include "object/expr/parser.hpp"

#include "object/expr/operators.hpp"
#include "object/expr/reduce.hpp"
#include "object/relocation.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::expr {
namespace {

namespace parse = common::parse;
using common::expression::Op;

// The printed expression, or "error: " and the failure text.
std::string outcome(const Outcome<Expr>& parsed) {
  if (!parsed)
    return "error: " + parsed.error();
  return common::show(*parsed);
}

// GoogleTest builds a fresh fixture for each test, so every test has its own parser, with the
// identity as character conversion.
class ExprParser : public ::testing::Test {
protected:
  ExpressionParser parser = expressionParser();

  std::string parsed(std::string_view text) const { return outcome(parser.parseExpr(text)); }
  Expr tree(std::string_view text) const {
    Outcome<Expr> e = parser.parseExpr(text);
    // A failed parse is recorded but does not stop the test: the caller gets the number 0 instead.
    // Callers that go on to look inside the tree therefore assert the node's kind first where a
    // wrong kind would mean a null pointer.
    EXPECT_TRUE(e.has_value()) << text << ": " << (e ? "" : e.error());
    return e ? *e : Expr(Value{0});
  }
};

// Operands that are all numbers fold, so the result shows the grouping: 1<<2+3 is 1<<5, hence 32,
// and 10-4-3 is 3 where right association would give 9. With names the printer keeps only the
// parentheses the tree needs. Printed text is not always valid input: -(-a) prints as --a, which
// the grammar refuses. The leading blank in rows such as " 017" keeps the text away from the plain
// number classifier, so the grammar's own number rules are tested.
TEST_F(ExprParser, ReadsCOperatorsWithTheirPrecedenceAndLeftAssociation) {
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {"1-2-3", "-4"},
      {"2*(3+4)", "14"},
      {"1+2*3", "7"},
      {"10-4-3", "3"},
      {"1<<2+3", "32"},
      {"1 + 2", "3"},
      {"1 +2", "3"},
      {"a - -b", "a--b"},
      {"a==b&c", "a==b&c"},
      {"a|b^c&d", "a|b^c&d"},
      {"(a|b)^c", "(a|b)^c"},
      {"a<b<c", "a<b<c"},
      {"a<<b<c", "a<<b<c"},
      {"a==b!=c", "a==b!=c"},
      {"a+b*c", "a+b*c"},
      {"a*b/c%d", "a*b/c%d"},
      {"a-(b-c)", "a-(b-c)"},
      {"-a*b", "-a*b"},
      {"-(a*b)", "-(a*b)"},
      {"~a+b", "~a+b"},
      {"+a", "a"},
      {"-(-a)", "--a"},
      {"~(!a)", "~!a"},
      {"(1)", "1"},
      {"( 1 )", "1"},
      {"((x))", "x"},
      {" 42", "42"},
      {"42 ", "42"},
      {"'A'", "65"},
      {" 18446744073709551615", "-1"},
      {" 9223372036854775808", "-9223372036854775808"},
      {" 017", "15"},
      {"abc$", "`abc$`"},
      {" 12$", "`12$`"},
      {"_ + 1", "_+1"},
      {"\xc3\xa9t\xc3\xa9 + 1", "\xc3\xa9t\xc3\xa9+1"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parsed(text), expected) << text;
}

// Operators that begin alike, such as <, <= and <<, must not be taken for one another, which
// depends on the order in which they are tried. In a<<b<c the root is LT, because the shift binds
// tighter and becomes its left operand.
TEST_F(ExprParser, EachOperatorBuildsItsOwnOperation) {
  const std::vector<std::pair<std::string_view, Op>> cases = {
      {"a<b", Op::LT},    {"a<=b", Op::LE},         {"a<<b", Op::LeftShift}, {"a>b", Op::GT},
      {"a>=b", Op::GE},   {"a>>b", Op::RightShift}, {"a==b", Op::EQ},        {"a!=b", Op::NE},
      {"a&b", Op::And},   {"a^b", Op::Xor},         {"a|b", Op::Or},         {"a%b", Op::Mod},
      {"a<<b<c", Op::LT}, {"a-b", Op::Sub},
  };
  for (const auto& [text, op] : cases) {
    const Expr e = tree(text);
    ASSERT_TRUE(e.is<Binary>()) << text;
    EXPECT_EQ(e.get<Binary>()->op.op, op) << text;
  }
  const Expr negated = tree("-b");
  ASSERT_TRUE(negated.is<Unary>());
  EXPECT_EQ(negated.get<Unary>()->op.op, Op::Sub);
  // The first minus is the binary operator and the second is the one prefix operator that the
  // right operand may have.
  const Expr inner = tree("a--b");
  ASSERT_TRUE(inner.get<Binary>()->right.is<Unary>());
}

// A second prefix operator needs parentheses, which start a new operand: ~!a fails although ~(!a)
// parses. In a&&b the first & is read as bitwise and, and the second cannot start an operand.
TEST_F(ExprParser, TakesOnePrefixOperatorPerOperandAndNoLogicalOperators) {
  for (std::string_view text : {"~!a", "--a", "-~a", "a&&b", "a||b", "a+", "(1", "a=b", "a?b:c"})
    EXPECT_FALSE(parser.parseExpr(text).has_value()) << text;
}

TEST_F(ExprParser, FailureTextsNameWhatWasExpected) {
  EXPECT_EQ(parsed(""), "error: unexpected end of input, expecting expression");
  EXPECT_EQ(parsed("   "), "error: unexpected end of input, expecting expression");
  EXPECT_EQ(parsed("1 2"),
            "error: unexpected '2', expecting end of input or the rest of expression");
  EXPECT_EQ(parsed("*1"), "error: unexpected '*', expecting expression");
  EXPECT_EQ(parsed("(1"),
            "error: unexpected end of input, expecting ')' or the rest of expression");
  // Once 0x is read the number is committed, so the failure asks for a hexadecimal digit instead
  // of falling back to 0 followed by a stray x.
  EXPECT_EQ(parsed("0x"), "error: unexpected end of input, expecting hexadecimal digit");
}

// Folding failures come back as error outcomes, with a line end that syntax failures do not have.
// In the third case the dividend folds to -2^63, and its quotient by -1, 2^63, is one more than
// the largest signed 64-bit value. x/0 stays a tree, as a name leaves nothing to fold.
TEST_F(ExprParser, AFoldingWithoutValueIsAFailedParse) {
  EXPECT_EQ(parsed("1/0"), "error: divide by zero\n");
  EXPECT_EQ(parsed("5 % (2-2)"), "error: divide by zero\n");
  EXPECT_EQ(parsed("(-9223372036854775807-1)/-1"), "error: arithmetic overflow\n");
  EXPECT_EQ(parsed("x/0"), "x/0");
}

// 200 nested parentheses are the most that are accepted; the 201st is refused with a message. The
// depth of 100000 shows that the refusal comes while descending, before the recursion can use up
// the stack.
TEST_F(ExprParser, RefusesParenthesesNestedTooDeeplyInsteadOfExhaustingTheStack) {
  const auto nestedOne = [](std::size_t depth) {
    return std::string(depth, '(') + "1" + std::string(depth, ')');
  };
  EXPECT_EQ(parsed(nestedOne(200)), "1");
  EXPECT_EQ(parsed(nestedOne(201)), "error: expression nested too deeply\n");
  EXPECT_EQ(parsed(nestedOne(100000)), "error: expression nested too deeply\n");
  // The depth is counted per parse: a refused parse leaves none behind.
  EXPECT_EQ(parsed(nestedOne(200)), "1");
}

// A run of + or of - is a name only when it is the whole text. The blank in "+ " already sends it
// to the grammar, where + is a prefix operator without an operand.
TEST_F(ExprParser, PlainNumbersAndNamesTakeTheQuickPath) {
  EXPECT_EQ(parsed("+"), "`+`");
  EXPECT_EQ(parsed("---"), "`---`");
  EXPECT_FALSE(parser.parseExpr("+ ").has_value());
  EXPECT_EQ(parsed("017"), "15");
  EXPECT_EQ(parsed("12$"), "`12$`");
  EXPECT_EQ(parsed("18446744073709551615"), "-1");
  EXPECT_EQ(parsed("0xFFFFFFFFFFFFFFFF"), "-1");
}

// 2^64, which is 18446744073709551616, is the first number refused, and the table writes it in all
// four bases. The message repeats the literal with its own prefix and letter case but without
// surrounding blanks or a minus sign, which is an operator and not part of the number.
TEST_F(ExprParser, ANumberWiderThanSixtyFourBitsIsRefusedAsWritten) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"18446744073709551616", "18446744073709551616"},
      {"18446744073709551621", "18446744073709551621"},
      {" 99999999999999999999 ", "99999999999999999999"},
      {"0x10000000000000000", "0x10000000000000000"},
      {"0X1ffffffffffffffff", "0X1ffffffffffffffff"},
      {"0b1" + std::string(64, '0'), "0b1" + std::string(64, '0')},
      {"02000000000000000000000", "02000000000000000000000"},
      {"-18446744073709551617", "18446744073709551617"},
      {"1 + (18446744073709551616 * 2)", "18446744073709551616"},
  };
  for (const auto& [text, literal] : cases)
    EXPECT_EQ(parsed(text), "error: the number " + literal + " does not fit in 64 bits\n") << text;
}

// The operator text needs no word boundary after it, so .sectionEndfoo is .sectionEnd applied to
// foo. It binds tighter than any binary operator: in .SectionStart code+1 the addition stays
// outside. The node carries the spelling of the table entry, not that of the source. A dot alone
// is an ordinary name.
TEST_F(ExprParser, SectionOperatorsMatchInAnyCaseAndNeedNoSeparator) {
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {".sectionSize mysect", ".sectionSize(mysect)"},
      {".SECTIONSIZE mysect", ".sectionSize(mysect)"},
      {".sectionEndfoo", ".sectionEnd(foo)"},
      {".SectionStart code+1", ".sectionStart(code)+1"},
      {".", "`.`"},
      {". + 1", "`.`+1"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parsed(text), expected) << text;
  const Expr e = tree(".SECTIONSIZE mysect");
  ASSERT_TRUE(e.is<SectionOperator>());
  EXPECT_EQ(e.get<SectionOperator>()->name, ".sectionSize");
  EXPECT_EQ(tree(". + 1").get<Binary>()->left.get<Identifier>()->name, common::intern("."));
}

TEST_F(ExprParser, QuickReadingGivesTheGrammarsTreeOrLeavesTheTextToIt) {
  // Read quickly: the tree must be the grammar's.
  for (const std::string_view text :
       {"(17 & 63) * 4 + 1", " a+b*c-d/e%f ", "x<<2>>1 >= y<=z > w < v == u != t & s ^ r | q",
        "-(~a) + !b - +c", "l12$ + 12$ + name$ * 0x1F + 0b101 - 017 + 0", "((((((1))))))",
        "a - - b", "a --b", "1 < 2", "3 <= -x", "\t( a )\n", "__x_1 +_y", "0 + 00 + 0X1f + 0B1",
        "999999999999999999 + 0xfffffffffffffff", "(((-1)))*(2)",
        "q | r ^ s & t != u == v < w > x <= y >= z >> 1 << 2 - a + b % c / d * e",
        "a * b | c", "a | b * c", "a - b - c", "a < b < c", "a*b+c*d", "a + b << c + d",
        "a & b == c & d", "1 + 2 * 3 << 4 & 5 | 6 ^ 7", "(a | b) * (c + d) >> e",
        // Numbers fold as they are read; a name stops the folding there.
        "2 * 3 + a", "a + 2 * 3", "-5 * a", "~0 & a", "!0 + !a - !7", "1024 * 1024 + x",
        "999999999999999999 * 99 - y", "-(3) * (a - 1)", "-7 / 2 % 3 + b", "-(a) + -(1)",
        "1 << 64 | 1 << -1 | -1 >> 70 | a", "(2 + 3) * (a + 4 * 5)"}) {
    const std::optional<Expr> quick = quickExpression(text);
    ASSERT_TRUE(quick.has_value()) << text;
    // Running the grammar parser directly avoids the shortcuts of parseExpr, so the two readings
    // compared here are independent.
    const Outcome<Expr> grammar = parser.parseExprParser(parser.expr(), text);
    ASSERT_TRUE(grammar.has_value()) << text;
    EXPECT_EQ(common::show(*quick), common::show(*grammar)) << text;
    // Equal printed text does not prove equal structure, so the trees are compared as well.
    EXPECT_TRUE(*quick == *grammar) << text;
  }
  // Left to the grammar: what it rejects, what folds without value, and
  // every form the quick reading does not take.
  for (const std::string_view text :
       {"1 << << 2", "0x", "09", "1/0", "a $ b", ".+1", "'a'", "`a b`", "(1", "1 +", "1 ) 2",
        "", "   ", "- -a", "a = b", "a ! b", "1x", "ab$c", "9999999999999999999",
        "0x1000000000000000", "\xc3\xa4", "a\xc2\xa0+ b", ".sectionStart code", "a <<= b",
        "a + 1/0", "1 % 0 + a", "(-9223372036854775807 - 1) / -1 + a"}) {
    // Being left to the grammar does not mean being invalid. The grammar accepts 'a' and the
    // no-break space, but the quick reading handles neither. Long literals are passed on early: 18
    // nines are read quickly above while 19 are not, and 15 hexadecimal digits are but 16 are not,
    // though all of them fit in 64 bits.
    EXPECT_FALSE(quickExpression(text).has_value()) << text;
  }
}

// Adds a target's relocation operators to the base fixture. The descriptors are default-made and
// are told apart only by their address, so the tests compare pointers.
class ExprParserWithRelocations : public ExprParser {
protected:
  std::shared_ptr<const RelocationDesc> low8 = std::make_shared<const RelocationDesc>();
  std::shared_ptr<const RelocationDesc> high8 = std::make_shared<const RelocationDesc>();
  // Members are initialised in declaration order after the base class, so this must stay below the
  // two descriptors it copies. The entry .nib1 shares a descriptor with .low8 and differs in its
  // number, which shows that the number travels separately.
  std::vector<PrefixEntry> entries = extensionOperators(
      parser, ExtensionOperators{{{".low8", low8, 0}, {".high8", high8, 0}, {".nib1", low8, 7}}});

  std::string parsedExt(std::string_view text) const {
    return outcome(parser.parseExprExt(entries, text));
  }
};

// A relocation operator is a prefix operator: it takes one operand, so .low8 x+1 adds 1 to the
// relocated x, and .high8 needs parentheses to cover buf+2. It also counts as the operand's single
// prefix, so neither a minus before it nor a section operator directly after it is accepted.
TEST_F(ExprParserWithRelocations, RelocationOperatorsParseOnlyWhereTheTargetAddsThem) {
  const std::vector<std::pair<std::string_view, std::string>> cases = {
      {".low8 x", ".low8 x"},
      {".LOW8 x", ".low8 x"},
      {".low8 x+1", ".low8 x+1"},
      {"1+.low8 x", "1+.low8 x"},
      {".high8 (buf+2)", ".high8 (buf+2)"},
      {".low8 (.sectionStart code)", ".low8 (.sectionStart(code))"},
      {"x", "x"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parsedExt(text), expected) << text;
  EXPECT_FALSE(parser.parseExpr(".low8 x").has_value());
  EXPECT_FALSE(parser.parseExprExt(entries, "-.low8 x").has_value());
  EXPECT_FALSE(parser.parseExprExt(entries, ".low8 .sectionStart code").has_value());

  const Expr e = *parser.parseExprExt(entries, ".LOW8 x");
  const auto* relop = e.get<RelocationOperator>();
  ASSERT_NE(relop, nullptr);
  EXPECT_EQ(relop->name, ".low8");
  EXPECT_EQ(relop->descriptor, low8);
  EXPECT_EQ(relop->number, 0u);
  EXPECT_EQ(parser.parseExprExt(entries, ".nib1 x")->get<RelocationOperator>()->number, 7u);

  const Expr sum = *parser.parseExprExt(entries, ".low8 x+1");
  ASSERT_TRUE(sum.is<Binary>());
  EXPECT_TRUE(sum.get<Binary>()->left.is<RelocationOperator>());
  EXPECT_EQ(outcome(parser.parseExprParser(parser.exprExt(entries), " .high8 y ")), ".high8 y");
}

TEST_F(ExprParser, BackQuotedLabelsMayHoldAnyCharacter) {
  const Expr spaced = tree("`my label`");
  ASSERT_TRUE(spaced.is<Identifier>());
  EXPECT_EQ(spaced.get<Identifier>()->name.text(), "my label");
  // The source text is `a\`b`: the escaped back quote belongs to the name, and only the next one
  // closes the label.
  EXPECT_EQ(tree("`a\\`b` + 1").get<Binary>()->left.get<Identifier>()->name.text(), "a`b");
  EXPECT_EQ(parsed("`a-b`*2"), "`a-b`*2");
  EXPECT_FALSE(parser.parseExpr("``").has_value());
  EXPECT_FALSE(parser.parseExpr("`abc").has_value());
  EXPECT_FALSE(parser.parseExpr("`abc\\").has_value());
}

TEST_F(ExprParser, CharacterLiteralsGoThroughTheConversion) {
  // The conversion is applied before the code becomes the value: 'A' is 65, shifted to 66.
  const ExpressionParser shifted = expressionParserCC([](char32_t c) { return c + 1; });
  EXPECT_EQ(outcome(shifted.parseExpr("'A'")), "66");
  EXPECT_EQ(shifted.charConv(U'a'), U'b');
  EXPECT_EQ(parser.charConv(U'a'), U'a');
}

// The classifier decides on the entire text, so a surrounding blank or one foreign character makes
// it give nothing. 09 is neither octal, because of the 9, nor decimal, because of the leading 0.
// 2^64-1 wraps to -1 in each base, and leading zeros do not count towards the width. The long
// names have 32 and 33 characters, one on each side of the length limit.
TEST(ExprTokens, ClassifiesWholeOperandTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0x1F", "31"},
      {"0X1f", "31"},
      {"0b101", "5"},
      {"0B1", "1"},
      {"017", "15"},
      {"123", "123"},
      {"0x", ""},
      {"0b", ""},
      {"0b102", ""},
      {"09", ""},
      {"0", ""},
      {"0$", ""},
      {"12$", "`12$`"},
      {"12$$", ""},
      {"_tmp1", "_tmp1"},
      {"Label9", "Label9"},
      {"abc$", ""},
      {"a.b", ""},
      {"+", "`+`"},
      {"--", "`--`"},
      {"+++", "`+++`"},
      {"+-", ""},
      {".", ""},
      {" 1", ""},
      {"1 ", ""},
      {"", ""},
      {"12a", ""},
      {"18446744073709551615", "-1"},
      {"18446744073709551616", ""},
      {"99999999999999999999", ""},
      {"0xFFFFFFFFFFFFFFFF", "-1"},
      {"0x10000000000000001", ""},
      {"0b1" + std::string(63, '1'), "-1"},
      {"0b1" + std::string(64, '0'), ""},
      {"01777777777777777777777", "-1"},
      {"02000000000000000000000", ""},
      // Texts of up to 32 ASCII characters and the others are read alike.
      {"abcdefghijklmnopqrstuvwxyz_12345", "abcdefghijklmnopqrstuvwxyz_12345"},
      {"abcdefghijklmnopqrstuvwxyz_123456", "abcdefghijklmnopqrstuvwxyz_123456"},
      {"abcdefghijklmnopqrstuvwxyz_12345.", ""},
      {"0x0000000000000000000000000000000000000001", "1"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"a\xe2\x82\xac", ""},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<Expr> e = classifyOperandText(text);
    EXPECT_EQ(e ? common::show(*e) : "", expected) << text;
  }
  // A local label becomes a name, not a number, even though it is mostly digits.
  EXPECT_TRUE(classifyOperandText("12$")->is<Identifier>());
}

// The value of p over the text, and the offset where it stopped.
template <typename P> auto partial(const P& p, std::string_view text) {
  // Unlike runWholeText, this neither skips leading white space nor requires the end of the input,
  // so text left over is not a failure.
  return parse::parseText(parse::seq(p, parse::getPosition()), "", text);
}

TEST(ExprTokens, FixedTextsMatchAllOrNothing) {
  // On ">5" the first alternative sees its > but not its =. It must give back what it looked at,
  // or the second alternative would never be tried.
  const auto greaterOrEqual = partial(symbol(">=") | symbol(">"), ">5");
  ASSERT_TRUE(greaterOrEqual.has_value());
  EXPECT_EQ(std::get<0>(*greaterOrEqual), ">");
  const auto paren = partial(symbol("("), "(   x");
  ASSERT_TRUE(paren.has_value());
  // The offset is 4: one for the parenthesis and three for the blanks the token skips after
  // itself.
  EXPECT_EQ(std::get<1>(*paren).offset, 4u);
  const auto anyCase = partial(symbolAnyCase("abc"), "AbC");
  ASSERT_TRUE(anyCase.has_value());
  EXPECT_EQ(std::get<0>(*anyCase), "AbC");
  const auto nothing = partial(symbol(""), "  x");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(std::get<0>(*nothing), "");
  EXPECT_EQ(std::get<1>(*nothing).offset, 2u);
}

TEST(ExprTokens, IdentifierAndLocalLabelTokens) {
  EXPECT_FALSE(partial(dollarIdentifierToken(), "1abc").has_value());
  EXPECT_EQ(std::get<0>(*partial(dollarIdentifierToken(), "_")), "_");
  // Only one $ belongs to the token, so the second stays unread at offset 2.
  const auto dollars = partial(dollarIdentifierToken(), "x$$");
  EXPECT_EQ(std::get<0>(*dollars), "x$");
  EXPECT_EQ(std::get<1>(*dollars).offset, 2u);
  EXPECT_EQ(std::get<0>(*partial(dollarIdentifierToken(), "abc$+1")), "abc$");
  EXPECT_EQ(std::get<0>(*partial(plainIdentifierToken(), "abc$")), "abc");
  EXPECT_EQ(std::get<0>(*partial(localLabelDigits(), "12$")), "12");
  EXPECT_FALSE(partial(localLabelDigits(), "12").has_value());
  EXPECT_EQ(std::get<0>(*partial(dotToken(), ".x")), U'.');
}

// A quote may stand unescaped between quotes, since only the backslash is special. \SOH has to be
// tried before \SO, or the H would be left over. A control escape is the character's code less 64:
// \^A is 65-64 = 1 and \^_ is 95-64 = 31. The largest code accepted is 1114111, which is 0x10FFFF.
TEST(ExprTokens, CharacterLiteralEscapes) {
  const std::vector<std::pair<std::string_view, char32_t>> cases = {
      {"'a'", U'a'},        {"'''", U'\''},   {"'\\n'", 10},
      {"'\\a'", 7},         {"'\\v'", 11},    {"'\\\\'", U'\\'},
      {"'\\''", U'\''},     {"'\\\"'", U'"'}, {"'\\65'", 65},
      {"'\\x41'", 65},      {"'\\o101'", 65}, {"'\\^A'", 1},
      {"'\\^@'", 0},        {"'\\^_'", 31},   {"'\\SOH'", 1},
      {"'\\SO'", 14},       {"'\\NUL'", 0},   {"'\\SP'", 32},
      {"'\\DEL'", 127},     {"'\\US'", 31},   {"'\\1114111'", 0x10FFFF},
      {"'\xc3\xa9'", 0xE9},
  };
  for (const auto& [text, code] : cases) {
    const auto r = partial(quotedCharLiteral(), text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_EQ(std::get<0>(*r), code) << text;
    // Offsets count bytes: the accented letter takes two, so its literal ends at offset 4.
    EXPECT_EQ(std::get<1>(*r).offset, text.size()) << text;
  }
  for (std::string_view text : {"'\\q'", "'\\x'", "'\\1114112'", "'ab'", "''", "'a", "'\\^a'"})
    EXPECT_FALSE(partial(quotedCharLiteral(), text).has_value()) << text;
}

// U+00A0 and U+3000 are skipped like blanks, but U+0085 and the line separator U+2028 are not
// white space here and end the number with a failure.
TEST(ExprTokens, WhiteSpaceIsBlanksAndSeparatorsWithoutComments) {
  EXPECT_EQ(*runWholeText(natural(), "\t\n\v\f\xc2\xa0\xe3\x80\x80 16 "), common::Integer(16));
  for (std::string_view text : {"16\xc2\x85", "16\xe2\x80\xa8", "16 ;", "16 #"})
    EXPECT_FALSE(runWholeText(natural(), text).has_value()) << text;
  EXPECT_EQ(runWholeText(natural(), "16 x").error(), "unexpected 'x', expecting end of input");
}

TEST(ExprTokens, BackQuotedLabelsResolveTheirEscapes) {
  EXPECT_EQ(std::get<0>(*partial(quoteLabel(), "`my label` x")).text(), "my label");
  EXPECT_FALSE(partial(quoteLabel(), "x").has_value());
  EXPECT_EQ(runWholeText(quoteLabel(), "``").error(), "unexpected '`', expecting '\\'");
  EXPECT_FALSE(partial(quoteLabel(), "`abc").has_value());
}

// Surrogate codes and malformed UTF-8 are refused. Putting the replacement character in their
// place would turn different spellings into one interned name, and would also make them equal to a
// label that really holds U+FFFD, which the last check accepts.
TEST_F(ExprParser, BackQuotedNamesThatDifferStayApart) {
  EXPECT_EQ(parsed("`\\xD800`"), "error: illegal character: \\xD800\n");
  EXPECT_EQ(parsed("`\\xDFFF`"), "error: illegal character: \\xDFFF\n");
  EXPECT_EQ(parsed("`\xff`"), "error: invalid UTF-8 in back-quote symbol\n");
  EXPECT_EQ(parsed("`\xfe` + 1"), "error: invalid UTF-8 in back-quote symbol\n");
  EXPECT_EQ(tree("`\xef\xbf\xbd`").get<Identifier>()->name.text(), "\xef\xbf\xbd");
}

// Each literal has a million digits. Alone it suits the plain classifier, the leading blank rules
// that out, and the parentheses with +0 place it inside a larger expression. All three must give
// the same refusal, with the literal in full.
TEST_F(ExprParser, LongNumbersReadAlikeOnEveryPath) {
  std::string decimal;
  for (int k = 0; k < 100000; ++k)
    decimal += "9876543210";
  for (const std::string& text : {decimal, "0x" + std::string(1000000, 'f')}) {
    SCOPED_TRACE(text.substr(0, 10));
    const std::string refused = "error: the number " + text + " does not fit in 64 bits\n";
    EXPECT_EQ(parsed(text), refused);
    EXPECT_EQ(parsed(" " + text), refused);
    EXPECT_EQ(parsed("(" + text + ")+0"), refused);
  }
  // Leading zeros add no bits.
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"0x" + std::string(1000000, '0') + "ffffffffffffffff", -1},
      {std::string(1000000, '0') + "1777777777777777777777", -1},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text.substr(0, 10));
    // The trees are kept: a plain value lives in its expression.
    const Expr quickTree = tree(text);
    const Expr spacedTree = tree(" " + text);
    // Adding 0 folds away, so the root is still a plain number.
    const Expr insideTree = tree("(" + text + ")+0");
    const Value* quick = quickTree.get<Value>();
    const Value* spaced = spacedTree.get<Value>();
    const Value* inside = insideTree.get<Value>();
    ASSERT_TRUE(quick && spaced && inside);
    EXPECT_EQ(quick->value, value);
    EXPECT_EQ(spaced->value, value);
    EXPECT_EQ(inside->value, value);
  }
}

// For "1 2" the first operand comes from the grammar, since the remaining text is not a single
// number, and the second takes the whole rest by the shortcut. That success does not count as
// consumed input, yet the repetition must still keep its value. In "1 +" input has been consumed
// before the failure, so the whole repetition fails instead of returning the 1.
TEST_F(ExprParser, OperandsRepeatInsideALargerParser) {
  const auto operands = [&](std::string_view text) {
    const auto r = parse::parseText(parse::many(parser.exprOperand()) << parse::eof(), "", text);
    std::vector<std::string> out;
    if (!r)
      out.push_back("error: " + common::parserErrorTextSingleLine(r.error()));
    else
      for (const Expr& e : *r)
        out.push_back(common::show(e));
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(operands("1 2"), (Texts{"1", "2"}));
  EXPECT_EQ(operands("12"), (Texts{"12"}));
  EXPECT_EQ(operands("a b 12"), (Texts{"a", "b", "12"}));
  EXPECT_EQ(operands(""), (Texts{}));
  const Texts unfinished = operands("1 +");
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_TRUE(unfinished[0].starts_with("error: unexpected end of input, expecting "))
      << unfinished[0];
}

// The tree leans left and is a million nodes deep, so parsing, reducing, printing, comparing and
// destroying it must not recurse once per level. The inner block makes the destruction happen
// within the test.
TEST_F(ExprParser, AChainOfAMillionAdditionsParsesReducesPrintsAndGoes) {
  std::string text = "a";
  for (int k = 0; k < 1000000; ++k)
    text += "+a";
  {
    const Expr chain = tree(text);
    const Expr reduced = reduceExpr(baseReduce, chain);
    EXPECT_EQ(common::show(reduced), text);
    EXPECT_TRUE(reduced == chain);
    // One more addition on top makes the trees differ.
    EXPECT_FALSE(reduced == Expr(Binary{eaddOperator, chain, Identifier{common::intern("a")}}));
  }
  // The last owner of each node releases it; a shared operand stays.
  const Expr shared = tree("a+b");
  {
    // Each step makes the old chain the left operand of a new node, 300000 in all, above the node
    // that shared still owns. Releasing the chain has to stop there.
    Expr chain = shared;
    for (int k = 0; k < 300000; ++k)
      chain = Binary{eaddOperator, chain, Value{1}};
  }
  EXPECT_EQ(common::show(shared), "a+b");
}

TEST_F(ExprParser, TheRecordsTokenParsersSkipTheWhiteSpaceAfterThem) {
  const auto comma = partial(parser.lexchar(U','), ",  x");
  ASSERT_TRUE(comma.has_value());
  EXPECT_EQ(std::get<1>(*comma).offset, 3u);
  EXPECT_FALSE(partial(parser.lexchar(U','), ";").has_value());
  EXPECT_EQ(std::get<0>(*partial(parser.identifier(), "loop  +")), "loop");
  EXPECT_EQ(std::get<1>(*partial(parser.identifier(), "loop  +")).offset, 6u);
  EXPECT_EQ(*parser.runGenericParser(parser.natural(), " 16 "), common::Integer(16));
  EXPECT_EQ(*parser.runGenericParser(parser.lexeme(parse::single(U'x')), " x  "), U'x');
  // A symbol does not look at what follows it: < matches the start of <<. Longer operators must
  // therefore be tried first.
  EXPECT_EQ(std::get<0>(*partial(parser.symbol("<"), "<<")), "<");
  EXPECT_EQ(std::get<0>(*partial(parser.symbolAnyCase(".LOW8"), ".low8 x")), ".low8");
}

// The shortcut must move the position just as the grammar does: after 12$ the offset, counted from
// 0, is 3 and the column, counted from 1, is 4. A trailing blank rules the shortcut out, and the
// grammar then skips the blank too. At a comma the grammar stops and leaves the rest to the
// caller.
TEST_F(ExprParser, AnOperandInsideALargerParser) {
  const auto whole = partial(parser.exprOperand(), "12$");
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(common::show(std::get<0>(*whole)), "`12$`");
  EXPECT_EQ(std::get<1>(*whole).offset, 3u);
  EXPECT_EQ(std::get<1>(*whole).column, 4u);

  const auto spaced = partial(parser.exprOperand(), "12$ ");
  ASSERT_TRUE(spaced.has_value());
  EXPECT_EQ(common::show(std::get<0>(*spaced)), "`12$`");
  EXPECT_EQ(std::get<1>(*spaced).offset, 4u);

  const auto stops = partial(parser.exprOperand(), "a+1, b");
  ASSERT_TRUE(stops.has_value());
  EXPECT_EQ(common::show(std::get<0>(*stops)), "a+1");
  EXPECT_EQ(std::get<1>(*stops).offset, 3u);

  // After the quick path, a failure lies at the end of the operand.
  const auto afterwards = parse::parseText(parser.exprOperand() >> parse::single(U','), "", "abc");
  ASSERT_FALSE(afterwards.has_value());
  EXPECT_EQ(afterwards.error().pos.column, 4u);
  EXPECT_EQ(common::parserErrorTextSingleLine(afterwards.error()),
            "unexpected end of input, expecting ','");
}

} // namespace
} // namespace vornale::translator::expr
