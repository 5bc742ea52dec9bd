#pragma once
// The results of the variable analyses of one function body: the variables
// live at the start and the end of every block, and the whole result of the
// interference analysis with its two queries. Records are built once and
// never changed. V is the variable identity the trees carry.

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/label.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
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

// One event of a block's def/use chain.
template <typename V> struct Def {
  V variable;
  friend bool operator==(const Def&, const Def&) = default;
};
template <typename V> struct Use {
  V variable;
  friend bool operator==(const Use&, const Use&) = default;
};
template <typename V> using DefUse = std::variant<Def<V>, Use<V>>;

// The summary of one block: how often it reads each variable, and its
// definitions and uses of automatic variables in program order.
template <typename V> struct BlockInfo {
  std::map<V, std::int64_t> _useCount;
  std::vector<DefUse<V>> _defUseChain;
  friend bool operator==(const BlockInfo&, const BlockInfo&) = default;
};

// The fact of the variable analysis at a point: the variables live there,
// and the interference edges collected there and after it.
template <typename V> struct Facts {
  std::set<V> _alive;
  InterferenceGraph<V> _varInterference;
  friend bool operator==(const Facts&, const Facts&) = default;
};

// The bottom fact, and the fact of the entry before the pass.
template <typename V> inline const Facts<V> emptyFacts{};

template <typename V> void showsPrec(std::string& out, int prec, const Def<V>& d) {
  common::showConstructor(out, prec, "Def", d.variable);
}
template <typename V> void showsPrec(std::string& out, int prec, const Use<V>& u) {
  common::showConstructor(out, prec, "Use", u.variable);
}
template <typename V> void showsPrec(std::string& out, int prec, const DefUse<V>& event) {
  std::visit([&](const auto& e) { showsPrec(out, prec, e); }, event);
}
template <typename V> void showsPrec(std::string& out, int prec, const BlockInfo<V>& info) {
  common::showRecord(out, prec, "BlockInfo", common::field("_useCount", info._useCount),
                     common::field("_defUseChain", info._defUseChain));
}
template <typename V> void showsPrec(std::string& out, int prec, const Facts<V>& facts) {
  common::showRecord(out, prec, "Facts", common::field("_alive", facts._alive),
                     common::field("_varInterference", facts._varInterference));
}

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

// The edges of the interference graph, each once with the smaller key
// first, whichever sides record it.
template <typename V>
std::set<std::pair<V, V>> interferencePairs(const InterferenceGraph<V>& graph) {
  std::set<std::pair<V, V>> pairs;
  for (const auto& [k, others] : graph)
    for (const V& x : others)
      pairs.insert(k < x ? std::pair{k, x} : std::pair{x, k});
  return pairs;
}

template <typename V> struct InterferenceQueries {
  // Whether two variables interfere, in either order.
  InterferenceQuery<V> interfers;
  // The candidates that do not interfere with the variable, as a set.
  SharablesQuery<V> sharables;
};

// Both queries over one set of pairs, built on the first question.
template <typename V> InterferenceQueries<V> interferenceQueries(InterferenceGraph<V> graph) {
  const common::Lazy<std::set<std::pair<V, V>>> pairs(
      [graph = std::move(graph)] { return interferencePairs(graph); });
  const auto interfers = [pairs](const V& a, const V& b) {
    return pairs.get().contains(a < b ? std::pair{a, b} : std::pair{b, a});
  };
  return {interfers, [interfers](const V& x, const std::vector<V>& ys) {
            std::set<V> out;
            for (const V& y : ys)
              if (!interfers(x, y))
                out.insert(y);
            return out;
          }};
}

} // namespace vornale::translator::compiler::analysis
