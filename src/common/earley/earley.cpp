#include "common/earley/earley.hpp"

#include <algorithm>
#include <deque>
#include <tuple>
#include <unordered_set>

// The recognizer is Earley's with the nullable handling of Aycock and
// Horspool (an item before a nullable nonterminal is also advanced past it
// at once, so empty completions are never needed) and Leo's treatment of
// right recursion (a deterministic chain of completions is replaced by its
// topmost item, so that right-recursive chains stay linear). The forest is
// the binarised shared packed forest of Scott: a symbol node per
// (nonterminal, start, end) packs the alternatives that derive it, an
// intermediate node per (alternative, dot, start, end) packs the splits of
// a body prefix. The chains that Leo's step skipped are rebuilt in the
// forest only where a count or an extraction reaches them.
//
// Every nullable nonterminal has one empty derivation, the alternative of
// highest priority among those that are nullable without itself, so that
// empty spans never make a parse ambiguous or cyclic.

namespace vornale::common::earley::core {

std::int32_t Grammar::addNonterminal(std::optional<std::int32_t> label) {
  labels.push_back(label);
  alternativesOf.emplace_back();
  return static_cast<std::int32_t>(labels.size() - 1);
}

void Grammar::addAlternative(std::int32_t nonterminal, std::vector<Symbol> body, Action action,
                             std::int32_t rank) {
  alternativesOf[static_cast<std::size_t>(nonterminal)].push_back(
      static_cast<std::int32_t>(alternatives.size()));
  alternatives.push_back({nonterminal, std::move(body), std::move(action), rank});
}

namespace {

enum class NodeKind : std::uint8_t { Symbol, Intermediate, Leaf, Empty };

struct Node;

// A symbol node's packed entry: `key` is the alternative and `right` the
// node of its whole body (absent for an empty body). An intermediate node's:
// `key` is the split, `left` the node of the body before the last symbol and
// `right` the node of that symbol.
struct Packed {
  std::int32_t key;
  Node* left;
  Node* right;
};

// One link of a deterministic chain of completions: the only item of set
// `set` waiting for the symbol completed there, which that symbol completes.
struct LeoLink {
  std::int32_t alternative;
  std::uint32_t origin;
  Node* prefix;
  const LeoLink* next;
};

// A completion that Leo's step made directly: the chain from `link` upwards,
// started by `bottom`.
struct LeoPacked {
  const LeoLink* link;
  Node* bottom;
  bool operator==(const LeoPacked&) const = default;
};

enum class Visit : std::uint8_t { New, Open, Done };

struct Node {
  NodeKind kind;
  std::int32_t id; // nonterminal, alternative or terminal
  std::int32_t dot;
  std::uint32_t start;
  std::uint32_t end;
  std::vector<Packed> packed{};
  std::vector<LeoPacked> leo{};
  Value value{}; // Leaf
  Visit visit = Visit::New;
  std::uint8_t count = 0;
  std::int32_t choice = -1; // index into packed
};

struct NodeKey {
  NodeKind kind;
  std::int32_t id;
  std::int32_t dot;
  std::uint32_t start;
  std::uint32_t end;
  bool operator==(const NodeKey&) const = default;
};

struct NodeKeyHash {
  std::size_t operator()(const NodeKey& key) const {
    std::uint64_t h = static_cast<std::uint64_t>(key.kind);
    for (std::uint64_t part :
         {static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.id)),
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.dot)),
          static_cast<std::uint64_t>(key.start), static_cast<std::uint64_t>(key.end)})
      h = (h ^ part) * 0x100000001b3ULL + (h >> 29);
    return static_cast<std::size_t>(h);
  }
};

struct Item {
  std::int32_t alternative;
  std::int32_t dot;
  std::uint32_t origin;
  Node* node; // the body before the dot; for a complete item its symbol node
};

struct ItemKey {
  std::int32_t alternative;
  std::int32_t dot;
  std::uint32_t origin;
  bool operator==(const ItemKey&) const = default;
};

struct ItemKeyHash {
  std::size_t operator()(const ItemKey& key) const {
    return NodeKeyHash{}(NodeKey{NodeKind::Symbol, key.alternative, key.dot, key.origin, 0});
  }
};

struct ItemSet {
  std::vector<Item> items;
  std::unordered_map<ItemKey, std::size_t, ItemKeyHash> index;
  // Items by the nonterminal after their dot.
  std::unordered_map<std::int32_t, std::vector<std::size_t>> waiting;
  std::unordered_set<std::int32_t> predicted;
  std::unordered_map<std::int32_t, const LeoLink*> leo;
};

} // namespace

struct ForestData {
  Grammar grammar;
  std::int32_t start;
  std::vector<bool> nullable;
  std::vector<std::int32_t> emptyChoice; // by nonterminal
  std::vector<ItemSet> sets;
  std::deque<Node> nodes;
  std::deque<LeoLink> links;
  std::unordered_map<NodeKey, Node*, NodeKeyHash> nodeIndex;
  std::vector<std::size_t> ends;
  std::size_t stop = 0;
  std::vector<std::int32_t> expected;

  const Alternative& alternative(std::int32_t a) const {
    return grammar.alternatives[static_cast<std::size_t>(a)];
  }
  std::int32_t length(std::int32_t a) const {
    return static_cast<std::int32_t>(alternative(a).body.size());
  }
  bool isNullable(Symbol s) const { return s >= 0 && nullable[static_cast<std::size_t>(s)]; }

  // --- grammar analysis

  void findEmptyDerivations() {
    std::size_t count = grammar.alternativesOf.size();
    nullable.assign(count, false);
    emptyChoice.assign(count, -1);
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t n = 0; n < count; ++n) {
        if (nullable[n])
          continue;
        for (std::int32_t a : grammar.alternativesOf[n]) {
          const auto& body = alternative(a).body;
          if (!std::all_of(body.begin(), body.end(), [&](Symbol s) { return isNullable(s); }))
            continue;
          if (emptyChoice[n] < 0 || alternative(a).rank < alternative(emptyChoice[n]).rank)
            emptyChoice[n] = a;
        }
        if (emptyChoice[n] >= 0)
          nullable[n] = changed = true;
      }
    }
  }

  // --- forest nodes

  Node* node(NodeKind kind, std::int32_t id, std::int32_t dot, std::uint32_t from,
             std::uint32_t to) {
    NodeKey key{kind, id, dot, from, to};
    auto [found, added] = nodeIndex.try_emplace(key, nullptr);
    if (added)
      found->second = &nodes.emplace_back(Node{kind, id, dot, from, to});
    return found->second;
  }
  Node* findNode(NodeKind kind, std::int32_t id, std::int32_t dot, std::uint32_t from,
                 std::uint32_t to) const {
    auto found = nodeIndex.find(NodeKey{kind, id, dot, from, to});
    return found == nodeIndex.end() ? nullptr : found->second;
  }

  static void addPacked(Node* target, Packed entry) {
    for (const Packed& known : target->packed)
      if (known.key == entry.key)
        return;
    target->packed.push_back(entry);
  }

  // The node of the body of `a` up to `dot` over [origin, end), whose last
  // symbol `last` starts after `prefix`.
  Node* advanced(std::int32_t a, std::int32_t dot, std::uint32_t origin, std::uint32_t end,
                 Node* prefix, Node* last) {
    if (dot == length(a)) {
      Node* symbol = node(NodeKind::Symbol, alternative(a).nonterminal, 0, origin, end);
      addPacked(symbol, {a, nullptr, dot == 1 ? last : split(a, dot, origin, end, prefix, last)});
      return symbol;
    }
    if (dot == 1)
      return last;
    return split(a, dot, origin, end, prefix, last);
  }
  Node* split(std::int32_t a, std::int32_t dot, std::uint32_t origin, std::uint32_t end,
              Node* prefix, Node* last) {
    Node* intermediate = node(NodeKind::Intermediate, a, dot, origin, end);
    addPacked(intermediate, {static_cast<std::int32_t>(last->start), prefix, last});
    return intermediate;
  }

  // --- recognition

  void add(std::uint32_t k, Item item) {
    ItemSet& set = sets[k];
    auto [found, added] =
        set.index.try_emplace(ItemKey{item.alternative, item.dot, item.origin}, set.items.size());
    if (!added)
      return;
    set.items.push_back(item);
    const auto& body = alternative(item.alternative).body;
    if (item.dot < length(item.alternative) && body[static_cast<std::size_t>(item.dot)] >= 0)
      set.waiting[body[static_cast<std::size_t>(item.dot)]].push_back(set.items.size() - 1);
    if (item.dot == length(item.alternative) && item.origin == 0 &&
        alternative(item.alternative).nonterminal == start)
      ends.push_back(k);
  }

  // The chain of completions that completing `symbol` from set `j` starts,
  // or none when set j has not exactly one item waiting for it, with the
  // symbol last in its body.
  const LeoLink* leoLink(std::uint32_t j, std::int32_t symbol) {
    struct Pending {
      std::uint32_t set;
      std::int32_t symbol;
      Item item;
    };
    std::vector<Pending> pending;
    const LeoLink* above = nullptr;
    for (;;) {
      ItemSet& set = sets[j];
      if (auto known = set.leo.find(symbol); known != set.leo.end()) {
        above = known->second;
        break;
      }
      auto waiting = set.waiting.find(symbol);
      if (waiting == set.waiting.end() || waiting->second.size() != 1) {
        set.leo.emplace(symbol, nullptr);
        break;
      }
      const Item& item = set.items[waiting->second.front()];
      if (item.dot + 1 != length(item.alternative)) {
        set.leo.emplace(symbol, nullptr);
        break;
      }
      pending.push_back({j, symbol, item});
      j = item.origin;
      symbol = alternative(item.alternative).nonterminal;
    }
    for (auto p = pending.rbegin(); p != pending.rend(); ++p) {
      above =
          &links.emplace_back(LeoLink{p->item.alternative, p->item.origin, p->item.node, above});
      sets[p->set].leo.emplace(p->symbol, above);
    }
    return above;
  }

  void complete(std::uint32_t k, const Item& item) {
    std::int32_t symbol = alternative(item.alternative).nonterminal;
    if (const LeoLink* link = leoLink(item.origin, symbol)) {
      const LeoLink* top = link;
      while (top->next)
        top = top->next;
      Node* topNode =
          node(NodeKind::Symbol, alternative(top->alternative).nonterminal, 0, top->origin, k);
      LeoPacked entry{link, item.node};
      if (std::find(topNode->leo.begin(), topNode->leo.end(), entry) == topNode->leo.end())
        topNode->leo.push_back(entry);
      add(k, {top->alternative, length(top->alternative), top->origin, topNode});
      return;
    }
    const ItemSet& from = sets[item.origin];
    auto waiting = from.waiting.find(symbol);
    if (waiting == from.waiting.end())
      return;
    for (std::size_t index : waiting->second) {
      const Item& parent = from.items[index];
      add(k,
          {parent.alternative, parent.dot + 1, parent.origin,
           advanced(parent.alternative, parent.dot + 1, parent.origin, k, parent.node, item.node)});
    }
  }

  void predict(std::uint32_t k, const Item& item, std::int32_t symbol) {
    if (sets[k].predicted.insert(symbol).second)
      for (std::int32_t a : grammar.alternativesOf[static_cast<std::size_t>(symbol)])
        add(k, {a, 0, k, nullptr});
    if (nullable[static_cast<std::size_t>(symbol)]) {
      Node* empty = node(NodeKind::Empty, symbol, 0, k, k);
      add(k, {item.alternative, item.dot + 1, item.origin,
              advanced(item.alternative, item.dot + 1, item.origin, k, item.node, empty)});
    }
  }

  void closeSet(std::uint32_t k) {
    for (std::size_t i = 0; i < sets[k].items.size(); ++i) {
      Item item = sets[k].items[i];
      if (item.dot == length(item.alternative)) {
        if (item.origin != k)
          complete(k, item);
        continue;
      }
      Symbol next = alternative(item.alternative).body[static_cast<std::size_t>(item.dot)];
      if (next >= 0)
        predict(k, item, next);
    }
  }

  void scan(std::uint32_t k, const Scanner& scanner) {
    std::unordered_map<std::int32_t, Node*> leaves;
    // Items are copied: adding to set k + 1 never touches set k.
    for (const Item& item : sets[k].items) {
      if (item.dot == length(item.alternative))
        continue;
      Symbol next = alternative(item.alternative).body[static_cast<std::size_t>(item.dot)];
      if (next >= 0)
        continue;
      std::int32_t terminal = -1 - next;
      auto [found, added] = leaves.try_emplace(terminal, nullptr);
      if (added)
        if (auto value = scanner(terminal, k)) {
          found->second = node(NodeKind::Leaf, terminal, 0, k, k + 1);
          found->second->value = std::move(*value);
        }
      if (found->second)
        add(k + 1, {item.alternative, item.dot + 1, item.origin,
                    advanced(item.alternative, item.dot + 1, item.origin, k + 1, item.node,
                             found->second)});
    }
  }

  // --- expected labels

  void findExpected() {
    struct Frame {
      std::int32_t alternative;
      std::int32_t position;
    };
    std::vector<Frame> frames;
    std::vector<bool> entered(grammar.alternativesOf.size(), false);
    auto enter = [&](std::int32_t nonterminal) {
      auto& choices = grammar.alternativesOf[static_cast<std::size_t>(nonterminal)];
      entered[static_cast<std::size_t>(nonterminal)] = true;
      for (auto a = choices.rbegin(); a != choices.rend(); ++a)
        frames.push_back({*a, 0});
    };
    auto walk = [&] {
      while (!frames.empty()) {
        Frame& frame = frames.back();
        const auto& body = alternative(frame.alternative).body;
        if (frame.position >= static_cast<std::int32_t>(body.size())) {
          frames.pop_back();
          continue;
        }
        Symbol symbol = body[static_cast<std::size_t>(frame.position)];
        frame.position =
            isNullable(symbol) ? frame.position + 1 : static_cast<std::int32_t>(body.size());
        if (symbol < 0)
          continue;
        if (auto label = grammar.labels[static_cast<std::size_t>(symbol)]) {
          if (std::find(expected.begin(), expected.end(), *label) == expected.end())
            expected.push_back(*label);
        } else if (!entered[static_cast<std::size_t>(symbol)]) {
          enter(symbol);
        }
      }
    };
    if (stop == 0) {
      enter(start);
      walk();
      return;
    }
    for (const Item& item : sets[stop].items)
      if (item.origin < stop) {
        frames.push_back({item.alternative, item.dot});
        walk();
      }
  }

  // --- forest analysis

  // Rebuilds in the forest the chains that completions through Leo's step
  // skipped below `target`.
  void expandLeo(Node* target) {
    for (const LeoPacked& entry : target->leo) {
      Node* below = entry.bottom;
      for (const LeoLink* link = entry.link; link; link = link->next) {
        Node* symbol = node(NodeKind::Symbol, alternative(link->alternative).nonterminal, 0,
                            link->origin, target->end);
        std::int32_t dot = length(link->alternative);
        addPacked(symbol, {link->alternative, nullptr,
                           dot == 1 ? below
                                    : split(link->alternative, dot, link->origin, target->end,
                                            link->prefix, below)});
        below = symbol;
      }
    }
    target->leo.clear();
  }

  static bool analysable(const Node* n) {
    return n && (n->kind == NodeKind::Symbol || n->kind == NodeKind::Intermediate);
  }
  static int countOf(const Node* n) {
    if (!analysable(n))
      return 1;
    return n->visit == Visit::Done ? n->count : 2; // an open node lies on a cycle
  }
  static bool resolved(const Node* n) { return !analysable(n) || n->choice >= 0; }

  // Whether packed entry `a` of `n` has priority over entry `b`.
  bool before(const Node* n, const Packed& a, const Packed& b) const {
    if (n->kind == NodeKind::Intermediate)
      return a.key < b.key;
    return std::tuple(alternative(a.key).rank, a.key) < std::tuple(alternative(b.key).rank, b.key);
  }

  // The entry of highest priority whose parts have a derivation chosen.
  void choose(Node* n) {
    for (std::size_t i = 0; i < n->packed.size(); ++i) {
      const Packed& entry = n->packed[i];
      if (!resolved(entry.left) || !resolved(entry.right))
        continue;
      if (n->choice < 0 || before(n, entry, n->packed[static_cast<std::size_t>(n->choice)]))
        n->choice = static_cast<std::int32_t>(i);
    }
  }

  // Counts the derivations of every node below `root` and chooses one for
  // each, with an explicit stack.
  void analyse(Node* root) {
    if (root->visit != Visit::New)
      return;
    struct Frame {
      Node* node;
      std::size_t next;
    };
    std::vector<Frame> frames;
    std::vector<Node*> unresolved;
    auto open = [&](Node* n) {
      n->visit = Visit::Open;
      expandLeo(n);
      frames.push_back({n, 0});
    };
    open(root);
    while (!frames.empty()) {
      Frame& frame = frames.back();
      Node* n = frame.node;
      if (frame.next < n->packed.size()) {
        Packed entry = n->packed[frame.next++];
        for (Node* part : {entry.left, entry.right})
          if (analysable(part) && part->visit == Visit::New)
            open(part);
        continue;
      }
      int total = 0;
      for (const Packed& entry : n->packed)
        total = std::min(2, total + countOf(entry.left) * countOf(entry.right));
      n->count = static_cast<std::uint8_t>(total);
      n->visit = Visit::Done;
      choose(n);
      if (n->choice < 0)
        unresolved.push_back(n);
      frames.pop_back();
    }
    // Nodes on a cycle whose entries all led back into it take a derivation
    // once a part outside the cycle has one.
    for (bool changed = true; changed;) {
      changed = false;
      for (Node* n : unresolved)
        if (n->choice < 0) {
          choose(n);
          changed = changed || n->choice >= 0;
        }
    }
  }

  Node* root(std::size_t end) const {
    return findNode(NodeKind::Symbol, start, 0, 0, static_cast<std::uint32_t>(end));
  }

  Value extract(Node* top) {
    analyse(top);
    struct Task {
      enum class Kind : std::uint8_t { Visit, Empty, Reduce } kind;
      Node* node;
      std::int32_t id; // nonterminal (Empty) or alternative (Reduce)
    };
    std::vector<Task> tasks{{Task::Kind::Visit, top, 0}};
    std::vector<Value> values;
    auto reduce = [&](std::int32_t a) { tasks.push_back({Task::Kind::Reduce, nullptr, a}); };
    auto emptyOf = [&](std::int32_t nonterminal) {
      std::int32_t a = emptyChoice[static_cast<std::size_t>(nonterminal)];
      reduce(a);
      const auto& body = alternative(a).body;
      for (auto s = body.rbegin(); s != body.rend(); ++s)
        tasks.push_back({Task::Kind::Empty, nullptr, *s});
    };
    while (!tasks.empty()) {
      Task task = tasks.back();
      tasks.pop_back();
      switch (task.kind) {
      case Task::Kind::Empty: emptyOf(task.id); break;
      case Task::Kind::Reduce: {
        std::size_t size = static_cast<std::size_t>(length(task.id));
        std::span<Value> body(values.end() - static_cast<std::ptrdiff_t>(size), values.end());
        Value result = alternative(task.id).action(body);
        values.resize(values.size() - size);
        values.push_back(std::move(result));
        break;
      }
      case Task::Kind::Visit: {
        Node* n = task.node;
        if (n->kind == NodeKind::Leaf) {
          values.push_back(n->value);
        } else if (n->kind == NodeKind::Empty) {
          emptyOf(n->id);
        } else if (n->kind == NodeKind::Symbol) {
          const Packed& entry = n->packed[static_cast<std::size_t>(n->choice)];
          reduce(entry.key);
          if (entry.right)
            tasks.push_back({Task::Kind::Visit, entry.right, 0});
        } else {
          const Packed& entry = n->packed[static_cast<std::size_t>(n->choice)];
          tasks.push_back({Task::Kind::Visit, entry.right, 0});
          tasks.push_back({Task::Kind::Visit, entry.left, 0});
        }
        break;
      }
      }
    }
    return std::move(values.back());
  }
};

Forest::Forest(Grammar grammar, std::int32_t start, std::size_t tokenCount, const Scanner& scanner)
    : data(std::make_unique<ForestData>()) {
  ForestData& d = *data;
  d.grammar = std::move(grammar);
  d.start = start;
  d.findEmptyDerivations();
  d.sets.resize(tokenCount + 1);
  for (std::int32_t a : d.grammar.alternativesOf[static_cast<std::size_t>(start)])
    d.add(0, {a, 0, 0, nullptr});
  for (std::uint32_t k = 0;; ++k) {
    d.closeSet(k);
    d.stop = k;
    if (k == tokenCount)
      break;
    d.scan(k, scanner);
    if (d.sets[k + 1].items.empty())
      break;
  }
  d.findExpected();
}

Forest::Forest(Forest&&) noexcept = default;
Forest& Forest::operator=(Forest&&) noexcept = default;
Forest::~Forest() = default;

const std::vector<std::size_t>& Forest::ends() const { return data->ends; }
std::size_t Forest::stop() const { return data->stop; }
const std::vector<std::int32_t>& Forest::expected() const { return data->expected; }

int Forest::count(std::size_t end) {
  Node* top = data->root(end);
  if (!top)
    return 0;
  data->analyse(top);
  return top->count;
}

Value Forest::extract(std::size_t end) {
  Node* top = data->root(end);
  if (!top)
    throw std::logic_error("earley: no derivation to extract");
  return data->extract(top);
}

} // namespace vornale::common::earley::core
