/*
 * Checks the identity, order and text form of symbols and of the keys, bindings and types built on
 * them. Symbols compare by when they were first interned, so the order of the mkSymbol calls
 * within a test is part of what it checks. The "symkey-" names keep the ordering tests apart from
 * names interned elsewhere in the same process.
 */
#include "translator/symbol.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vornale::translator {
namespace {

using common::show;
using common::showPrec;

// Equal texts give equal symbols, a change of case gives another one, and the empty text can be
// interned too.
TEST(SymbolName, InterningIsExactAndCaseSensitive) {
  EXPECT_EQ(mkSymbol("symkey-Name"), mkSymbol("symkey-Name"));
  EXPECT_NE(mkSymbol("symkey-Name"), mkSymbol("symkey-name"));
  EXPECT_EQ(mkSymbol("").text(), "");
}

TEST(SymbolKeyOrder, PlainKeysFollowFirstInterning) {
  // Interned before alpha on purpose: by spelling the order would be the opposite, so the test
  // tells the two rules apart.
  const SymbolKey beta = PlainSymbolKey{mkSymbol("symkey-beta")};
  const SymbolKey alpha = PlainSymbolKey{mkSymbol("symkey-alpha")};
  EXPECT_LT(beta, alpha);
  std::map<SymbolKey, int> table{{alpha, 1}, {beta, 2}};
  // The map begins with beta, whose value is 2, although alpha is listed first.
  EXPECT_EQ(table.begin()->second, 2);
}

TEST(SymbolKeyOrder, AlternativesOrderBeforeNames) {
  // Interned in reverse of the order the keys must take.
  const auto late = mkSymbol("symkey-order-plain");
  const auto middle = mkSymbol("symkey-order-plusminus");
  const auto early = mkSymbol("symkey-order-local");
  // The local key holds the name interned last and the plain key the one interned first. If names
  // were compared before alternatives, all three expectations would fail.
  const SymbolKey local = LocalSymbolKey{early, early};
  const SymbolKey plusMinus = PlusMinusSymbolKey{std::nullopt, middle};
  const SymbolKey plain = PlainSymbolKey{late};
  EXPECT_LT(local, plusMinus);
  EXPECT_LT(local, plain);
  EXPECT_LT(plusMinus, plain);
}

// The key with a context gets the earlier name, so comparing names first would put it in front.
// The absent context has to decide before the name is looked at.
TEST(SymbolKeyOrder, AbsentContextOrdersFirstWhateverTheName) {
  const auto earlyName = mkSymbol("symkey-ctx-early");
  const auto context = mkSymbol("symkey-ctx-context");
  const auto lateName = mkSymbol("symkey-ctx-late");
  const SymbolKey withContext = PlusMinusSymbolKey{context, earlyName};
  const SymbolKey withoutContext = PlusMinusSymbolKey{std::nullopt, lateName};
  EXPECT_LT(withoutContext, withContext);
}

// The scope keeps equal local names apart as keys, while keySymbol gives the same name for both
// and for the other kinds of key.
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

// Values of the same alternative still differ when their field does, as buckets 4 and 5 do.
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
  // Precedence 11 is that of a constructor's argument; without fields there is nothing to
  // parenthesise.
  EXPECT_EQ(showPrec(11, SymbolBinding{HiddenRefReturn{}}), "HiddenRefReturn");
  EXPECT_EQ(show(SymbolType{SymFunc{}}), "SymFunc");
  EXPECT_EQ(showPrec(11, SymbolType{SymObject{}}), "SymObject");
}

TEST(SymbolTextForm, FieldsAreParenthesisedAsArguments) {
  // The negative number has its own parentheses even at the outermost level. Those around the
  // whole appear only at precedence 11.
  EXPECT_EQ(show(SymbolBinding{DynamicInitializer{-3}}), "DynamicInitializer (-3)");
  EXPECT_EQ(showPrec(11, SymbolBinding{DynamicInitializer{-3}}), "(DynamicInitializer (-3))");
  EXPECT_EQ(show(SymbolType{SymbolBucket{4}}), "SymbolBucket 4");
  EXPECT_EQ(showPrec(11, SymbolType{SymbolBucket{4}}), "(SymbolBucket 4)");
}

TEST(SymbolTextForm, KeysShowNamesAsQuotedLiterals) {
  // A quote inside the name is escaped, so the literal stays readable as one string.
  EXPECT_EQ(show(SymbolKey{PlainSymbolKey{mkSymbol("a\"b")}}), R"(SymbolKey "a\"b")");
  EXPECT_EQ(showPrec(11, SymbolKey{PlainSymbolKey{mkSymbol("x")}}), R"((SymbolKey "x"))");
  EXPECT_EQ(show(SymbolKey{LocalSymbolKey{mkSymbol("main"), mkSymbol("1$")}}),
            R"(LocalSymbolKey "main" "1$")");
  EXPECT_EQ(show(SymbolKey{PlusMinusSymbolKey{std::nullopt, mkSymbol("++")}}),
            R"(PlusMinusSymbolKey Nothing "++")");
  // A present context is itself a constructor with an argument, hence the parentheses around Just.
  EXPECT_EQ(show(SymbolKey{PlusMinusSymbolKey{mkSymbol("ctx"), mkSymbol("-")}}),
            R"(PlusMinusSymbolKey (Just "ctx") "-")");
  // Elements of a list are shown without outer parentheses, unlike arguments.
  EXPECT_EQ(show(std::vector<SymbolKey>{PlainSymbolKey{mkSymbol("x")}}), R"([SymbolKey "x"])");
}

TEST(SymbolTextForm, PreSymbolIsARecord) {
  EXPECT_EQ(show(PreSymbol{mkSymbol("start")}), R"(PreSymbol {unPreSymbol = "start"})");
  // The braces do not replace the parentheses: a record used as an argument has both.
  EXPECT_EQ(showPrec(11, PreSymbol{mkSymbol("start")}), R"((PreSymbol {unPreSymbol = "start"}))");
}

TEST(PreSymbol, OrdersAsItsName) {
  const auto first = mkSymbol("symkey-pre-first");
  const auto second = mkSymbol("symkey-pre-second");
  EXPECT_LT(PreSymbol{first}, PreSymbol{second});
  // Interning the text again finds the first symbol, so the two pre-symbols are equal.
  EXPECT_EQ(PreSymbol{first}, PreSymbol{mkSymbol("symkey-pre-first")});
}

} // namespace
} // namespace vornale::translator
