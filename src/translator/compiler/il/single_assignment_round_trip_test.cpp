#include "translator/compiler/il/single_assignment_form.hpp"

#include "translator/compiler/il/single_assignment_form_test_support.hpp"

#include "common/exception.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/statement_interpreter_test_support.hpp"
#include "translator/compiler/il/structured_function_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::single_assignment_form_test {
namespace {

// --- Round trip over random structured functions ---------------------------------------

// A store into a variable, or a move of a value into one: the three forms
// whose target the conversion gives a new version.
template <typename A> auto storeOrMove(const Tree<A>& tree) {
  if (auto store = matchStore(tree))
    return store;
  if (auto part = matchMovePart(tree))
    return part;
  return matchMoveLong(tree);
}

// The graph with every move written as a store of the same value: the
// liveness of plain variables reads a move's target, which may keep part
// of its old value, while the conversion takes the move as a definition;
// the live sets compare in the conversion's terms.
Cfg movesAsStores(Cfg cfg) {
  for (auto& [label, b] : cfg.graph)
    for (auto& m : b.middles)
      if (auto* q = std::get_if<QuitExpr<Ctx, T>>(&m))
        if (const auto move = storeOrMove(q->tree); move && !matchStore(q->tree))
          q->tree =
              pattern::Store<Attr>(std::get<0>(*move), std::get<1>(*move), std::get<2>(*move));
  return cfg;
}

// The graph with its identifiers as plain variables of the same numbers, for
// the liveness of plain variables to run over.
Cfg asPlainVariables(const CfgSSA& cfg) {
  const auto plain = [](const VarIdentSSA& i) { return VarIdent{i.ssaKey}; };
  return mapTreeVars(
      plain, [&](const AttrSSA& a) { return mapValues(a, plain); }, cfg);
}

// Each identifier is defined once, and each read is dominated by its
// definition: one earlier in the block or one in a strict dominator
// (exempt variables aside, which keep one identifier). A phi
// operand is read at the end of its predecessor; only a phi whose variable
// is dead where its block starts may take an operand that nothing defines.
void expectDefinitionsDominateReads(const CfgSSA& cfg, const SSAIdRecord& record,
                                    const analysis::LiveSets<VarIdent>& liveBefore,
                                    const std::string& where) {
  const auto relations = analysis::allDominanceRelations(cfg);
  struct Place {
    compiler::Label block;
    std::size_t index;
  };
  constexpr std::size_t end = static_cast<std::size_t>(-1);
  std::map<VarIdentSSA, Place> definitions;
  std::vector<std::pair<VarIdentSSA, Place>> reads;
  std::vector<std::pair<VarIdentSSA, Place>> mayBeUndefined;
  // An exempt variable keeps one identifier for all its definitions.
  const auto exempt = [&](VarIdentSSA i) {
    return record.mappingSSA.at(i).second == exemptIndexSSA;
  };
  const auto define = [&](VarIdentSSA i, Place at) {
    if (exempt(i))
      return;
    EXPECT_TRUE(definitions.emplace(i, at).second) << where << ": i" << i.ssaKey << " twice";
  };
  const auto readAll = [&](const SSAT& root, Place at) {
    std::vector<SSAT> pending{root};
    while (!pending.empty()) {
      SSAT tree = std::move(pending.back());
      pending.pop_back();
      if (const auto reference = matchRefVar(tree); reference && !exempt(std::get<2>(*reference)))
        reads.emplace_back(std::get<2>(*reference), at);
      forEachChild(tree, [&](const SSAT& child) { pending.push_back(child); });
    }
  };
  for (const auto& [label, b] : cfg.graph) {
    std::size_t index = 0;
    for (const auto& m : b.middles) {
      const Place at{label, ++index};
      if (const auto* phi = std::get_if<Phi>(&m)) {
        define(phi->defined, at);
        const VarIdent v = record.mappingSSA.at(phi->defined).first;
        const auto live = liveBefore.find(label);
        const bool alive = live != liveBefore.end() && live->second.contains(v);
        for (const auto& [from, source] : phi->incoming)
          if (!exempt(source))
            (alive ? reads : mayBeUndefined).emplace_back(source, Place{from, end});
      } else if (const auto* enter = std::get_if<Enter<Ctx, VarIdentSSA>>(&m)) {
        for (const auto& [incoming, body] : enter->pairs) {
          define(incoming, at);
          define(body, at);
        }
      } else if (const auto* q = std::get_if<QuitExpr<Ctx, SSAT>>(&m)) {
        const auto store = storeOrMove(q->tree);
        const auto target = store ? matchRefVar(std::get<1>(*store)) : std::nullopt;
        if (target) {
          define(std::get<2>(*target), at);
          readAll(std::get<2>(*store), at);
        } else {
          readAll(q->tree, at);
        }
      } else if (const auto* r = std::get_if<Return<Ctx, SSAT>>(&m)) {
        readAll(r->tree, at);
      }
    }
    const Place at{label, index + 1};
    if (const auto* cond = std::get_if<CondJump<Ctx, SSAT>>(&b.last))
      readAll(cond->condition, at);
    else if (const auto* sw = std::get_if<Switch<Ctx, SSAT>>(&b.last))
      readAll(sw->scrutinee, at);
  }
  const auto dominated = [&](const Place& definition, const Place& read) {
    if (definition.block == read.block)
      return definition.index < read.index;
    const auto& path = relations.relation.at(read.block);
    return path && std::find(path->begin(), path->end(), definition.block) != path->end();
  };
  for (const auto& [ident, at] : reads) {
    const auto definition = definitions.find(ident);
    ASSERT_NE(definition, definitions.end())
        << where << ": i" << ident.ssaKey << " read in " << at.block.number << " undefined";
    EXPECT_TRUE(dominated(definition->second, at))
        << where << ": i" << ident.ssaKey << " read in " << at.block.number << " not dominated";
  }
  for (const auto& [ident, at] : mayBeUndefined) {
    if (const auto definition = definitions.find(ident); definition != definitions.end()) {
      EXPECT_TRUE(dominated(definition->second, at)) << where << ": i" << ident.ssaKey;
    }
  }
}

// The variables of each live set through the mapping, sorted; one entry
// per identifier unless `merged`. Where a block starts, a variable has one
// live version; at a block's end, the edges to two successors may carry
// two (the phi target of one and the current version of the other).
std::map<compiler::Label, std::vector<VarIdent>>
renamedBack(const analysis::LiveSets<VarIdent>& sets, const SSAIdRecord& record, bool merged) {
  std::map<compiler::Label, std::vector<VarIdent>> out;
  for (const auto& [label, live] : sets) {
    auto& variables = out[label];
    for (const VarIdent& i : live)
      variables.push_back(record.mappingSSA.at(VarIdentSSA{i.varKey}).first);
    std::sort(variables.begin(), variables.end());
    if (merged)
      variables.erase(std::unique(variables.begin(), variables.end()), variables.end());
  }
  return out;
}

std::map<compiler::Label, std::vector<VarIdent>> asLists(const analysis::LiveSets<VarIdent>& sets) {
  std::map<compiler::Label, std::vector<VarIdent>> out;
  for (const auto& [label, live] : sets)
    out[label] = std::vector<VarIdent>(live.begin(), live.end());
  return out;
}

TEST(SsaRandomFunctions, ARoundTripKeepsTheResultsAndTheLiveVariables) {
  using statement_interpreter_test::runFunction;
  std::mt19937 random(2911);
  std::uniform_int_distribution<std::int64_t> argument(-1000, 1000);
  for (int round = 0; round < 200; ++round) {
    const std::string where = "round " + std::to_string(round);
    const auto generated = structured_function_test::randomStructuredFunction(random);
    TestFunction f{};
    f._funCFG = generated.cfg;
    f._functionVariables = generated.variables;
    f._funParamVars = generated.parameters;
    TestFunction storing = f;
    storing._funCFG = movesAsStores(f._funCFG);
    const auto liveBefore = analysis::varLive({}, storing);
    const auto result = convertWith(f, {}, liveBefore, Supply::from(1000));
    EXPECT_TRUE(result.diagnostics.empty()) << where;
    const std::string shown = "before:\n" + text(f._funCFG) + "after:\n" + text(result.graph);
    SCOPED_TRACE(shown);
    expectDefinitionsDominateReads(result.graph, result.record, liveBefore.liveEntry, where);
    const auto [plain, info] = result.eliminatePhis(result.graph);

    TestFunction renamed = f;
    renamed._funCFG = movesAsStores(asPlainVariables(plain));
    // Each identifier, as a plain variable, stands for the variable it is a
    // version of.
    renamed._functionVariables.clear();
    for (const auto& [ident, version] : result.record.mappingSSA)
      renamed._functionVariables.emplace(VarIdent{ident.ssaKey},
                                         f._functionVariables.at(version.first));
    const auto liveAfter = analysis::varLive({}, renamed);
    EXPECT_EQ(renamedBack(liveAfter.liveEntry, result.record, false), asLists(liveBefore.liveEntry))
        << where;
    EXPECT_EQ(renamedBack(liveAfter.liveExit, result.record, true), asLists(liveBefore.liveExit))
        << where;

    for (int input = 0; input < 20; ++input) {
      const std::vector<std::int64_t> arguments = {argument(random), argument(random)};
      const auto run = [&](const auto& graph, const char* which) -> std::optional<std::int64_t> {
        try {
          return runFunction(graph, arguments);
        } catch (const std::logic_error& e) {
          ADD_FAILURE() << where << " " << which << ": " << e.what();
          return std::nullopt;
        }
      };
      const auto expected = run(f._funCFG, "before");
      EXPECT_EQ(run(result.graph, "with phis"), expected) << where;
      EXPECT_EQ(run(plain, "without phis"), expected) << where;
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler::il::single_assignment_form_test
