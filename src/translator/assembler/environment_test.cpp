/*
 * Checks the assembler's symbol environment through its free functions: creation, end-of-pass
 * resolution, packed symbol values, local-label contexts and anonymous labels. Environments are
 * values here, so a test passes one through a chain of calls and must keep each returned
 * environment, or the change is lost. The small helpers build positions, values and definitions
 * that differ only in the parts a test compares. Order matters in the context tests, because a key
 * depends on the ordinary label and unique context in force when it is made.
 */
#include "translator/assembler/environment.hpp"

#include "common/exception.hpp"
#include "object/expr/expr.hpp"
#include "translator/assembler/symbol_rules.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using common::Symbol;

// Column and line text are fixed, so two positions made here differ only by file and line.
common::SourcePos at(std::string file, std::int64_t line) {
  return {common::Pos<>{std::move(file), line, 1}, "line"};
}

// The default position suits tests that look symbols up by key. Anonymous-label tests pass their
// own, because file and line decide where such a definition is recorded and found.
SymbolValue localValue(expr::Expr e, common::SourcePos pos = at("a.s", 1)) {
  return {std::move(e), Local{}, std::nullopt, std::move(pos)};
}

// Section and fragment are always 1, so only the offset tells two of these apart. Tests use it for
// labels that stand for a place rather than a number, a difference that matters for local-label
// contexts.
expr::Expr reloc(std::uint64_t offset) { return expr::Reloc{SectionID{1}, FragmentID{1}, offset}; }

// A rejected definition marks the test as failed but hands back the environment unchanged, so the
// caller's chain of definitions runs on instead of dereferencing an empty result.
Environment defined(const Environment& env, std::string_view name, const SymbolValue& value) {
  auto out = addSymbol(isTemporary, mkSymbol(name), value, env);
  EXPECT_TRUE(out) << name;
  return out ? out->first : env;
}

// A resolver that changes nothing, so any difference or error after symbolTreeErrors comes from
// that function and not from the resolving.
expr::Expr identity(const expr::Expr& e) { return e; }

TEST(Environment, NewEnvironmentIsEmpty) {
  const Environment env = newAssemblerEnv({{"a", "register"}});
  EXPECT_EQ(env.lastSymbol, initialContext());
  EXPECT_EQ(initialContext().text(), "0");
  // The counter starts at 1 while the initial context is named "0", so the first unique context
  // cannot coincide with the initial one.
  EXPECT_EQ(env.uniqueContext, 1U);
  EXPECT_EQ(env.hintedBadSymbols.at("a"), "register");
  EXPECT_FALSE(lookupSymbol(PlainSymbolKey{mkSymbol("env-any")}, env));
  const auto [errors, after] = symbolTreeErrors(env, identity);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(after, env);
  EXPECT_TRUE(plainSymbolTree(env).empty());
  EXPECT_EQ(newEmptyAssemblerEnv(), newAssemblerEnv({}));
}

TEST(Environment, TemporaryNamesEndInDollar) {
  for (auto [text, temporary] : std::vector<std::pair<std::string, bool>>{
           {"L1$", true}, {"$", true}, {"$L1", false}, {"", false}}) {
    EXPECT_EQ(isTemporary(mkSymbol(text)), temporary) << text;
    // noTemporary is the predicate that accepts no name, so it is false even for the names that
    // isTemporary accepts.
    EXPECT_FALSE(noTemporary(mkSymbol(text))) << text;
  }
}

// The weak symbol is declared second and has the greater key, so it must come first in the list.
// Its message also says "public": both bindings share one wording.
TEST(Environment, UndefinedPublicSymbolsReportedInDescendingKeyOrder) {
  const Symbol a = mkSymbol("env_undef_A");
  const Symbol b = mkSymbol("env_undef_B");
  auto env = makePublic(isTemporary, Public{}, {a}, at("a.s", 3), newEmptyAssemblerEnv());
  ASSERT_TRUE(env);
  env = makePublic(isTemporary, Weak{}, {b}, at("a.s", 4), *env);
  ASSERT_TRUE(env);
  const auto [errors, after] = symbolTreeErrors(*env, identity);
  const std::vector<Diagnostic> expected{{at("a.s", 4), "undefined public symbol: env_undef_B"},
                                         {at("a.s", 3), "undefined public symbol: env_undef_A"}};
  EXPECT_EQ(errors, expected);
  // Neither symbol has a value to resolve, so reporting them must leave the environment as it was.
  EXPECT_EQ(after, *env);
}

TEST(Environment, ExternalAndLocalSymbolsWithoutValueAreNoError) {
  auto env = makeExtern(isTemporary, {mkSymbol("env-ext")}, at("a.s", 1), newEmptyAssemblerEnv());
  ASSERT_TRUE(env);
  Environment withLocal = *env;
  // Entered straight into the tree, because the helper for definitions always supplies a value and
  // this entry must have none.
  withLocal.symbolTree.emplace(PlainSymbolKey{mkSymbol("env-novalue")},
                               SymbolValue{std::nullopt, Local{}, std::nullopt, at("a.s", 2)});
  EXPECT_TRUE(symbolTreeErrors(withLocal, identity).first.empty());
}

TEST(Environment, PublicValuesAreResolvedUnlessTheyReduceToBottom) {
  const Symbol good = mkSymbol("env-good");
  const Symbol bad = mkSymbol("env-bad");
  Environment env = defined(newEmptyAssemblerEnv(), "env-good", localValue(expr::Identifier{good}));
  env = defined(env, "env-bad", localValue(expr::Identifier{bad}, at("b.s", 9)));
  env = *makePublic(isTemporary, Public{}, {good, bad}, at("a.s", 1), env);
  const auto resolve = [&](const expr::Expr& e) -> expr::Expr {
    // The pointer is dereferenced unchecked, which holds because both symbols in the tree have an
    // identifier as their value.
    if (e.get<expr::Identifier>()->name == good)
      return expr::Value{7};
    return expr::Bottom{std::nullopt, expr::exprError("cannot compute it")};
  };
  const auto [errors, after] = symbolTreeErrors(env, resolve);
  EXPECT_EQ(errors, (std::vector<Diagnostic>{{at("b.s", 9), "cannot compute it"}}));
  EXPECT_EQ(after.symbolTree.at(PlainSymbolKey{good}).svValue, expr::Expr(expr::Value{7}));
  // A value that reduces to an error is reported but not overwritten: the symbol keeps its
  // unresolved identifier, while the good one becomes 7.
  EXPECT_EQ(after.symbolTree.at(PlainSymbolKey{bad}).svValue, expr::Expr(expr::Identifier{bad}));
}

TEST(Environment, ASymbolSharesThePositionOfItsDefiningLine) {
  // The entry keeps the line's own position, not a copy of it.
  const PositionStack line{at("inc.h", 4), at("a.s", 2)};
  // The whole stack is passed, not its first entry; a bare position would get a stack of its own
  // and the sharing check below would fail.
  const Environment env = defined(newEmptyAssemblerEnv(), "env-shared",
                                  SymbolValue{reloc(0), Local{}, std::nullopt, line});
  const std::optional<SymbolValue> entry =
      lookupSymbol(PlainSymbolKey{mkSymbol("env-shared")}, env);
  ASSERT_TRUE(entry);
  // The lookup returns a copy of the entry, so this also shows that copying a symbol value keeps
  // the shared stack.
  EXPECT_TRUE(entry->svPos.stack().shares(line));
  EXPECT_EQ(entry->svPos, at("inc.h", 4));
  // A position given on its own compares by content; none is empty.
  EXPECT_EQ(localValue(reloc(0), at("b.s", 7)).svPos, at("b.s", 7));
  EXPECT_EQ(SymbolValue{}.svPos.get(), common::SourcePos{});
}

TEST(Environment, SymbolValuesKeepEveryBindingKindAndValue) {
  // The smallest 64-bit integer needs all eight payload bytes, so a narrowed or truncated copy
  // would show up as a different number.
  constexpr std::int64_t extreme = std::numeric_limits<std::int64_t>::min();
  const std::vector<SymbolBinding> bindings{Local{},
                                            Extern{},
                                            Public{},
                                            Weak{},
                                            DynamicInitializer{-2},
                                            DynamicInitializer{extreme},
                                            HiddenRefReturn{}};
  // Bucket 0 has the same all-zero payload as the kinds without an integer, so only the tag byte
  // separates them.
  const std::vector<std::optional<SymbolType>> types{std::nullopt,    SymObject{},
                                                     SymFunc{},       SymSection{},
                                                     SymbolBucket{0}, SymbolBucket{15},
                                                     SymbolBucket{extreme}};
  // An absent expression is stored as the number 0 with its mark cleared. The pair of nothing and
  // 0 therefore fails if equality ever ignores the mark.
  const std::vector<std::optional<expr::Expr>> values{std::nullopt, expr::Value{0}, reloc(3)};
  for (const auto& binding : bindings)
    for (const auto& type : types)
      for (const auto& value : values) {
        // Seven bindings, seven kinds and three values give 147 combinations. Each is then
        // compared with others that vary one part at a time, 3 + 7 + 7 comparisons, so a mismatch
        // points to the part at fault.
        const SymbolValue held{value, binding, type, at("a.s", 2)};
        EXPECT_EQ(SymbolBinding(held.svBinding), binding) << common::show(binding);
        EXPECT_EQ(std::optional<SymbolType>(held.svType), type);
        EXPECT_EQ(held.svValue.has_value(), value.has_value());
        if (value) {
          EXPECT_EQ(held.svValue, *value);
        }
        // Equal only to a value with the same parts: an absent value is not
        // the number 0, nor an absent kind any kind.
        for (const auto& otherValue : values) {
          const SymbolValue other{otherValue, binding, type, at("a.s", 2)};
          EXPECT_EQ(held == other, value == otherValue);
        }
        for (const auto& otherBinding : bindings) {
          const SymbolValue other{value, otherBinding, type, at("a.s", 2)};
          EXPECT_EQ(held == other, otherBinding == binding);
        }
        for (const auto& otherType : types) {
          const SymbolValue other{value, binding, otherType, at("a.s", 2)};
          EXPECT_EQ(held == other, otherType == type);
        }
      }
}

// Five names go in and two come out: "l1$" is keyed under the label before it, and "-" and "+" are
// anonymous, so only the defined label and the external symbol have plain keys.
TEST(Environment, PlainSymbolTreeDropsLocalAndAnonymousLabels) {
  Environment env = defined(newEmptyAssemblerEnv(), "env-plain-start", localValue(reloc(0)));
  env = defined(env, "l1$", localValue(reloc(1)));
  env = defined(env, "-", localValue(reloc(2)));
  env = *makeExtern(isTemporary, {mkSymbol("env-plain-ext")}, at("a.s", 1), env);
  // A public anonymous name stays undefined: definitions go to the table of
  // anonymous labels.
  env = *makePublic(isTemporary, Public{}, {mkSymbol("+")}, at("a.s", 5), env);
  const auto plain = plainSymbolTree(env);
  EXPECT_EQ(plain.size(), 2U);
  EXPECT_TRUE(plain.contains(mkSymbol("env-plain-start")));
  EXPECT_TRUE(plain.contains(mkSymbol("env-plain-ext")));
  // Being left out of the plain view does not exempt a name from the end-of-pass check, which
  // walks the other keys too. The message puts "+" in backquotes, unlike the ordinary names in the
  // earlier test.
  EXPECT_EQ(symbolTreeErrors(env, identity).first,
            (std::vector<Diagnostic>{{at("a.s", 5), "undefined public symbol: `+`"}}));
}

// ---- Contexts ----------------------------------------------------------------------

TEST(LocalContexts, LocalNamesFollowTheLastOrdinaryLabel) {
  const Symbol x = mkSymbol("x$");
  Environment env = newEmptyAssemblerEnv();
  EXPECT_EQ(newKeySymbol(isTemporary, env, x), SymbolKey(LocalSymbolKey{initialContext(), x}));
  env = defined(env, "ctx-start", localValue(reloc(4)));
  const SymbolKey underStart = LocalSymbolKey{mkSymbol("ctx-start"), x};
  EXPECT_EQ(newKeySymbol(isTemporary, env, x), underStart);
  // A symbol with a numeric value is no place in the code, so it must not take over as the
  // context: "x$" still belongs to "ctx-start".
  env = defined(env, "ctx-count", localValue(expr::Value{3}));
  EXPECT_EQ(newKeySymbol(isTemporary, env, x), underStart);
  // The local label is entered under the current context and does not become the context itself,
  // otherwise the next local label would lose its siblings.
  env = defined(env, "x$", localValue(reloc(5)));
  EXPECT_TRUE(lookupSymbol(underStart, env));
  EXPECT_EQ(env.lastSymbol, mkSymbol("ctx-start"));
}

// Only a run of one sign is anonymous, so the mixed "+-" is a plain name. Outside every unique
// context the key holds no context at all, not the initial "0".
TEST(LocalContexts, KeysOfAnonymousAndPlainNames) {
  Environment env = newEmptyAssemblerEnv();
  EXPECT_EQ(newKeySymbol(isTemporary, env, mkSymbol("--")),
            SymbolKey(PlusMinusSymbolKey{std::nullopt, mkSymbol("--")}));
  EXPECT_EQ(newKeySymbol(isTemporary, env, mkSymbol("+-")),
            SymbolKey(PlainSymbolKey{mkSymbol("+-")}));
  env = pushNewContext(env);
  EXPECT_EQ(newKeySymbol(isTemporary, env, mkSymbol("+")),
            SymbolKey(PlusMinusSymbolKey{mkSymbol("1"), mkSymbol("+")}));
}

TEST(LocalContexts, PushAndPopUseFreshNumbers) {
  const Environment start = newEmptyAssemblerEnv();
  const Environment one = pushNewContext(start);
  EXPECT_EQ(one.lastSymbol, mkSymbol("1"));
  EXPECT_EQ(one.uniqueContextStack, std::vector<Symbol>{mkSymbol("1")});
  EXPECT_EQ(one.contextStack, std::vector<Symbol>{initialContext()});
  const Environment back = popContext(one);
  EXPECT_EQ(back.lastSymbol, initialContext());
  EXPECT_TRUE(back.contextStack.empty());
  EXPECT_TRUE(back.uniqueContextStack.empty());
  // Popping restores the context but does not rewind the counter. Reusing "1" would let the local
  // labels of two separate expansions collide.
  EXPECT_EQ(pushNewContext(back).lastSymbol, mkSymbol("2"));
}

TEST(LocalContexts, NestedPushesReturnThroughTheirContexts) {
  Environment env = defined(newEmptyAssemblerEnv(), "ctx-outer", localValue(reloc(0)));
  // The saved contexts are now "1" and then "ctx-outer", so the two pops must restore them in that
  // order.
  env = pushNewContext(pushNewContext(env));
  EXPECT_EQ(env.lastSymbol, mkSymbol("2"));
  EXPECT_EQ(env.uniqueContextStack, (std::vector<Symbol>{mkSymbol("2"), mkSymbol("1")}));
  env = popContext(env);
  EXPECT_EQ(env.lastSymbol, mkSymbol("1"));
  env = popContext(env);
  EXPECT_EQ(env.lastSymbol, mkSymbol("ctx-outer"));
  EXPECT_EQ(env.uniqueContext, 3U);
}

TEST(LocalContexts, SetNewLocalContextSavesNothing) {
  const Environment env = setNewLocalContext(newEmptyAssemblerEnv());
  EXPECT_EQ(env.lastSymbol, mkSymbol("1"));
  EXPECT_EQ(env.uniqueContextStack, std::vector<Symbol>{mkSymbol("1")});
  // The context "0" that was in force is not kept anywhere, unlike with a push, which would have
  // saved it here.
  EXPECT_TRUE(env.contextStack.empty());
}

TEST(LocalContexts, PopWithoutPushIsAnInternalError) {
  EXPECT_THROW(popContext(newEmptyAssemblerEnv()), common::MyException);
}

TEST(LocalContexts, ExhaustedUniqueContextsAreAnInternalError) {
  Environment env = newEmptyAssemblerEnv();
  // One number is left. The first push takes it, and after that both ways of opening a unique
  // context must throw rather than wrap round or reuse a name.
  env.uniqueContext = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const Environment last = pushNewContext(env);
  EXPECT_EQ(last.lastSymbol.text(), "9223372036854775807");
  EXPECT_THROW(pushNewContext(last), common::MyException);
  EXPECT_THROW(setNewLocalContext(last), common::MyException);
}

// ---- Anonymous labels ----------------------------------------------------------------

struct PlusMinusCase {
  std::string defined;
  std::string referenced;
  // The line of the reference, in the same file as the definitions.
  std::int64_t line;
  std::optional<std::int64_t> found; // the line of the definition found
};

class AnonymousLabels : public testing::TestWithParam<PlusMinusCase> {};

TEST_P(AnonymousLabels, FindTheNearestDefinitionInItsDirection) {
  const PlusMinusCase& c = GetParam();
  Environment env = newEmptyAssemblerEnv();
  for (std::int64_t line : {10, 20})
    env = defined(env, c.defined, localValue(expr::Value{line}, at("pm.s", line)));
  const SymbolKey key = newKeySymbol(isTemporary, env, mkSymbol(c.referenced));
  const auto found = lookupPlusMinusLabel(key, at("pm.s", c.line), env);
  if (!c.found) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->svValue, expr::Expr(expr::Value{*c.found}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AnonymousLabels,
    testing::Values(PlusMinusCase{"-", "-", 20, 20}, PlusMinusCase{"-", "-", 15, 10},
                    PlusMinusCase{"-", "-", 5, std::nullopt}, PlusMinusCase{"+", "+", 10, 20},
                    PlusMinusCase{"+", "+", 20, std::nullopt}, PlusMinusCase{"+", "+", 5, 10},
                    PlusMinusCase{"--", "-", 25, std::nullopt}, PlusMinusCase{"--", "--", 25, 20}));

TEST(AnonymousLabelScope, OtherFilesAndContextsAreNotSearched) {
  Environment env = defined(newEmptyAssemblerEnv(), "-", localValue(expr::Value{1}, at("a.s", 1)));
  // Each key is made while its own context is in force; this one, made before the push, carries no
  // context and is used again after the pop.
  const SymbolKey outside = newKeySymbol(isTemporary, env, mkSymbol("-"));
  EXPECT_FALSE(lookupPlusMinusLabel(outside, at("b.s", 5), env));
  env = pushNewContext(env);
  const SymbolKey inside = newKeySymbol(isTemporary, env, mkSymbol("-"));
  EXPECT_FALSE(lookupPlusMinusLabel(inside, at("a.s", 5), env));
  env = defined(env, "-", localValue(expr::Value{3}, at("a.s", 3)));
  EXPECT_EQ(lookupPlusMinusLabel(inside, at("a.s", 5), env)->svValue, expr::Expr(expr::Value{3}));
  env = popContext(env);
  EXPECT_EQ(lookupPlusMinusLabel(outside, at("a.s", 5), env)->svValue, expr::Expr(expr::Value{1}));
}

TEST(AnonymousLabelScope, ALaterDefinitionOnTheSameLineReplacesTheFirst) {
  Environment env = defined(newEmptyAssemblerEnv(), "+", localValue(expr::Value{1}, at("a.s", 4)));
  env = defined(env, "+", localValue(expr::Value{2}, at("a.s", 4)));
  const SymbolKey key = newKeySymbol(isTemporary, env, mkSymbol("+"));
  EXPECT_EQ(lookupPlusMinusLabel(key, at("a.s", 1), env)->svValue, expr::Expr(expr::Value{2}));
  // Anonymous definitions go to their own table, so the symbol tree gains no entry.
  EXPECT_TRUE(env.symbolTree.empty());
  EXPECT_EQ(env.lastSymbol, initialContext());
}

// A wrong key throws instead of giving an empty result, which would pass for a missing label. The
// second key has the right type but a name that is not made of "+" or "-" alone, so it gives no
// direction to search in.
TEST(AnonymousLabelScope, LookupWithAnotherKeyIsAnInternalError) {
  EXPECT_THROW(lookupPlusMinusLabel(PlainSymbolKey{mkSymbol("pm-plain")}, at("a.s", 1),
                                    newEmptyAssemblerEnv()),
               common::MyException);
  EXPECT_THROW(lookupPlusMinusLabel(PlusMinusSymbolKey{std::nullopt, mkSymbol("pm-x")},
                                    at("a.s", 1), newEmptyAssemblerEnv()),
               common::MyException);
}

} // namespace
} // namespace vornale::translator::assembler
