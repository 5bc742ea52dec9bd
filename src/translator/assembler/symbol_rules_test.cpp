/*
 * Checks the symbol rules by running short scenarios of source lines against an environment. Each
 * Step stands for one line and carries the environment on, even out of a failure, so that steps
 * can be chained; `define` and `declare` build them from addSymbol and the directive functions. A
 * table of cases pins the exact messages, and the tests after it look at the entries left in the
 * tree, at what a refusal keeps or undoes, and at how symbolTreeErrors finishes the environment.
 * Positions differ by line number alone, which shows which line wrote an entry.
 */
#include "translator/assembler/symbol_rules.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vornale::translator::assembler {
namespace symbol_rules_test {
namespace {

using common::Symbol;

// File, column and line text are fixed, so two positions are equal exactly when their line numbers
// are.
common::SourcePos at(std::int64_t line) { return {common::Pos<>{"r.s", line, 1}, "line"}; }

// Section and fragment are always 1, so two labels have the same value exactly when their offsets
// match. The line does not count for that comparison, only for the position of the entry.
SymbolValue label(std::uint64_t offset, std::int64_t line = 1) {
  return {expr::Reloc{SectionID{1}, FragmentID{1}, offset}, Local{}, std::nullopt, at(line)};
}
// A plain number and not a section location, so defining one does not open a context for local
// labels.
SymbolValue equate(std::int64_t value, std::int64_t line = 1) {
  return {expr::Value{value}, Local{}, std::nullopt, at(line)};
}

// One step of a scenario: what a line does to the environment, giving the
// message of its failure or none.
using Step = std::function<std::optional<std::string>(Environment&)>;

// The lambda copies the name and the value, because the step runs after this function has returned
// and may be run more than once.
Step define(std::string name, SymbolValue value) {
  return [=](Environment& env) -> std::optional<std::string> {
    auto out = addSymbol(isTemporary, mkSymbol(name), value, env);
    if (!out) {
      // Takes over the environment carried by the failure, as a caller that goes on after an error
      // would; for an external symbol it differs from the one passed in.
      env = out.error().environment;
      return out.error().message;
    }
    env = out->first;
    return std::nullopt;
  };
}

// Wraps a directive that takes a list of names. `op` gets a copy of the environment, and its
// result or the environment of its failure replaces the step's own.
template <typename Op> Step declare(Op op, std::vector<std::string> names) {
  return [=](Environment& env) -> std::optional<std::string> {
    std::vector<Symbol> symbols;
    for (const std::string& n : names)
      symbols.push_back(mkSymbol(n));
    auto out = op(symbols, env);
    if (!out) {
      env = out.error().environment;
      return out.error().message;
    }
    env = *out;
    return std::nullopt;
  };
}

Step publicOf(std::vector<std::string> names, SymbolBinding b = Public{}) {
  return declare([b](const std::vector<Symbol>& s,
                     const Environment& e) { return makePublic(isTemporary, b, s, at(50), e); },
                 std::move(names));
}
Step weakOf(std::vector<std::string> names) { return publicOf(std::move(names), Weak{}); }
Step externOf(std::vector<std::string> names) {
  return declare([](const std::vector<Symbol>& s,
                    const Environment& e) { return makeExtern(isTemporary, s, at(60), e); },
                 std::move(names));
}

// The steps run in order on one environment; every step but the last is expected to succeed.
struct RuleCase {
  std::string title;
  std::vector<Step> steps;
  // The message of the last step, or none.
  std::optional<std::string> message;
};

// Lets the test framework print the title of a failing case instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const RuleCase& c) { return out << c.title; }

class SymbolRuleMessages : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SymbolRuleMessages, LastStepGivesItsExactMessage) {
  const RuleCase& c = GetParam();
  Environment env = newEmptyAssemblerEnv();
  std::optional<std::string> last;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    last = c.steps[i](env);
    // A message from an earlier step means the scenario was not set up as intended, so the case
    // ends there; the last step's message is compared below, whether there is one or not.
    if (i + 1 < c.steps.size()) {
      ASSERT_FALSE(last) << "step " << i << ": " << *last;
    }
  }
  EXPECT_EQ(last, c.message);
}

// Each case has names of its own. Names like `a1$` count as local under isTemporary, and names
// that are not plain identifiers, such as `sr e`, appear in backquotes in the messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolRuleMessages,
    ::testing::Values(
        RuleCase{"label twice at one place",
                 {define("sr_a", label(4)), define("sr_a", label(4))},
                 std::nullopt},
        RuleCase{"label at two places",
                 {define("sr_b", label(4)), define("sr_b", label(5))},
                 "duplicate symbol: sr_b"},
        RuleCase{"equate again with the same value",
                 {define("sr_c", equate(3)), define("sr_c", equate(3))},
                 std::nullopt},
        RuleCase{"equate with another value",
                 {define("sr_d", equate(3)), define("sr_d", equate(4))},
                 "duplicate symbol: sr_d"},
        RuleCase{"quoted name in a duplicate",
                 {define("sr e", equate(3)), define("sr e", equate(4))},
                 "duplicate symbol: `sr e`"},
        RuleCase{"definition of an external symbol",
                 {externOf({"sr_f"}), define("sr_f", label(1))},
                 "definition of external symbol sr_f (maybe it was meant to be public here?)"},
        RuleCase{"external after the label",
                 {define("sr_g", label(1)), externOf({"sr_g"})},
                 "local symbol sr_g cannot also be external"},
        RuleCase{"external twice", {externOf({"sr_h"}), externOf({"sr_h"})}, std::nullopt},
        RuleCase{"external after public",
                 {publicOf({"sr_i"}), externOf({"sr_i"})},
                 "symbol sr_i cannot be both external from here and public"},
        RuleCase{"external after public weak",
                 {weakOf({"sr_j"}), externOf({"sr_j"})},
                 "symbol sr_j cannot be both external from here and public weak"},
        RuleCase{"local label made public",
                 {publicOf({"a1$"})},
                 "local symbol `a1$` cannot be made public"},
        RuleCase{"local label made external",
                 {externOf({"a2$"})},
                 "local symbol `a2$` cannot also be external"},
        RuleCase{"anonymous label made external",
                 {externOf({"--"})},
                 "local label `--` cannot be external"},
        RuleCase{"anonymous label defined on two lines",
                 {define("-", label(1, 3)), define("-", label(2, 4))},
                 std::nullopt}));

// Unlike the parameterized test it goes on after a failed step, because the fatal assertions
// cannot be used in a function that returns a value; the failure is still recorded.
Environment run(const std::vector<Step>& steps) {
  Environment env = newEmptyAssemblerEnv();
  for (const Step& step : steps)
    if (auto message = step(env))
      ADD_FAILURE() << *message;
  return env;
}

// Finds non-local names only, as it builds a plain key. A missing name throws from `at`, which
// fails the test. The reference lives only as long as the environment, so on a temporary it must
// be used within the same expression.
const SymbolValue& entry(const Environment& env, std::string_view name) {
  return env.symbolTree.at(PlainSymbolKey{mkSymbol(name)});
}

TEST(SymbolRules, PublicBeforeTheLabelGivesAPublicDefinition) {
  const Environment env = run({publicOf({"sr_p"}), define("sr_p", label(8, 7))});
  EXPECT_EQ(entry(env, "sr_p"), (SymbolValue{label(8, 7).svValue, Public{}, std::nullopt, at(7)}));
  // With the identity as resolver, the one thing left to report would be a public symbol without a
  // value.
  EXPECT_TRUE(symbolTreeErrors(env, [](const expr::Expr& e) { return e; }).first.empty());
}

// Covers both orders, since weak then public changes the entry while public then weak must leave
// it. The third scenario shows that a definition inherits weak just as it inherits public.
TEST(SymbolRules, WeakAndPublicCombineToPublic) {
  EXPECT_EQ(entry(run({weakOf({"sr_w1"}), publicOf({"sr_w1"})}), "sr_w1").svBinding,
            SymbolBinding(Public{}));
  EXPECT_EQ(entry(run({publicOf({"sr_w2"}), weakOf({"sr_w2"})}), "sr_w2").svBinding,
            SymbolBinding(Public{}));
  const Environment weakLabel = run({weakOf({"sr_w3"}), define("sr_w3", label(1))});
  EXPECT_EQ(entry(weakLabel, "sr_w3").svBinding, SymbolBinding(Weak{}));
}

TEST(SymbolRules, PublicAfterTheLabelKeepsValueAndPosition) {
  const Environment env = run({define("sr_q", label(2, 3)), publicOf({"sr_q"})});
  // Position 3 is the label's; the directive's 50 must not replace it.
  EXPECT_EQ(entry(env, "sr_q"), (SymbolValue{label(2).svValue, Public{}, std::nullopt, at(3)}));
}

TEST(SymbolRules, DefinitionOfAnExternalSymbolIsMadeAnyway) {
  Environment env = run({externOf({"sr_x"})});
  auto out = addSymbol(isTemporary, mkSymbol("sr_x"), label(6, 9), env);
  ASSERT_FALSE(out);
  // The whole entry is the new label, with binding Local, so nothing of the external declaration
  // is left although the call was refused.
  EXPECT_EQ(entry(out.error().environment, "sr_x"), label(6, 9));
  // The kept definition also opens the context for local labels, as an accepted one would.
  EXPECT_EQ(out.error().environment.lastSymbol, mkSymbol("sr_x"));
}

TEST(SymbolRules, DuplicateKeepsTheFirstDefinition) {
  Environment env = run({define("sr_dup", label(1))});
  auto out = addSymbol(isTemporary, mkSymbol("sr_dup"), label(2), env);
  ASSERT_FALSE(out);
  // Compares whole environments, so a change to lastSymbol would show as well as one to the tree.
  EXPECT_EQ(out.error().environment, env);
}

TEST(SymbolRules, AnAttemptInPlaceLeavesTheEnvironmentAsItWasOnARefusal) {
  // An attempt defines what addSymbol defines; a refusal, that of an
  // external symbol too, changes nothing.
  struct Case {
    std::string name;
    SymbolValue value;
    std::optional<std::string> refusal;
  };
  // One name for each kind of earlier entry: sr_t1 is defined, sr_tx external, sr_tp public and
  // waiting for a value. The cases add to these a name not seen before, sr_tnew.
  const Environment env =
      run({define("sr_t1", label(1)), externOf({"sr_tx"}), publicOf({"sr_tp"})});
  const std::vector<Case> cases = {
      {"sr_tnew", label(4, 7), std::nullopt},
      {"sr_tp", label(5, 8), std::nullopt},
      {"sr_t1", label(1), std::nullopt},
      {"sr_t1", label(2), "duplicate symbol: sr_t1"},
      {"sr_tx", label(6),
       "definition of external symbol sr_tx (maybe it was meant to be public here?)"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no case sees the definitions of another.
    Environment inPlace = env;
    EXPECT_EQ(tryAddSymbol(isTemporary, mkSymbol(c.name), c.value, inPlace), c.refusal) << c.name;
    const auto added = addSymbol(isTemporary, mkSymbol(c.name), c.value, env);
    // After a refusal the original is expected, otherwise what addSymbol returns. Testing `!added`
    // too avoids reading a result that is not there if addSymbol fails unexpectedly.
    EXPECT_EQ(inPlace, c.refusal || !added ? env : added->first) << c.name;
    // Defining in place gives addSymbol's outcome: its message, and the
    // environment it returns or its failure carries (the external
    // definition kept).
    Environment defined = env;
    EXPECT_EQ(addSymbolInPlace(isTemporary, mkSymbol(c.name), c.value, defined), c.refusal)
        << c.name;
    // The case sr_tx tells the two in-place functions apart: here the refused label at offset 6 is
    // in the tree, while tryAddSymbol above left the external entry.
    EXPECT_EQ(defined, added ? added->first : added.error().environment) << c.name;
  }
}

TEST(SymbolRules, ExternThenPublicDropsTheExternalValue) {
  const Environment env = run({externOf({"sr_ep"}), publicOf({"sr_ep"})});
  // Position 50 shows that the directive rewrote the entry: `.extern` had filed it at 60 with a
  // reference to itself as its value.
  EXPECT_EQ(entry(env, "sr_ep"), (SymbolValue{std::nullopt, Public{}, std::nullopt, at(50)}));
  // Had the external value stayed, the symbol would look defined and this error would not appear.
  EXPECT_EQ(symbolTreeErrors(env, [](const expr::Expr& e) { return e; }).first,
            (std::vector<Diagnostic>{{at(50), "undefined public symbol: sr_ep"}}));
}

// Finishing the environment itself gives what finishing a copy gives, even
// for a resolver that reads the environment being finished.
TEST(SymbolRules, FinishingInPlaceResolvesAgainstTheUnchangedEnvironment) {
  // Three neighbours in the tree: sr_f1 and sr_f2 have values, sr_f3 is public without one. So
  // sr_f1 has a next value to take and sr_f2 has none.
  const Environment env = run({publicOf({"sr_f1", "sr_f2", "sr_f3"}), define("sr_f1", label(1, 1)),
                               define("sr_f2", label(2, 2))});
  Environment finishing = env;
  // Each value becomes the value of the entry after it, when that one has
  // one: read from a changed environment, sr_f1 would take sr_f2's new value.
  const auto next = [](const Environment& from) {
    // Holds the environment by reference on purpose: a copy would hide any change made while the
    // values are being resolved.
    return [&from](const expr::Expr& e) -> expr::Expr {
      for (auto it = from.symbolTree.begin(); it != from.symbolTree.end(); ++it)
        if (it->second.svValue && &it->second.svValue->node() == &e.node() &&
            std::next(it) != from.symbolTree.end() && std::next(it)->second.svValue)
          return *std::next(it)->second.svValue;
      // Reached for sr_f2, whose successor has no value, and for an expression that is not found
      // at all.
      return expr::Bottom{std::nullopt, expr::exprError("no next value")};
    };
  };
  const auto copied = symbolTreeErrors(env, next(env));
  // The resolver refers to the same object that is handed over to be finished, which is the
  // situation under test; the call before it reads an environment that stays const.
  const auto inPlace = symbolTreeErrors(std::move(finishing), next(finishing));
  EXPECT_EQ(inPlace.first, copied.first);
  EXPECT_EQ(inPlace.second, copied.second);
  // sr_f1 must get offset 2, the value sr_f2 had at the start, and not the Bottom that sr_f2 ends
  // up with.
  EXPECT_EQ(entry(inPlace.second, "sr_f1").svValue, label(2).svValue);
  EXPECT_EQ(inPlace.first, (std::vector<Diagnostic>{{at(50), "undefined public symbol: sr_f3"},
                                                    {at(2), "no next value"}}));
}

TEST(SymbolRules, ExternalNamesAreReferencesToThemselves) {
  const Environment env = run({externOf({"sr_self"})});
  EXPECT_EQ(entry(env, "sr_self"),
            (SymbolValue{expr::Identifier{mkSymbol("sr_self")}, Extern{}, std::nullopt, at(60)}));
}

TEST(SymbolRules, AFailingNameEndsTheDirective) {
  Environment env = newEmptyAssemblerEnv();
  // The bad name stands in the middle, so that one name before it and one after it show where the
  // directive stops.
  const auto out =
      makeExtern(isTemporary, {mkSymbol("sr_A"), mkSymbol("a3$"), mkSymbol("sr_C")}, at(1), env);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "local symbol `a3$` cannot also be external");
  // sr_A was declared before the failure and stays; there is no rollback to the environment passed
  // in.
  EXPECT_TRUE(out.error().environment.symbolTree.contains(PlainSymbolKey{mkSymbol("sr_A")}));
  EXPECT_FALSE(out.error().environment.symbolTree.contains(PlainSymbolKey{mkSymbol("sr_C")}));
}

TEST(SymbolRules, RequireDeclaresOnlyUnknownNonLocalNames) {
  Environment env = run({define("sr_r1", label(1))});
  // One name of each kind: sr_r1 is already defined, sr_r2 is new, and a4$ is local.
  env =
      makeRequire(isTemporary, {mkSymbol("sr_r1"), mkSymbol("sr_r2"), mkSymbol("a4$")}, at(5), env);
  EXPECT_EQ(entry(env, "sr_r1"), label(1));
  EXPECT_EQ(entry(env, "sr_r2"),
            (SymbolValue{expr::Identifier{mkSymbol("sr_r2")}, Extern{}, std::nullopt, at(5)}));
  // The count proves that a4$ was skipped; looking it up would need its local key, which `entry`
  // does not build.
  EXPECT_EQ(env.symbolTree.size(), 2U);
}

TEST(SymbolRules, ImpossibleBindingsAreInternalErrors) {
  Environment env = newEmptyAssemblerEnv();
  // Put into the tree by hand, since neither definitions nor directives in these tests produce
  // such a binding.
  env.symbolTree.emplace(PlainSymbolKey{mkSymbol("sr_dyn")},
                         SymbolValue{std::nullopt, DynamicInitializer{1}, std::nullopt, at(1)});
  // Both calls take the environment by value, so the second still finds the planted entry after
  // the first has thrown.
  EXPECT_THROW((void)makePublic(isTemporary, Public{}, {mkSymbol("sr_dyn")}, at(1), env),
               common::MyException);
  EXPECT_THROW((void)makeExtern(isTemporary, {mkSymbol("sr_dyn")}, at(1), env),
               common::MyException);
}

TEST(SymbolRules, UndefinedSymbolMessagesUseTheHints) {
  // The hint is stored under "a" while the symbol is "A": the match ignores the case of the
  // symbol, and the message keeps it. B has no hint and gets the short text.
  const Environment env = newAssemblerEnv({{"a", "register"}});
  EXPECT_EQ(hintedUndefinedSymbol(mkSymbol("A"), env),
            "register A encountered in a context where it cannot be accepted as a register (or if "
            "it was a intended to be a symbol it is not defined)");
  EXPECT_EQ(hintedUndefinedSymbol(mkSymbol("B"), env), "undefined symbol: B");
  EXPECT_EQ(hintedUndefinedSymbol(mkSymbol("x y"), env), "undefined symbol: `x y`");
}

} // namespace
} // namespace symbol_rules_test
} // namespace vornale::translator::assembler
