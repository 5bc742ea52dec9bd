#pragma once
// A small interpreter of statement graphs for the property tests of the
// conversions over them: it runs a function of integer variables on given
// arguments and gives the value it returns. It knows the statements of a
// body and the trees that the structured test functions use: constants,
// reads of variables, stores and moves (whole or in part, all of the
// value here) into them, addition, subtraction, multiplication,
// and, exclusive or. The elements of an array are reached through its
// decay to a pointer, and through that plus an element count; the fields
// of a struct through a field access, field n as element n. A store of a
// whole array or struct copies all the elements of the one it reads.
// Arithmetic wraps modulo 2^64. A Phi sets its target, on entry from a predecessor,
// to the value of that predecessor's operand; all phis of a block read
// before any of them writes.
//
// Anything else, a read of a variable without a value, a function that
// runs on past its step limit or leaves without a return throws
// std::logic_error.

#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il::statement_interpreter_test {

template <typename D, typename V, typename A> class Interpreter {
public:
  using Graph = GenCFG<Node<D, V, Tree<A>>>;

  explicit Interpreter(const Graph& cfg, std::size_t stepLimit = 100000)
      : cfg_(cfg), stepLimit_(stepLimit) {}

  // The returned value for `arguments`, bound in order to the incoming
  // members of the entry's parameter pairs.
  std::int64_t run(const std::vector<std::int64_t>& arguments) {
    values_.clear();
    arguments_ = arguments;
    std::optional<compiler::Label> from;
    compiler::Label at = cfg_.entry;
    for (std::size_t steps = 0; steps < stepLimit_; ++steps) {
      const auto block = cfg_.graph.find(at);
      if (block == cfg_.graph.end())
        fail("a jump to a label without a block");
      enterPhis(block->second, from);
      for (const auto& m : block->second.middles)
        if (const auto returned = middle(m))
          return static_cast<std::int64_t>(*returned);
      from = at;
      at = next(block->second.last);
    }
    fail("the step limit reached");
  }

private:
  using T = Tree<A>;
  const Graph& cfg_;
  std::size_t stepLimit_;
  // A variable's value is its element 0.
  using Place = std::pair<V, std::uint64_t>;
  std::map<Place, std::uint64_t> values_;
  std::vector<std::int64_t> arguments_;

  [[noreturn]] static void fail(const std::string& why) {
    throw std::logic_error("statement interpreter: " + why);
  }

  std::uint64_t valueOf(const Place& place) const {
    const auto it = values_.find(place);
    if (it == values_.end())
      fail("a read of a variable without a value");
    return it->second;
  }

  // The variable and element that an address names.
  Place placeOf(const T& address) const {
    if (const auto reference = matchRefVar(address))
      return {std::get<2>(*reference), 0};
    if (const auto decayed = matchDecay(address))
      return placeOf(std::get<1>(*decayed));
    if (const auto added = matchAddPtr(address)) {
      const auto [v, element] = placeOf(std::get<2>(*added));
      return {v, element + evaluate(std::get<3>(*added))};
    }
    if (const auto access = matchFieldAccess(address)) {
      const auto [v, element] = placeOf(std::get<1>(*access));
      return {v, element + static_cast<std::uint64_t>(std::get<2>(*access))};
    }
    fail("an address that is not a variable's or an element's");
  }

  void enterPhis(const compiler::Block<Node<D, V, T>>& block,
                 const std::optional<compiler::Label>& from) {
    std::vector<std::pair<V, std::optional<std::uint64_t>>> incoming;
    for (const auto& m : block.middles)
      if (const auto* phi = std::get_if<Phi>(&m)) {
        if constexpr (std::is_same_v<V, VarIdentSSA>) {
          const auto operand = from ? phi->incoming.find(*from) : phi->incoming.end();
          if (operand == phi->incoming.end())
            fail("a phi without an operand for the block run before");
          const auto it = values_.find(Place{operand->second, 0});
          incoming.emplace_back(phi->defined, it == values_.end()
                                                  ? std::nullopt
                                                  : std::optional<std::uint64_t>(it->second));
        } else {
          fail("a phi in a graph of plain variables");
        }
      }
    for (const auto& [target, value] : incoming) {
      if (value)
        values_[Place{target, 0}] = *value;
      else
        values_.erase(Place{target, 0});
    }
  }

  // The returned value when the statement returns.
  std::optional<std::uint64_t> middle(const MiddleNode<D, V, T>& node) {
    if (const auto* enter = std::get_if<Enter<D, V>>(&node)) {
      if (enter->pairs.size() != arguments_.size())
        fail("arguments that do not match the parameters");
      for (std::size_t i = 0; i < arguments_.size(); ++i)
        values_[Place{enter->pairs[i].first, 0}] = static_cast<std::uint64_t>(arguments_[i]);
      for (const auto& [incoming, body] : enter->pairs)
        values_[Place{body, 0}] = values_.at(Place{incoming, 0});
    } else if (const auto* quit = std::get_if<QuitExpr<D, T>>(&node)) {
      const auto store = [&] {
        if (auto whole = matchStore(quit->tree))
          return whole;
        if (auto part = matchMovePart(quit->tree))
          return part;
        return matchMoveLong(quit->tree);
      }();
      if (!store)
        fail("a statement that is not a store");
      const auto& [type, target, value] = *store;
      if (aggregate(type))
        copyWhole(placeOf(target).first, value);
      else
        values_[placeOf(target)] = evaluate(value);
    } else if (const auto* returned = std::get_if<Return<D, T>>(&node)) {
      return evaluate(returned->tree);
    }
    return std::nullopt;
  }

  template <typename Ty> static bool aggregate(const Ty& type) {
    const auto& part = typePart(type);
    return std::holds_alternative<Array<NoAnnotation>>(part) ||
           std::holds_alternative<Struct>(part);
  }

  // The elements of the variable that `value` reads, in place of those of
  // `target`.
  void copyWhole(const V& target, const T& value) {
    const auto read = matchDeref(value);
    if (!read)
      fail("a whole store of something other than a variable");
    const V source = placeOf(std::get<1>(*read)).first;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> elements;
    for (const auto& [place, element] : values_)
      if (place.first == source)
        elements.emplace_back(place.second, element);
    std::erase_if(values_, [&](const auto& entry) { return entry.first.first == target; });
    for (const auto& [index, element] : elements)
      values_[Place{target, index}] = element;
  }

  compiler::Label next(const LastNode<D, T>& node) const {
    if (const auto* jump = std::get_if<Jump<D>>(&node))
      return jump->target;
    if (const auto* cond = std::get_if<CondJump<D, T>>(&node))
      return (evaluate(cond->condition) != 0) == cond->sense ? cond->target : cond->fallThrough;
    if (const auto* s = std::get_if<Switch<D, T>>(&node)) {
      const auto value = static_cast<std::int64_t>(evaluate(s->scrutinee));
      const auto found = s->switchData._cases.find(value);
      return found != s->switchData._cases.end() ? found->second : defaultLabel(s->switchData);
    }
    fail("the exit reached without a return");
  }

  std::uint64_t evaluate(const T& tree) const {
    if (const auto loaded = matchLoadConst(tree)) {
      const auto* value = std::get<1>(*loaded).template get<expr::Value>();
      if (!value)
        fail("a constant that is not a plain value");
      return static_cast<std::uint64_t>(value->value);
    }
    if (const auto deref = matchDeref(tree))
      return valueOf(placeOf(std::get<1>(*deref)));
    const auto both = [&](const auto& match, auto op) -> std::optional<std::uint64_t> {
      if (!match)
        return std::nullopt;
      return op(evaluate(std::get<1>(*match)), evaluate(std::get<2>(*match)));
    };
    if (const auto v = both(matchAdd(tree), [](std::uint64_t a, std::uint64_t b) { return a + b; }))
      return *v;
    if (const auto v = both(matchSub(tree), [](std::uint64_t a, std::uint64_t b) { return a - b; }))
      return *v;
    if (const auto v = both(matchMul(tree), [](std::uint64_t a, std::uint64_t b) { return a * b; }))
      return *v;
    if (const auto v = both(matchAnd(tree), [](std::uint64_t a, std::uint64_t b) { return a & b; }))
      return *v;
    if (const auto v = both(matchXor(tree), [](std::uint64_t a, std::uint64_t b) { return a ^ b; }))
      return *v;
    fail("a tree outside the interpreted subset");
  }
};

template <typename D, typename V, typename A>
std::int64_t runFunction(const GenCFG<Node<D, V, Tree<A>>>& cfg,
                         const std::vector<std::int64_t>& arguments) {
  return Interpreter<D, V, A>(cfg).run(arguments);
}

} // namespace vornale::translator::compiler::il::statement_interpreter_test
