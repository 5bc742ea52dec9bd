/*
 * Checks how symbol keys order, how symbols, bindings and kinds print, and how names are read from
 * source text and written back. The rank of a name is set when it is first interned, so tests that
 * rely on order use names of their own that start with "symkey-". Reading and writing are driven
 * by tables of literal texts, and small helpers fold a result into one string that starts with
 * "ok:" or "error:". The last test joins both directions by feeding shown names back to the
 * validator.
 */
#include "object/symbol.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vornale::translator {
namespace {

using common::show;
using common::showPrec;

TEST(SymbolName, InterningIsExactAndCaseSensitive) {
  EXPECT_EQ(mkSymbol("symkey-Name"), mkSymbol("symkey-Name"));
  EXPECT_NE(mkSymbol("symkey-Name"), mkSymbol("symkey-name"));
  EXPECT_EQ(mkSymbol("").text(), "");
}

TEST(SymbolKeyOrder, PlainKeysFollowFirstInterning) {
  // Beta is interned first and so ranks first, against the alphabet; a comparison of texts would
  // fail here. The map then begins with beta's value, 2, though alpha is listed first.
  const SymbolKey beta = PlainSymbolKey{mkSymbol("symkey-beta")};
  const SymbolKey alpha = PlainSymbolKey{mkSymbol("symkey-alpha")};
  EXPECT_LT(beta, alpha);
  std::map<SymbolKey, int> table{{alpha, 1}, {beta, 2}};
  EXPECT_EQ(table.begin()->second, 2);
}

TEST(SymbolKeyOrder, AlternativesOrderBeforeNames) {
  // Interned in reverse of the order the keys must take.
  const auto late = mkSymbol("symkey-order-plain");
  const auto middle = mkSymbol("symkey-order-plusminus");
  const auto early = mkSymbol("symkey-order-local");
  const SymbolKey local = LocalSymbolKey{early, early};
  const SymbolKey plusMinus = PlusMinusSymbolKey{std::nullopt, middle};
  const SymbolKey plain = PlainSymbolKey{late};
  // By name alone the order would be plain, plus-minus, local, so these checks pass only if the
  // index of the alternative is compared before any field.
  EXPECT_LT(local, plusMinus);
  EXPECT_LT(local, plain);
  EXPECT_LT(plusMinus, plain);
}

TEST(SymbolKeyOrder, AbsentContextOrdersFirstWhateverTheName) {
  const auto earlyName = mkSymbol("symkey-ctx-early");
  const auto context = mkSymbol("symkey-ctx-context");
  const auto lateName = mkSymbol("symkey-ctx-late");
  // Fields compare in the order they are declared, context before name. Going by name first would
  // put withContext ahead, since its name was interned earlier.
  const SymbolKey withContext = PlusMinusSymbolKey{context, earlyName};
  const SymbolKey withoutContext = PlusMinusSymbolKey{std::nullopt, lateName};
  EXPECT_LT(withoutContext, withContext);
}

TEST(SymbolKey, LocalKeysDifferByScopeButShareTheirName) {
  const auto name = mkSymbol("symkey-local-1$");
  const SymbolKey underA = LocalSymbolKey{mkSymbol("symkey-scope-a"), name};
  const SymbolKey underB = LocalSymbolKey{mkSymbol("symkey-scope-b"), name};
  EXPECT_NE(underA, underB);
  EXPECT_EQ(keySymbol(underA), name);
  EXPECT_EQ(keySymbol(underB), name);
  EXPECT_EQ(keySymbol(PlusMinusSymbolKey{std::nullopt, name}), name);
  EXPECT_EQ(keySymbol(PlainSymbolKey{name}), name);
}

TEST(SymbolBindingAndType, CompareByAlternativeAndField) {
  EXPECT_EQ(SymbolBinding{DynamicInitializer{1}}, SymbolBinding{DynamicInitializer{1}});
  EXPECT_NE(SymbolBinding{DynamicInitializer{1}}, SymbolBinding{DynamicInitializer{2}});
  EXPECT_NE(SymbolBinding{Local{}}, SymbolBinding{Public{}});
  EXPECT_NE(SymbolType{SymbolBucket{4}}, SymbolType{SymbolBucket{5}});
  EXPECT_NE(SymbolType{SymbolBucket{4}}, SymbolType{SymSection{}});
}

TEST(SymbolTextForm, AlternativesWithoutFieldsShowTheirName) {
  EXPECT_EQ(show(SymbolBinding{Local{}}), "Local");
  EXPECT_EQ(show(SymbolBinding{Extern{}}), "Extern");
  EXPECT_EQ(show(SymbolBinding{Weak{}}), "Weak");
  EXPECT_EQ(showPrec(11, SymbolBinding{HiddenRefReturn{}}), "HiddenRefReturn");
  EXPECT_EQ(show(SymbolType{SymFunc{}}), "SymFunc");
  EXPECT_EQ(showPrec(11, SymbolType{SymObject{}}), "SymObject");
}

TEST(SymbolTextForm, FieldsAreParenthesisedAsArguments) {
  // The -3 is itself an argument of DynamicInitializer and has parentheses even at the top level;
  // the 4 below needs none. Precedence 11, that of an argument, adds a pair round the whole value.
  EXPECT_EQ(show(SymbolBinding{DynamicInitializer{-3}}), "DynamicInitializer (-3)");
  EXPECT_EQ(showPrec(11, SymbolBinding{DynamicInitializer{-3}}), "(DynamicInitializer (-3))");
  EXPECT_EQ(show(SymbolType{SymbolBucket{4}}), "SymbolBucket 4");
  EXPECT_EQ(showPrec(11, SymbolType{SymbolBucket{4}}), "(SymbolBucket 4)");
}

TEST(SymbolTextForm, KeysShowNamesAsQuotedLiterals) {
  EXPECT_EQ(show(SymbolKey{PlainSymbolKey{mkSymbol("a\"b")}}), R"(SymbolKey "a\"b")");
  EXPECT_EQ(showPrec(11, SymbolKey{PlainSymbolKey{mkSymbol("x")}}), R"((SymbolKey "x"))");
  EXPECT_EQ(show(SymbolKey{LocalSymbolKey{mkSymbol("main"), mkSymbol("1$")}}),
            R"(LocalSymbolKey "main" "1$")");
  EXPECT_EQ(show(SymbolKey{PlusMinusSymbolKey{std::nullopt, mkSymbol("++")}}),
            R"(PlusMinusSymbolKey Nothing "++")");
  EXPECT_EQ(show(SymbolKey{PlusMinusSymbolKey{mkSymbol("ctx"), mkSymbol("-")}}),
            R"(PlusMinusSymbolKey (Just "ctx") "-")");
  EXPECT_EQ(show(std::vector<SymbolKey>{PlainSymbolKey{mkSymbol("x")}}), R"([SymbolKey "x"])");
}

TEST(SymbolTextForm, PreSymbolIsARecord) {
  EXPECT_EQ(show(PreSymbol{mkSymbol("start")}), R"(PreSymbol {unPreSymbol = "start"})");
  EXPECT_EQ(showPrec(11, PreSymbol{mkSymbol("start")}), R"((PreSymbol {unPreSymbol = "start"}))");
}

TEST(PreSymbol, OrdersAsItsName) {
  const auto first = mkSymbol("symkey-pre-first");
  const auto second = mkSymbol("symkey-pre-second");
  EXPECT_LT(PreSymbol{first}, PreSymbol{second});
  EXPECT_EQ(PreSymbol{first}, PreSymbol{mkSymbol("symkey-pre-first")});
}

// --- Symbol names in source text -------------------------------------------

std::string walked(bool inQuote, char32_t quote, std::string_view text) {
  const auto r = walkQuotes(inQuote, quote, text);
  return r ? "ok:" + *r : "error:" + r.error();
}

TEST(WalkQuotes, EvaluatesEscapes) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // An octal escape takes at most three digits, so \1011 is A followed by 1, while a hex escape
  // takes every hex digit that follows, so \x0000041 is still A. \777 is 511, U+01FF, which is c7
  // bf in UTF-8. The hex escape of nineteen digits exceeds 64 bits and must be refused, not
  // wrapped. Where two escapes are bad, the earlier one decides the message.
  const Case cases[] = {
      {R"(\101)", "ok:A"},
      {R"(\x41)", "ok:A"},
      {R"(\1011)", "ok:A1"},
      {R"(\x0000041)", "ok:A"},
      {R"(\xaB)", "ok:\xc2\xab"},
      {R"(\777)", "ok:\xc7\xbf"},
      {R"(\0)", std::string("ok:\0", 4)},
      {R"(\a\b\t\n\v\f\r\e)", "ok:\a\b\t\n\v\f\r\x1b"},
      {R"(a\\b)", R"(ok:a\b)"},
      {R"(\")", R"(ok:")"},
      {R"(x\x10FFFFy)", "ok:x\xf4\x8f\xbf\xbfy"},
      {R"(\8)", R"(error:illegal escape sequence: \8 \8)"},
      {R"(ab\q)", R"(error:illegal escape sequence: \q ab\q)"},
      {R"(\x110000)", R"(error:illegal character: \x110000)"},
      {R"(\xD800)", R"(error:illegal character: \xD800)"},
      {R"(\xdfff)", R"(error:illegal character: \xdfff)"},
      {R"(\xD7FF\xE000)", "ok:\xed\x9f\xbf\xee\x80\x80"},
      {R"(\x123456789abcdef0123)", R"(error:illegal character: \x123456789abcdef0123)"},
      {R"(\xg)", "error:empty hex escape sequence"},
      {R"(\x)", "error:empty hex escape sequence"},
      {R"(\xg\8)", "error:empty hex escape sequence"},
      {R"(\8\xg)", R"(error:illegal escape sequence: \8 \8\xg)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(walked(false, U'"', c.text), c.expected) << c.text;
}

TEST(WalkQuotes, QuoteEndsTheTextOnlyInQuoteAndOnlyAsLastCharacter) {
  EXPECT_EQ(walked(true, U'"', R"(ab")"), "ok:ab");
  // Only the last character can close the text, so the inner quote is kept as an ordinary
  // character and needs no escape.
  EXPECT_EQ(walked(true, U'"', R"(a"b")"), R"(ok:a"b)");
  EXPECT_EQ(walked(false, U'`', "ab`"), "ok:ab`");
  EXPECT_EQ(walked(false, U'`', R"(\`)"), "ok:`");
  // An escaped quote does not close the text.
  EXPECT_EQ(walked(true, U'`', R"(ab\`)"), "error:unterminated back-quote symbol");
}

TEST(WalkQuotes, UnterminatedTextsNameTheirQuote) {
  EXPECT_EQ(walked(true, U'`', "ab"), "error:unterminated back-quote symbol");
  EXPECT_EQ(walked(true, U'\'', "ab"), "error:unterminated character");
  EXPECT_EQ(walked(true, U'"', "ab"), "error:unterminated string");
  // Even an empty text fails, since with inQuote the closing quote must be part of the text.
  EXPECT_EQ(walked(true, U'"', ""), "error:unterminated string");
  // With a quote still owed, a final backslash counts as a missing end; outside quotes the same
  // text fails as an empty escape sequence.
  EXPECT_EQ(walked(true, U'"', R"(ab\)"), "error:unterminated string");
}

TEST(WalkQuotes, TrailingBackslashOutsideQuotesIsAnError) {
  EXPECT_EQ(walked(false, U'"', R"(ab\)"), "error:empty escape sequence");
}

TEST(WalkQuotes, StrippedTextsAreWalkedOutsideQuotes) {
  EXPECT_EQ(evaluateStrippedSymbolString(U'`', R"(a`\x42)"), "a`B");
  // An empty stripped text is a valid name, whereas validateSymbolString refuses both the empty
  // text and two back-quotes with nothing between them.
  EXPECT_EQ(validateStrippedSymbolString(U'`', ""), mkSymbol(""));
  EXPECT_EQ(validateStrippedSymbolString(U'`', R"(\x)").error(), "empty hex escape sequence");
}

std::string validated(std::string_view text) {
  const auto r = validateSymbolString(text);
  return r ? "ok:" + r->text() : "error:" + r.error();
}

TEST(ValidateSymbolString, AcceptsPlainAndBackQuotedNames) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // A back-quoted name closes at its last character, so `a`b` names a`b and three back-quotes name
  // a single one. The rows beyond ASCII show that letters, combining marks and digits of other
  // scripts count as name characters.
  const Case cases[] = {
      {"12$", "ok:12$"},
      {"abc$", "ok:abc$"},
      {"_x", "ok:_x"},
      {"+", "ok:+"},
      {"---", "ok:---"},
      {"\xc3\xa9t\xc3\xa9", "ok:\xc3\xa9t\xc3\xa9"},
      {"a\xcc\x81", "ok:a\xcc\x81"},
      {"x\xd9\xa3", "ok:x\xd9\xa3"},
      {"`a`b`", "ok:a`b"},
      {"```", "ok:`"},
      {"`a b`", "ok:a b"},
      {R"(`\x41\n`)", "ok:A\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validated(c.text), c.expected) << c.text;
}

TEST(ValidateSymbolString, RejectsWithQuotedText) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  // Syntax messages show the text as a quoted literal with decimal codes, so U+00E9 appears as
  // \233, whereas showCharC writes its codes in octal. The bytes ed a0 80 would encode the
  // surrogate U+D800 and are refused like the escape \xD800, though with another message.
  const Case cases[] = {
      {"", "error:empty symbol string"},
      {"1a", R"(error:illegal symbol syntax: "1a")"},
      {"+-", R"(error:illegal symbol syntax: "+-")"},
      {"a.b", R"(error:illegal symbol syntax: "a.b")"},
      {"$", R"(error:illegal symbol syntax: "$")"},
      {"1$$", R"(error:illegal symbol syntax: "1$$")"},
      {"9", R"(error:illegal symbol syntax: "9")"},
      {"`", R"(error:illegal symbol syntax: "`")"},
      {"``", R"(error:illegal symbol syntax: "``")"},
      {"a\"\xc3\xa9\t", R"(error:illegal symbol syntax: "a\"\233\t")"},
      {"`a`b", "error:unterminated back-quote symbol"},
      {R"(`\xz`)", "error:empty hex escape sequence"},
      {R"(`\x110000`)", R"(error:illegal character: \x110000)"},
      {R"(`\xD800`)", R"(error:illegal character: \xD800)"},
      {"`\xff`", "error:invalid UTF-8 in back-quote symbol"},
      {"`a\xed\xa0\x80`", "error:invalid UTF-8 in back-quote symbol"},
      // The first failure in text order is the one reported.
      {"`\\q\xff`", R"(error:illegal escape sequence: \q \q)"
                    "\xff`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(validated(c.text), c.expected) << c.text;
}

TEST(ValidateSymbolString, DistinctBackQuotedTextsNeverGiveOneName) {
  // A U+FFFD written as such is a character like any other.
  EXPECT_EQ(validated("`\xef\xbf\xbd`"), "ok:\xef\xbf\xbd");
  // Undecodable bytes turn into U+FFFD, as the string case below shows; a name that accepted them
  // would equal one written with a real U+FFFD.
  EXPECT_EQ(walked(false, U'`', "\xfe"), "error:invalid UTF-8 in back-quote symbol");
  // Text strings keep their bytes as before: only names are checked.
  EXPECT_EQ(walked(false, U'"', "\xfe"), "ok:\xef\xbf\xbd");
}

TEST(SymbolClasses, PlusMinusRuns) {
  EXPECT_FALSE(isPlusMinus(""));
  EXPECT_FALSE(isPlusMinus("+-"));
  EXPECT_FALSE(isPlusMinus("+a"));
  EXPECT_TRUE(isPlusMinus("+"));
  EXPECT_TRUE(isPlusMinus("---"));
  // Read from the bytes: a character beyond ASCII or a broken sequence
  // after the run ends it as it would among the characters.
  EXPECT_FALSE(isPlusMinus("+\xe2\x80\x8b"));
  EXPECT_FALSE(isPlusMinus("-\xff"));
  EXPECT_FALSE(isPlusMinus("\xff"));
}

TEST(SymbolClasses, AsciiNameCharactersAreTheLettersMarksAndNumbersOfTheirCategories) {
  // The character follows an "a" because digits and marks may not come first. Codes below 0x80 are
  // one byte in UTF-8, so the cast to char gives a whole character.
  for (char32_t c = 1; c < 0x80; ++c) {
    const bool byCategory = common::isAlphaNumeric(c) || common::isMark(c) || c == U'_';
    const std::string name = "a" + std::string(1, static_cast<char>(c));
    EXPECT_EQ(plainIdentifierSymbol(name), byCategory) << static_cast<int>(c);
  }
}

// ASCII names are read as their bytes and others as decoded code points;
// both readings classify alike.
TEST(SymbolClasses, PlainSymbolsInAsciiAndBeyond) {
  // The row l0$ starts with the letter l and passes as a name ending in "$", not as a local label.
  // 1a$ is neither, as a label takes digits alone before its "$".
  const std::pair<std::string_view, bool> cases[] = {
      {"abc", true},
      {"_x9", true},
      {"a_B7", true},
      {"12$", true},
      {"7$", true},
      {"l0$", true},
      {"$", false},
      {"12", false},
      {"1a$", false},
      {"+", true},
      {"---", true},
      {"+-", false},
      {"a-b", false},
      {"a.b", false},
      {"", false},
      {"a\xcc\x81", true},
      {"\xc3\xa9t\xc3\xa9", true},
      {"\xc3\xa9$", true},
      {"1\xc3\xa9$", false},
      {"\xe2\x82\xac", false},
      {"a\xff", false},
      {"+\xcc\x81", false},
      {"\x7f", false},
  };
  for (const auto& [text, plain] : cases)
    EXPECT_EQ(plainSymbol(text), plain) << text;
  EXPECT_FALSE(isPlusMinus("+\xcc\x81"));
  // The bytes c0 ab are an overlong form of "+" (0x2B); taking them for one would give the same
  // label two spellings.
  EXPECT_FALSE(isPlusMinus("\xc0\xab"));
  EXPECT_TRUE(isPlusMinus("++"));
}

TEST(SymbolClasses, PlainIdentifiers) {
  EXPECT_TRUE(plainIdentifierSymbol("abc"));
  EXPECT_TRUE(plainIdentifierSymbol("_x9"));
  EXPECT_TRUE(plainIdentifierSymbol("a\xcc\x81"));
  EXPECT_FALSE(plainIdentifierSymbol("12$"));
  EXPECT_FALSE(plainIdentifierSymbol("+"));
  EXPECT_FALSE(plainIdentifierSymbol("abc$"));
  EXPECT_FALSE(plainIdentifierSymbol("9a"));
  EXPECT_FALSE(plainIdentifierSymbol("\xcc\x81"));
}

TEST(ShowCharC, EscapesByRule) {
  struct Case {
    char32_t c;
    std::string shown;
  };
  const Case cases[] = {
      {U'`', R"(\`)"},
      {U'a', "a"},
      {U' ', " "},
      {U'\\', R"(\\)"},
      {U'"', "\""},
      {0, R"(\000)"},
      {1, R"(\001)"},
      {27, R"(\e)"},
      {10, R"(\n)"},
      {127, R"(\177)"},
      {0x85, R"(\205)"},
      {0xAD, R"(\255)"},
      {0xE9, "\xc3\xa9"},
      {0x200B, R"(\u200b)"},
      {0x2028, R"(\u2028)"},
      {0xE000, R"(\ue000)"},
      {0x10FFFF, R"(\U0010ffff)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showCharC(U'`', c.c), c.shown) << static_cast<std::uint32_t>(c.c);
  EXPECT_EQ(showCharC(U'"', U'"'), R"(\")");
}

TEST(ShowSymbolString, BackQuotesAllButPlainIdentifiers) {
  struct Case {
    std::string_view text;
    std::string shown;
  };
  // An octal code has all three digits so that a digit after it stays separate: 0x1a then 0 gives
  // \0320, read back as \032 and 0. A slash or star after a slash, and a space after a space, are
  // written as codes, so three spaces become one space and \040 twice.
  const Case cases[] = {
      {"abc", "abc"},
      {"_x9", "_x9"},
      {"12$", "`12$`"},
      {"+", "`+`"},
      {"abc$", "`abc$`"},
      {"a b", "`a b`"},
      {"a`b", R"(`a\`b`)"},
      {R"(a\b)", R"(`a\\b`)"},
      {std::string_view("\0\x01\x1b", 3), R"(`\000\001\e`)"},
      // A code before a digit, a backslash before an escape.
      {"\x1a"
       "0",
       R"(`\0320`)"},
      {"\\\x05", R"(`\\\005`)"},
      // No comment for the preprocessor.
      {"a//b/*c*/", R"(`a/\057b/\052c*/`)"},
      {"a   b ", R"(`a \040\040b `)"},
      {"\xe2\x80\x8b", R"(`\u200b`)"},
      {"\xf4\x8f\xbf\xbf", R"(`\U0010ffff`)"},
      {"", "``"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(showSymbolString(c.text), c.shown) << c.text;
  // Every name shown reads back as itself.
  for (char32_t c = 0; c <= 0x100; ++c)
    for (const std::u32string& text :
         {std::u32string{c}, std::u32string{c, U'7'}, std::u32string{U'\\', c},
          std::u32string{c, U'\\', U'1'}, std::u32string{U'/', c}, std::u32string{U' ', c}}) {
      // Each c is tried alone and beside characters that could change its reading, such as a digit
      // that might extend an octal code or a slash or space before it. For c = 1 before 7 the
      // shown text holds \0017, which reads as \001 and 7.
      const std::string name = common::encodeUtf8(text);
      const auto read = validateSymbolString(showSymbolString(name));
      ASSERT_TRUE(read) << showSymbolString(name) << ": " << read.error();
      EXPECT_EQ(read->text(), name) << showSymbolString(name);
    }
  EXPECT_EQ(showSymbol(mkSymbol("1$")), "`1$`");
  EXPECT_EQ(showSymbol(mkSymbol("start")), "start");
}

} // namespace
} // namespace vornale::translator
