#pragma once
// The register allocator's data and the squeeze of its nodes.
//
// Records: the nodes of the interference graph with their colours and the
// split table's entries; the work set that the allocation threads from step
// to step; the two outcomes of an allocation; the select phase's spill
// record; and the trace hook through which the allocator writes its lines.
//
// Squeeze: every node carries the bound on how many registers of its class
// its neighbours can block (`nSqueeze`) and, per class of its class tree,
// the uncapped inflow from which that bound is derived (`nRawSqueezeMap`).
// `computeNodeSqueeze` computes both from scratch; `updateSqueeze` walks
// one vertex path of the class tree when one neighbour of a class comes or
// goes, and its three entry forms (by node identity, by class number, for a
// merged node) are what every later graph update calls.
//
// Set-up: the input facts and the optional universal node split into
// register parts and related to their neighbours and move partners, every
// node's first colour and squeeze, the trace of the initial graph and the
// first work set.
//
// Simplify and freeze: stacking whole batches of nodes that are sure to find
// a register, their neighbours' squeeze given back along the class trees;
// and giving up moves by the freeze schedule when coalescing stalls.
//
// The interference graph is an `IntMap` of nodes: every update returns a new
// graph and leaves the one it was given valid.

#include "common/options/internal.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/supply.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

// Where the allocator's positional failures say they arose.
extern const std::string_view location;
// The failure of the pattern `pattern` at `position` of the allocator.
[[noreturn]] void failsAt(std::string_view position, std::string_view pattern);

[[noreturn]] void noClassTree(const std::string& key);
[[noreturn]] void emptyLabelInSqueeze();
[[noreturn]] void pathMissing(std::string_view position);
[[noreturn]] void neighborMissing(std::string_view position);
[[noreturn]] void emptyLabelOnPath();
[[noreturn]] void alphaMissing();
[[noreturn]] void notAnAllocation(std::string_view field);

[[noreturn]] void splitClassWithoutParts();
[[noreturn]] void splitNodeMissing(std::int64_t identity);
[[noreturn]] void splitFriendMissing();
[[noreturn]] void classOfNeighborMissing();
// The texts of an exhausted supply: when splitting the node `identity`, and
// when taking the universal node's identity.
std::string splitSupplyExhausted(std::int64_t identity);
std::string universalSupplyExhausted();

[[noreturn]] void releasedNeighborMissing(std::int64_t identity);
[[noreturn]] void releasePathMissing(const std::string& key);

} // namespace ra_detail

// The change of a vertex's capped count min(value, cap) when its value goes
// from `old` to `old + delta`: what passes on to the parent vertex.
std::int64_t cappedChange(std::int64_t old, std::int64_t delta, std::int64_t cap);

// ---------------------------------------------------------------------------
// Colours

// No register chosen yet.
struct NotColored {
  friend bool operator==(const NotColored&, const NotColored&) = default;
};
// The node is assigned `reg`; shown as "Color r" (the alternative shares
// the type's name, which C++ cannot express).
template <typename R> struct Colored {
  R reg;
  friend bool operator==(const Colored& a, const Colored& b) { return a.reg == b.reg; }
};
// The node gets no register.
struct Spilled {
  friend bool operator==(const Spilled&, const Spilled&) = default;
};
// A scratch value and the registers it may occupy, in the class's order.
template <typename R> struct ColorScratch {
  std::vector<R> regs;
  friend bool operator==(const ColorScratch& a, const ColorScratch& b) { return a.regs == b.regs; }
};

// Colours are equal when they are one alternative with equal payloads.
template <typename R> using Color = std::variant<NotColored, Colored<R>, Spilled, ColorScratch<R>>;

inline void showsPrec(std::string& out, int, const NotColored&) { out += "NotColored"; }
inline void showsPrec(std::string& out, int, const Spilled&) { out += "Spilled"; }
template <typename R> void showsPrec(std::string& out, int prec, const Colored<R>& c) {
  common::showConstructor(out, prec, "Color", c.reg);
}
template <typename R> void showsPrec(std::string& out, int prec, const ColorScratch<R>& c) {
  common::showConstructor(out, prec, "ColorScratch", c.regs);
}
template <typename R> void showsPrec(std::string& out, int prec, const Color<R>& c) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, c);
}

// ---------------------------------------------------------------------------
// Nodes

// A node of the interference graph: one value that needs a register, or
// one register part of a split value. Class-keyed maps are keyed by the
// class key's enumeration number.
template <RegClassKey K, typename R> struct Node {
  std::int64_t nIdentity;
  K nRegClass;
  IntSet nNeighbors;
  std::int64_t nSqueeze;
  IntMap<std::int64_t> nRawSqueezeMap;
  IntSet nMoveRelated;
  IntSet nCoalescedWith;
  Color<R> nColor;
  IntMap<RegPart> nSiblings;

  // A node is its identity: the other fields play no part.
  friend bool operator==(const Node& a, const Node& b) { return a.nIdentity == b.nIdentity; }
};

// The interference graph: each node under its identity.
template <RegClassKey K, typename R> using Graph = IntMap<Node<K, R>>;

// The allocator's stack of the nodes taken out of the graph, read from the
// most recently pushed. Copies share their nodes, so that a work set that
// pushes one node costs one node however deep the stack is.
template <RegClassKey K, typename R> class NodeStack {
  struct Cell {
    Node<K, R> node;
    std::shared_ptr<Cell> below;
  };

public:
  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node<K, R>;
    using difference_type = std::ptrdiff_t;
    using pointer = const Node<K, R>*;
    using reference = const Node<K, R>&;

    const_iterator() = default;
    reference operator*() const { return cell_->node; }
    pointer operator->() const { return &cell_->node; }
    const_iterator& operator++() {
      cell_ = cell_->below.get();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

  private:
    friend class NodeStack;
    explicit const_iterator(const Cell* cell) : cell_(cell) {}
    const Cell* cell_ = nullptr;
  };

  NodeStack() = default;
  // The nodes from the top down.
  NodeStack(std::initializer_list<Node<K, R>> nodes) {
    for (auto n = std::rbegin(nodes); n != std::rend(nodes); ++n)
      push(*n);
  }
  NodeStack(const NodeStack&) = default;
  NodeStack(NodeStack&& other) noexcept
      : top_(std::move(other.top_)), size_(std::exchange(other.size_, 0)) {}
  NodeStack& operator=(NodeStack other) noexcept {
    std::swap(top_, other.top_);
    std::swap(size_, other.size_);
    return *this;
  }
  // Cell by cell, so that a deep stack does not recurse.
  ~NodeStack() {
    while (top_ != nullptr && top_.use_count() == 1)
      top_ = std::move(top_->below);
  }

  void push(Node<K, R> node) {
    top_ = std::make_shared<Cell>(Cell{std::move(node), std::move(top_)});
    ++size_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const_iterator begin() const { return const_iterator(top_.get()); }
  const_iterator end() const { return const_iterator(); }
  // The most recently pushed node; the stack is not empty.
  const Node<K, R>& front() const { return top_->node; }
  // The node `i` below the top; the stack holds more than `i`.
  const Node<K, R>& operator[](std::size_t i) const { return *std::next(begin(), i); }
  // The node pushed first; the stack is not empty.
  const Node<K, R>& back() const { return (*this)[size_ - 1]; }
  // The nodes from the top down.
  std::vector<Node<K, R>> toVector() const { return {begin(), end()}; }

private:
  std::shared_ptr<Cell> top_;
  std::size_t size_ = 0;
};

// The placeholder node: identity 0, the class of number 0, nothing else.
template <RegClassKey K, typename R> Node<K, R> dummyNode() {
  return {0, keyOfNumber<K>(0), {}, 0, {}, {}, {}, NotColored{}, {}};
}

// "Node(7, K, squeeze: 2, rawSqueezeMap: fromList [(K,2)], neighbors: [3,9],
// moveRelated: [],  Coalesced with: [12], Color R, siblings: [(8,Low)])",
// at every precedence; the coalesced and sibling parts only when not empty.
template <RegClassKey K, typename R> void showsPrec(std::string& out, int, const Node<K, R>& n) {
  out += "Node(";
  out += std::to_string(n.nIdentity);
  out += ", ";
  common::shows(out, 0, n.nRegClass);
  out += ", squeeze: ";
  out += std::to_string(n.nSqueeze);
  out += ", rawSqueezeMap: fromList [";
  bool first = true;
  for (const auto& [number, raw] : n.nRawSqueezeMap) {
    out += first ? "(" : ",(";
    first = false;
    common::shows(out, 0, keyOfNumber<K>(number));
    out += ',';
    out += std::to_string(raw);
    out += ')';
  }
  out += "], neighbors: ";
  common::showList(out, n.nNeighbors);
  out += ", moveRelated: ";
  common::showList(out, n.nMoveRelated);
  out += ", ";
  if (!n.nCoalescedWith.empty()) {
    out += " Coalesced with: ";
    common::showList(out, n.nCoalescedWith);
    out += ", ";
  }
  showsPrec(out, 0, n.nColor);
  if (!n.nSiblings.empty()) {
    out += ", siblings: ";
    common::showList(out, n.nSiblings);
  }
  out += ')';
}

// How one value of a split class was divided: its class before the split,
// and for each part after the first, in the class's part order, the part's
// class and the identity of the node made for it.
template <RegClassKey K> struct SplitInfo {
  K splitRegClass;
  std::vector<std::pair<K, std::int64_t>> splits;
};

template <RegClassKey K> void showsPrec(std::string& out, int prec, const SplitInfo<K>& s) {
  common::showRecord(out, prec, "SplitInfo", common::field("splitRegClass", s.splitRegClass),
                     common::field("splits", s.splits));
}

// ---------------------------------------------------------------------------
// Outcomes

// A finished colouring: the colour of every node of the final graph, the
// spill records by key, the fills (per outer key, registers per node) and
// the outer keys of the fills that reordering serves. `S` is the spill
// record: `SpillInfoStack` during the select phase, `SpillInfo` in the
// result.
template <typename R, typename S> struct Allocation {
  IntMap<Color<R>> coloring;
  IntMap<std::vector<S>> spills;
  IntMap<IntMap<std::vector<R>>> fills;
  IntSet spillByReorder;

  // Field by field in declaration order, the first unequal field deciding.
  friend bool operator==(const Allocation&, const Allocation&) = default;
};

// A colouring that could not be completed: the identities to report in
// ascending order and two node maps of the failing pass.
template <RegClassKey K, typename R> struct ColoringFailed {
  std::vector<std::int64_t> identities;
  Graph<K, R> failedGraph;
  Graph<K, R> heldGraph;

  friend bool operator==(const ColoringFailed&, const ColoringFailed&) = default;
};

template <RegClassKey K, typename R, typename S>
using RegAllocOutcome = std::variant<Allocation<R, S>, ColoringFailed<K, R>>;

template <typename R, typename S>
void showsPrec(std::string& out, int prec, const Allocation<R, S>& a) {
  common::showRecord(out, prec, "Allocation", common::field("coloring", a.coloring),
                     common::field("spills", a.spills), common::field("fills", a.fills),
                     common::field("spillByReorder", a.spillByReorder));
}
template <RegClassKey K, typename R>
void showsPrec(std::string& out, int prec, const ColoringFailed<K, R>& f) {
  common::showConstructor(out, prec, "ColoringFailed", f.identities, f.failedGraph, f.heldGraph);
}
template <RegClassKey K, typename R, typename S>
void showsPrec(std::string& out, int prec, const RegAllocOutcome<K, R, S>& o) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, o);
}

namespace ra_detail {

template <RegClassKey K, typename R, typename S>
const Allocation<R, S>& allocationOf(const RegAllocOutcome<K, R, S>& o, std::string_view field) {
  const auto* a = std::get_if<Allocation<R, S>>(&o);
  if (a == nullptr)
    notAnAllocation(field);
  return *a;
}

} // namespace ra_detail

// The fields of an `Allocation`; reading one of a `ColoringFailed` is an
// internal error naming the field.
template <RegClassKey K, typename R, typename S>
const IntMap<Color<R>>& coloring(const RegAllocOutcome<K, R, S>& o) {
  return ra_detail::allocationOf(o, "coloring").coloring;
}
template <RegClassKey K, typename R, typename S>
const IntMap<std::vector<S>>& spills(const RegAllocOutcome<K, R, S>& o) {
  return ra_detail::allocationOf(o, "spills").spills;
}
template <RegClassKey K, typename R, typename S>
const IntMap<IntMap<std::vector<R>>>& fills(const RegAllocOutcome<K, R, S>& o) {
  return ra_detail::allocationOf(o, "fills").fills;
}
template <RegClassKey K, typename R, typename S>
const IntSet& spillByReorder(const RegAllocOutcome<K, R, S>& o) {
  return ra_detail::allocationOf(o, "spillByReorder").spillByReorder;
}

// Whether a spill is resolved by reordering the code.
struct ByReorder {
  bool boolByReorder;
};

// What a spill record learns once the colouring is final: the register
// that holds the value at the spill position where one is known, whether
// reordering resolves the spill, and the transfer rule of the output there.
template <typename R> struct PreResources {
  std::optional<R> preRegister;
  ByReorder byReorder;
  RegisterTransfer outputTransfer;
};

// The spill record that the select phase keeps: the spilled node, what the
// final node map tells of the spill (computed, with its failures, only
// when an attempt that coloured every node applies it), the spill
// parameter of the spill-conflict record, and the spill position (the key
// of the `spills` entry that holds the record).
template <RegClassKey K, typename R> struct SpillInfoStack {
  std::int64_t spilledIdentity;
  std::function<PreResources<R>(const Graph<K, R>& finalNodeMap)> preResources;
  SpillParam spillParam;
  std::int64_t spillPosition;
};

// ---------------------------------------------------------------------------
// The trace hook

// The allocator's trace: on or off for a whole allocation. On, each line of
// a text is reported as a diagnostic line of its own; off, no text is made.
class Trace {
public:
  explicit Trace(bool on) : on_(on) {}
  // On when the trace keys name the allocator.
  static Trace forKeys(const std::vector<common::options::TraceKey>& keys);

  bool on() const { return on_; }

  // `value`, after reporting the text that `makeText()` gives when the trace
  // is on. Off, `makeText` is not called.
  template <typename F, typename T> T trace(F makeText, T value) const {
    if (on_)
      report(makeText());
    return value;
  }

private:
  static void report(std::string_view text);
  bool on_;
};

// ---------------------------------------------------------------------------
// The work set

// What the coalescing policy answers: the identity to keep, the one it
// absorbs, and the register part that relates them, if any.
struct CoalesceChoice {
  std::int64_t kept;
  std::int64_t absorbed;
  std::optional<RegPart> part;
};

// The coalescing policy: given the lookup of an identity's nCoalescedWith
// in the current graph, the candidate and its move partner.
using CoalesceNodesKeep = std::function<std::optional<CoalesceChoice>(
    const std::function<IntSet(std::int64_t)>& coalescedWithOf, std::int64_t candidate,
    std::int64_t partner)>;

// The allocator's state between the steps of its loop. Only wGraph,
// wStack, wPseudos and wFreezeNext change after the first work set.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct WorkSet {
  Graph<K, R> wGraph;
  // The nodes taken out of the graph, the most recently pushed first.
  NodeStack<K, R> wStack;
  // The nodes neither precoloured nor yet taken out of the graph.
  IntSet wPseudos;
  std::shared_ptr<const RegInfo<K, R, RegOp, TargetRegs>> wRegInfo;
  CoalesceNodesKeep coalesceNodesKeep;
  IntSet wPreColoreds;
  IntSet wRegVars;
  Trace wTrace;
  // The position in the freeze schedule of the next freeze step's count.
  std::size_t wFreezeNext;
  Node<K, R> wDummyNode;
  IntMap<SplitInfo<K>> wSplitFriends;
  // Every split node and part: the split node's class and identity.
  IntMap<std::pair<K, std::int64_t>> wSplitsFullRC;
  // The identities of all part nodes.
  IntSet wSplitIntroduces;
};

// ---------------------------------------------------------------------------
// The squeeze

// The path from a class's vertex up to the root of its tree.
template <RegClassKey K> using VertexPath = std::vector<ClassTreePtr<K>>;

// Where an incremental squeeze update takes its inputs from; each form
// raises its own failures.
enum class SqueezeForm : std::uint8_t {
  // The node is looked up by identity; the caller hands in the path.
  ByIdentity,
  // The node is handed in; the neighbour class is given by its number.
  ByClass,
  // The squeeze data of a merged node; the neighbour is looked up.
  MergedNode,
};

// A neighbour of a class added (+1) or removed (-1).
enum class SqueezeSign : std::int8_t { Removed = -1, Added = 1 };

// A node's raw squeeze map after an update, and the change of its squeeze.
struct SqueezeUpdate {
  IntMap<std::int64_t> rawSqueezeMap;
  std::int64_t delta;
};

namespace ra_detail {

template <RegClassKey K, typename R, typename RegOp, typename TargetRegs>
std::int64_t worstEntry(const RegInfo<K, R, RegOp, TargetRegs>& info, const K& nodeClass,
                        const K& neighborClass) {
  return worstCacheLookup(nodeClass, neighborClass, info.riWorstCache.get());
}

// How many of the registers of `regs` the class of `key` aliases.
template <RegClassKey K, typename R, typename RegOp, typename TargetRegs>
std::int64_t capacity(const RegInfo<K, R, RegOp, TargetRegs>& info, const IntSet& regs,
                      const K& key) {
  return static_cast<std::int64_t>(
      intersection(regs, info.rircfun.get()(key).rcAliasSet.get()).size());
}

} // namespace ra_detail

// The tree that holds the class `k`; a class without one is an internal
// error.
template <RegClassKey K>
const ClassTreePtr<K>& classTreeRoot(const RegClassTrees<K>& trees, const K& k) {
  const auto* root = trees.rctRootMap.find(keyNumber(k));
  if (root == nullptr)
    ra_detail::noClassTree(common::show(k));
  return *root;
}

// The vertex path of the class numbered `number`; a class without one is
// the form's internal error.
template <RegClassKey K, typename R, typename RegOp, typename TargetRegs>
const VertexPath<K>& vertexPath(const RegInfo<K, R, RegOp, TargetRegs>& info, std::int64_t number,
                                SqueezeForm form) {
  const auto* path = info.riClassTrees.get().rctVertexPaths.find(number);
  if (path == nullptr)
    ra_detail::pathMissing(form == SqueezeForm::ByIdentity ? "467:7-64"
                           : form == SqueezeForm::ByClass  ? "485:7-64"
                                                           : "512:7-68");
  return *path;
}

// A node of class `nodeClass` with raw squeeze map `raw` gains (or loses)
// one neighbour of class `neighborClass`, whose vertex path is `path`. The
// amount worst(nodeClass, neighborClass) enters at the path's first vertex;
// each vertex records all that reaches it under every key of its label and
// passes on the change of its capped outflow; the walk stops once nothing
// passes on, and what passes beyond the root is the squeeze's change. With
// nothing to pass the map is not read.
template <RegClassKey K, typename R, typename RegOp, typename TargetRegs>
SqueezeUpdate updateSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info, const K& nodeClass,
                            const IntMap<std::int64_t>& raw, const K& neighborClass,
                            const VertexPath<K>& path, SqueezeSign sign) {
  std::int64_t amount =
      ra_detail::worstEntry(info, nodeClass, neighborClass) * static_cast<std::int64_t>(sign);
  IntMap<std::int64_t> map = raw;
  const IntSet* regs = nullptr;
  for (const ClassTreePtr<K>& vertex : path) {
    if (amount == 0)
      break;
    if (vertex->label.empty())
      ra_detail::emptyLabelOnPath();
    const K& key = vertex->label.front();
    const std::int64_t* alpha = map.find(keyNumber(key));
    if (alpha == nullptr)
      ra_detail::alphaMissing();
    if (regs == nullptr)
      regs = &info.rircfun.get()(nodeClass).rcRegs.get();
    const std::int64_t before = *alpha;
    const std::int64_t cap = ra_detail::capacity(info, *regs, key);
    for (const K& k : vertex->label)
      map = map.insert(keyNumber(k), before + amount);
    amount = cappedChange(before, amount, cap);
  }
  return {std::move(map), amount};
}

// The node with the update's raw map and its squeeze changed by the delta.
template <RegClassKey K, typename R>
Node<K, R> applySqueezeUpdate(Node<K, R> node, SqueezeUpdate update) {
  node.nRawSqueezeMap = std::move(update.rawSqueezeMap);
  node.nSqueeze += update.delta;
  return node;
}

// The form by node identity: the graph with the node `target` updated for
// one neighbour of class `neighborClass`, whose path the caller looked up
// once (vertexPath with SqueezeForm::ByIdentity). A target missing from the
// graph is an internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> updateSqueezeOfNode(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                const Graph<K, R>& graph, std::int64_t target,
                                const K& neighborClass, const VertexPath<K>& path,
                                SqueezeSign sign) {
  const Node<K, R>* node = graph.find(target);
  if (node == nullptr)
    ra_detail::neighborMissing("462:7-51");
  return graph.insert(
      target, applySqueezeUpdate(*node, updateSqueeze(info, node->nRegClass, node->nRawSqueezeMap,
                                                      neighborClass, path, sign)));
}

// The form by class number: `node` updated for one neighbour of the class
// numbered `number`.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> updateSqueezeByClass(const RegInfo<K, R, RegOp, TargetRegs>& info, std::int64_t number,
                                SqueezeSign sign, const Node<K, R>& node) {
  const VertexPath<K>& path = vertexPath(info, number, SqueezeForm::ByClass);
  return applySqueezeUpdate(node, updateSqueeze(info, node.nRegClass, node.nRawSqueezeMap,
                                                keyOfNumber<K>(number), path, sign));
}

// The form for a merged node under construction, of class `mergedClass`
// with raw map `raw`: the update for gaining the neighbour `neighbor` of
// the graph.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
SqueezeUpdate updateSqueezeOfMerged(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                    const Graph<K, R>& graph, const K& mergedClass,
                                    const IntMap<std::int64_t>& raw, std::int64_t neighbor) {
  const Node<K, R>* node = graph.find(neighbor);
  if (node == nullptr)
    ra_detail::neighborMissing("509:7-51");
  const VertexPath<K>& path = vertexPath(info, keyNumber(node->nRegClass), SqueezeForm::MergedNode);
  return updateSqueeze(info, mergedClass, raw, node->nRegClass, path, SqueezeSign::Added);
}

// The node with its squeeze and raw squeeze map computed from its class and
// neighbours: over the tree of its class B, each vertex's raw value is the
// sum over the keys C of its label of count(C, neighbours) * worst(B, C)
// plus its children's capped values; its capped value is the smaller of
// that and the number of B's registers that the vertex's class aliases.
// The raw map holds each vertex's raw value under every key of its label;
// the squeeze is the root's capped value. The old squeeze fields are not
// read; `count(key, identities)` is the number of the identities whose node
// has that class.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs, typename Count>
Node<K, R> computeNodeSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info, const Count& count,
                              Node<K, R> node) {
  const K& b = node.nRegClass;
  const ClassTreePtr<K>& root = classTreeRoot(info.riClassTrees.get(), b);
  const IntSet& regs = info.rircfun.get()(b).rcRegs.get();
  IntMap<std::int64_t> map;
  const auto visit = [&](const auto& self, const ClassTree<K>& t) -> std::int64_t {
    std::int64_t raw = 0;
    for (const ClassTreePtr<K>& child : t.children)
      raw += self(self, *child);
    if (t.label.empty())
      ra_detail::emptyLabelInSqueeze();
    for (const K& c : t.label)
      raw += count(c, node.nNeighbors) * ra_detail::worstEntry(info, b, c);
    const std::int64_t cap = ra_detail::capacity(info, regs, t.label.front());
    for (const K& c : t.label)
      map = map.insert(keyNumber(c), raw);
    return std::min(cap, raw);
  };
  node.nSqueeze = visit(visit, *root);
  node.nRawSqueezeMap = std::move(map);
  return node;
}

// The number of the `identities` whose node in the graph has the class `c`
// (equal keys, not aliasing ones); identities without a node count nothing.
template <RegClassKey K, typename R>
std::int64_t countNodesOfClass(const Graph<K, R>& graph, const K& c, const IntSet& identities) {
  std::int64_t n = 0;
  for (const std::int64_t k : identities)
    if (const Node<K, R>* node = graph.find(k); node != nullptr && node->nRegClass == c)
      ++n;
  return n;
}

// A node of the given fields with its squeeze computed against the classes
// of its neighbours in the graph.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> newNodeWithSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info,
                              const Graph<K, R>& graph, std::int64_t identity,
                              std::type_identity_t<K> regClass, IntSet neighbors,
                              IntSet moveRelated, IntSet coalescedWith,
                              std::type_identity_t<Color<R>> color, IntMap<RegPart> siblings) {
  const auto count = [&graph](const K& c, const IntSet& identities) {
    return countNodesOfClass(graph, c, identities);
  };
  return computeNodeSqueeze(info, count,
                            Node<K, R>{identity,
                                       std::move(regClass),
                                       std::move(neighbors),
                                       0,
                                       {},
                                       std::move(moveRelated),
                                       std::move(coalescedWith),
                                       std::move(color),
                                       std::move(siblings)});
}

// The node with its squeeze recomputed against the graph.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> refreshNodeSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info,
                              const Graph<K, R>& graph, const Node<K, R>& node) {
  return newNodeWithSqueeze(info, graph, node.nIdentity, node.nRegClass, node.nNeighbors,
                            node.nMoveRelated, node.nCoalescedWith, node.nColor, node.nSiblings);
}

// The graph in which the squeeze of every node of `identities` whose class
// is not nested with `c` (neither's alias parts within the other's) is
// recomputed. Identities without a node are passed over.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> refreshUnnestedSqueezes(const RegInfo<K, R, RegOp, TargetRegs>& info, const K& c,
                                    const IntSet& identities, Graph<K, R> graph) {
  const IntSet* changed = nullptr;
  return identities.foldDescending(std::move(graph), [&](std::int64_t k, Graph<K, R> g) {
    const Node<K, R>* node = g.find(k);
    if (node == nullptr)
      return g;
    if (changed == nullptr)
      changed = &info.rircfun.get()(c).rcAliasParts.get();
    const IntSet& parts = info.rircfun.get()(node->nRegClass).rcAliasParts.get();
    if (isSubsetOf(parts, *changed) || isSubsetOf(*changed, parts))
      return g;
    Node<K, R> refreshed = refreshNodeSqueeze(info, g, *node);
    return g.insert(k, std::move(refreshed));
  });
}

// The graph in which the node `target` lists `neighbor` among its neighbours,
// with its squeeze brought up to date for the neighbour's class. Only the
// target changes; a target missing from the graph leaves it as it is. The
// caller passes a neighbour that the target does not list yet.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> addNeighbor(const RegInfo<K, R, RegOp, TargetRegs>& info, const Node<K, R>& neighbor,
                        std::int64_t target, const Graph<K, R>& graph) {
  const Node<K, R>* node = graph.find(target);
  if (node == nullptr)
    return graph;
  Node<K, R> gained = *node;
  gained.nNeighbors = gained.nNeighbors.insert(neighbor.nIdentity);
  const VertexPath<K>& path =
      vertexPath(info, keyNumber(neighbor.nRegClass), SqueezeForm::ByIdentity);
  return updateSqueezeOfNode(info, graph.insert(target, std::move(gained)), target,
                             neighbor.nRegClass, path, SqueezeSign::Added);
}

// The graph in which every neighbour of `oldNode` that the graph holds
// counts the node under the class of `newNode` instead of its old class:
// the old class is taken out of their squeeze data, then the new one put
// in. Equal classes leave the graph as it is.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> shiftNeighborSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                 const Node<K, R>& oldNode, const Node<K, R>& newNode,
                                 Graph<K, R> graph) {
  if (oldNode.nRegClass == newNode.nRegClass)
    return graph;
  IntSet present;
  for (const std::int64_t k : oldNode.nNeighbors)
    if (graph.contains(k))
      present = present.insert(k);
  if (present.empty())
    return graph;
  const auto phase = [&](const K& c, SqueezeSign sign, Graph<K, R> g) {
    const VertexPath<K>& path = vertexPath(info, keyNumber(c), SqueezeForm::ByIdentity);
    return present.foldDescending(std::move(g), [&](std::int64_t k, Graph<K, R> acc) {
      return updateSqueezeOfNode(info, acc, k, c, path, sign);
    });
  };
  graph = phase(oldNode.nRegClass, SqueezeSign::Removed, std::move(graph));
  return phase(newNode.nRegClass, SqueezeSign::Added, std::move(graph));
}

// ---------------------------------------------------------------------------
// Constants and count maps

// The count of the freeze step's i-th freeze, from 0: 1 for the first 25,
// then 2, 2, 4, 4, doubling on each further step up to 1024, and 1024 from
// then on.
std::int64_t freezeCount(std::size_t i);

// The sum of two counts of a count map; the key plays no part. A count is
// bounded by the number of nodes, so a sum beyond 64 bits is an internal
// error.
std::int64_t addCount(std::int64_t key, std::int64_t a, std::int64_t b);

// The count map without its zero counts; none when nothing remains, so
// that an outer map drops an entry whose counts all came to zero.
std::optional<IntMap<std::int64_t>> dropZeroCounts(std::int64_t key,
                                                   const IntMap<std::int64_t>& counts);

// The internal errors of coalescing: the node `identity` found among its own
// move partners, and a register-part relation between two nodes that is
// absent.
[[noreturn]] void moveRelationWithItself(std::int64_t identity);
[[noreturn]] void missingPartRelation();

// ---------------------------------------------------------------------------
// The set-up: facts split into register parts, the initial graph and the
// first work set

// What the allocator is told of one node: its class, the nodes it
// interferes with and its move partners.
template <RegClassKey K> struct NodeFact {
  K rc;
  IntSet nbrs;
  IntSet moves;
};

// The facts of every node, under its identity.
template <RegClassKey K> using NodeFacts = IntMap<NodeFact<K>>;

// How each value of a split class was divided, under the value's identity.
template <RegClassKey K> using SplitInfos = IntMap<SplitInfo<K>>;

// Whether a node holds a scratch value.
using ScratchTest = std::function<bool(std::int64_t)>;

namespace ra_detail {

// The keys from the largest down (negative ones last).
template <typename M> std::vector<std::int64_t> keysDescending(const M& m) {
  std::vector<std::int64_t> keys;
  keys.reserve(m.size());
  for (const auto& entry : m) {
    if constexpr (std::is_same_v<M, IntSet>)
      keys.push_back(entry);
    else
      keys.push_back(entry.first);
  }
  std::reverse(keys.begin(), keys.end());
  return keys;
}

// The identities of a split value's parts after the first.
template <RegClassKey K> IntSet partIdentities(const SplitInfo<K>& info) {
  IntSet parts;
  for (const auto& split : info.splits)
    parts = parts.insert(split.second);
  return parts;
}

// The facts with `more` added to the neighbours of `identity`; an identity
// without facts is passed over, so no entry is made for it.
template <RegClassKey K>
NodeFacts<K> addNeighbours(const NodeFacts<K>& facts, std::int64_t identity, const IntSet& more) {
  const NodeFact<K>* fact = facts.find(identity);
  if (fact == nullptr)
    return facts;
  NodeFact<K> grown = *fact;
  grown.nbrs = unite(grown.nbrs, more);
  return facts.insert(identity, std::move(grown));
}

// The facts with `partner` added to the move partners of `identity`, as
// `addNeighbours` does.
template <RegClassKey K>
NodeFacts<K> addMove(const NodeFacts<K>& facts, std::int64_t identity, std::int64_t partner) {
  const NodeFact<K>* fact = facts.find(identity);
  if (fact == nullptr)
    return facts;
  NodeFact<K> grown = *fact;
  grown.moves = grown.moves.insert(partner);
  return facts.insert(identity, std::move(grown));
}

} // namespace ra_detail

// The facts after the split pass, the split table it made and the
// identities it left.
template <RegClassKey K> struct SplitNodes {
  Supply supply;
  SplitInfos<K> infos;
  NodeFacts<K> facts;
};

namespace ra_detail {

// The node `k`, whose class `rc` the split table divides by `splitClass`,
// replaced in `split` by its register parts: it keeps its identity,
// neighbours and moves and takes the class of the first part; each further
// part takes the next identity of the supply, the node's neighbours and no
// moves. A split class without parts, and a supply that runs out before the
// node has all its parts, are internal errors.
template <RegClassKey K, typename R>
void splitNode(SplitNodes<K>& split, std::int64_t k, const K& rc,
               const SplitRegClass<K, R>& splitClass) {
  const std::vector<K>& parts = splitClass.splitParts;
  if (parts.empty())
    splitClassWithoutParts();
  std::vector<std::pair<K, std::int64_t>> pairs;
  if (parts.size() > 1) {
    const std::string exhausted = splitSupplyExhausted(k);
    for (auto part = parts.begin() + 1; part != parts.end(); ++part) {
      auto [identity, rest] = split.supply.take(exhausted);
      pairs.emplace_back(*part, identity);
      split.supply = std::move(rest);
    }
  }
  const NodeFact<K>* current = split.facts.find(k);
  if (current == nullptr)
    splitNodeMissing(k);
  const NodeFact<K> whole = *current;
  split.facts = split.facts.insert(k, {parts.front(), whole.nbrs, whole.moves});
  for (const auto& [partClass, identity] : pairs)
    split.facts = split.facts.insert(identity, {partClass, whole.nbrs, {}});
  split.infos = split.infos.insert(k, {rc, std::move(pairs)});
}

} // namespace ra_detail

// Every node of a split class replaced by its register parts, visited from
// the largest identity down (the parts made on the way are not visited). An
// empty split table leaves everything as it is.
template <RegClassKey K, typename R>
SplitNodes<K> splitNodes(Supply supply, const NodeFacts<K>& facts,
                         const IntMap<SplitRegClass<K, R>>& splitTable) {
  SplitNodes<K> split{std::move(supply), {}, facts};
  if (splitTable.empty())
    return split;
  for (const std::int64_t k : ra_detail::keysDescending(facts)) {
    const K& rc = facts.find(k)->rc;
    if (const SplitRegClass<K, R>* splitClass = splitTable.find(keyNumber(rc)))
      ra_detail::splitNode(split, k, rc, *splitClass);
  }
  return split;
}

// The split pass's result with the node `k`, added after the pass, split
// like the others when the table divides its class.
template <RegClassKey K, typename R>
SplitNodes<K> splitLateNode(SplitNodes<K> split, std::int64_t k,
                            const IntMap<SplitRegClass<K, R>>& splitTable) {
  const NodeFact<K>* fact = split.facts.find(k);
  if (fact == nullptr)
    ra_detail::splitNodeMissing(k);
  const K rc = fact->rc;
  if (const SplitRegClass<K, R>* splitClass = splitTable.find(keyNumber(rc)))
    ra_detail::splitNode(split, k, rc, *splitClass);
  return split;
}

// The split facts related to the rest of the graph. For each split node K,
// with its neighbours and moves as they stand when its turn comes (from the
// largest identity down): the parts of K and of each split move partner
// become move partners position by position, up to the shorter list; each
// neighbour gains K's parts, and for a split neighbour x, each part of K and
// each part of x interfere, and K gains x's parts. Only sets grow. A split
// node without facts is an internal error.
template <RegClassKey K>
NodeFacts<K> relateSplitFriends(const SplitInfos<K>& infos, NodeFacts<K> facts) {
  for (const std::int64_t k : ra_detail::keysDescending(infos)) {
    const SplitInfo<K>& info = *infos.find(k);
    const NodeFact<K>* fact = facts.find(k);
    if (fact == nullptr)
      ra_detail::splitFriendMissing();
    const IntSet nbrs = fact->nbrs;
    const IntSet moves = fact->moves;
    for (const std::int64_t y : ra_detail::keysDescending(moves)) {
      const SplitInfo<K>* other = infos.find(y);
      if (other == nullptr)
        continue;
      const std::size_t n = std::min(info.splits.size(), other->splits.size());
      for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t f = info.splits[i].second;
        const std::int64_t g = other->splits[i].second;
        facts = ra_detail::addMove(facts, f, g);
        facts = ra_detail::addMove(facts, g, f);
      }
    }
    const IntSet mine = ra_detail::partIdentities(info);
    for (const std::int64_t x : ra_detail::keysDescending(nbrs)) {
      const SplitInfo<K>* other = infos.find(x);
      if (other != nullptr) {
        const IntSet theirs = ra_detail::partIdentities(*other);
        for (const std::int64_t t : ra_detail::keysDescending(mine))
          facts = ra_detail::addNeighbours(facts, t, theirs);
        for (const std::int64_t s : ra_detail::keysDescending(theirs))
          facts = ra_detail::addNeighbours(facts, s, mine);
        facts = ra_detail::addNeighbours(facts, x, mine);
        facts = ra_detail::addNeighbours(facts, k, theirs);
      } else {
        facts = ra_detail::addNeighbours(facts, x, mine);
      }
    }
  }
  return facts;
}

// The facts with the universal node, if any, and the identities left.
template <RegClassKey K> struct UniversalNode {
  Supply supply;
  NodeFacts<K> facts;
  std::optional<std::int64_t> universal;
};

// With a class requested, the facts gain a node of that class under the
// supply's next identity, interfering with every node of the facts (each of
// which lists it among its neighbours) and without moves; the supply handed
// on no longer holds that identity. Without a request nothing changes. An
// exhausted supply is an internal error.
template <RegClassKey K>
UniversalNode<K> addUniversalNode(const std::optional<K>& request, Supply supply,
                                  NodeFacts<K> facts) {
  if (!request)
    return {std::move(supply), std::move(facts), std::nullopt};
  auto [u, rest] = supply.take(ra_detail::universalSupplyExhausted());
  const IntSet all = keysSet(facts);
  for (const std::int64_t k : all)
    facts = ra_detail::addNeighbours(facts, k, IntSet{u});
  facts = facts.insert(u, {*request, all, {}});
  return {std::move(rest), std::move(facts), u};
}

// A node's first colour, and whether it counts as precoloured.
template <typename R> struct InitialColor {
  Color<R> color;
  bool precolored;
};

// The first colour of a node whose class has the registers `regs`: the one
// register of a one-register class when the node is to be fixed to it; else
// every register of the class for a scratch value (also none); else no
// colour. The first two are precoloured.
template <typename R>
InitialColor<R> initialColor(const std::vector<R>& regs, bool fixed, bool scratch) {
  if (fixed && regs.size() == 1)
    return {Colored<R>{regs.front()}, true};
  if (scratch)
    return {ColorScratch<R>{regs}, true};
  return {NotColored{}, false};
}

// The nodes made from the facts, before their squeeze is computed, and the
// identities of the precoloured ones.
template <RegClassKey K, typename R> struct InitialNodes {
  Graph<K, R> nodes;
  IntSet precolored;
};

// One node for each entry of the facts, with its first colour.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
InitialNodes<K, R> initialNodes(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                const NodeFacts<K>& facts, const IntSet& fixed,
                                const ScratchTest& isScratch) {
  InitialNodes<K, R> out;
  for (const auto& [k, fact] : facts) {
    InitialColor<R> first =
        initialColor(info.rircfun.get()(fact.rc).rcRegList, fixed.contains(k), isScratch(k));
    out.nodes = out.nodes.insert(
        k, Node<K, R>{k, fact.rc, fact.nbrs, 0, {}, fact.moves, {}, std::move(first.color), {}});
    if (first.precolored)
      out.precolored = out.precolored.insert(k);
  }
  return out;
}

// The nodes with their squeeze computed, counting each neighbour under its
// class in the facts. A neighbour without facts is an internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> initialGraph(const RegInfo<K, R, RegOp, TargetRegs>& info, const NodeFacts<K>& facts,
                         const Graph<K, R>& nodes) {
  const auto count = [&facts](const K& c, const IntSet& identities) {
    std::int64_t n = 0;
    for (const std::int64_t k : identities) {
      const NodeFact<K>* fact = facts.find(k);
      if (fact == nullptr)
        ra_detail::classOfNeighborMissing();
      if (fact->rc == c)
        ++n;
    }
    return n;
  };
  Graph<K, R> graph;
  for (const auto& [k, node] : nodes)
    graph = graph.insert(k, computeNodeSqueeze(info, count, node));
  return graph;
}

// The trace of the initial graph and the split table, on two lines.
template <RegClassKey K, typename R>
std::string initialGraphText(const Graph<K, R>& graph, const SplitInfos<K>& infos) {
  return "initial interference graph " + common::show(graph) + "\nsplit-friends " +
         common::show(infos);
}

// The identities of every part made by splitting.
template <RegClassKey K> IntSet splitIntroduces(const SplitInfos<K>& infos) {
  IntSet parts;
  for (const auto& [k, info] : infos)
    parts = unite(parts, ra_detail::partIdentities(info));
  return parts;
}

// Every split value and each of its parts: the value's class before the
// split and its identity. An identity in several splits keeps the entry of
// the split with the largest identity.
template <RegClassKey K>
IntMap<std::pair<K, std::int64_t>> splitsFullRC(const SplitInfos<K>& infos) {
  IntMap<std::pair<K, std::int64_t>> origins;
  for (const auto& [k, info] : infos) {
    origins = origins.insert(k, {info.splitRegClass, k});
    for (const auto& split : info.splits)
      origins = origins.insert(split.second, {info.splitRegClass, k});
  }
  return origins;
}

// The register variables with the parts of the split ones, less the
// excluded identities.
template <RegClassKey K>
IntSet initialRegVars(const SplitInfos<K>& infos, const IntSet& registerVariables,
                      const IntSet& excluded) {
  IntSet regVars = registerVariables;
  for (const auto& [k, info] : restrictKeys(infos, registerVariables))
    regVars = unite(regVars, ra_detail::partIdentities(info));
  return difference(regVars, excluded);
}

// The first work set, with the initial graph and the identities left, which
// the allocation's finish needs again.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
struct AllocatorSetup {
  WorkSet<K, R, RegOp, TargetRegs> workSet;
  Graph<K, R> initialGraph;
  Supply identities;
};

// The allocator's state before its first step: the facts split, the
// universal node added when `universalNode` names a class (and split like
// any value of its class), the split values related, every node
// with its first colour and squeeze, the initial graph traced when
// `traceOn`, and the work set's derived fields. `preAssigned` names the
// nodes to fix to the one register of their class; they are no register
// variables.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
AllocatorSetup<K, R, RegOp, TargetRegs>
setUpAllocation(std::shared_ptr<const RegInfo<K, R, RegOp, TargetRegs>> info, bool traceOn,
                Supply identities, CoalesceNodesKeep coalesceNodesKeep, const IntSet& preAssigned,
                const IntSet& registerVariables, const ScratchTest& isScratch,
                const std::optional<K>& universalNode, const NodeFacts<K>& facts) {
  const IntMap<SplitRegClass<K, R>>& splitTable = info->rcSplitRCs.get();
  SplitNodes<K> split = splitNodes(std::move(identities), facts, splitTable);
  UniversalNode<K> universal =
      addUniversalNode(universalNode, std::move(split.supply), std::move(split.facts));
  split.supply = std::move(universal.supply);
  split.facts = std::move(universal.facts);
  if (universal.universal)
    split = splitLateNode(std::move(split), *universal.universal, splitTable);
  const NodeFacts<K> related = relateSplitFriends(split.infos, split.facts);
  InitialNodes<K, R> initial = initialNodes(*info, related, preAssigned, isScratch);
  const Trace trace(traceOn);
  const Graph<K, R> built = initialGraph(*info, related, initial.nodes);
  const Graph<K, R> graph =
      trace.trace([&] { return initialGraphText(built, split.infos); }, built);
  IntSet pseudos = difference(keysSet(graph), initial.precolored);
  IntSet regVars = initialRegVars(split.infos, registerVariables, preAssigned);
  IntMap<std::pair<K, std::int64_t>> fullRC = splitsFullRC(split.infos);
  IntSet introduces = splitIntroduces(split.infos);
  WorkSet<K, R, RegOp, TargetRegs> workSet{graph,
                                           {},
                                           std::move(pseudos),
                                           std::move(info),
                                           std::move(coalesceNodesKeep),
                                           std::move(initial.precolored),
                                           std::move(regVars),
                                           trace,
                                           0,
                                           dummyNode<K, R>(),
                                           std::move(split.infos),
                                           std::move(fullRC),
                                           std::move(introduces)};
  return {std::move(workSet), graph, std::move(split.supply)};
}

// ---------------------------------------------------------------------------
// Simplify: stacking the nodes that are sure to find a register

// Whether `node` may be taken out of the graph now: it takes part in no
// move, its squeeze is below the number of registers of its class, and it
// is not coloured with a register unless it is still among the `pseudos`.
// The key is not read; the form fits a partition of a graph.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
bool isStackable(const IntSet& pseudos, const RegInfo<K, R, RegOp, TargetRegs>& info, std::int64_t,
                 const Node<K, R>& node) {
  if (!node.nMoveRelated.empty())
    return false;
  if (node.nSqueeze >= info.rircfun.get()(node.nRegClass).rcLength)
    return false;
  return !std::holds_alternative<Colored<R>>(node.nColor) || pseudos.contains(node.nIdentity);
}

// The raw squeeze map and squeeze of a node of class `nodeClass` after its
// neighbour of class `neighborClass` has left: the same walk as a removal
// by `updateSqueeze`.
template <RegClassKey K, typename R, typename RegOp, typename TargetRegs>
std::pair<IntMap<std::int64_t>, std::int64_t>
releaseSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info, const K& nodeClass,
               const K& neighborClass,
               const std::pair<IntMap<std::int64_t>, std::int64_t>& squeeze) {
  const auto* path = info.riClassTrees.get().rctVertexPaths.find(keyNumber(neighborClass));
  if (path == nullptr)
    ra_detail::releasePathMissing(common::show(neighborClass));
  SqueezeUpdate update =
      updateSqueeze(info, nodeClass, squeeze.first, neighborClass, *path, SqueezeSign::Removed);
  return {std::move(update.rawSqueezeMap), squeeze.second + update.delta};
}

// `node` without the neighbours it has in the stacked `batch` (whose keys
// are `batchIdentities`), their squeeze given back, from the highest
// identity down.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> dropStackedNeighbors(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                const Graph<K, R>& batch, const IntSet& batchIdentities,
                                Node<K, R> node) {
  const IntSet removed = intersection(node.nNeighbors, batchIdentities);
  node.nNeighbors = difference(node.nNeighbors, removed);
  auto squeeze = removed.foldDescending(
      std::pair{std::move(node.nRawSqueezeMap), node.nSqueeze},
      [&](std::int64_t x, std::pair<IntMap<std::int64_t>, std::int64_t> acc) {
        const Node<K, R>* leaving = batch.find(x);
        if (leaving == nullptr)
          ra_detail::releasedNeighborMissing(x);
        return releaseSqueeze(info, node.nRegClass, leaving->nRegClass, acc);
      });
  node.nRawSqueezeMap = std::move(squeeze.first);
  node.nSqueeze = squeeze.second;
  return node;
}

// What stacking a batch yields: the remaining nodes that lost a neighbour,
// which are all that the next re-check has to test, and the new work set.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
struct StackedBatch {
  Graph<K, R> updated;
  WorkSet<K, R, RegOp, TargetRegs> workSet;
};

// The work set with the non-empty `batch` pushed on the stack, lowest
// identity on top and without raw squeeze maps, and taken out of the graph
// and of the pseudos; the graph is the `rest`, in which every neighbour of
// the batch has been updated. Neighbours within the batch are left as they
// are. Writes the trace line "Stacking [ids]".
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StackedBatch<K, R, RegOp, TargetRegs> stackNodes(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                                                 const Graph<K, R>& batch,
                                                 const Graph<K, R>& rest) {
  const RegInfo<K, R, RegOp, TargetRegs>& info = *workSet.wRegInfo;
  const IntSet batchIdentities = keysSet(batch);
  IntSet neighbors;
  for (const auto& [id, n] : batch)
    neighbors = unite(neighbors, n.nNeighbors);
  neighbors = difference(neighbors, batchIdentities);
  Graph<K, R> updated;
  for (const auto& [id, n] : restrictKeys(rest, neighbors))
    updated = updated.insert(id, dropStackedNeighbors(info, batch, batchIdentities, n));

  WorkSet<K, R, RegOp, TargetRegs> next = workSet;
  next.wGraph = unite(updated, rest);
  next.wStack = batch.foldDescending(workSet.wStack,
                                     [](std::int64_t, const Node<K, R>& n, NodeStack<K, R> stack) {
                                       Node<K, R> stacked = n;
                                       stacked.nRawSqueezeMap = {};
                                       stack.push(std::move(stacked));
                                       return stack;
                                     });
  next.wPseudos = difference(workSet.wPseudos, batchIdentities);
  const auto text = [&batchIdentities] {
    return "Stacking " +
           common::show(std::vector<std::int64_t>(batchIdentities.begin(), batchIdentities.end()));
  };
  return {std::move(updated), workSet.wTrace.trace(text, std::move(next))};
}

// ---------------------------------------------------------------------------
// Freeze: giving up moves

// Whether the node still takes part in a move; the key is not read.
template <RegClassKey K, typename R> bool isMoveRelated(std::int64_t, const Node<K, R>& node) {
  return !node.nMoveRelated.empty();
}

// The graph in which the node under `identity`, if any, no longer lists
// `partner` among its move partners.
template <RegClassKey K, typename R>
Graph<K, R> dropMoveRelation(std::int64_t identity, std::int64_t partner,
                             const Graph<K, R>& graph) {
  const Node<K, R>* node = graph.find(identity);
  if (node == nullptr || !node->nMoveRelated.contains(partner))
    return graph;
  Node<K, R> cut = *node;
  cut.nMoveRelated = cut.nMoveRelated.erase(partner);
  return graph.insert(identity, std::move(cut));
}

// "Give up coalesce 7 with [2,9,15]".
std::string giveUpText(std::int64_t identity, const IntSet& partners);

// A step of the allocator's loop: whether it did anything, and the work set.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs> struct StepResult {
  bool progress;
  WorkSet<K, R, RegOp, TargetRegs> workSet;
};

// Gives up moves of the move-related nodes, taken in ascending order of
// slack (squeeze minus class length), squeeze and identity, by `count`: a count of 1 cuts the first
// node's move to its smallest partner on both sides; a larger count cuts all moves of that many
// nodes; a count of 0 or below changes nothing. The count is consumed in every case but the one
// without move-related nodes, which reports no progress. The count is given; `freezeStep` takes it
// from the schedule.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StepResult<K, R, RegOp, TargetRegs>
freezeStepWithCount(const WorkSet<K, R, RegOp, TargetRegs>& workSet, std::int64_t count) {
  std::vector<Node<K, R>> related;
  for (const auto& [id, n] : workSet.wGraph)
    if (isMoveRelated(id, n))
      related.push_back(n);
  if (related.empty())
    return {false, workSet};
  WorkSet<K, R, RegOp, TargetRegs> next = workSet;
  next.wFreezeNext = workSet.wFreezeNext + 1;

  const RegInfo<K, R, RegOp, TargetRegs>& info = *workSet.wRegInfo;
  const auto key = [&info](const Node<K, R>& n) {
    return std::tuple{n.nSqueeze - info.rircfun.get()(n.nRegClass).rcLength, n.nSqueeze,
                      n.nIdentity};
  };
  std::stable_sort(related.begin(), related.end(),
                   [&key](const Node<K, R>& a, const Node<K, R>& b) { return key(a) < key(b); });

  if (count == 1) {
    const Node<K, R>& x = related.front();
    const std::int64_t p = *x.nMoveRelated.begin();
    next.wGraph = dropMoveRelation(x.nIdentity, p, dropMoveRelation(p, x.nIdentity, next.wGraph));
    return {true, workSet.wTrace.trace([&] { return giveUpText(x.nIdentity, IntSet{p}); },
                                       std::move(next))};
  }
  const std::size_t frozen =
      count <= 0 ? 0 : std::min(related.size(), static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < frozen; ++i) {
    const Node<K, R>& x = related[i];
    Graph<K, R> g = workSet.wTrace.trace([&] { return giveUpText(x.nIdentity, x.nMoveRelated); },
                                         std::move(next.wGraph));
    for (const std::int64_t e : x.nMoveRelated)
      g = dropMoveRelation(e, x.nIdentity, g);
    Node<K, R> cut = x;
    cut.nMoveRelated = {};
    next.wGraph = g.insert(x.nIdentity, std::move(cut));
  }
  return {true, std::move(next)};
}

// The freeze step of the allocator's loop, with the count at `wFreezeNext`
// of the freeze schedule.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StepResult<K, R, RegOp, TargetRegs> freezeStep(const WorkSet<K, R, RegOp, TargetRegs>& workSet) {
  return freezeStepWithCount(workSet, freezeCount(workSet.wFreezeNext));
}

} // namespace vornale::translator::compiler::cg::ra
