/*
 * Tests the steps that turn a statement graph into single assignment form one at a time: numbering
 * a variable's definitions, giving each variable and version an identifier, finding the blocks
 * that assign, and placing and inserting phis. Versions and SSAIdRecord are handed in by value and
 * come back updated, so the tests thread them from one call to the next. Graphs are built from
 * one-line helpers for trees and statements, and the results are reduced to plain label numbers
 * for comparison. The phi tests run dominance analysis, site collection and placement together;
 * the last one compares them with a plain fixed-point computation on random graphs.
 */
#include "translator/compiler/il/single_assignment.hpp"

#include "common/symbol.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::single_assignment_test {
namespace {

using namespace statement_graph_test;
using type_test::intType;
using type_test::pointerTo;
using Labels = std::set<std::int64_t>;

// Common start of the messages for input that a function has no case for; each use appends
// "function " and that function's name.
const std::string failureAt =
    "internal error: Translator/Compiler/IL/SingleAssignment: Non-exhaustive patterns in ";

VarIdent var(std::int64_t n) { return VarIdent{n}; }

// --- Versions and identifiers ------------------------------------------------------

TEST(SsaVersions, CountByClassAndPushEachVersion) {
  // The first set holds the exempt variables, the second the parameters. v1 is in neither, v2 and
  // v4 are in one each and v3 is in both, so the four cases below cover each combination.
  const RenamingClasses classes{{var(2), var(3)}, {var(3), var(4)}};
  struct Case {
    std::string name;
    std::int64_t v;
    std::vector<std::int64_t> versions;
    // The counter left after the last call. For a renamed variable it is the next version to hand
    // out (3 after 0, 1, 2); for an exempt one it is the version that repeats, -1 or, for a
    // parameter, 1.
    std::int64_t counter;
  };
  const std::vector<Case> cases = {
      {"renamed", 1, {0, 1, 2}, 3},
      {"exempt", 2, {-1, -1, -1}, -1},
      {"exempt parameter", 3, {0, 1, 1}, 1},
      {"renamed parameter", 4, {0, 1, 2}, 3},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so the comparison of the whole counter map below also shows that a call
    // adds no entry for another variable.
    Versions versions;
    std::vector<std::int64_t> got;
    for (std::size_t i = 0; i < c.versions.size(); ++i) {
      auto [version, next] = nextVersion(classes, var(c.v), std::move(versions));
      got.push_back(version);
      // Must be put back before the next round: the call above has moved from versions, and
      // without this the count would not carry on.
      versions = std::move(next);
    }
    EXPECT_EQ(got, c.versions) << c.name;
    EXPECT_EQ(versions.counters, (VarIdentMap<std::int64_t>{{var(c.v), c.counter}})) << c.name;
    // The stack lists the current version first.
    const std::vector<std::int64_t> stacked(c.versions.rbegin(), c.versions.rend());
    // An assertion and not an expectation, because the next line dereferences the pointer.
    ASSERT_NE(versions.stacks.find(c.v), nullptr) << c.name;
    EXPECT_EQ(versions.stacks.find(c.v)->versions(), stacked) << c.name;
  }
}

SSAIdRecord recordWith(std::vector<std::int64_t> supply) {
  return SSAIdRecord{Supply(std::move(supply)), {}, {}, {}};
}

TEST(SsaIdentifiers, OneForEachVariableAndVersionInTheOrderAsked) {
  SSAIdRecord record = recordWith({10, 11, 12, 13});
  // Five requests use four identifiers: the second request for version 0 of v1 gets 11 again,
  // while version 0 of v2 is a different pair and gets 13.
  std::vector<std::pair<VarIdent, std::int64_t>> asked = {
      {var(1), 2}, {var(1), 0}, {var(1), 1}, {var(1), 0}, {var(2), 0}};
  std::vector<std::int64_t> got;
  for (const auto& [v, n] : asked) {
    auto [id, next] = ssaIdentifierOf(v, n, std::move(record));
    got.push_back(id.ssaKey);
    record = std::move(next);
  }
  EXPECT_EQ(got, (std::vector<std::int64_t>{10, 11, 12, 11, 13}));
  EXPECT_EQ(record.mappingSSA,
            (VarIdentSSAMap<std::pair<VarIdent, std::int64_t>>{{VarIdentSSA{10}, {var(1), 2}},
                                                               {VarIdentSSA{11}, {var(1), 0}},
                                                               {VarIdentSSA{12}, {var(1), 1}},
                                                               {VarIdentSSA{13}, {var(2), 0}}}));
  // The same pairs seen from the variable, ordered by version and not by the order asked: version
  // 2 of v1 was asked for first and so holds 10, the first of the supply.
  EXPECT_EQ(record.reverseMapping,
            (VarIdentMap<std::map<std::int64_t, VarIdentSSA>>{
                {var(1), {{0, VarIdentSSA{11}}, {1, VarIdentSSA{12}}, {2, VarIdentSSA{10}}}},
                {var(2), {{0, VarIdentSSA{13}}}}}));
  EXPECT_TRUE(record.parameterVariables.empty());
  // Asking again consumes nothing: the supply is exhausted and still serves.
  EXPECT_EQ(ssaIdentifierOf(var(1), 1, record).first, VarIdentSSA{12});
}

Variable variable(std::string name, QualType type, bool withSymbol = false) {
  // Made from the name before the name is moved into the Variable below; the other order would
  // intern a moved-from string.
  std::optional<common::Symbol> symbol;
  if (withSymbol)
    symbol = common::intern(name);
  return Variable{std::move(name), symbol, std::move(type),           Local{},
                  false,           {},     common::Pos<>{"f.c", 1, 1}};
}

QualType structType() { return type_test::plain(Struct{Tag{TagIdent{1}, "s"}}); }

// One variable for each kind of type that the exemption must tell apart. The int, the pointer, the
// alias of int and the bool (v1, v2, v11, v12) are renamed. v5 and v11 show that an alias counts
// as the type behind it, and v10 is an int that is exempt through its symbol alone.
const VariableTable function = {
    {var(1), variable("i", intType)},
    {var(2), variable("p", pointerTo(intType))},
    {var(3), variable("a", type_test::arrayOf(ArraySizeConst{4}, intType))},
    {var(4), variable("s", structType())},
    {var(5), variable("t", type_test::alias("s_t", structType()))},
    {var(6), variable("u", type_test::plain(Union{Tag{TagIdent{2}, "u"}}))},
    {var(7), variable("c", type_test::plain(Class{Tag{TagIdent{3}, "c"}}))},
    {var(8), variable("v", type_test::plain(Void{}))},
    {var(9), variable("f", type_test::plain(FunType<NoAnnotation>{intType, {}, {}, {}, {}}))},
    {var(10), variable("g", intType, true)},
    {var(11), variable("n", type_test::alias("n_t", intType))},
    {var(12), variable("b", type_test::plain(Bool{}))},
};

TEST(SsaClasses, ExemptVariablesHaveASymbolOrATypeThatIsNoScalar) {
  EXPECT_EQ(exemptSet({}, function),
            (VarIdentSet{var(3), var(4), var(5), var(6), var(7), var(8), var(9), var(10)}));
  // The first argument is joined to what the table yields: v1 is a plain int and v20 is not in the
  // table at all, yet both are in the result.
  EXPECT_EQ(exemptSet({var(1), var(20)}, function),
            (VarIdentSet{var(1), var(3), var(4), var(5), var(6), var(7), var(8), var(9), var(10),
                         var(20)}));
}

TEST(SsaIdentifiers, AnExemptLocalOrSymbolKeepsOneIdentifierForAllDefinitions) {
  // No parameters here. An exempt parameter would go from version 0 to version 1 and so need two
  // identifiers.
  const RenamingClasses classes{exemptSet({}, function), {}};
  for (const auto v : {var(3), var(4), var(10)}) {
    Versions versions;
    // More identifiers than needed, so that a wrongly fresh one would show up as a second member
    // of ids and not as an exhausted supply.
    SSAIdRecord record = recordWith({1, 2, 3});
    std::set<VarIdentSSA> ids;
    for (int i = 0; i < 3; ++i) {
      auto [version, nextVersions] = nextVersion(classes, v, std::move(versions));
      versions = std::move(nextVersions);
      EXPECT_EQ(version, exemptIndexSSA);
      auto [id, nextRecord] = ssaIdentifierOf(v, version, std::move(record));
      record = std::move(nextRecord);
      ids.insert(id);
    }
    EXPECT_EQ(ids, std::set{VarIdentSSA{1}}) << v.varKey;
  }
}

TEST(SsaIdentifiers, ASupplyOfExactlyEnoughSucceedsAndOneFewerFails) {
  // Two definitions of a renamed variable, two of an array: three
  // identifiers.
  const RenamingClasses classes{exemptSet({}, function), {}};
  const auto run = [&](std::vector<std::int64_t> supply) {
    Versions versions;
    SSAIdRecord record = recordWith(std::move(supply));
    // With three identifiers, v1 at version 0 takes 1, v3 takes 2, v1 at version 1 takes 3, and
    // the second v3 finds its identifier already recorded. With two, the third request is the one
    // that fails.
    for (const auto v : {var(1), var(3), var(1), var(3)}) {
      auto [version, nextVersions] = nextVersion(classes, v, std::move(versions));
      versions = std::move(nextVersions);
      record = ssaIdentifierOf(v, version, std::move(record)).second;
    }
    return record.mappingSSA.size();
  };
  EXPECT_EQ(run({1, 2, 3}), 3u);
  type_test::expectInternalError(
      [&] {
        run({1, 2});
      },
      "internal error: SSA identifier supply exhausted");
}

// --- Trees and graphs ------------------------------------------------------------

T ref(std::int64_t v, QualType type = intType, std::int64_t r = 0) {
  // The reference names the variable's place, not its value, so it can be a store's target as it
  // stands; a read wraps it in a Deref. The number r tells apart several references to one
  // variable, which the copy form tests rely on.
  return pattern::RefVar<Attr>(std::move(type), RefIdent{r}, var(v), {});
}
T leaf(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }
// The stored constant is arbitrary: the tests look only at where a store goes.
T store(T target) { return pattern::Store<Attr>(intType, std::move(target), leaf(0)); }
Middle quit(T tree) { return QuitExpr<Ctx, T>{{}, std::move(tree)}; }
Middle assign(std::int64_t v) { return quit(store(ref(v))); }
Middle enter(std::vector<std::pair<VarIdent, VarIdent>> pairs = {}) {
  return Enter<Ctx, VarIdent>{{}, std::move(pairs)};
}
AssemblyOperand<Attr> output(T tree) { return {"=r", "", std::move(tree)}; }
// The operand for v9 after the outputs is an input. It is there to show that inputs do not assign:
// the site test expects v1 and v2 alone.
T assembly(std::vector<AssemblyOperand<Attr>> outputs) {
  return pattern::InlineAssembly<Attr>(intType, false, "nop", std::move(outputs), {output(ref(9))},
                                       {});
}

TEST(SsaClasses, ParametersAreTheFirstMembersOfTheEntrysPairs) {
  // Each pair is the incoming variable and the one used in the body, so v5 and v6 stay out of the
  // set. The graph below opens its entry block with a store instead of an Enter and must fail.
  EXPECT_EQ(parameterSet(
                graphOf(1, {block(1, {enter({{var(1), var(5)}, {var(2), var(6)}})}, exitNode())})),
            (VarIdentSet{var(1), var(2)}));
  type_test::expectInternalError(
      [] { parameterSet(graphOf(1, {block(1, {assign(1)}, exitNode())})); },
      failureAt + "function parameterSet");
}

using Sites = std::map<std::int64_t, Labels>;

// Keeps the labels of each site and drops the copy form stored beside them.
Sites labelsOf(const DefinitionSites<QualType>& sites) {
  Sites out;
  for (const auto& [v, site] : sites)
    for (const auto l : site.first)
      out[v.varKey].insert(l.number);
  return out;
}

TEST(DefinitionSites, OnlyStoresToAVariableAndInlineAssemblyOutputsAssign) {
  const QualType array = type_test::arrayOf(ArraySizeConst{4}, intType);
  struct Case {
    std::string name;
    std::vector<Middle> statements;
    Sites expected;
  };
  // A variable is assigned when its reference is the target itself, sits directly under an array's
  // decay, or is an assembly output. Writing through a pointer changes what it points to, and a
  // field store or another cast does not count either. A store counts only at the root of a
  // QuitExpr's tree, so one inside a comma or a return is ignored.
  const std::vector<Case> cases = {
      {"a store to a variable", {assign(1)}, {{1, {7}}}},
      {"a store to an array's decay",
       {quit(store(pattern::Decay<Attr>(pointerTo(intType), ref(1, array))))},
       {{1, {7}}}},
      {"a store through a pointer",
       {quit(store(pattern::Deref<Attr>(intType, ref(1, pointerTo(intType)))))},
       {}},
      {"a store to a field",
       {quit(store(pattern::FieldAccess<Attr>(intType, ref(1, structType()), 0, false)))},
       {}},
      {"a store through another cast",
       {quit(store(pattern::Cast<Attr>(intType, clang::CastKind::NoOp, ref(1))))},
       {}},
      {"a store of another annotation",
       {quit(Binary<Attr>{NodeLabel::Store, QT_Asg<QualType>{intType, intType, intType}, ref(1),
                          leaf(0)})},
       {}},
      {"a store nested in another tree",
       {quit(pattern::Comma<Attr>(intType, store(ref(1)), leaf(0)))},
       {}},
      {"inline assembly outputs",
       {quit(assembly({output(ref(1, pointerTo(intType))), output(ref(2, pointerTo(intType)))}))},
       {{1, {7}}, {2, {7}}}},
      {"a return and an entry", {enter({{var(1), var(2)}}), Return<Ctx, T>{{}, store(ref(1))}}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(labelsOf(definitionSites(graphOf(7, {block(7, c.statements, exitNode())}))),
              c.expected)
        << c.name;
}

TEST(DefinitionSites, KeepTheLastCopyFormOfTheLowestBlock) {
  const QualType p = pointerTo(intType);
  // Block 3 assigns v1 twice, block 2 through two outputs, block 5 once;
  // the unreachable block 9 counts too.
  const Cfg cfg = graphOf(
      2, {block(2, {quit(assembly({output(ref(1, p, 21)), output(ref(1, p, 22))}))}, jump(3)),
          block(3, {quit(store(ref(1, intType, 31))), quit(store(ref(1, intType, 32)))}, jump(5)),
          block(5, {quit(store(ref(1, intType, 51)))}, exitNode()),
          block(9, {quit(store(ref(2, intType, 91)))}, exitNode())});
  const auto sites = definitionSites(cfg);
  EXPECT_EQ(labelsOf(sites), (Sites{{1, {2, 3, 5}}, {2, {9}}}));
  // The missing store type marks an assembly output. Of two outputs in one assembly the first is
  // kept (21, not 22), unlike two stores in one block, where the later one wins.
  EXPECT_EQ(sites.at(var(1)).second, (CopyForm<QualType>{std::nullopt, p, RefIdent{21}, {}}));
  EXPECT_EQ(sites.at(var(2)).second, (CopyForm<QualType>{intType, intType, RefIdent{91}, {}}));
  // Without the assembly block the last store of block 3 is kept.
  Cfg without = cfg;
  // The entry label now has no block, which the collection of sites does not need. Block 3 becomes
  // the lowest that assigns v1, so neither its first store (31) nor block 5 (51) supplies the
  // form.
  without.graph.erase(L(2));
  EXPECT_EQ(definitionSites(without).at(var(1)).second,
            (CopyForm<QualType>{intType, intType, RefIdent{32}, {}}));
}

TEST(DefinitionSites, AnOutputThatIsNoVariableFails) {
  const Cfg cfg = graphOf(1, {block(1, {quit(assembly({output(leaf(3))}))}, exitNode())});
  type_test::expectInternalError([&] { definitionSites(cfg); }, failureAt + "function visitOutput");
}

TEST(CopyForms, StoreIntoTheTargetWhatIsReadFromTheSource) {
  using TS = Tree<AttrSSA>;
  const auto refSSA = [](QualType type, std::int64_t r, std::int64_t v) {
    return pattern::RefVar<AttrSSA>(std::move(type), RefIdent{r}, VarIdentSSA{v}, {});
  };
  // Points to char although the first case stores an int: this shows that a store type given in
  // the form is used as it is, and that the pointed-to type, found through the alias in the second
  // case, serves only when none is given.
  const QualType p = pointerTo(type_test::charType);
  struct Case {
    std::string name;
    CopyForm<QualType> form;
    TS expected;
  };
  const std::vector<Case> cases = {
      {"a store",
       {intType, p, RefIdent{4}, {}},
       pattern::Store<AttrSSA>(intType, refSSA(p, 4, 1),
                               pattern::Deref<AttrSSA>(intType, refSSA(p, 4, 2)))},
      {"an output: the type pointed to",
       {std::nullopt, type_test::alias("cp", p), RefIdent{4}, {}},
       pattern::Store<AttrSSA>(
           type_test::charType, refSSA(type_test::alias("cp", p), 4, 1),
           pattern::Deref<AttrSSA>(type_test::charType, refSSA(type_test::alias("cp", p), 4, 2)))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applyCopyForm<AttrSSA>(c.form, VarIdentSSA{1}, VarIdentSSA{2}), c.expected) << c.name;
  // An output whose reference is no pointer fails only when applied.
  const Cfg cfg = graphOf(1, {block(1, {quit(assembly({output(ref(1))}))}, exitNode())});
  // The form has no store type and its reference is a plain int, so applying it finds no
  // pointed-to type to store.
  const auto form = definitionSites(cfg).at(var(1)).second;
  type_test::expectInternalError(
      [&] { applyCopyForm<AttrSSA>(form, VarIdentSSA{1}, VarIdentSSA{2}); },
      failureAt + "function applyCopyForm");
}

// --- Placement and insertion -------------------------------------------------------

std::map<std::int64_t, Labels> placed(const Cfg& cfg) {
  // The sites include unreachable blocks, but those contribute no phis in the expected results.
  const auto frontier = analysis::allDominanceRelations(cfg).frontier;
  std::map<std::int64_t, Labels> out;
  for (const auto& [label, vars] : placePhis(frontier, definitionSites(cfg)))
    for (const auto& [v, operands] : vars) {
      // Placement decides only where phis go; their operands are not yet filled in.
      EXPECT_TRUE(operands.empty());
      out[v.varKey].insert(label.number);
    }
  return out;
}

TEST(PhiPlacement, PlacesOnTheIteratedFrontierOfTheAssigningBlocks) {
  struct Case {
    std::string name;
    Cfg cfg;
    std::map<std::int64_t, Labels> expected;
  };
  // In the loop, block 6 has frontier {5}, so the header gets the phi. An entry that dominates
  // every block has an empty frontier and needs none. Placement is given no exempt set, so v3 gets
  // its phi like any other variable; the assignment to v2 in unreachable block 8 yields none.
  const std::vector<Case> cases = {
      {"diamond, v assigned in one arm",
       graphOf(1, {block(1, {enter()}, branch(2, 3)), block(2, {assign(1)}, jump(4)),
                   block(3, {}, jump(4)), block(4, {}, exitNode())}),
       {{1, {4}}}},
      {"loop body assigns",
       graphOf(1, {block(1, {enter()}, jump(5)), block(5, {}, branch(6, 7)),
                   block(6, {assign(1)}, jump(5)), block(7, {}, exitNode())}),
       {{1, {5}}}},
      {"the header assigns: in its own frontier",
       graphOf(1, {block(1, {enter()}, jump(5)), block(5, {assign(1)}, branch(6, 7)),
                   block(6, {}, jump(5)), block(7, {}, exitNode())}),
       {{1, {5}}}},
      {"only the entry assigns",
       graphOf(1, {block(1, {enter(), assign(1)}, branch(2, 3)), block(2, {}, jump(3)),
                   block(3, {}, exitNode())}),
       {}},
      {"an exempt variable and an unreachable block",
       graphOf(1,
               {block(1, {enter()}, branch(2, 3)), block(2, {quit(store(ref(3)))}, jump(4)),
                block(3, {}, jump(4)), block(4, {}, exitNode()), block(8, {assign(2)}, jump(4))}),
       {{3, {4}}}},
      {"a chain of frontiers",
       // 2 assigns; its frontier 4 and 4's frontier 6 both get a phi.
       graphOf(1, {block(1, {enter()}, branch(2, 3)), block(2, {assign(1)}, jump(4)),
                   block(3, {}, branch(4, 6)), block(4, {}, jump(6)), block(6, {}, exitNode())}),
       {{1, {4, 6}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(placed(c.cfg), c.expected) << c.name;
}

TEST(PhiInsertion, OpensTheBlockWithItsPhisHighestTargetFirst) {
  const Cfg cfg = graphOf(1, {block(1, {enter()}, jump(2)), block(2, {assign(1)}, exitNode())});
  // The two operand sets differ, so a phi given the other's operands would be noticed.
  const PhiOperands ops7{{L(1), VarIdentSSA{1}}};
  const PhiOperands ops3{{L(1), VarIdentSSA{2}}};
  const auto blocks =
      insertPhis(cfg.graph, {{L(2), {{VarIdentSSA{3}, ops3}, {VarIdentSSA{7}, ops7}}}});
  EXPECT_EQ(blocks.at(L(1)), cfg.graph.at(L(1)));
  // The map lists 3 before 7, but the block opens with 7, as if each phi in turn were put at the
  // front. The block's own statements follow.
  const std::vector<Middle> expected = {Phi{VarIdentSSA{7}, ops7}, Phi{VarIdentSSA{3}, ops3},
                                        assign(1)};
  EXPECT_EQ(blocks.at(L(2)).middles, expected);
  EXPECT_EQ(blocks.at(L(2)).first, cfg.graph.at(L(2)).first);
  EXPECT_EQ(blocks.at(L(2)).last, cfg.graph.at(L(2)).last);
  // Label 5 has no block in the graph; its phis must raise an error and not be dropped silently.
  type_test::expectInternalError(
      [&] {
        insertPhis(cfg.graph, {{L(5), {{VarIdentSSA{3}, ops3}}}});
      },
      "internal error: sa insert");
}

// The iterated frontier as the least set X with X = DF(S ∪ X).
Labels iteratedFrontier(const analysis::DominanceFrontier& frontier, const Labels& sites) {
  // Starts empty and can only grow from round to round, so with finitely many labels the loop
  // ends. For the chain above with sites {2}, the rounds give {4}, then {4, 6}, then {4, 6} again,
  // which is returned. A label without a frontier entry adds nothing.
  Labels x;
  for (;;) {
    Labels next;
    Labels from = sites;
    from.insert(x.begin(), x.end());
    for (const auto l : from)
      if (const auto it = frontier.find(L(l)); it != frontier.end())
        for (const auto y : it->second)
          next.insert(y.number);
    if (next == x)
      return x;
    x = std::move(next);
  }
}

TEST(RandomGraphs, PhisLieOnTheIteratedFrontierComputedPlainly) {
  // A fixed seed, so a failing round comes up again on a rerun with the same standard library.
  std::mt19937_64 random(2892);
  // Both ends are included: upTo(3) gives 0 to 3.
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  for (int round = 0; round < 200; ++round) {
    std::vector<StatementBlock> blocks;
    std::map<std::int64_t, Labels> sites;
    const int count = 1 + upTo(15);
    for (int label = 1; label <= count; ++label) {
      std::vector<Middle> middles;
      for (int v = 1; v <= 3; ++v)
        if (upTo(3) == 0) {
          middles.push_back(assign(v));
          sites[v].insert(label);
        }
      // A quarter of the blocks on average exit, a quarter jump and half branch. Targets run from
      // 1 to count, so each has a block, while self-loops, edges back to the entry and unreachable
      // blocks can all arise.
      const Last last = [&]() -> Last {
        switch (upTo(3)) {
        case 0: return exitNode();
        case 1: return jump(1 + upTo(count - 1));
        default: return branch(1 + upTo(count - 1), 1 + upTo(count - 1));
        }
      }();
      blocks.push_back(block(label, std::move(middles), last));
    }
    const Cfg cfg = graphOf(1, blocks);
    // Both sides use this same frontier relation, so the test checks the placement built on it and
    // not the dominance analysis itself.
    const auto frontier = analysis::allDominanceRelations(cfg).frontier;
    std::map<std::int64_t, Labels> expected;
    // A variable without phis has no entry in what placed returns, so an empty set must be left
    // out here or the maps would differ.
    for (const auto& [v, s] : sites)
      if (auto x = iteratedFrontier(frontier, s); !x.empty())
        expected[v] = std::move(x);
    EXPECT_EQ(placed(cfg), expected) << "round " << round;
  }
}

} // namespace
} // namespace vornale::translator::compiler::il::single_assignment_test
