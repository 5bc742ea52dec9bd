/*
 * Tests the backward liveness pass in two ways: against hand-worked tables, and against a path
 * search that shares no code with the pass. The tree helpers turn small variable numbers into
 * typed trees, `live` wraps a graph into a function and runs varLive, and `numbers` turns the
 * result back into plain integer sets for comparison. For the path search, a Builder records the
 * effect of each statement beside the tree it adds, so the search reads those records and never
 * the trees. The transfer function, the lattice and the interference queries are also tested
 * directly, without running the pass.
 */
#include "translator/compiler/analysis/var_interference.hpp"

#include "common/exception.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function_test_support.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::analysis::var_interference_test {
namespace {

namespace sg = il::statement_graph_test;
using sg::Attr;
using sg::Ctx;
using sg::T;
using type_test::intType;
using type_test::pointerTo;
using Vars = std::set<std::int64_t>;
using TestFunction = Function<sg::Cfg, il::VariableTable, int, int, cg::test_targets::PairReg>;

// The expected messages continue this prefix with a position and a text, so its closing colon is
// part of what is matched.
const std::string here = "internal error: Translator/Compiler/Analysis/VarInterference:";

// Variables 1 to 6 are plain integers, 7 the hidden return slot of calls,
// 8 a pointer of ordinary linkage and 11 an array of two integers.
constexpr std::int64_t hiddenSlot = 7;
constexpr std::int64_t pointer = 8;
constexpr std::int64_t array = 11;
const QualType arrayType = type_test::arrayOf(ArraySizeConst{2}, intType);

il::VarIdent var(std::int64_t n) { return il::VarIdent{n}; }

il::Variable variable(std::int64_t n) {
  SymbolBinding linkage = Local{};
  QualType type = intType;
  if (n == hiddenSlot)
    linkage = HiddenRefReturn{};
  // The pointer shares the type of the hidden slot but stays Local, so a test that tells the two
  // apart in a call depends on the linkage and not on the type.
  if (n == hiddenSlot || n == pointer)
    type = pointerTo(intType);
  if (n == array)
    type = arrayType;
  return il::Variable{"v" + std::to_string(n),   std::nullopt, type, linkage, false, {},
                      common::Pos<>{"f.c", 1, 1}};
}

il::VariableTable variables() {
  il::VariableTable table;
  // Numbers 9 and 10 are left out on purpose. 9 serves the test of a failed lookup, and both stand
  // as first halves of Enter pairs, which lets them be live although no table entry exists.
  for (const std::int64_t n : {1, 2, 3, 4, 5, 6, 7, 8, 11})
    table.emplace(var(n), variable(n));
  return table;
}

il::VarIdentSet untrackedSet(const Vars& vars) {
  il::VarIdentSet out;
  for (const auto n : vars)
    out.insert(var(n));
  return out;
}

// The overloads reduce identities and labels to their numbers, so that expected values can be
// written as integer literals.
Vars numbers(const LiveSet& live) {
  Vars out;
  for (const auto v : live)
    out.insert(v.varKey);
  return out;
}

std::map<std::int64_t, Vars> numbers(const LiveSets<il::VarIdent>& sets) {
  std::map<std::int64_t, Vars> out;
  for (const auto& [label, live] : sets)
    out.emplace(label.number, numbers(live));
  return out;
}

// --- Trees and statements ------------------------------------------------------------

T ref(std::int64_t n) {
  const QualType type = n == hiddenSlot || n == pointer ? pointerTo(intType) : intType;
  return il::pattern::RefVar<Attr>(type, il::RefIdent{n}, var(n), {});
}
T one() { return il::pattern::LoadConst<Attr>(intType, expr::Value{1}); }
T add(T a, T b) { return il::pattern::Add<Attr>(intType, std::move(a), std::move(b)); }
// The sum of the variables, the constant 1 for none.
T reading(const Vars& vars) {
  // The sum nests to the left: {1, 2, 3} becomes (v1 + v2) + v3. The empty set still needs a tree,
  // and the constant gives one that reads no variable.
  std::optional<T> tree;
  for (const auto n : vars)
    tree = tree ? add(*tree, ref(n)) : ref(n);
  return tree ? *tree : one();
}
T store(T target, T value) {
  return il::pattern::Store<Attr>(intType, std::move(target), std::move(value));
}
// A store through the array's decay to a pointer: of all of it, or of its
// first element.
T storeThroughDecay(bool whole, T value) {
  // The type of the store is all that tells the two shapes apart. arrayType equals the declared
  // type of variable 11, so that store defines the whole variable; intType covers one element and
  // leaves the other alive.
  return il::pattern::Store<Attr>(whole ? arrayType : intType,
                                  il::pattern::Decay<Attr>(pointerTo(intType), ref(array)),
                                  std::move(value));
}
T assembly(const Vars& outputs, const std::vector<T>& inputs) {
  std::vector<il::AssemblyOperand<Attr>> outs;
  for (const auto n : outputs)
    outs.emplace_back("=r", "", ref(n));
  std::vector<il::AssemblyOperand<Attr>> ins;
  for (const auto& tree : inputs)
    ins.emplace_back("r", "", tree);
  return il::pattern::InlineAssembly<Attr>(intType, false, "nop", outs, ins, {});
}
T call(std::vector<T> arguments) {
  // The callee is a function reference, so it adds no variable to what the call reads.
  const T callee = il::pattern::RefFun<Attr>(pointerTo(intType), sg::Function{"g"});
  return il::pattern::Call<Attr>(intType, il::NoHidden{}, std::nullopt, callee,
                                 std::move(arguments));
}

sg::Middle quit(T tree) { return il::QuitExpr<Ctx, T>{{}, std::move(tree)}; }
sg::Middle returning(T tree) { return il::Return<Ctx, T>{{}, std::move(tree)}; }
// A pair (x, y) makes y start from x. With y live and tracked after the Enter, x is live before it
// in place of y: {{1, 2}} turns {2} into {1}.
sg::Middle enter(std::vector<std::pair<std::int64_t, std::int64_t>> pairs) {
  std::vector<std::pair<il::VarIdent, il::VarIdent>> out;
  for (const auto& [x, y] : pairs)
    out.emplace_back(var(x), var(y));
  return il::Enter<Ctx, il::VarIdent>{{}, std::move(out)};
}

TestFunction function(sg::Cfg cfg) {
  // Each function gets the same full table, whichever variables its graph uses.
  return test_functions::functionOf<TestFunction>(
      test_functions::definedDeclaration("f", pointerTo(intType), {}, {"f.c", 1, 1}),
      std::move(cfg), variables());
}

LiveInfo<il::VarIdent> live(const Vars& untracked, sg::Cfg cfg) {
  return varLive(untrackedSet(untracked), function(std::move(cfg)));
}

// The variables live before the statements, when a Return that reads
// `after` follows them. They stand in a block after the entry block, whose
// own fact always holds the bottom fact it starts from.
Vars before(const Vars& untracked, std::vector<sg::Middle> middles, const Vars& after) {
  // The tree of this Return is what makes `after` live, and it also counts as a place where an
  // untracked variable is read. If `middles` already holds a Return, that one ends the path and
  // `after` has no effect.
  middles.push_back(returning(reading(after)));
  const auto info =
      live(untracked, sg::graphOf(1, {sg::block(1, {}, sg::jump(2)),
                                      sg::block(2, std::move(middles), sg::exitNode())}));
  return numbers(info.liveEntry.at(sg::L(2)));
}

// --- One block -------------------------------------------------------------------

TEST(VarLive, OneBlockReturningASum) {
  const auto info = live(
      {}, sg::graphOf(1, {sg::block(1, {enter({}), returning(reading({1, 2}))}, sg::exitNode())}));
  EXPECT_EQ(numbers(info.liveEntry), (std::map<std::int64_t, Vars>{{1, {1, 2}}}));
  EXPECT_EQ(numbers(info.liveExit), (std::map<std::int64_t, Vars>{{1, {}}}));
}

TEST(VarLive, UntrackedVariablesOfTheTreesAreLiveAtTheEnd) {
  // Variable 5 is untracked and read in block 2; 6 is untracked and read
  // nowhere, so it is never live.
  const auto info = live(
      {5, 6}, sg::graphOf(1, {sg::block(1, {enter({}), returning(reading({1, 2}))}, sg::jump(2)),
                              sg::block(2, {quit(ref(5))}, sg::exitNode())}));
  // The Return in block 1 cuts off what block 2 needs, so the 5 at its start stems from the base
  // set. The exit set lists 5 all the same, because it is the union of the successors' entry sets
  // and does not look at the statements.
  EXPECT_EQ(numbers(info.liveEntry), (std::map<std::int64_t, Vars>{{1, {1, 2, 5}}, {2, {5}}}));
  EXPECT_EQ(numbers(info.liveExit), (std::map<std::int64_t, Vars>{{1, {5}}, {2, {}}}));
}

TEST(VarLive, ASwitchBlockExitsIntoTheDefaultAndEveryCase) {
  const auto info = live({}, sg::graphOf(1, {sg::block(1, {}, sg::switchNode(2, 3, {{0, 4}})),
                                             sg::block(2, {returning(ref(1))}, sg::exitNode()),
                                             sg::block(3, {returning(ref(2))}, sg::exitNode()),
                                             sg::block(4, {returning(ref(3))}, sg::exitNode())}));
  // The break label is not a successor when there is a default.
  EXPECT_EQ(numbers(info.liveEntry),
            (std::map<std::int64_t, Vars>{{1, {1, 3}}, {2, {1}}, {4, {3}}}));
  // No edge leads to block 3, so neither map has a key for it; the 2 it reads shows up nowhere.
  EXPECT_EQ(numbers(info.liveExit), (std::map<std::int64_t, Vars>{{1, {1, 3}}, {2, {}}, {4, {}}}));
}

TEST(VarLive, MiddleStatements) {
  // `untracked` and `after` go to `before`, and `expected` is the complete live set in front of
  // `middles`, so a variable too many fails as well as one too few.
  struct Case {
    std::string name;
    Vars untracked;
    std::vector<sg::Middle> middles;
    Vars after;
    Vars expected;
  };
  const T xPlusOne = add(ref(3), one());
  const T yPlusOne = add(ref(4), one());
  // Three rules are easy to break here. A store kills a tracked target only, while an assembly
  // output kills an untracked one too. An untracked variable joins the base set only when a tree
  // names it, and an Enter pair is no tree: with 2 untracked and named nowhere else, {{1, 2}}
  // gives {1}. Enter pairs are taken from the last: for {{1, 2}, {2, 3}} and 3 live, 3 becomes 2
  // and then 2 becomes 1; from the first, the result would be {2}.
  const std::vector<Case> cases = {
      {"x := y + 1, x tracked", {}, {quit(store(ref(3), yPlusOne))}, {3}, {4}},
      {"x := y + 1, x untracked", {3}, {quit(store(ref(3), yPlusOne))}, {3}, {3, 4}},
      {"x := y + 1, x untracked and dead after", {3}, {quit(store(ref(3), yPlusOne))}, {}, {3, 4}},
      {"x := x + 1 reads x", {}, {quit(store(ref(3), xPlusOne))}, {3}, {3}},
      {"by reference into x",
       {},
       {quit(il::pattern::ByRef<Attr>(intType, ref(3), ref(4)))},
       {3},
       {4}},
      {"a store of a whole variable through its decay kills it",
       {},
       {quit(store(il::pattern::Decay<Attr>(intType, ref(1)), ref(4)))},
       {1},
       {4}},
      {"a store of a whole array through its decay kills it",
       {},
       {quit(storeThroughDecay(true, ref(4)))},
       {array},
       {4}},
      {"an element store through an array's decay reads the array",
       {},
       {quit(storeThroughDecay(false, ref(4)))},
       {array},
       {4, array}},
      {"an element store through an array's decay keeps it live",
       {},
       {quit(storeThroughDecay(false, ref(4)))},
       {},
       {4, array}},
      {"a store through a pointer kills nothing",
       {},
       {quit(store(il::pattern::Deref<Attr>(intType, ref(pointer)), ref(4)))},
       {3},
       {3, 4, pointer}},
      {"an expression reads", {}, {quit(reading({1, 2}))}, {3}, {1, 2, 3}},
      {"a compound assignment reads its variable",
       {},
       {quit(il::pattern::AddAsg<Attr>(intType, intType, intType, ref(3), one()))},
       {},
       {3}},
      {"a store of another annotation kills nothing",
       {},
       {quit(T{il::Binary<Attr>{il::NodeLabel::Store, il::QT2<QualType>{intType, intType}, ref(3),
                                ref(4)}})},
       {3},
       {3, 4}},
      {"asm with v input and output", {}, {quit(assembly({5}, {ref(5)}))}, {5}, {5}},
      {"asm kills outputs then reads inputs",
       {},
       {quit(assembly({3, 5}, {ref(5), ref(4)}))},
       {1, 3, 5},
       {1, 4, 5}},
      {"asm output kills an untracked variable", {3}, {quit(assembly({3}, {}))}, {}, {}},
      {"enter: y dead after", {}, {enter({{1, 2}})}, {}, {}},
      {"enter: y live and tracked", {}, {enter({{1, 2}})}, {2}, {1}},
      {"enter: y untracked", {2}, {enter({{1, 2}})}, {}, {1}},
      {"enter: y untracked and read", {2}, {enter({{1, 2}})}, {2}, {1, 2}},
      {"enter: pairs from the last", {}, {enter({{1, 2}, {2, 3}})}, {3}, {1}},
      {"hidden-return call does not read its slot",
       {},
       {quit(call({ref(hiddenSlot), add(ref(hiddenSlot), ref(1))}))},
       {},
       {1}},
      {"a pointer of another linkage is read",
       {},
       {quit(call({ref(pointer), ref(1)}))},
       {},
       {1, pointer}},
      {"the slot read outside the call",
       {},
       {quit(add(ref(hiddenSlot), call({ref(hiddenSlot)})))},
       {},
       {hiddenSlot}},
      {"return ignores what is live after it", {}, {returning(ref(1))}, {2}, {1}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(before(c.untracked, c.middles, c.after), c.expected) << c.name;
}

TEST(VarLive, ImpossibleStatementsFail) {
  // The first output is a plain variable and is accepted. The second is a dereference, which names
  // no variable to kill, so the pass has to stop with an internal error.
  const T derefOutput = il::pattern::InlineAssembly<Attr>(
      intType, false, "nop",
      {{"=r", "", ref(3)}, {"=m", "", il::pattern::Deref<Attr>(intType, ref(pointer))}}, {}, {});
  type_test::expectInternalError([&] { before({}, {quit(derefOutput)}, {}); },
                                 here + "226:11-74: Non-exhaustive patterns in function g");
  type_test::expectInternalError(
      [] {
        before({}, {il::Phi{il::VarIdentSSA{1}, {}}}, {});
      },
      "internal error: var interference unexpected node type");
  // A hidden-return shape whose variable is not in the table.
  const T missing = il::pattern::RefVar<Attr>(pointerTo(intType), il::RefIdent{9}, var(9), {});
  // Only the start of the message is compared. Without the ADD_FAILURE the test would pass
  // silently when nothing is thrown.
  try {
    before({}, {quit(call({missing}))}, {});
    ADD_FAILURE() << "no failure";
  } catch (const common::MyException& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("internal error: lookupVariable: no variable "))
        << e.what();
  }
}

TEST(VarLive, ASuccessorWithoutABlockFailsWhenTheResultIsReturned) {
  // The pass itself takes the missing block's fact as bottom; the exit sets
  // are built before varLive returns, and there the successor has no entry.
  type_test::expectInternalError(
      [] { live({}, sg::graphOf(1, {sg::block(1, {quit(ref(1))}, sg::jump(9))})); },
      here + "117:37-73: Irrefutable pattern failed for pattern Just alive");
}

TEST(VarLiveTransfer, LastStatementsFromTheFactsOfTheirSuccessors) {
  const il::VariableTable table = variables();
  const il::VarIdentSet untracked = untrackedSet({5});
  // This is the bottom fact. It shows up in the cases below wherever a last statement has no
  // successor fact to take.
  const LiveSet base{var(5)};
  const auto transfer = liveTransfer<Ctx, Attr>(untracked, table, base);
  // Builds the facts of the successors with empty interference graphs, since only the live sets
  // are compared.
  const auto facts = [](std::map<std::int64_t, Vars> sets) {
    FactBase<LiveFact> out;
    for (const auto& [label, vars] : sets) {
      LiveSet live;
      for (const auto n : vars)
        live.insert(var(n));
      out.emplace(sg::L(label), LiveFact{live, {}});
    }
    return out;
  };
  struct Case {
    std::string name;
    sg::Last last;
    std::map<std::int64_t, Vars> facts;
    Vars expected;
  };
  // The base set replaces a missing fact and is not added to one that exists: the jump to 2 gives
  // {1, 2} without 5, the jump to the unknown label 9 gives {5}. In the first switch 3 is the
  // default, 4 the break and 6 and 7 the cases, so the sets {1}, {3} and {6} are united and the
  // {2} of the break is left out.
  const std::vector<Case> cases = {
      {"exit is bottom", sg::exitNode(), {{1, {1}}}, {5}},
      {"jump takes its target's fact", sg::jump(2), {{2, {1, 2}}, {3, {3}}}, {1, 2}},
      {"jump to a label without a fact", sg::jump(9), {{2, {1}}}, {5}},
      {"branch with equal labels",
       il::CondJump<Ctx, T>{{}, true, ref(4), sg::L(2), sg::L(2)},
       {{2, {1}}},
       {1, 4}},
      {"branch unites both",
       il::CondJump<Ctx, T>{{}, false, ref(4), sg::L(2), sg::L(3)},
       {{2, {1}}, {3, {2}}},
       {1, 2, 4}},
      {"switch: default and cases, not the break",
       sg::switchNode(3, 4, {{1, 6}, {2, 7}}),
       {{3, {1}}, {4, {2}}, {6, {3}}, {7, {6}}},
       {1, 3, 6}},
      {"switch without a default takes the break",
       sg::switchNode(std::nullopt, 4, {{1, 6}}),
       {{4, {2}}, {6, {3}}},
       {2, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(numbers(transfer.last(c.last, facts(c.facts)).live), c.expected) << c.name;
  // A label at the start of a block passes its fact on unchanged.
  EXPECT_EQ(
      numbers(transfer.first(il::Label<Ctx>{{}, sg::L(1)}, facts({{1, {2}}}).at(sg::L(1))).live),
      (Vars{2}));
}

TEST(VarLiveLattice, BottomIsTheBaseAndTheJoinGrows) {
  const auto lattice = liveLattice(LiveSet{var(5)});
  EXPECT_EQ(lattice.name, "Variables interference graph");
  EXPECT_EQ(numbers(lattice.bottom.live), (Vars{5}));
  // The second argument is the fact so far and the third the one that arrives. {2} adds nothing to
  // {1, 2}, so nothing has changed; with the two swapped, the same union would count as growth.
  const auto same = lattice.join(sg::L(1), LiveFact{{var(1), var(2)}, {}}, LiveFact{{var(2)}, {}});
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(numbers(same.fact.live), (Vars{1, 2}));
  const auto grown = lattice.join(sg::L(1), LiveFact{{var(1)}, {}}, LiveFact{{var(3)}, {}});
  EXPECT_TRUE(grown.changed);
  EXPECT_EQ(numbers(grown.fact.live), (Vars{1, 3}));
}

TEST(VariablesInfoQueries, PairsOfTheGraphEitherWay) {
  using Graph = InterferenceGraph<std::int64_t>;
  // The edge is recorded on one side only. The query orders both the stored pairs and the
  // question, so (2, 1) is looked up as (1, 2).
  const auto kToM = interferenceQueries(Graph{{1, {2}}}).interfers;
  EXPECT_TRUE(kToM(1, 2));
  EXPECT_TRUE(kToM(2, 1));
  EXPECT_FALSE(kToM(1, 1));
  EXPECT_FALSE(kToM(1, 3));
  EXPECT_EQ(interferenceQueries(Graph{{1, {2}}}).sharables(1, {2, 3}), (std::set<std::int64_t>{3}));
  EXPECT_EQ(interferenceQueries(Graph{{1, {2}}}).sharables(2, {1, 3}), (std::set<std::int64_t>{3}));
  // A variable interferes with itself only if the graph says so. The edge from 5 to 5 removes 5
  // from its own candidates; the empty graph in the lines below keeps it, and there the repeated 5
  // appears once because the result is a set.
  EXPECT_EQ(interferenceQueries(Graph{{5, {5}}}).sharables(5, {5}), (std::set<std::int64_t>{}));
  EXPECT_FALSE(interferenceQueries(Graph{}).interfers(5, 5));
  EXPECT_EQ(interferenceQueries(Graph{}).sharables(5, {5, 6, 5}), (std::set<std::int64_t>{5, 6}));
}

// --- Against a path-based computation ---------------------------------------------------

// What one statement does to a variable, known from how it was made: the
// variables it reads before it writes, and those it kills. A Return reads
// its tree and the base set and ends the path.
struct Effect {
  Vars uses;
  Vars kills;
  bool returns = false;
};

// A function built with the effects of its statements beside it. The entry
// block starts with an Enter and nothing jumps to it.
struct Generated {
  sg::Cfg cfg;
  // The position of an effect equals that of its statement in the block. The Enter holds index 0
  // of block 1 with an empty effect, and its real work is kept in `pairs`.
  std::map<std::int64_t, std::vector<Effect>> middles;
  // The reads of each block's last statement, and its successors.
  std::map<std::int64_t, Vars> lastUses;
  std::map<std::int64_t, std::vector<std::int64_t>> successors;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  // Has to hold the untracked variables that trees name, store targets and assembly outputs
  // included, because its overlap with `untracked` is taken as the base set. One left out would
  // make the expected sets too small.
  Vars mentioned;
  Vars untracked;
  // Whether an inline-assembly output names an untracked variable.
  bool killsUntracked = false;
};

// v is live at statement `index` of `block` when some path from there
// reads it before anything kills it; the end of a path (Exit or Return)
// reads the base set.
bool liveOnSomePath(const Generated& g, const Vars& base, std::int64_t v, std::int64_t block,
                    std::size_t index) {
  // Positions already visited are skipped, which ends the search when the graph has loops.
  std::set<std::pair<std::int64_t, std::size_t>> seen;
  std::vector<std::pair<std::int64_t, std::size_t>> pending{{block, index}};
  while (!pending.empty()) {
    auto [b, i] = pending.back();
    pending.pop_back();
    if (!seen.insert({b, i}).second)
      continue;
    const auto& effects = g.middles.at(b);
    if (i < effects.size()) {
      const Effect& e = effects[i];
      // Reads are tested before kills, since a statement reads first. For i := i + 1 the effect is
      // {{1}, {1}}, and 1 is live before it.
      if (e.uses.contains(v) || (e.returns && base.contains(v)))
        return true;
      if (!e.returns && !e.kills.contains(v))
        pending.emplace_back(b, i + 1);
      continue;
    }
    if (g.lastUses.at(b).contains(v))
      return true;
    // A block without successors ends in an Exit, which reads the base set just as a Return does.
    if (g.successors.at(b).empty() && base.contains(v))
      return true;
    for (const auto s : g.successors.at(b))
      pending.emplace_back(s, 0);
  }
  return false;
}

std::map<std::int64_t, Vars> bruteForceEntry(const Generated& g,
                                             const std::set<std::int64_t>& reached) {
  Vars base;
  for (const auto v : g.mentioned)
    if (g.untracked.contains(v))
      base.insert(v);
  std::map<std::int64_t, Vars> out;
  for (const auto b : reached) {
    Vars live;
    // The range covers each number the tests use. Block 1 is searched from index 1, behind its
    // Enter, and the pairs are applied to that result afterwards.
    for (const std::int64_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
      if (liveOnSomePath(g, base, v, b, b == 1 ? 1 : 0))
        live.insert(v);
    // The entry block's fact is joined with the bottom fact it starts from.
    if (b == 1) {
      // The order matters when two pairs share a second half. With {9, 1}, {10, 1} and 1 live and
      // tracked, the last pair replaces 1 by 10, and the first then finds 1 no longer live, so 9
      // stays out.
      for (auto it = g.pairs.rbegin(); it != g.pairs.rend(); ++it) {
        const auto [x, y] = *it;
        // An untracked y makes x live whether or not y is, and y itself is not removed.
        if (g.untracked.contains(y)) {
          live.insert(x);
        } else if (live.contains(y)) {
          live.erase(y);
          live.insert(x);
        }
      }
      live.insert(base.begin(), base.end());
    }
    out.emplace(b, live);
  }
  return out;
}

// Follows block edges only, so a Return inside a block does not hide its successors. The result
// contains the successors of its own members, which is why the `at` lookups on the expected sets
// find their keys.
std::set<std::int64_t> reachedFrom1(const Generated& g) {
  std::set<std::int64_t> seen{1};
  std::vector<std::int64_t> pending{1};
  while (!pending.empty()) {
    const auto b = pending.back();
    pending.pop_back();
    for (const auto s : g.successors.at(b))
      if (seen.insert(s).second)
        pending.push_back(s);
  }
  return seen;
}

// Live sets equal to those of the paths. Where inline assembly kills an
// untracked variable the bottom fact is no longer below every fact, and a
// block that the pass first sees with a successor still at bottom may keep
// such a variable: there the pass must give a superset, never less.
void checkAgainstPaths(const Generated& g, const std::string& name) {
  const auto info = live(g.untracked, g.cfg);
  const auto reached = reachedFrom1(g);
  const auto expected = bruteForceEntry(g, reached);
  const auto agrees = [&](const Vars& got, const Vars& want) {
    if (!g.killsUntracked)
      return got == want;
    // std::includes needs both ranges sorted, which the iteration order of std::set provides.
    return std::includes(got.begin(), got.end(), want.begin(), want.end());
  };
  const auto entry = numbers(info.liveEntry);
  const auto exit = numbers(info.liveExit);
  // Equal sizes together with the `contains` check in the loop show that the pass reports exactly
  // the reached blocks.
  ASSERT_EQ(entry.size(), reached.size()) << name;
  ASSERT_EQ(exit.size(), reached.size()) << name;
  for (const auto b : reached) {
    Vars out;
    for (const auto s : g.successors.at(b))
      out.insert(expected.at(s).begin(), expected.at(s).end());
    ASSERT_TRUE(entry.contains(b) && exit.contains(b)) << name << ", block " << b;
    EXPECT_TRUE(agrees(entry.at(b), expected.at(b)))
        << name << ", block " << b << ": " << testing::PrintToString(entry.at(b)) << " for "
        << testing::PrintToString(expected.at(b));
    EXPECT_TRUE(agrees(exit.at(b), out)) << name << ", exit of block " << b;
    // The exit set is the union of the entry sets of the successors.
    Vars union_;
    for (const auto s : g.successors.at(b))
      union_.insert(entry.at(s).begin(), entry.at(s).end());
    // This comparison is exact even when the others accept a superset, because both sides come
    // from the same result of the pass.
    EXPECT_EQ(exit.at(b), union_) << name << ", exit of block " << b;
  }
}

// Builds blocks one after another: statements go into the open block
// until a last statement closes it.
class Builder {
public:
  // Keeps a reference to `g`, which must outlive the builder. The effects go straight into it,
  // while the blocks stay here until `finish` hands out the graph.
  explicit Builder(Generated& g) : g_(g) {}

  // Adds the tree and its effect together, which keeps their indices equal. The caller must
  // describe the tree correctly, as nothing compares the two.
  void statement(sg::Middle middle, Effect effect) {
    middles_.push_back(std::move(middle));
    g_.middles[open_].push_back(std::move(effect));
  }
  // Closes the open block and opens `next`.
  void close(sg::Last last, Vars uses, std::vector<std::int64_t> successors, std::int64_t next) {
    blocks_.push_back(sg::block(open_, std::move(middles_), std::move(last)));
    g_.lastUses[open_] = std::move(uses);
    g_.successors[open_] = std::move(successors);
    // The vector was moved from, so its contents are unspecified until it is cleared for the next
    // block.
    middles_.clear();
    open_ = next;
    // Creates an empty list, so that a block without statements is still found by the `at` lookups
    // of the path search.
    g_.middles[open_];
  }
  // Labels count up from 2, since 1 is the entry block that is open from the start.
  std::int64_t fresh() { return next_++; }
  std::int64_t open() const { return open_; }
  sg::Cfg finish() {
    // Label 0 is only a placeholder for the next open block. `close` creates an effect list for
    // it, which is removed again. The blocks are moved out, so this has to be the last call.
    close(sg::exitNode(), {}, {}, 0);
    g_.middles.erase(0);
    return sg::graphOf(1, std::move(blocks_));
  }

private:
  Generated& g_;
  std::int64_t open_ = 1;
  std::int64_t next_ = 2;
  std::vector<sg::Middle> middles_;
  std::vector<sg::StatementBlock> blocks_;
};

TEST(VarLiveProperty, ALoopMatchesTheHandWorkedSetsAndThePaths) {
  // i (1) comes from the parameter 10; s (3) := 0; while (i + n) { i := i + 1;
  // s := s + i }; return s.
  Generated g;
  Builder b(g);
  // The parameter arrives as 10 and is copied to 1 on entry, so 1 itself must not be live at the
  // start of the function.
  g.pairs = {{10, 1}};
  b.statement(enter(g.pairs), {});
  b.statement(quit(store(ref(3), one())), {{}, {3}});
  b.close(sg::jump(2), {}, {2}, 2);
  b.close(il::CondJump<Ctx, T>{{}, true, reading({1, 2}), sg::L(3), sg::L(4)}, {1, 2}, {3, 4}, 3);
  b.statement(quit(store(ref(1), add(ref(1), one()))), {{1}, {1}});
  b.statement(quit(store(ref(3), reading({1, 3}))), {{1, 3}, {3}});
  b.close(sg::jump(2), {}, {2}, 4);
  b.statement(returning(ref(3)), {{3}, {}, true});
  g.mentioned = {1, 2, 3};
  g.cfg = b.finish();
  // The loop head needs 1 and 2 for its condition and 3 for the later return. Block 1 writes 3,
  // which leaves {1, 2}, and its Enter then replaces 1 by 10, giving {2, 10}.
  const auto info = live({}, g.cfg);
  EXPECT_EQ(numbers(info.liveEntry),
            (std::map<std::int64_t, Vars>{{1, {2, 10}}, {2, {1, 2, 3}}, {3, {1, 2, 3}}, {4, {3}}}));
  EXPECT_EQ(numbers(info.liveExit), (std::map<std::int64_t, Vars>{
                                        {1, {1, 2, 3}}, {2, {1, 2, 3}}, {3, {1, 2, 3}}, {4, {}}}));
  checkAgainstPaths(g, "loop");
}

// Random structured bodies: sequences of stores (also through the array's
// decay, of all of it or of one element), reads, inline assembly,
// hidden-return calls and returns, nested in if/else and while.
class RandomFunction {
public:
  // One seed in four may give inline assembly an untracked output.
  RandomFunction(std::uint32_t seed) : rng_(seed), b_(g_), killUntracked_(seed % 4 == 0) {}

  // Can be called once, because the result is moved out of the object at the end.
  Generated make() {
    for (std::int64_t v = 1; v <= 6; ++v)
      if (chance(4))
        g_.untracked.insert(v);
    const auto pairCount = pick(3);
    // First halves are 9 or 10 and second halves 1 to 6, so pairs never chain, but two may share a
    // half. The second halves are not added to `mentioned`, since an Enter does not count as a
    // tree that names them.
    for (std::int64_t i = 0; i < pairCount; ++i)
      g_.pairs.emplace_back(9 + pick(2), variableNumber());
    b_.statement(enter(g_.pairs), {});
    sequence(0);
    g_.cfg = b_.finish();
    return std::move(g_);
  }

private:
  std::int64_t pick(std::int64_t n) {
    // Both bounds are inclusive, so the result lies in 0 to n - 1 and n must be at least 1.
    // `chance(n)` is therefore true once in n draws on average.
    return std::uniform_int_distribution<std::int64_t>(0, n - 1)(rng_);
  }
  bool chance(std::int64_t n) { return pick(n) == 0; }
  std::int64_t variableNumber() { return 1 + pick(6); }

  // Up to two variables, untracked ones only when allowed.
  Vars someVariables(bool withUntracked = true) {
    // Repeated numbers collapse and refused ones are not drawn again, so the set may be smaller
    // than the count picked.
    Vars vars;
    for (auto n = pick(3); n > 0; --n) {
      const auto v = variableNumber();
      if (withUntracked || !g_.untracked.contains(v))
        vars.insert(v);
    }
    g_.mentioned.insert(vars.begin(), vars.end());
    return vars;
  }

  void simple() {
    switch (pick(6)) {
    case 0: {
      const auto x = variableNumber();
      const Vars value = someVariables();
      g_.mentioned.insert(x);
      // An untracked target keeps its old value alive, so the store is recorded as killing
      // nothing. If x is also in `value`, the read still comes first.
      Vars kills;
      if (!g_.untracked.contains(x))
        kills.insert(x);
      b_.statement(quit(store(ref(x), reading(value))), {value, kills});
      return;
    }
    case 1: {
      const Vars read = someVariables();
      b_.statement(quit(reading(read)), {read, {}});
      return;
    }
    case 2: {
      // Without permission for untracked outputs the function stays in the group that is compared
      // for equality.
      const Vars outputs = someVariables(killUntracked_);
      const Vars inputs = someVariables();
      std::vector<T> trees;
      for (const auto n : inputs)
        trees.push_back(ref(n));
      // The flag is raised only when an untracked output really occurs, so a permitted seed that
      // draws none is still compared exactly.
      for (const auto v : outputs)
        g_.killsUntracked = g_.killsUntracked || g_.untracked.contains(v);
      b_.statement(quit(assembly(outputs, trees)), {inputs, outputs});
      return;
    }
    case 3: {
      const Vars other = someVariables();
      g_.mentioned.insert(hiddenSlot);
      // The slot is passed but not recorded as read. Listing it in `mentioned` does not enlarge
      // the base set, because only 1 to 6 can be untracked.
      b_.statement(quit(call({ref(hiddenSlot), reading(other)})), {other, {}});
      return;
    }
    case 4: {
      // Of all the array, which it defines, or of one element, which leaves
      // the others as they were.
      const bool whole = chance(2);
      const Vars value = someVariables();
      g_.mentioned.insert(array);
      // An element store counts as a read of the array and kills nothing, while a store of the
      // whole array kills it and reads only `value`.
      Effect effect{value, {}};
      (whole ? effect.kills : effect.uses).insert(array);
      b_.statement(quit(storeThroughDecay(whole, reading(value))), effect);
      return;
    }
    default: {
      // Two of three draws that land here start over, which makes returns rare: 1/18 against 1/9
      // for another try, so about one simple statement in 16. Later statements may still follow a
      // Return in the same block, and the path search ignores them.
      if (!chance(3)) {
        simple();
        return;
      }
      const Vars read = someVariables();
      b_.statement(returning(reading(read)), {read, {}, true});
      return;
    }
    }
  }

  Vars condition() {
    const Vars read = someVariables();
    return read;
  }

  void sequence(int depth) {
    for (auto n = 1 + pick(4); n > 0; --n) {
      // At depth 3 only simple statements are made, which bounds the nesting and ends the
      // recursion.
      const auto kind = depth < 3 ? pick(4) : 0;
      if (kind == 0 || kind == 1) {
        simple();
      } else if (kind == 2) {
        const Vars c = condition();
        const auto thenL = b_.fresh(), elseL = b_.fresh(), joinL = b_.fresh();
        b_.close(il::CondJump<Ctx, T>{{}, true, reading(c), sg::L(thenL), sg::L(elseL)}, c,
                 {thenL, elseL}, thenL);
        sequence(depth + 1);
        // The nested sequence may have opened further blocks, so this closes whichever block is
        // open now, which need not be the one labelled `thenL`.
        b_.close(sg::jump(joinL), {}, {joinL}, elseL);
        sequence(depth + 1);
        b_.close(sg::jump(joinL), {}, {joinL}, joinL);
      } else {
        const Vars c = condition();
        const auto headL = b_.fresh(), bodyL = b_.fresh(), afterL = b_.fresh();
        // The condition gets a block of its own because the back edge jumps to it. Looping to the
        // block open before would repeat its statements and could make the entry block a jump
        // target.
        b_.close(sg::jump(headL), {}, {headL}, headL);
        b_.close(il::CondJump<Ctx, T>{{}, true, reading(c), sg::L(bodyL), sg::L(afterL)}, c,
                 {bodyL, afterL}, bodyL);
        sequence(depth + 1);
        b_.close(sg::jump(headL), {}, {headL}, afterL);
      }
    }
  }

  std::mt19937 rng_;
  Generated g_;
  // Refers to the member `g_` of this object, so a copy of the whole object would keep writing
  // into the first one.
  Builder b_;
  bool killUntracked_;
};

TEST(VarLiveProperty, RandomStructuredFunctionsMatchThePaths) {
  int exact = 0;
  // Of the 200 seeds, the 50 multiples of four may give inline assembly an untracked output. The
  // other 150 cannot, so the bound checked at the end follows from the seeds and does not depend
  // on the random numbers.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const Generated g = RandomFunction(seed).make();
    exact += g.killsUntracked ? 0 : 1;
    checkAgainstPaths(g, "seed " + std::to_string(seed));
  }
  // Most functions are checked for equality, not only for a superset.
  EXPECT_GE(exact, 150);
}
} // namespace
} // namespace vornale::translator::compiler::analysis::var_interference_test
