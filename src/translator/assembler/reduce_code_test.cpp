#include "translator/assembler/reduce_code.hpp"

#include "object/expr/operators.hpp"
#include "translator/assembler/symbol_rules.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

common::SourcePos at(std::int64_t line) { return {common::Pos<>{"r.s", line, 1}, "line"}; }

expr::Expr reference(const Environment& env, std::string_view name) {
  return expr::IdentifierKey{newKeySymbol(isTemporary, env, mkSymbol(name))};
}

// The reduced tree, with the message and position of a Bottom.
std::string described(const expr::Expr& e) {
  if (const auto* bottom = e.get<expr::Bottom>())
    return "Bottom " + bottom->bottomText.message + " at " +
           (bottom->bottomLoc ? common::showPosition(bottom->bottomLoc->sourcePosition)
                              : "nowhere");
  if (const auto* r = e.get<expr::Reloc>())
    return "Reloc " + std::to_string(r->fragment.unFragmentID) + " " + std::to_string(r->offset);
  return common::show(e);
}

// Runs end where a run reaches its share of the items, never more runs than
// the items allow or than asked for; every fragment is in exactly one run.
TEST(ReduceCode, FragmentRunsShareTheItemsInOrder) {
  using reduce_code_detail::fragmentRuns;
  struct Case {
    std::vector<std::size_t> items;
    std::size_t minimum;
    std::size_t maximum;
    std::vector<std::size_t> ends;
  };
  const std::vector<Case> cases = {
      {{}, 1, 2, {0}},
      {{0, 0}, 1, 2, {2}},
      {{5}, 1, 4, {1}},
      {{3, 3, 3, 3}, 10, 2, {4}},
      {{3, 3, 3, 3}, 6, 2, {2, 4}},
      {{3, 3, 3, 3}, 1, 2, {2, 4}},
      {{3, 3, 3, 3}, 1, 4, {1, 2, 3, 4}},
      {{10, 1, 1, 1}, 1, 2, {1, 4}},
      {{1, 1, 1, 10}, 1, 2, {4}},
      {{1, 1, 1, 10}, 1, 3, {4}},
      {{4, 4, 4}, 1, 2, {2, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fragmentRuns(c.items, c.minimum, c.maximum), c.ends)
        << c.items.size() << " fragments, at least " << c.minimum << ", at most " << c.maximum;
}

// A reference alone reduces as it does inside a tree, where the resolver
// looks it up: numbers and locations directly, everything else through the
// symbol's own reduction.
TEST(ReduceDownExpr, AReferenceAloneReducesAsInsideATree) {
  Environment env = newEmptyAssemblerEnv();
  const auto define = [&](std::string_view name, expr::Expr value, std::int64_t line) {
    auto out = addSymbol(isTemporary, mkSymbol(name),
                         SymbolValue{std::move(value), Local{}, std::nullopt, at(line)}, env);
    ASSERT_TRUE(out) << name;
    env = out->first;
  };
  define("rd-number", expr::Value{7}, 1);
  define("rd-location", expr::Reloc{SectionID{1}, FragmentID{2}, 12}, 2);
  define("rd-absolute", expr::Absloc{SectionID{1}, FragmentID{3}, 0x4000}, 3);
  define("rd-sum", expr::eadd(reference(env, "rd-location"), expr::Value{2}), 4);
  define("rd-loop", reference(env, "rd-loop"), 5);
  define("rd-broken", reference(env, "rd-missing"), 6);
  auto declared = makePublic(isTemporary, Public{}, {mkSymbol("rd-declared")}, at(7), env);
  ASSERT_TRUE(declared);
  auto external = makeExtern(isTemporary, {mkSymbol("rd-external")}, at(8), *declared);
  ASSERT_TRUE(external);
  env = *external;

  for (const std::string_view name :
       {"rd-number", "rd-location", "rd-absolute", "rd-sum", "rd-loop", "rd-broken", "rd-declared",
        "rd-external", "rd-missing"}) {
    const expr::Expr alone = reference(env, name);
    EXPECT_EQ(described(reduceDownExpr(at(9), {}, env, alone)),
              described(reduceDownExpr(at(9), {}, env, expr::eadd(alone, expr::Value{0}))))
        << name;
  }
}

} // namespace
} // namespace vornale::translator::assembler
