#pragma once
// A directed graph with integer nodes, node labels and edge labels, in the
// manner of an inductive graph: a node's context (its predecessors and
// successors with their edge labels, and its label) can be taken out of the
// graph, leaving the rest. Neighbours are listed in ascending node number,
// once per edge.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::common {

using Node = std::int64_t;

template <typename NodeLabel, typename EdgeLabel> class Graph {
public:
  // Neighbours with the labels of the edges that lead to or from them.
  using Adjacency = std::vector<std::pair<EdgeLabel, Node>>;

  struct Context {
    Adjacency predecessors;
    Node node = 0;
    NodeLabel label;
    Adjacency successors;
  };

  bool contains(Node n) const { return nodes_.contains(n); }
  bool isEmpty() const { return nodes_.empty(); }
  std::size_t size() const { return nodes_.size(); }

  // The node's context, or nothing when the node is not in the graph.
  std::optional<Context> context(Node n) const {
    const auto it = nodes_.find(n);
    if (it == nodes_.end())
      return std::nullopt;
    return Context{it->second.predecessors, n, it->second.label, it->second.successors};
  }

  const NodeLabel* label(Node n) const {
    const auto it = nodes_.find(n);
    return it == nodes_.end() ? nullptr : &it->second.label;
  }

  // The nodes with their labels in ascending node number.
  std::vector<std::pair<Node, NodeLabel>> labNodes() const {
    std::vector<std::pair<Node, NodeLabel>> out;
    for (const auto& [n, entry] : nodes_)
      out.emplace_back(n, entry.label);
    return out;
  }

  // Adds a node, or relabels it when it is there.
  void insertNode(Node n, NodeLabel label) {
    auto [it, added] = nodes_.try_emplace(n, Entry{{}, label, {}});
    if (!added)
      it->second.label = std::move(label);
  }

  // Adds an edge between two nodes of the graph; false when one is missing.
  bool insertEdge(Node from, Node to, EdgeLabel label) {
    if (!contains(from) || !contains(to))
      return false;
    insertSorted(nodes_.at(from).successors, to, label);
    insertSorted(nodes_.at(to).predecessors, from, label);
    return true;
  }

  // Removes the node and every edge that touches it.
  void deleteNode(Node n) {
    const auto it = nodes_.find(n);
    if (it == nodes_.end())
      return;
    for (const auto& [label, p] : it->second.predecessors)
      if (p != n)
        eraseNeighbour(nodes_.at(p).successors, n);
    for (const auto& [label, s] : it->second.successors)
      if (s != n)
        eraseNeighbour(nodes_.at(s).predecessors, n);
    nodes_.erase(it);
  }

  // The node's context and the graph without the node.
  std::pair<std::optional<Context>, Graph> match(Node n) const {
    Graph rest = *this;
    auto c = context(n);
    rest.deleteNode(n);
    return {std::move(c), std::move(rest)};
  }

private:
  struct Entry {
    Adjacency predecessors;
    NodeLabel label;
    Adjacency successors;
  };

  static void insertSorted(Adjacency& adj, Node n, const EdgeLabel& label) {
    const auto at = std::upper_bound(adj.begin(), adj.end(), n,
                                     [](Node v, const auto& e) { return v < e.second; });
    adj.insert(at, {label, n});
  }

  static void eraseNeighbour(Adjacency& adj, Node n) {
    std::erase_if(adj, [n](const auto& e) { return e.second == n; });
  }

  std::map<Node, Entry> nodes_;
};

} // namespace vornale::common
