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
//
// The forward and backward data-flow passes iterate a caller's lattice and
// transfers over the blocks reachable from the entry to a fixed point.

#include "translator/compiler/label.hpp"

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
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

// --- Data-flow passes ----------------------------------------------------------

// A fact for every label that has one.
template <typename F> using FactBase = std::map<Label, F>;

// What a join gives: the joined fact, and whether it differs from the fact
// held so far.
template <typename F> struct Joined {
  bool changed;
  F fact;
};

template <typename F> struct DataflowLattice {
  std::string name;
  F bottom;
  // (label, the fact held so far, a new fact) to the joined fact.
  std::function<Joined<F>(Label, const F&, const F&)> join;
};

// The transfer of a forward pass: the fact after a first or middle node from
// the fact before it, and the fact a last node sends along each edge.
template <GraphNode N, typename F> struct ForwardTransfer {
  std::function<F(const FirstOf<N>&, const F&)> first;
  std::function<F(const MiddleOf<N>&, const F&)> middle;
  std::function<FactBase<F>(const LastOf<N>&, const F&)> last;
};

// The transfer of a backward pass: the fact before a first or middle node
// from the fact after it, and the fact before a last node from the facts
// known so far at the starts of the blocks (a label without a fact there
// stands for the bottom fact).
template <GraphNode N, typename F> struct BackwardTransfer {
  std::function<F(const FirstOf<N>&, const F&)> first;
  std::function<F(const MiddleOf<N>&, const F&)> middle;
  std::function<F(const LastOf<N>&, const FactBase<F>&)> last;
};

template <GraphNode N, typename F> struct ForwardPass {
  DataflowLattice<F> lattice;
  ForwardTransfer<N, F> transfer;
};

template <GraphNode N, typename F> struct BackwardPass {
  DataflowLattice<F> lattice;
  BackwardTransfer<N, F> transfer;
};

namespace graph_detail {

// The starting fact base: the initial facts in list order, a label met a
// second time joined with what it holds (the change flag is not needed).
template <typename F>
FactBase<F> startingFacts(const DataflowLattice<F>& lattice,
                          const std::vector<std::pair<Label, F>>& initial) {
  FactBase<F> facts;
  for (const auto& [label, fact] : initial) {
    const auto [it, inserted] = facts.try_emplace(label, fact);
    if (!inserted)
      it->second = lattice.join(label, it->second, fact).fact;
  }
  return facts;
}

// Joins `fact` into the fact base under `label`; a label without a fact
// takes it as it is. Whether the fact base changed.
template <typename F>
bool joinInto(const DataflowLattice<F>& lattice, FactBase<F>& facts, Label label, const F& fact) {
  const auto it = facts.find(label);
  if (it == facts.end()) {
    facts.emplace(label, fact);
    return true;
  }
  Joined<F> joined = lattice.join(label, it->second, fact);
  if (!joined.changed)
    return false;
  it->second = std::move(joined.fact);
  return true;
}

// The blocks reachable from the entry, in depth-first order, with their
// labels and the positions of each block's successors and predecessors
// among them.
template <GraphNode N> struct Reachable {
  std::vector<BlockRef<N>> blocks;
  std::vector<Label> labels;
  std::vector<std::vector<std::size_t>> successors;
  std::vector<std::vector<std::size_t>> predecessors;
};

template <GraphNode N> Reachable<N> reachable(const GenCFG<N>& cfg) {
  Reachable<N> r{postorderDfs(cfg), {}, {}, {}};
  std::map<Label, std::size_t> position;
  for (const Block<N>& block : r.blocks) {
    position.emplace(NodeTraits<N>::entryLabel(block.first), r.labels.size());
    r.labels.push_back(NodeTraits<N>::entryLabel(block.first));
  }
  r.successors.resize(r.blocks.size());
  r.predecessors.resize(r.blocks.size());
  for (std::size_t i = 0; i < r.blocks.size(); ++i)
    for (const Label successor : NodeTraits<N>::successors(r.blocks[i].get().last)) {
      const auto it = position.find(successor);
      if (it == position.end())
        continue;
      r.successors[i].push_back(it->second);
      r.predecessors[it->second].push_back(i);
    }
  return r;
}

// The facts of the reached blocks alone, the bottom fact for one that has
// none.
template <GraphNode N, typename F>
FactBase<F> reachedFacts(const Reachable<N>& r, const FactBase<F>& facts, const F& bottom) {
  FactBase<F> out;
  for (const Label label : r.labels) {
    const auto it = facts.find(label);
    out.emplace(label, it == facts.end() ? bottom : it->second);
  }
  return out;
}

} // namespace graph_detail

// A forward analysis from the entry: the fact at the start of every block
// reachable from it is the join of its starting fact (from `initial`, the
// bottom fact when there is none) and of what its predecessors send it.
// Blocks are visited in depth-first order until no join reports a change.
// Returns the graph, unchanged, and the facts at the starts of the reached
// blocks.
template <GraphNode N, typename F>
std::pair<GenCFG<N>, FactBase<F>> dataflowPassFwd(const GenCFG<N>& cfg,
                                                  const std::vector<std::pair<Label, F>>& initial,
                                                  const ForwardPass<N, F>& pass) {
  const auto& [lattice, transfer] = pass;
  const graph_detail::Reachable<N> r = graph_detail::reachable(cfg);
  FactBase<F> facts = graph_detail::startingFacts(lattice, initial);
  // Positions in depth-first order still to visit, the earliest first.
  std::set<std::size_t> pending;
  for (std::size_t i = 0; i < r.blocks.size(); ++i)
    pending.insert(i);
  while (!pending.empty()) {
    const std::size_t i = *pending.begin();
    pending.erase(pending.begin());
    const Block<N>& block = r.blocks[i];
    const auto held = facts.find(r.labels[i]);
    F fact = transfer.first(block.first, held == facts.end() ? lattice.bottom : held->second);
    for (const auto& m : block.middles)
      fact = transfer.middle(m, fact);
    const FactBase<F> out = transfer.last(block.last, fact);
    for (const std::size_t s : r.successors[i]) {
      const auto sent = out.find(r.labels[s]);
      if (sent != out.end() && graph_detail::joinInto(lattice, facts, r.labels[s], sent->second))
        pending.insert(s);
    }
  }
  return {cfg, graph_detail::reachedFacts(r, facts, lattice.bottom)};
}

// A backward analysis over the blocks reachable from the entry: the fact at
// the start of every such block is its starting fact (from `initial`)
// joined with the transfer back through the block from the facts at its
// successors' starts. Blocks are visited in reverse depth-first order until
// no join reports a change. Returns the graph, unchanged, and the facts at
// the starts of the reached blocks.
template <GraphNode N, typename F>
std::pair<GenCFG<N>, FactBase<F>> dataflowPassBwd(const GenCFG<N>& cfg,
                                                  const std::vector<std::pair<Label, F>>& initial,
                                                  const BackwardPass<N, F>& pass) {
  const auto& [lattice, transfer] = pass;
  const graph_detail::Reachable<N> r = graph_detail::reachable(cfg);
  FactBase<F> facts = graph_detail::startingFacts(lattice, initial);
  // Positions in depth-first order still to visit, the latest first.
  std::set<std::size_t, std::greater<>> pending;
  for (std::size_t i = 0; i < r.blocks.size(); ++i)
    pending.insert(i);
  while (!pending.empty()) {
    const std::size_t i = *pending.begin();
    pending.erase(pending.begin());
    const Block<N>& block = r.blocks[i];
    F fact = transfer.last(block.last, facts);
    for (auto it = block.middles.rbegin(); it != block.middles.rend(); ++it)
      fact = transfer.middle(*it, fact);
    fact = transfer.first(block.first, fact);
    if (graph_detail::joinInto(lattice, facts, r.labels[i], fact))
      pending.insert(r.predecessors[i].begin(), r.predecessors[i].end());
  }
  return {cfg, graph_detail::reachedFacts(r, facts, lattice.bottom)};
}

} // namespace vornale::translator::compiler
