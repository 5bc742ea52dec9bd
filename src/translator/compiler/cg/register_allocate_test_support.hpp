#pragma once
// Random functions for the allocator's end-to-end tests and its fuzz
// target: well-formed pseudo-register facts with interferences, moves,
// fixed and scratch values, register variables and spill-conflict records,
// drawn from a source of choices (a seeded generator or the fuzzer's
// bytes), and the text of such a function as a test case.

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::allocate_test {

// A choice among `n` (n > 0) possibilities: a number below n.
using Draw = std::function<std::size_t(std::size_t n)>;

// The register model of a test target, with its split table if it has one.
template <typename T> auto modelOf() {
  using K = typename T::Key;
  using R = typename T::Reg;
  if constexpr (requires { T::splitRCs(); })
    return newRegisterInfo<K, R>(T::registers(), T::classDefs(), {}, {}, T::splitRCs());
  else
    return newRegisterInfo<K, R>(T::registers(), T::classDefs());
}

// How random functions are drawn.
struct Shape {
  std::size_t minNodes = 10;
  std::size_t maxNodes = 300;
  std::size_t maxDegree = 20;
};

// What a random function gives the allocator, besides its target.
template <typename K> struct RandomFunction {
  NodeFacts<K> pseudoInfo;
  IntSet preAssigned;
  IntSet registerVariables;
  IntSet scratch;
  IntMap<SpillConflicts> spillConflicts;
  IntMap<NodeOutput> nodeOutputs;
  IntSet positionSet;
  ExtraNodeRequest<K> extraNodeRequest;
};

// Spill positions are 0-7, fill positions 10-17.
inline constexpr std::int64_t spillPositions = 8;
inline constexpr std::int64_t firstFillPosition = 10;

// A function of `shape` over the classes of `T`. Identities run from 1 up;
// every interference and move is symmetric, moves join nodes of one class
// that do not interfere, and every spill position has a node output.
template <typename T> RandomFunction<typename T::Key> randomFunction(const Draw& draw, Shape shape) {
  using K = typename T::Key;
  const auto defs = T::classDefs();
  const auto chance = [&draw](std::size_t percent) { return draw(100) < percent; };
  RandomFunction<K> f;
  const std::size_t count = shape.minNodes + draw(shape.maxNodes - shape.minNodes + 1);
  std::vector<K> classes;
  std::vector<IntSet> nbrs(count + 1), moves(count + 1);
  classes.push_back(defs.front().first);
  for (std::size_t i = 1; i <= count; ++i)
    classes.push_back(defs[draw(defs.size())].first);
  const auto id = [](std::size_t i) { return static_cast<std::int64_t>(i); };
  for (std::size_t i = 1; i <= count; ++i) {
    const std::size_t wanted = draw(shape.maxDegree + 1);
    for (std::size_t tries = 0; tries < wanted && nbrs[i].size() < shape.maxDegree; ++tries) {
      const std::size_t j = 1 + draw(count);
      if (j == i || nbrs[j].size() >= shape.maxDegree)
        continue;
      nbrs[i] = nbrs[i].insert(id(j));
      nbrs[j] = nbrs[j].insert(id(i));
    }
  }
  for (std::size_t i = 1; i <= count; ++i) {
    if (!chance(10))
      continue;
    const std::size_t j = 1 + draw(count);
    if (j != i && classes[j] == classes[i] && !nbrs[i].contains(id(j))) {
      moves[i] = moves[i].insert(id(j));
      moves[j] = moves[j].insert(id(i));
    }
  }
  for (std::size_t i = 1; i <= count; ++i) {
    f.pseudoInfo = f.pseudoInfo.insert(id(i), {classes[i], nbrs[i], moves[i]});
    if (chance(30))
      f.preAssigned = f.preAssigned.insert(id(i));
    if (chance(3))
      f.scratch = f.scratch.insert(id(i));
    if (chance(5))
      f.registerVariables = f.registerVariables.insert(id(i));
    if (nbrs[i].empty() || !chance(50))
      continue;
    SpillConflicts record{{}, {}, {}, {}, {}, {false}};
    for (const std::int64_t k : nbrs[i]) {
      if (chance(50))
        continue;
      record.otherResourceTree = record.otherResourceTree.insert(k);
      if (chance(25))
        record.otherTipResources = record.otherTipResources.insert(k);
      record.spillPos = record.spillPos.insert(k, id(draw(spillPositions)));
      record.fillPos = record.fillPos.insert(k, firstFillPosition + id(draw(spillPositions)));
    }
    f.spillConflicts = f.spillConflicts.insert(id(i), std::move(record));
  }
  for (std::int64_t at = 0; at < spillPositions; ++at) {
    NodeOutput out;
    if (chance(50))
      out.allInputResources = {1};
    if (chance(50))
      out.registerOutputRule = Transfer{false};
    f.nodeOutputs = f.nodeOutputs.insert(at, std::move(out));
    if (chance(30))
      f.positionSet = f.positionSet.insert(firstFillPosition + at);
  }
  if (chance(10))
    f.extraNodeRequest = ExtraNode<K>{defs[draw(defs.size())].first};
  else if (chance(5))
    f.extraNodeRequest = ExtraNode<K>{std::nullopt};
  return f;
}

// The classes in which a spilled value of class `c` may be kept: every
// other class whose registers are as wide.
template <typename T> CandidateClasses<typename T::Key> narrowerClasses() {
  using K = typename T::Key;
  return [](const K& c) {
    const auto defs = T::classDefs();
    const auto own = std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; });
    std::vector<K> out;
    for (const auto& [k, regs] : defs)
      if (k != c && regWidth(regs.front()) == regWidth(own->second.front()))
        out.push_back(k);
    return out;
  };
}

// A policy that merges every move into the lower identity.
inline CoalesceNodesKeep keepLower() {
  return [](const auto&, std::int64_t candidate, std::int64_t partner) {
    return std::optional<CoalesceChoice>(
        {std::min(candidate, partner), std::max(candidate, partner), std::nullopt});
  };
}

// The allocator's input for the function on `T`, tracing off.
template <typename T>
RegisterAllocateInput<typename T::Key, typename T::Reg>
inputOf(const RandomFunction<typename T::Key>& f) {
  return {modelOf<T>(),
          false,
          f.spillConflicts,
          narrowerClasses<T>(),
          f.positionSet,
          f.nodeOutputs,
          std::nullopt,
          keepLower(),
          f.preAssigned,
          f.registerVariables,
          [scratch = f.scratch](std::int64_t k) { return scratch.contains(k); },
          f.extraNodeRequest,
          f.pseudoInfo};
}

// The function as the text of a test case: each part as C++ initialisers.
template <typename K> std::string caseText(const RandomFunction<K>& f) {
  const auto set = [](const IntSet& s) {
    std::string out = "{";
    for (const std::int64_t k : s)
      out += (out.size() > 1 ? ", " : "") + std::to_string(k);
    return out + "}";
  };
  const auto positions = [](const IntMap<std::int64_t>& m) {
    std::string out = "{";
    for (const auto& [k, v] : m)
      out += (out.size() > 1 ? ", {" : "{") + std::to_string(k) + ", " + std::to_string(v) + "}";
    return out + "}";
  };
  std::string out = "pseudoInfo:\n";
  for (const auto& [k, fact] : f.pseudoInfo)
    out += "  {" + std::to_string(k) + ", {" + common::show(fact.rc) + ", " + set(fact.nbrs) +
           ", " + set(fact.moves) + "}},\n";
  out += "preAssigned: " + set(f.preAssigned) + "\nregisterVariables: " +
         set(f.registerVariables) + "\nscratch: " + set(f.scratch) + "\nspillConflicts:\n";
  for (const auto& [k, r] : f.spillConflicts)
    out += "  {" + std::to_string(k) + ", {fillPos " + positions(r.fillPos) + ", spillPos " +
           positions(r.spillPos) + ", tips " + set(r.otherTipResources) + ", tree " +
           set(r.otherResourceTree) + "}},\n";
  out += "nodeOutputs:\n";
  for (const auto& [at, o] : f.nodeOutputs)
    out += "  {" + std::to_string(at) + ", " + common::show(o) + "},\n";
  out += "positionSet: " + set(f.positionSet) + "\nextraNodeRequest: ";
  if (const auto* extra = std::get_if<ExtraNode<K>>(&f.extraNodeRequest))
    out += "ExtraNode " + common::show(extra->regClass);
  else
    out += "NoExtraNode";
  return out + "\n";
}

} // namespace vornale::translator::compiler::cg::ra::allocate_test
