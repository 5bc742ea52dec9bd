#pragma once
// What the coalescing tests share: graphs with their squeezes computed from
// scratch, random graphs with moves, an independent check of a graph's
// consistency, and two coalescing policies of the kind a target supplies.

#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_info.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra::coalesce_test {

template <typename T> auto modelOf() {
  return newRegisterInfo<typename T::Key, typename T::Reg>(T::registers(), T::classDefs());
}

// What a test says of a node; the squeeze is computed.
template <typename K, typename R> struct NodeSpec {
  NodeSpec(std::int64_t identity, K regClass, IntSet neighbors, IntSet moveRelated = {},
           IntSet coalescedWith = {}, Color<R> color = NotColored{}, IntMap<RegPart> siblings = {})
      : identity(identity), regClass(std::move(regClass)), neighbors(std::move(neighbors)),
        moveRelated(std::move(moveRelated)), coalescedWith(std::move(coalescedWith)),
        color(std::move(color)), siblings(std::move(siblings)) {}

  std::int64_t identity;
  K regClass;
  IntSet neighbors;
  IntSet moveRelated;
  IntSet coalescedWith;
  Color<R> color;
  IntMap<RegPart> siblings;
};

// The nodes with their squeezes computed against the classes of the others;
// a node of a class without a class tree (a split class) gets no squeeze
// data.
template <typename K, typename R, typename Info>
Graph<K, R> squeezedGraph(const Info& info, const std::vector<NodeSpec<K, R>>& specs) {
  Graph<K, R> plain;
  for (const auto& s : specs)
    plain = plain.insert(s.identity, Node<K, R>{s.identity,
                                                s.regClass,
                                                s.neighbors,
                                                0,
                                                {},
                                                s.moveRelated,
                                                s.coalescedWith,
                                                s.color,
                                                s.siblings});
  Graph<K, R> g = plain;
  for (const auto& [id, n] : plain)
    if (info->riClassTrees.get().rctRootMap.contains(keyNumber(n.nRegClass)))
      g = g.insert(id, refreshNodeSqueeze(*info, plain, n));
  return g;
}

// A random graph of 2-10 nodes with identities from -3 up, classes drawn
// from `classes`; about a third of the pairs interfere, and about a third
// of the pairs that do not are moves (a pair of `movable` classes only,
// when it is given). Interference and moves are symmetric.
template <typename K, typename R, typename Info, typename Movable>
Graph<K, R> randomGraph(const Info& info, const std::vector<K>& classes, std::mt19937_64& rng,
                        const Movable& movable) {
  const auto below = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::size_t size = 2 + below(9);
  std::vector<NodeSpec<K, R>> specs;
  for (std::size_t i = 0; i < size; ++i)
    specs.push_back({static_cast<std::int64_t>(i) - 3, classes[below(classes.size())], {}});
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      auto& a = specs[i];
      auto& b = specs[j];
      if (below(3) == 0) {
        a.neighbors = a.neighbors.insert(b.identity);
        b.neighbors = b.neighbors.insert(a.identity);
      } else if (below(3) == 0 && movable(a.regClass, b.regClass)) {
        a.moveRelated = a.moveRelated.insert(b.identity);
        b.moveRelated = b.moveRelated.insert(a.identity);
      }
    }
  for (auto& s : specs) {
    const auto& regs = info->rircfun.get()(s.regClass).rcRegList;
    switch (below(6)) {
    case 0: s.color = Colored<R>{regs.front()}; break;
    case 1: s.color = Spilled{}; break;
    case 2: s.color = ColorScratch<R>{regs}; break;
    default: break;
    }
  }
  return squeezedGraph<K, R>(info, specs);
}

// What is wrong with the graph, "" when nothing: a node listing itself or
// a node missing from the graph as neighbour or move partner, a neighbour
// or move partner that does not list it back, a node stored under another
// identity, or a squeeze or raw squeeze map other than the one computed
// from scratch.
template <typename K, typename R, typename Info>
std::string graphProblems(const Info& info, const Graph<K, R>& g) {
  std::string problems;
  const auto say = [&problems](std::int64_t id, const std::string& what) {
    problems += "node " + std::to_string(id) + ": " + what + "; ";
  };
  for (const auto& [id, n] : g) {
    if (n.nIdentity != id)
      say(id, "stored as " + std::to_string(n.nIdentity));
    for (const auto& [set, other, name] :
         {std::tuple{&n.nNeighbors, &Node<K, R>::nNeighbors, "neighbour"},
          std::tuple{&n.nMoveRelated, &Node<K, R>::nMoveRelated, "move partner"}})
      for (const std::int64_t t : *set) {
        const Node<K, R>* tn = g.find(t);
        if (t == id)
          say(id, std::string("its own ") + name);
        else if (tn == nullptr)
          say(id, std::string(name) + " " + std::to_string(t) + " is not in the graph");
        else if (!((*tn).*other).contains(id))
          say(id, std::string(name) + " " + std::to_string(t) + " does not list it");
      }
    const Node<K, R> fresh = refreshNodeSqueeze(*info, g, n);
    if (fresh.nSqueeze != n.nSqueeze || !(fresh.nRawSqueezeMap == n.nRawSqueezeMap))
      say(id, "squeeze " + common::show(n.nRawSqueezeMap) + " " + std::to_string(n.nSqueeze) +
                  " should be " + common::show(fresh.nRawSqueezeMap) + " " +
                  std::to_string(fresh.nSqueeze));
  }
  return problems;
}

// A policy that merges every move into the lower identity.
inline CoalesceNodesKeep keepLowerIdentity() {
  return [](const auto&, std::int64_t candidate, std::int64_t partner) {
    return std::optional<CoalesceChoice>(
        {std::min(candidate, partner), std::max(candidate, partner), std::nullopt});
  };
}

// A policy that keeps the node whose registers are wider (the lower
// identity on a tie) and relates nodes of different widths through the
// Low part. The widths of the nodes' registers are taken from `graph`:
// coalescing never changes them.
template <typename K, typename R, typename Info>
CoalesceNodesKeep keepWiderClass(const Info& info, const Graph<K, R>& graph) {
  IntMap<std::int64_t> widths;
  for (const auto& [id, n] : graph)
    widths = widths.insert(id, info->rircfun.get()(n.nRegClass).rcSize);
  return [widths](const auto&, std::int64_t candidate, std::int64_t partner) {
    const std::int64_t a = *widths.find(candidate);
    const std::int64_t b = *widths.find(partner);
    if (a == b)
      return std::optional<CoalesceChoice>(
          {std::min(candidate, partner), std::max(candidate, partner), std::nullopt});
    if (a > b)
      return std::optional<CoalesceChoice>({candidate, partner, RegPart::Low});
    return std::optional<CoalesceChoice>({partner, candidate, RegPart::Low});
  };
}

} // namespace vornale::translator::compiler::cg::ra::coalesce_test
