#pragma once
// The results of the variable analyses of one function body: the variables
// live at the start and the end of every block, and the whole result of the
// interference analysis with its two queries. Records are built once and
// never changed. V is the variable identity the trees carry.

#include "translator/compiler/label.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::analysis {

template <typename V> using LiveSets = std::map<Label, std::set<V>>;

// For each variable, the variables recorded as interfering with it.
template <typename V> using InterferenceGraph = std::map<V, std::set<V>>;

template <typename V> struct LiveInfo {
  LiveSets<V> liveEntry;
  // For each block of liveEntry, the union of its successors' entry sets.
  LiveSets<V> liveExit;
};

// The fact of the liveness passes at one point of the function.
template <typename V> struct WorkSet {
  std::set<V> live;
  InterferenceGraph<V> interference;
};

template <typename V> using InterferenceQuery = std::function<bool(const V&, const V&)>;
template <typename V>
using SharablesQuery = std::function<std::set<V>(const V&, const std::vector<V>&)>;

template <typename V> struct VariablesInfo {
  InterferenceGraph<V> interferenceGraph;
  InterferenceQuery<V> interfers;
  SharablesQuery<V> sharables;
  std::map<V, std::int64_t> usageCount;
  std::set<V> allAutos;
  std::map<Label, std::map<V, std::int64_t>> usageCountBlock;
  LiveSets<V> liveEntryBlock;
  LiveSets<V> liveExitBlock;
  std::set<V> addressTakenSetSSA;
};

// Whether {a, b} is a pair of the graph: b in the set of a, or a in the
// set of b. Symmetric however the graph stores the pair.
template <typename V> InterferenceQuery<V> interfersIn(InterferenceGraph<V> graph) {
  return [graph = std::move(graph)](const V& a, const V& b) {
    const auto inSetOf = [&](const V& key, const V& member) {
      const auto it = graph.find(key);
      return it != graph.end() && it->second.contains(member);
    };
    return inSetOf(a, b) || inSetOf(b, a);
  };
}

// The candidates that do not interfere with the variable, as a set.
template <typename V> SharablesQuery<V> sharablesIn(InterferenceGraph<V> graph) {
  return [interfers = interfersIn(std::move(graph))](const V& x, const std::vector<V>& ys) {
    std::set<V> out;
    for (const V& y : ys)
      if (!interfers(x, y))
        out.insert(y);
    return out;
  };
}

} // namespace vornale::translator::compiler::analysis
