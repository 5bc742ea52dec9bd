#include "translator/compiler/il/structured_function_test_support.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace vornale::translator::compiler::il::structured_function_test {

namespace {

using namespace statement_graph_test;
using type_test::intType;
using type_test::pointerTo;

constexpr std::int64_t dataVariables = 4;
constexpr std::int64_t firstCounter = 5;
constexpr int deepest = 3;
constexpr std::int64_t fuel = firstCounter + deepest;
constexpr std::int64_t array = fuel + 1;
constexpr std::int64_t secondArray = array + 1;
constexpr std::int64_t record = secondArray + 1;
constexpr std::int64_t globalRecord = record + 1;
// The arrays and the struct that statements write element by element or
// whole and read element by element.
constexpr std::array<std::int64_t, 3> aggregates{array, secondArray, record};

T ref(std::int64_t v) {
  return pattern::RefVar<Attr>(pointerTo(intType), noRefIdent, VarIdent{v}, {});
}
T read(std::int64_t v) { return pattern::Deref<Attr>(intType, ref(v)); }
T constant(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }
Middle assign(std::int64_t v, T value) {
  return QuitExpr<Ctx, T>{{}, pattern::Store<Attr>(intType, ref(v), std::move(value))};
}
T minusOne(std::int64_t v) { return pattern::Sub<Attr>(intType, read(v), constant(1)); }

bool isRecord(std::int64_t v) { return v == record || v == globalRecord; }
QualType aggregateType(std::int64_t v) { return isRecord(v) ? pairStruct() : arrayOfTwo(); }

// The address of element 0 or 1 of an array, its decay to a pointer plus
// the index, or of field 0 or 1 of a struct.
T element(std::int64_t v, std::int64_t index) {
  const QualType pointer = pointerTo(intType);
  if (isRecord(v))
    return pattern::FieldAccess<Attr>(pointer, ref(v), index, false);
  T decayed = pattern::Decay<Attr>(pointer, ref(v));
  if (index == 0)
    return decayed;
  return pattern::AddPtr<Attr>(pointer, std::nullopt, std::move(decayed), constant(index));
}
Middle storeElement(std::int64_t v, std::int64_t index, T value) {
  return QuitExpr<Ctx, T>{{}, pattern::Store<Attr>(intType, element(v, index), std::move(value))};
}
T readElement(std::int64_t v, std::int64_t index) {
  return pattern::Deref<Attr>(intType, element(v, index));
}

// All of `source` stored into `target`, of the same type: an array through
// its decay to a pointer, a struct by a store or a move.
Middle storeWhole(std::int64_t target, std::int64_t source, bool move) {
  const QualType type = aggregateType(target);
  T value = pattern::Deref<Attr>(type, ref(source));
  if (!isRecord(target))
    return QuitExpr<Ctx, T>{
        {},
        pattern::Store<Attr>(type, pattern::Decay<Attr>(pointerTo(intType), ref(target)),
                             std::move(value))};
  if (move)
    return QuitExpr<Ctx, T>{{}, pattern::MoveLong<Attr>(type, ref(target), std::move(value))};
  return QuitExpr<Ctx, T>{{}, pattern::Store<Attr>(type, ref(target), std::move(value))};
}

class Generator {
public:
  explicit Generator(std::mt19937& random) : random_(random) {}

  Cfg function() {
    open(fresh());
    middles_.push_back(
        Enter<Ctx, VarIdent>{{}, {{VarIdent{1}, VarIdent{1}}, {VarIdent{2}, VarIdent{2}}}});
    middles_.push_back(assign(3, pattern::Add<Attr>(intType, read(1), constant(below(9)))));
    middles_.push_back(assign(4, pattern::Sub<Attr>(intType, read(2), constant(below(9)))));
    for (std::int64_t counter = firstCounter; counter < fuel; ++counter)
      middles_.push_back(assign(counter, constant(0)));
    middles_.push_back(assign(fuel, constant(below(4))));
    fillElements(array);
    fillElements(globalRecord);
    fill(secondArray, array);
    fill(record, globalRecord);
    statements(0);
    middles_.push_back(Return<Ctx, T>{{}, result()});
    close(exitNode());
    aimJumps();
    return shuffled();
  }

private:
  std::mt19937& random_;
  std::vector<StatementBlock> blocks_;
  std::int64_t next_ = 1;
  std::int64_t current_ = 0;
  std::vector<Middle> middles_;
  // The blocks of blocks_ that end in a jump not yet given its target.
  std::vector<std::size_t> unaimed_;
  std::set<std::int64_t> jumpBlocks_;

  std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(random_() % n); }
  std::int64_t fresh() { return next_++; }
  void open(std::int64_t label) { current_ = label; }
  void close(Last last) {
    blocks_.push_back(block(current_, std::move(middles_), std::move(last)));
    middles_.clear();
  }

  T expression(int depth) {
    if (depth == 0 || below(3) == 0) {
      if (below(3) == 0)
        return constant(below(9) - 4);
      return below(5) == 0 ? readElement(anyAggregate(), below(2)) : read(1 + below(dataVariables));
    }
    T a = expression(depth - 1);
    T b = expression(depth - 1);
    switch (below(4)) {
    case 0: return pattern::Add<Attr>(intType, std::move(a), std::move(b));
    case 1: return pattern::Sub<Attr>(intType, std::move(a), std::move(b));
    case 2: return pattern::Mul<Attr>(intType, std::move(a), std::move(b));
    default: return pattern::Xor<Attr>(intType, std::move(a), std::move(b));
    }
  }

  // Every data variable weighs in, so that a wrong value anywhere shows.
  T result() {
    T sum = read(1);
    const auto add = [&](T value) {
      sum = pattern::Add<Attr>(intType, pattern::Mul<Attr>(intType, std::move(sum), constant(31)),
                               std::move(value));
    };
    for (std::int64_t v = 2; v <= dataVariables; ++v)
      add(read(v));
    for (const std::int64_t v : aggregates)
      for (std::int64_t index = 0; index < 2; ++index)
        add(readElement(v, index));
    return sum;
  }

  std::int64_t anyAggregate() { return aggregates[static_cast<std::size_t>(below(3))]; }

  void fillElements(std::int64_t v) {
    for (std::int64_t index = 0; index < 2; ++index)
      middles_.push_back(storeElement(v, index, constant(below(9))));
  }

  // `v` filled element by element, whole from `source`, or one way on one
  // arm of an if/else and the other way on the other.
  void fill(std::int64_t v, std::int64_t source) {
    const std::int64_t how = below(3);
    if (how == 0) {
      fillElements(v);
    } else if (how == 1) {
      middles_.push_back(storeWhole(v, source, below(2) == 0));
    } else {
      const std::int64_t elements = fresh(), whole = fresh(), join = fresh();
      close(CondJump<Ctx, T>{
          {}, true, pattern::And<Attr>(intType, read(1), constant(1)), L(elements), L(whole)});
      open(elements);
      fillElements(v);
      close(jump(join));
      open(whole);
      middles_.push_back(storeWhole(v, source, below(2) == 0));
      close(jump(join));
      open(join);
    }
  }

  void statements(int depth) {
    for (std::int64_t n = 1 + below(3); n > 0; --n) {
      const std::int64_t kind = depth < deepest ? below(10) : 9;
      if (kind < 2)
        ifElse(depth);
      else if (kind == 2)
        loop(depth);
      else if (kind == 3)
        switchOver(depth);
      else if (kind == 4)
        jumpAnywhere();
      else
        middles_.push_back(assignment(1 + below(dataVariables), expression(2)));
    }
  }

  // A store, now and then a move of the value, whole or in part, or a
  // store into an element of an array or a field of the struct instead, or
  // a store of all of one array into the other or of the global struct
  // into the struct.
  Middle assignment(std::int64_t v, T value) {
    switch (below(9)) {
    case 0: return QuitExpr<Ctx, T>{{}, pattern::MovePart<Attr>(intType, ref(v), std::move(value))};
    case 1: return QuitExpr<Ctx, T>{{}, pattern::MoveLong<Attr>(intType, ref(v), std::move(value))};
    case 2: return storeElement(anyAggregate(), below(2), std::move(value));
    case 3: {
      const std::int64_t target = anyAggregate();
      if (isRecord(target))
        return storeWhole(target, globalRecord, below(2) == 0);
      return storeWhole(target, target == array ? secondArray : array, false);
    }
    default: return assign(v, std::move(value));
    }
  }

  // if (fuel) { fuel := fuel - 1; goto anywhere }: an edge into any block
  // but the entry and the blocks of these jumps, so that loops get several
  // entries. Each such edge is taken only after its test, so the fuel only
  // falls, and the function still ends.
  void jumpAnywhere() {
    const std::int64_t away = fresh(), stay = fresh();
    close(CondJump<Ctx, T>{{}, true, read(fuel), L(away), L(stay)});
    open(away);
    middles_.push_back(assign(fuel, minusOne(fuel)));
    unaimed_.push_back(blocks_.size());
    jumpBlocks_.insert(away);
    close(jump(away));
    open(stay);
  }

  void aimJumps() {
    std::vector<std::int64_t> targets;
    for (std::int64_t label = 2; label < next_; ++label)
      if (!jumpBlocks_.contains(label))
        targets.push_back(label);
    for (const std::size_t b : unaimed_)
      std::get<Jump<Ctx>>(blocks_[b].last).target =
          L(targets[static_cast<std::size_t>(below(static_cast<std::int64_t>(targets.size())))]);
  }

  // An arm that sometimes returns early; what follows the return in its
  // block is never run.
  void arm(int depth, std::int64_t after) {
    statements(depth + 1);
    if (below(8) == 0)
      middles_.push_back(Return<Ctx, T>{{}, result()});
    close(jump(after));
  }

  void ifElse(int depth) {
    const std::int64_t thenLabel = fresh(), elseLabel = fresh(), join = fresh();
    const T condition = pattern::And<Attr>(intType, expression(1), constant(1));
    close(CondJump<Ctx, T>{{}, below(2) == 0, condition, L(thenLabel), L(elseLabel)});
    open(thenLabel);
    arm(depth, join);
    open(elseLabel);
    if (below(3) == 0)
      close(jump(join));
    else
      arm(depth, join);
    open(join);
  }

  // counter := 0..3; while (counter) { ...; counter := (counter - 1) & 3 }:
  // a jump into the body finds the counter at 0 to 3 too, and the loop
  // ends after at most four rounds.
  void loop(int depth) {
    const std::int64_t counter = firstCounter + depth;
    const std::int64_t header = fresh(), body = fresh(), exit = fresh();
    middles_.push_back(assign(counter, constant(below(4))));
    close(jump(header));
    open(header);
    close(CondJump<Ctx, T>{{}, true, read(counter), L(body), L(exit)});
    open(body);
    statements(depth + 1);
    middles_.push_back(
        assign(counter, pattern::And<Attr>(intType, minusOne(counter), constant(3))));
    close(jump(header));
    open(exit);
  }

  // Values 0 to 3 to one to three arms, each arm going on to the join or
  // falling through into the next; a value without a case goes to the
  // default arm or to the join.
  void switchOver(int depth) {
    const std::int64_t arms = 1 + below(3);
    std::vector<std::int64_t> armLabels;
    for (std::int64_t i = 0; i < arms; ++i)
      armLabels.push_back(fresh());
    const std::int64_t join = fresh();
    auto data = newSwitchData(L(join));
    for (std::int64_t value = 0; value < 4; ++value)
      if (below(3) != 0)
        data = addCaseLabel(L(armLabels[below(arms)]), value, data);
    if (below(2) == 0)
      data = addDefaultLabel(L(armLabels[below(arms)]), data);
    close(Switch<Ctx, T>{{}, pattern::And<Attr>(intType, expression(1), constant(3)), data});
    for (std::int64_t i = 0; i < arms; ++i) {
      open(armLabels[i]);
      arm(depth, i + 1 < arms && below(2) == 0 ? armLabels[i + 1] : join);
    }
    open(join);
  }

  // The blocks under a random one-to-one renumbering of their labels.
  Cfg shuffled() {
    std::vector<std::int64_t> numbers(static_cast<std::size_t>(3 * next_));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), random_);
    const auto to = [&](compiler::Label label) {
      return L(numbers[static_cast<std::size_t>(label.number)]);
    };
    std::vector<StatementBlock> renumbered;
    for (StatementBlock b : blocks_) {
      auto& first = std::get<il::Label<Ctx>>(b.first);
      first.label = to(first.label);
      std::visit(
          [&](auto& last) {
            using S = std::remove_cvref_t<decltype(last)>;
            if constexpr (std::is_same_v<S, Jump<Ctx>>) {
              last.target = to(last.target);
            } else if constexpr (std::is_same_v<S, CondJump<Ctx, T>>) {
              last.target = to(last.target);
              last.fallThrough = to(last.fallThrough);
            } else if constexpr (std::is_same_v<S, Switch<Ctx, T>>) {
              auto& data = last.switchData;
              data._breakLabel = to(data._breakLabel);
              if (data._explicitDefaultLabel)
                data._explicitDefaultLabel = to(*data._explicitDefaultLabel);
              for (auto& [value, label] : data._cases)
                label = to(label);
            }
          },
          b.last);
      renumbered.push_back(std::move(b));
    }
    return graphOf(to(L(1)).number, std::move(renumbered));
  }
};

} // namespace

VariableTable integerVariables(std::int64_t count, std::int64_t global) {
  VariableTable table;
  for (std::int64_t n = 1; n <= count; ++n) {
    std::optional<common::Symbol> symbol;
    if (n == global)
      symbol = common::intern("g" + std::to_string(n));
    table.emplace(VarIdent{n}, Variable{"v" + std::to_string(n),
                                        symbol,
                                        intType,
                                        Local{},
                                        false,
                                        {},
                                        common::Pos<>{"f.c", 1, 1}});
  }
  return table;
}

StructuredFunction randomStructuredFunction(std::mt19937& random) {
  VariableTable variables = integerVariables(globalRecord, 4);
  for (const std::int64_t v : {array, secondArray, record, globalRecord})
    variables.at(VarIdent{v}).varType = aggregateType(v);
  variables.at(VarIdent{globalRecord}).varSymbol =
      common::intern("g" + std::to_string(globalRecord));
  return {Generator(random).function(), std::move(variables), {VarIdent{1}, VarIdent{2}}};
}

QualType arrayOfTwo() { return type_test::arrayOf(ArraySizeConst{2}, intType); }

QualType pairStruct() { return type_test::plain(Struct{Tag{TagIdent{1}, "pair"}}); }

} // namespace vornale::translator::compiler::il::structured_function_test
