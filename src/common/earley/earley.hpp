#pragma once
// A general context-free parser over token lists (Earley's algorithm), for
// grammars that are left- or right-recursive and ambiguous as written.
//
// A grammar is written as productions: terminals (tests on one token),
// rules (slots created first and defined later, so that rules may refer to
// one another in any order), sequences, ordered alternatives, repetitions,
// constants and labels. `run` parses a token list and reports every end j
// at which a complete derivation of the start production covers the tokens
// [0, j), the position k where the parse stopped, the labels expected there
// and the tokens from k on.
//
// Every parse is kept in a shared packed forest. `count` says whether the
// derivations at an end are none, one or more (2 stands for "two or more";
// all parses are never enumerated), and `extract` builds the value of one
// derivation: at an ambiguous point the alternative of highest priority
// wins (the lower rank; by default an alternative's position in its `alt`),
// then the earliest split. Actions run only on the extracted derivation.
//
// The typed layer here (`Prod`, `Rule`) compiles to an untyped core of
// BNF rules over type-erased values; repetitions, sequences and labels
// become anonymous nonterminals of that core.

#include <algorithm>
#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornale::common::earley {

namespace core {

using Value = std::any;
// Combines the values of an alternative's body, in body order, into the
// value of the alternative.
using Action = std::function<Value(std::span<Value>)>;

// A symbol of a body: a nonterminal n >= 0, or the terminal t as -1 - t.
using Symbol = std::int32_t;
constexpr Symbol terminalSymbol(std::int32_t terminal) { return -1 - terminal; }

struct Alternative {
  std::int32_t nonterminal;
  std::vector<Symbol> body;
  Action action;
  std::int32_t rank;
};

// BNF rules over terminal numbers; labels are numbers the caller maps to
// its own values.
struct Grammar {
  std::int32_t terminals = 0;
  std::vector<std::optional<std::int32_t>> labels;       // by nonterminal
  std::vector<std::vector<std::int32_t>> alternativesOf; // by nonterminal
  std::vector<Alternative> alternatives;

  std::int32_t addTerminal() { return terminals++; }
  std::int32_t addNonterminal(std::optional<std::int32_t> label);
  void addAlternative(std::int32_t nonterminal, std::vector<Symbol> body, Action action,
                      std::int32_t rank);
};

// The value a terminal's test gives for the token at a position, or none.
using Scanner = std::function<std::optional<Value>(std::int32_t terminal, std::size_t position)>;

struct ForestData;

// The result of one run: the report and the forest of every parse.
class Forest {
public:
  Forest(Grammar grammar, std::int32_t start, std::size_t tokenCount, const Scanner& scan);
  Forest(Forest&&) noexcept;
  Forest& operator=(Forest&&) noexcept;
  ~Forest();

  // Ascending ends j of complete derivations of the start over [0, j).
  const std::vector<std::size_t>& ends() const;
  // The last position whose set of items is not empty.
  std::size_t stop() const;
  // The label numbers expected at the stop position, each once, in the order
  // the walk meets them.
  const std::vector<std::int32_t>& expected() const;
  // 0, 1, or 2 for two or more derivations of the start over [0, end).
  int count(std::size_t end);
  // The value of the derivation of highest priority over [0, end); only when
  // count(end) > 0.
  Value extract(std::size_t end);

private:
  std::unique_ptr<ForestData> data;
};

} // namespace core

template <typename Token> struct ProductionNode;
template <typename Token> using NodePtr = std::shared_ptr<const ProductionNode<Token>>;

template <typename Token> struct RuleSlot { NodePtr<Token> definition; };

// One production of the typed layer, before compilation to the core.
template <typename Token> struct ProductionNode {
  enum class Kind : std::uint8_t {
    Terminal,
    Rule,
    Sequence,
    Alternatives,
    Many,
    Pure,
    Label,
    Ranked
  };
  Kind kind;
  std::function<std::optional<core::Value>(const Token&)> test; // Terminal
  std::weak_ptr<RuleSlot<Token>> rule;                          // Rule
  std::vector<NodePtr<Token>> parts;                            // the others but Pure
  core::Action action;                                          // Sequence; Many: append
  core::Value constant;                                         // Pure; Many: the empty list
  std::optional<Token> label;                                   // Label
  std::int32_t rank = 0;                                        // Ranked
};

// A production of values of type V.
template <typename Token, typename V> class Prod {
public:
  using Value = V;
  explicit Prod(NodePtr<Token> node) : node_(std::move(node)) {}
  const NodePtr<Token>& node() const { return node_; }

private:
  NodePtr<Token> node_;
};

// A rule slot: create it, refer to it anywhere, define it once before a run.
// Productions refer to the slot weakly, so the Rule must outlive the runs.
template <typename Token, typename V> class Rule {
public:
  Rule() : slot_(std::make_shared<RuleSlot<Token>>()) {}
  void define(const Prod<Token, V>& production) {
    if (slot_->definition)
      throw std::logic_error("earley: a rule is defined twice");
    slot_->definition = production.node();
  }
  operator Prod<Token, V>() const {
    auto node = std::make_shared<ProductionNode<Token>>();
    node->kind = ProductionNode<Token>::Kind::Rule;
    node->rule = slot_;
    return Prod<Token, V>(std::move(node));
  }

private:
  std::shared_ptr<RuleSlot<Token>> slot_;
};

namespace detail {

template <typename Token>
std::shared_ptr<ProductionNode<Token>> makeNode(typename ProductionNode<Token>::Kind kind) {
  auto node = std::make_shared<ProductionNode<Token>>();
  node->kind = kind;
  return node;
}

template <typename V> V take(core::Value& value) { return std::any_cast<V>(std::move(value)); }

} // namespace detail

// A terminal: `test` takes one token and gives std::optional<V>.
template <typename Token, typename Test> auto terminal(Test test) {
  using V = typename std::invoke_result_t<Test, const Token&>::value_type;
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Terminal);
  node->test = [test = std::move(test)](const Token& token) -> std::optional<core::Value> {
    auto value = test(token);
    if (!value)
      return std::nullopt;
    return core::Value(std::move(*value));
  };
  return Prod<Token, V>(std::move(node));
}

// The two productions in sequence, their values combined by `combine`.
template <typename Token, typename A, typename B, typename Combine>
auto seq(const Prod<Token, A>& first, const Prod<Token, B>& second, Combine combine) {
  using V = std::invoke_result_t<Combine, A, B>;
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Sequence);
  node->parts = {first.node(), second.node()};
  node->action = [combine = std::move(combine)](std::span<core::Value> values) {
    return core::Value(combine(detail::take<A>(values[0]), detail::take<B>(values[1])));
  };
  return Prod<Token, V>(std::move(node));
}

// The production's value transformed by `transform`.
template <typename Token, typename A, typename Transform>
auto map(const Prod<Token, A>& production, Transform transform) {
  using V = std::invoke_result_t<Transform, A>;
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Sequence);
  node->parts = {production.node()};
  node->action = [transform = std::move(transform)](std::span<core::Value> values) {
    return core::Value(transform(detail::take<A>(values[0])));
  };
  return Prod<Token, V>(std::move(node));
}

// The two in sequence, keeping the first value.
template <typename Token, typename A, typename B>
Prod<Token, A> keepLeft(const Prod<Token, A>& first, const Prod<Token, B>& second) {
  return seq(first, second, [](A a, B) { return a; });
}

// The two in sequence, keeping the second value.
template <typename Token, typename A, typename B>
Prod<Token, B> keepRight(const Prod<Token, A>& first, const Prod<Token, B>& second) {
  return seq(first, second, [](A, B b) { return b; });
}

// An alternative of `alt` with an explicit rank (lower wins; an unranked
// alternative's rank is its position). Elsewhere it is the production itself.
template <typename Token, typename V>
Prod<Token, V> ranked(std::int32_t rank, const Prod<Token, V>& production) {
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Ranked);
  node->parts = {production.node()};
  node->rank = rank;
  return Prod<Token, V>(std::move(node));
}

// Ordered alternatives: where several derive the same tokens, the one of
// lowest rank wins.
template <typename Token, typename V> Prod<Token, V> alt(std::vector<Prod<Token, V>> alternatives) {
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Alternatives);
  for (const auto& alternative : alternatives)
    node->parts.push_back(alternative.node());
  return Prod<Token, V>(std::move(node));
}

// Zero or more repetitions, their values in order.
template <typename Token, typename V>
Prod<Token, std::vector<V>> many(const Prod<Token, V>& production) {
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Many);
  node->parts = {production.node()};
  node->constant = std::vector<V>{};
  node->action = [](std::span<core::Value> values) {
    auto list = detail::take<std::vector<V>>(values[0]);
    list.push_back(detail::take<V>(values[1]));
    return core::Value(std::move(list));
  };
  return Prod<Token, std::vector<V>>(std::move(node));
}

// Matches no token and yields `value`.
template <typename Token, typename V> Prod<Token, V> pure(V value) {
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Pure);
  node->constant = std::move(value);
  return Prod<Token, V>(std::move(node));
}

// The production, named by `name` in the expected labels of a failed parse;
// what it contains is not listed.
template <typename Token, typename V>
Prod<Token, V> label(Token name, const Prod<Token, V>& production) {
  auto node = detail::makeNode<Token>(ProductionNode<Token>::Kind::Label);
  node->parts = {production.node()};
  node->label = std::move(name);
  return Prod<Token, V>(std::move(node));
}

namespace detail {

// Turns productions into core rules, each shared node once.
template <typename Token> class Compiler {
public:
  core::Grammar grammar;
  std::vector<std::function<std::optional<core::Value>(const Token&)>> tests;
  std::vector<Token> labels;

  core::Symbol symbolOf(const NodePtr<Token>& node) {
    using Kind = typename ProductionNode<Token>::Kind;
    const void* key = node->kind == Kind::Rule ? static_cast<const void*>(lockedRule(*node).get())
                                               : static_cast<const void*>(node.get());
    if (auto known = symbols_.find(key); known != symbols_.end())
      return known->second;
    switch (node->kind) {
    case Kind::Terminal: {
      core::Symbol symbol = core::terminalSymbol(grammar.addTerminal());
      tests.push_back(node->test);
      symbols_.emplace(key, symbol);
      return symbol;
    }
    case Kind::Ranked: return symbolOf(node->parts[0]);
    case Kind::Label: return wrap(key, labelNumber(*node->label), node->parts[0]);
    case Kind::Rule: {
      auto slot = lockedRule(*node);
      if (!slot->definition)
        throw std::logic_error("earley: a rule is used but never defined");
      return wrap(key, std::nullopt, slot->definition);
    }
    case Kind::Pure: {
      std::int32_t nonterminal = fresh(key, std::nullopt);
      grammar.addAlternative(
          nonterminal, {}, [value = node->constant](std::span<core::Value>) { return value; }, 0);
      return nonterminal;
    }
    case Kind::Sequence: {
      std::int32_t nonterminal = fresh(key, std::nullopt);
      std::vector<core::Symbol> body;
      for (const auto& part : node->parts)
        body.push_back(symbolOf(part));
      grammar.addAlternative(nonterminal, std::move(body), node->action, 0);
      return nonterminal;
    }
    case Kind::Alternatives: {
      std::int32_t nonterminal = fresh(key, std::nullopt);
      for (std::size_t i = 0; i < node->parts.size(); ++i) {
        const auto& part = node->parts[i];
        std::int32_t rank = part->kind == Kind::Ranked ? part->rank : static_cast<std::int32_t>(i);
        grammar.addAlternative(nonterminal, {symbolOf(part)}, passOn, rank);
      }
      return nonterminal;
    }
    case Kind::Many: {
      std::int32_t nonterminal = fresh(key, std::nullopt);
      grammar.addAlternative(
          nonterminal, {}, [empty = node->constant](std::span<core::Value>) { return empty; }, 0);
      grammar.addAlternative(nonterminal, {nonterminal, symbolOf(node->parts[0])}, node->action, 1);
      return nonterminal;
    }
    }
    throw std::logic_error("earley: unknown production");
  }

private:
  std::unordered_map<const void*, core::Symbol> symbols_;

  // Equal labels share a number, so that each is expected once.
  std::int32_t labelNumber(const Token& name) {
    auto known = std::find(labels.begin(), labels.end(), name);
    if (known == labels.end())
      known = labels.insert(labels.end(), name);
    return static_cast<std::int32_t>(known - labels.begin());
  }

  static core::Value passOn(std::span<core::Value> values) { return std::move(values[0]); }

  static std::shared_ptr<RuleSlot<Token>> lockedRule(const ProductionNode<Token>& node) {
    auto slot = node.rule.lock();
    if (!slot)
      throw std::logic_error("earley: a rule is used after it was destroyed");
    return slot;
  }

  std::int32_t fresh(const void* key, std::optional<std::int32_t> label) {
    std::int32_t nonterminal = grammar.addNonterminal(label);
    symbols_.emplace(key, nonterminal);
    return nonterminal;
  }

  // A nonterminal with the one alternative `inner`, its value passed on.
  std::int32_t wrap(const void* key, std::optional<std::int32_t> label,
                    const NodePtr<Token>& inner) {
    std::int32_t nonterminal = fresh(key, label);
    grammar.addAlternative(nonterminal, {symbolOf(inner)}, passOn, 0);
    return nonterminal;
  }
};

} // namespace detail

// One run over a token list.
template <typename Token, typename V> class Parse {
public:
  Parse(core::Forest forest, std::vector<Token> expected, std::vector<Token> unconsumed)
      : forest_(std::move(forest)), expected_(std::move(expected)),
        unconsumed_(std::move(unconsumed)) {}

  const std::vector<std::size_t>& ends() const { return forest_.ends(); }
  std::size_t stop() const { return forest_.stop(); }
  const std::vector<Token>& expected() const { return expected_; }
  const std::vector<Token>& unconsumed() const { return unconsumed_; }
  // 0, 1, or 2 for two or more derivations over the tokens [0, end).
  int count(std::size_t end) { return forest_.count(end); }
  // The derivation of highest priority over [0, end); only when count(end) > 0.
  V extract(std::size_t end) {
    core::Value value = forest_.extract(end);
    return detail::take<V>(value);
  }

private:
  core::Forest forest_;
  std::vector<Token> expected_;
  std::vector<Token> unconsumed_;
};

// Parses `tokens` from `start`.
template <typename Token, typename V>
Parse<Token, V> run(const Prod<Token, V>& start, std::span<const Token> tokens) {
  detail::Compiler<Token> compiler;
  core::Symbol startSymbol = compiler.symbolOf(start.node());
  // The start as a nonterminal of its own, so that a terminal start has ends.
  std::int32_t top = compiler.grammar.addNonterminal(std::nullopt);
  compiler.grammar.addAlternative(
      top, {startSymbol}, [](std::span<core::Value> values) { return std::move(values[0]); }, 0);
  core::Forest forest(std::move(compiler.grammar), top, tokens.size(),
                      [&](std::int32_t terminal, std::size_t position) {
                        return compiler.tests[static_cast<std::size_t>(terminal)](tokens[position]);
                      });
  std::vector<Token> expected;
  for (std::int32_t label : forest.expected())
    expected.push_back(compiler.labels[static_cast<std::size_t>(label)]);
  std::vector<Token> unconsumed(tokens.begin() + static_cast<std::ptrdiff_t>(forest.stop()),
                                tokens.end());
  return Parse<Token, V>(std::move(forest), std::move(expected), std::move(unconsumed));
}

} // namespace vornale::common::earley
