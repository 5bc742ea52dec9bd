#pragma once
// The control-flow graph of one function body: blocks of one first node, a
// vector of middle nodes and one last node, each under its Label, with the
// labels that the passes find their way in by. Also the walks over it: the
// entry node, the depth-first block order, folds over the blocks and walks
// over the nodes of one block. Every operation returns a new value.
//
// The graph is generic over its node type N. A family of nodes describes
// itself by specialising NodeTraits<N>: the types of its first, middle and
// last nodes, and the node interface the walks use, that is the label a
// first node opens, the successors a last node closes with, and the makers
// of a label node and of a branch node.
//
// Walks that follow edges start at the entry and take a block's successors
// in the order its last node lists them; folds over blocks run in ascending
// label order and reach every block, reachable or not.

#include "translator/compiler/label.hpp"

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

template <typename N> struct NodeTraits;

template <typename N>
concept GraphNode = requires(const typename NodeTraits<N>::First& first,
                             const typename NodeTraits<N>::Last& last, Label label) {
  { NodeTraits<N>::entryLabel(first) } -> std::same_as<Label>;
  { NodeTraits<N>::successors(last) } -> std::same_as<std::vector<Label>>;
  { NodeTraits<N>::labelNode(label) } -> std::same_as<typename NodeTraits<N>::First>;
  { NodeTraits<N>::branchNode(label) } -> std::same_as<typename NodeTraits<N>::Last>;
  typename NodeTraits<N>::Middle;
};

template <GraphNode N> using FirstOf = typename NodeTraits<N>::First;
template <GraphNode N> using MiddleOf = typename NodeTraits<N>::Middle;
template <GraphNode N> using LastOf = typename NodeTraits<N>::Last;

template <GraphNode N> struct Block {
  FirstOf<N> first;
  std::vector<MiddleOf<N>> middles;
  LastOf<N> last;
  friend bool operator==(const Block&, const Block&) = default;
};

// A closed graph: its blocks by label, with no open entry or exit.
template <GraphNode N> using BlockMap = std::map<Label, Block<N>>;

template <GraphNode N> struct GenCFG {
  // Where every walk that follows edges starts.
  Label entry;
  // The block of the body's first statement; nothing here reads it.
  Label firstStatement;
  // Labels recorded by addReferencedLabels, carried by everything else.
  std::set<Label> referencedLabels;
  // The exit block; nothing here reads it.
  Label exit;
  BlockMap<N> graph;
  friend bool operator==(const GenCFG&, const GenCFG&) = default;
};

// A closed graph is its block map: the graph of `blocks` is `blocks`.
template <GraphNode N> BlockMap<N> bodyToGraph(BlockMap<N> blocks) { return blocks; }

template <GraphNode N> const BlockMap<N>& blockMap(const GenCFG<N>& cfg) { return cfg.graph; }

template <GraphNode N> GenCFG<N> setBlockMap(GenCFG<N> cfg, BlockMap<N> blocks) {
  cfg.graph = std::move(blocks);
  return cfg;
}

// The graph over the node type To with every node replaced by f of it; f
// takes each shape to the same shape of To. Labels, node order and the
// other fields stay.
template <GraphNode To, GraphNode N, typename F>
GenCFG<To> mapNodesTo(F&& f, const GenCFG<N>& cfg) {
  BlockMap<To> blocks;
  for (const auto& [label, block] : cfg.graph) {
    std::vector<MiddleOf<To>> middles;
    middles.reserve(block.middles.size());
    for (const auto& m : block.middles)
      middles.push_back(f(m));
    blocks.emplace_hint(blocks.end(), label,
                        Block<To>{f(block.first), std::move(middles), f(block.last)});
  }
  return {cfg.entry, cfg.firstStatement, cfg.referencedLabels, cfg.exit, std::move(blocks)};
}

template <GraphNode N, typename F> GenCFG<N> mapNodes(F&& f, const GenCFG<N>& cfg) {
  return mapNodesTo<N>(f, cfg);
}

template <GraphNode N> GenCFG<N> addReferencedLabels(GenCFG<N> cfg, const std::set<Label>& labels) {
  cfg.referencedLabels.insert(labels.begin(), labels.end());
  return cfg;
}

namespace graph_detail {
[[noreturn]] void noEntryBlock(Label entry);
[[noreturn]] void noEnterNode(Label entry);
} // namespace graph_detail

// The first middle node of the entry block, where the compiler's graphs
// hold the function's entry statement. A graph without an entry block, or
// whose entry block has no middle node, is an internal error.
template <GraphNode N> const MiddleOf<N>& enterBlock(const GenCFG<N>& cfg) {
  const auto it = cfg.graph.find(cfg.entry);
  if (it == cfg.graph.end())
    graph_detail::noEntryBlock(cfg.entry);
  if (it->second.middles.empty())
    graph_detail::noEnterNode(cfg.entry);
  return it->second.middles.front();
}

template <GraphNode N> using BlockRef = std::reference_wrapper<const Block<N>>;

// The blocks reachable from the entry block in reverse post-order of a
// depth-first search that takes successors in their listed order and skips
// labels without a block: the entry first, and a block before every block it
// reaches but along a back edge. Empty when the entry names no block. The
// blocks are those of `cfg`.
template <GraphNode N> std::vector<BlockRef<N>> postorderDfs(const GenCFG<N>& cfg) {
  std::vector<BlockRef<N>> finished;
  const auto root = cfg.graph.find(cfg.entry);
  if (root == cfg.graph.end())
    return finished;
  // The search keeps its own stack, so a graph of any depth costs no call
  // stack: each entry is a block under visit and its successors still to
  // visit, in order.
  struct Visit {
    const Block<N>* block;
    std::vector<Label> successors;
    std::size_t next = 0;
  };
  std::set<Label> visited{cfg.entry};
  std::vector<Visit> stack;
  const auto start = [&](const Block<N>& block) {
    stack.push_back(Visit{&block, NodeTraits<N>::successors(block.last)});
  };
  start(root->second);
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next == top.successors.size()) {
      finished.push_back(std::cref(*top.block));
      stack.pop_back();
      continue;
    }
    const Label successor = top.successors[top.next++];
    const auto it = cfg.graph.find(successor);
    if (it != cfg.graph.end() && visited.insert(successor).second)
      start(it->second);
  }
  return {finished.rbegin(), finished.rend()};
}
template <GraphNode N> std::vector<BlockRef<N>> postorderDfs(const GenCFG<N>&&) = delete;

// For every block in postorderDfs order: f1 of its first node, f2 of each
// middle node in order and f3 of its last node, in one list.
template <GraphNode N, typename F1, typename F2, typename F3>
auto cfgNodeList(F1&& f1, F2&& f2, F3&& f3, const GenCFG<N>& cfg)
    -> std::vector<std::invoke_result_t<F1&, const FirstOf<N>&>> {
  std::vector<std::invoke_result_t<F1&, const FirstOf<N>&>> out;
  for (const Block<N>& block : postorderDfs(cfg)) {
    out.push_back(f1(block.first));
    for (const auto& m : block.middles)
      out.push_back(f2(m));
    out.push_back(f3(block.last));
  }
  return out;
}

// f(b1, f(b2, ... f(bn, z))) over the blocks b1 < b2 < ... < bn by label.
template <GraphNode N, typename F, typename Z> Z foldGraphBlocks(F&& f, Z z, const GenCFG<N>& cfg) {
  for (auto it = cfg.graph.rbegin(); it != cfg.graph.rend(); ++it)
    z = f(it->second, std::move(z));
  return z;
}

// The same with f(label, block, accumulated value).
template <GraphNode N, typename F, typename Z>
Z foldGraphBlocksWithLabel(F&& f, Z z, const GenCFG<N>& cfg) {
  for (auto it = cfg.graph.rbegin(); it != cfg.graph.rend(); ++it)
    z = f(it->first, it->second, std::move(z));
  return z;
}

// The value threaded from left to right through the first node, the middle
// nodes in order and the last node, each step giving (value, new node):
// the final value and the block of the new nodes.
template <GraphNode N, typename F, typename A>
std::pair<A, Block<N>> mapAccumLBlockNodes(F&& f, A a, const Block<N>& block) {
  auto [afterFirst, first] = f(std::move(a), block.first);
  A acc = std::move(afterFirst);
  std::vector<MiddleOf<N>> middles;
  middles.reserve(block.middles.size());
  for (const auto& m : block.middles) {
    auto [next, node] = f(std::move(acc), m);
    acc = std::move(next);
    middles.push_back(std::move(node));
  }
  auto [result, last] = f(std::move(acc), block.last);
  return {std::move(result), Block<N>{std::move(first), std::move(middles), std::move(last)}};
}

// f3(g, last), g the left fold of f2 over the middle nodes started with
// f1(z, first); each function takes the value first, the node second.
template <GraphNode N, typename F1, typename F2, typename F3, typename Z>
Z foldlBlockNodes3(F1&& f1, F2&& f2, F3&& f3, Z z, const Block<N>& block) {
  Z acc = f1(std::move(z), block.first);
  for (const auto& m : block.middles)
    acc = f2(std::move(acc), m);
  return f3(std::move(acc), block.last);
}

// f1(first, f2(m1, ... f2(mk, f3(last, z)))); each function takes the node
// first, the value second.
template <GraphNode N, typename F1, typename F2, typename F3, typename Z>
Z foldrBlockNodes3(F1&& f1, F2&& f2, F3&& f3, Z z, const Block<N>& block) {
  Z acc = f3(block.last, std::move(z));
  for (auto it = block.middles.rbegin(); it != block.middles.rend(); ++it)
    acc = f2(*it, std::move(acc));
  return f1(block.first, std::move(acc));
}

} // namespace vornale::translator::compiler
