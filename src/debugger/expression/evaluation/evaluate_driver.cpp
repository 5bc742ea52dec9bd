#include "debugger/expression/evaluation/evaluate.hpp"

#include "debugger/expression/evaluation/evaluate_cast.hpp"
#include "debugger/expression/evaluation/evaluate_compound.hpp"
#include "debugger/expression/evaluation/evaluate_fold.hpp"
#include "debugger/expression/evaluation/evaluate_member.hpp"
#include "debugger/expression/evaluation/evaluate_pointer.hpp"
#include "debugger/expression/evaluation/evaluate_read.hpp"
#include "debugger/expression/evaluation/evaluate_store.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/target/description.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <algorithm>
#include <span>
#include <utility>

namespace vornale::debugger::expression {
namespace {

namespace il = translator::compiler::il;
using L = il::NodeLabel;
using translator::target::nut::Reg;

using Outcome = std::expected<ExpressionTree, std::string>;
using ValueOutcome = std::expected<NutValue, std::string>;
using EvalLeaf = il::Leaf<ExpressionAttribute>;
using LazyAttr = il::AttrLazyTree<kernel::FoundObject, Reg, DQT, kernel::FoundObject>;

// What every evaluation of one evaluator shares.
struct EvaluatorState {
  ShowRegister showRegister;
  FrameAddressInputs frameAddressInputs;
  EvaluatorValues values;
};

class Evaluation;

L nodeLabel(const ExpressionTree& tree) {
  return std::visit([](const auto& node) { return node.label; }, tree.node());
}

// Whether a node of the tree carries a label that a preparation equation
// takes. Without one the preparation pass gives back a tree equal to its
// input and has no effect, so a check of a plain condition skips it.
bool mayNeedPreparation(const ExpressionTree& tree);

// One equation of a pass: applies, with a tree or a failure, or does not
// apply (nothing).
using Equation = std::optional<Outcome> (*)(const Evaluation&, const ExpressionTree&);

// An equation of a table with the one node label it can take, if it takes
// only one: a node of another label goes straight to the next row, as it
// would after the equation's own test of the label.
struct EquationRow {
  std::optional<L> label;
  Equation equation;
};

// One call of `evaluate`: the passes over the tree of one expression.
class Evaluation {
public:
  Evaluation(const EvaluatorState& state, const ParsedExpression<Reg>& expression)
      : state_(state), expression_(expression) {}

  ValueOutcome evaluate(const ExpressionTree& tree) const {
    const auto prepared = mayNeedPreparation(tree) ? prepareTree(tree) : Outcome(tree);
    if (!prepared)
      return std::unexpected(prepared.error());
    const auto reduced = reduceTree(*prepared);
    if (!reduced)
      return std::unexpected(reduced.error());
    return treeValue(*reduced, [this] { return "failed to reduce expression: " + shown(); });
  }

  // The preparation pass over the whole tree, its top node included: the
  // pass is an operation on the children of a node, so the tree is wrapped
  // in a node of its own for it.
  Outcome prepareTree(const ExpressionTree& tree) const {
    const ExpressionTree wrapper =
        il::Unary<ExpressionAttribute>{L::DescendTop, il::QT<DQT>{il::nodeType(tree)}, tree};
    const auto prepared =
        traverseChildren(wrapper, [this](const ExpressionTree& t) { return prepareNode(t); });
    if (!prepared)
      return prepared;
    return std::get<il::Unary<ExpressionAttribute>>(prepared->node()).child;
  }

  Outcome prepareNode(const ExpressionTree& tree) const;

  // Children first, in order; a failure ends the walk before the next child.
  Outcome reduceTree(const ExpressionTree& tree) const {
    const auto rebuilt =
        traverseChildren(tree, [this](const ExpressionTree& t) { return reduceTree(t); });
    if (!rebuilt)
      return rebuilt;
    return reduceNode(*rebuilt);
  }

  Outcome reduceNode(const ExpressionTree& tree) const;

  // The value of a reduced tree; any other tree fails with the text of the
  // failure given.
  template <typename Text>
  ValueOutcome treeValue(const ExpressionTree& tree, const Text& failure) const {
    // A bare variable stands for its storage: its value is its address.
    const auto variableAddress = [this](const ExpressionTree& variable) -> ValueOutcome {
      return varAddress(values(), state_.frameAddressInputs.registerOperations, variable);
    };
    return reducedValue(
        variableAddress, state_.values.valueAssembleModule.get(),
        [&]() -> ValueOutcome { return std::unexpected(failure()); }, tree);
  }

  // The failure of an equation that found no constants to work on.
  std::string evaluationFailure() const { return "failed to evaluate: " + shown(); }

  const EvaluatorValues& values() const { return state_.values; }
  FoldServices foldServices() const {
    return FoldServices{state_.values.valueAssembleModule.get(),
                        [this] { return evaluationFailure(); }};
  }
  // A deferred operand, prepared and reduced when it is needed.
  Outcome reduceDeferred(const ExpressionTree& tree) const {
    const auto prepared = prepareTree(tree);
    if (!prepared)
      return prepared;
    return reduceTree(*prepared);
  }
  // An operand whose value a comparison or a truth test needs: a variable's
  // leaf (`&count`) stands for its address, as it does in `&count + 1`, and
  // becomes an address leaf of its type; any other operand stays as it is.
  Outcome valueOperand(const ExpressionTree& operand) const {
    if (!leafAttribute<VariableAttribute>(operand, L::RefVar))
      return operand;
    const auto address =
        operandAddress(values(), registers(), operand, [this] { return evaluationFailure(); });
    if (!address)
      return std::unexpected(address.error());
    return il::pattern::LoadAddress<ExpressionAttribute>(il::nodeType(operand), *address);
  }
  // A deferred operand reduced, then taken as a value operand.
  Outcome reduceDeferredValue(const ExpressionTree& tree) const {
    const auto reduced = reduceDeferred(tree);
    if (!reduced)
      return reduced;
    return valueOperand(*reduced);
  }
  const FrameAddressInputs& frameAddressInputs() const { return state_.frameAddressInputs; }
  const RegisterOperations& registers() const {
    return state_.frameAddressInputs.registerOperations;
  }
  StoreServices storeServices() const {
    return StoreServices{pointerServices(), [this](const ExpressionTree& operand) {
                           return treeValue(operand, [this] { return evaluationFailure(); });
                         }};
  }
  PointerServices pointerServices() const {
    return PointerServices{values(), registers(),
                           state_.frameAddressInputs.config->normalizeAddress,
                           [this] { return evaluationFailure(); }};
  }

private:
  std::string shown() const {
    return showExpr<Reg>(state_.showRegister,
                         std::bind_front(state_.frameAddressInputs.config->showFullAddress,
                                         kernel::interaction::Interpreter::Console),
                         expression_);
  }

  const EvaluatorState& state_;
  const ParsedExpression<Reg>& expression_;
};

Outcome firstEquation(std::span<const EquationRow> rows, const Evaluation& evaluation,
                      const ExpressionTree& tree, const std::function<Outcome()>& otherwise) {
  const L label = nodeLabel(tree);
  for (const EquationRow& row : rows)
    if (!row.label || *row.label == label)
      if (auto outcome = row.equation(evaluation, tree))
        return *std::move(outcome);
  return otherwise();
}

// --- The preparation equations ---------------------------------------------------------

// `sizeof expr` becomes `sizeof` of the operand's type: the operand is
// never evaluated.
std::optional<Outcome> dropSizeOfOperand(const Evaluation&, const ExpressionTree& tree) {
  const auto size = il::matchSizeOf(tree);
  if (!size || !std::get<2>(*size))
    return std::nullopt;
  const auto& [type, measured, operand] = *size;
  return il::pattern::SizeOf<ExpressionAttribute>(type, il::nodeType(*operand), std::nullopt);
}

// The right operand of && and || is evaluated only if the left one asks
// for it: it is deferred, the left one prepared.
template <L label>
std::optional<Outcome> deferRightOperand(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto logical = label == L::LAnd ? il::matchLAnd(tree) : il::matchLOr(tree);
  if (!logical)
    return std::nullopt;
  const auto& [type, left, right] = *logical;
  const ExpressionTree deferred = il::Binary<ExpressionAttribute>{
      label, il::QT<DQT>{type}, left, il::pattern::LazyTree<ExpressionAttribute>(right)};
  return traverseChildren(deferred,
                          [&](const ExpressionTree& t) { return evaluation.prepareNode(t); });
}

// Only the branch that the condition chooses is evaluated, later.
std::optional<Outcome> deferBranches(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto conditional = il::matchQMark(tree);
  if (!conditional)
    return std::nullopt;
  const auto& [type, condition, ifTrue, ifFalse] = *conditional;
  const auto prepared = evaluation.prepareTree(condition);
  if (!prepared)
    return prepared;
  return il::pattern::QMark<ExpressionAttribute>(
      type, *prepared, il::pattern::LazyTree<ExpressionAttribute>(ifTrue),
      il::pattern::LazyTree<ExpressionAttribute>(ifFalse));
}

// A register assignment is done now, before any reduction; the register
// read back at once stands for it, so that the assignment's value is what
// the register holds (a register keeps only what fits its width).
std::optional<Outcome> assignRegister(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto store = il::matchStore(tree);
  if (!store)
    return std::nullopt;
  const auto& [type, target, assigned] = *store;
  const auto reg = il::matchLoadRegister(target);
  if (!reg)
    return std::nullopt;
  const auto view = currentViewOrFailure(evaluation.values());
  if (!view)
    return std::unexpected(view.error());
  auto reduced = evaluation.reduceTree(assigned);
  if (!reduced)
    return reduced;
  const auto value = evaluation.treeValue(*reduced, [&] { return evaluation.evaluationFailure(); });
  if (!value)
    return std::unexpected(value.error());
  if (const auto written = view->get().setRegisterValue(std::get<1>(*reg), *value); !written)
    return std::unexpected(written.error());
  return *reduceRegisterLeaf(evaluation.values(), target);
}

// A call is refused before anything of it (the function designator, the
// arguments, a register assignment among them) is evaluated.
std::optional<Outcome> functionCall(const Evaluation&, const ExpressionTree& tree) {
  return refuseFunctionCall(tree);
}

// `(*p).a.b` is read once, as the member b at its address.
std::optional<Outcome> memberOfDereference(const Evaluation& evaluation,
                                           const ExpressionTree& tree) {
  return hoistMemberAccess(
      evaluation.values(),
      [&](const ExpressionTree& t) {
        return traverseChildren(
            t, [&](const ExpressionTree& child) { return evaluation.prepareNode(child); });
      },
      tree);
}

constexpr EquationRow prepareEquations[] = {
    {L::Call, functionCall},
    {L::FieldAccess, memberOfDereference},
    {L::SizeOf, dropSizeOfOperand},
    {L::LAnd, deferRightOperand<L::LAnd>},
    {L::LOr, deferRightOperand<L::LOr>},
    {L::QMark, deferBranches},
    {L::Store, assignRegister},
};

bool mayNeedPreparation(const ExpressionTree& tree) {
  const L label = nodeLabel(tree);
  if (std::ranges::any_of(prepareEquations,
                          [label](const EquationRow& row) { return row.label == label; }))
    return true;
  bool found = false;
  il::forEachChild(
      tree, [&found](const ExpressionTree& child) { found = found || mayNeedPreparation(child); });
  return found;
}

Outcome Evaluation::prepareNode(const ExpressionTree& tree) const {
  return firstEquation(prepareEquations, *this, tree, [&] {
    return traverseChildren(tree, [this](const ExpressionTree& t) { return prepareNode(t); });
  });
}

// --- The reduction equations -------------------------------------------------------------

// A leaf that is reduced already: constants, deferred operands, variables.
template <L label, typename Attr>
std::optional<Outcome> unchangedLeaf(const Evaluation&, const ExpressionTree& tree) {
  if (!leafAttribute<Attr>(tree, label))
    return std::nullopt;
  return tree;
}

std::optional<Outcome> registerLeaf(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceRegisterLeaf(evaluation.values(), tree);
}

std::optional<Outcome> frameAddressLeaf(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceFrameAddressLeaf(evaluation.values(), evaluation.frameAddressInputs(), tree);
}

std::optional<Outcome> dereference(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceDereference(evaluation.values(), evaluation.registers(), tree);
}

std::optional<Outcome> constantOffset(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceConstantOffset(evaluation.pointerServices(), tree);
}

std::optional<Outcome> addPtr(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceAddPtr(evaluation.pointerServices(), tree);
}

std::optional<Outcome> subPtr(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceSubPtr(evaluation.pointerServices(), tree);
}

std::optional<Outcome> memberAccess(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceMemberAccess(evaluation.pointerServices(), tree);
}

std::optional<Outcome> store(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceStore(evaluation.storeServices(), tree);
}

std::optional<Outcome> cast(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reduceCast(evaluation.pointerServices(), tree);
}

std::optional<Outcome> pointerDifference(const Evaluation& evaluation, const ExpressionTree& tree) {
  return reducePointerDifference(evaluation.pointerServices(), tree);
}

// The folds of C's operators over constant leaves.

// The parts of an operator node of the label that carries its type.
il::Match<DQT, ExpressionTree, ExpressionTree> binaryParts(L label, const ExpressionTree& tree) {
  switch (label) {
  case L::Add: return il::matchAdd(tree);
  case L::Sub: return il::matchSub(tree);
  case L::Mul: return il::matchMul(tree);
  case L::And: return il::matchAnd(tree);
  case L::Or: return il::matchOr(tree);
  case L::Xor: return il::matchXor(tree);
  case L::Shl: return il::matchShl(tree);
  case L::Shr: return il::matchShr(tree);
  case L::Div: return il::matchDiv(tree);
  case L::Mod: return il::matchMod(tree);
  case L::LAnd: return il::matchLAnd(tree);
  case L::LOr: return il::matchLOr(tree);
  default: evaluateInternalError("no binary operator " + common::show(label));
  }
}
il::Match<DQT, ExpressionTree> unaryParts(L label, const ExpressionTree& tree) {
  switch (label) {
  case L::Not: return il::matchNot(tree);
  case L::Neg: return il::matchNeg(tree);
  case L::LNot: return il::matchLNot(tree);
  default: evaluateInternalError("no unary operator " + common::show(label));
  }
}

std::optional<Outcome> conditional(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = il::matchQMark(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, condition, ifTrue, ifFalse] = *node;
  const auto tested = evaluation.valueOperand(condition);
  if (!tested)
    return tested;
  return foldConditional([&](const ExpressionTree& t) { return evaluation.reduceDeferred(t); },
                         type, *tested, ifTrue, ifFalse);
}

template <L label>
std::optional<Outcome> binaryOperator(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = binaryParts(label, tree);
  if (!node)
    return std::nullopt;
  const auto& [type, left, right] = *node;
  return foldBinaryOperator(evaluation.foldServices(), label, type, left, right);
}

template <L label>
std::optional<Outcome> unaryOperator(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = unaryParts(label, tree);
  if (!node)
    return std::nullopt;
  const auto& [type, operand] = *node;
  if constexpr (label == L::Not)
    return foldComplement(evaluation.foldServices(), type, operand);
  else if constexpr (label == L::Neg)
    return foldNegation(evaluation.foldServices(), type, operand);
  else {
    const auto tested = evaluation.valueOperand(operand);
    if (!tested)
      return tested;
    return foldLogicalNot(evaluation.foldServices(), type, *tested);
  }
}

template <L label>
std::optional<Outcome> logicalOperator(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = binaryParts(label, tree);
  if (!node)
    return std::nullopt;
  const auto& [type, left, right] = *node;
  const auto tested = evaluation.valueOperand(left);
  if (!tested)
    return tested;
  const auto reduce = [&](const ExpressionTree& t) { return evaluation.reduceDeferredValue(t); };
  if constexpr (label == L::LAnd)
    return foldLogicalAnd(evaluation.foldServices(), reduce, type, *tested, right);
  else
    return foldLogicalOr(evaluation.foldServices(), reduce, type, *tested, right);
}

std::optional<Outcome> comparison(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = il::matchCmp(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, relation, left, right] = *node;
  const auto a = evaluation.valueOperand(left);
  if (!a)
    return a;
  const auto b = evaluation.valueOperand(right);
  if (!b)
    return b;
  return foldComparison(evaluation.foldServices(), evaluation.values(), type, relation, *a, *b);
}

// The value of a comma is its right operand's, with the comma's type; the
// left operand, reduced before it, is dropped.
std::optional<Outcome> comma(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = il::matchComma(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, left, right] = *node;
  if (const auto dropped = evaluation.reduceNode(left); !dropped)
    return dropped;
  const auto reduced = evaluation.reduceNode(right);
  if (!reduced)
    return reduced;
  return il::setNodeType(*reduced, type);
}

// Every node that no operator equation took: a compound assignment,
// increment or decrement becomes a `Store` of the combined value.
std::optional<Outcome> compoundAssignment(const Evaluation& evaluation,
                                          const ExpressionTree& tree) {
  return reduceCompoundAssignment(
      evaluation.values(), [&](const ExpressionTree& t) { return evaluation.reduceTree(t); }, tree);
}

// `sizeof` of a type; the preparation pass has made every `sizeof` one.
std::optional<Outcome> sizeOfType(const Evaluation& evaluation, const ExpressionTree& tree) {
  const auto node = il::matchSizeOf(tree);
  if (!node || std::get<2>(*node))
    return std::nullopt;
  const auto& [type, measured, operand] = *node;
  return foldSizeOf(evaluation.foldServices(), type, measured);
}

constexpr EquationRow reduceEquations[] = {
    {L::LoadConst, unchangedLeaf<L::LoadConst, il::AttrExpr<DQT>>},
    {L::LoadAddress, unchangedLeaf<L::LoadAddress, il::AttrAddress<DQT>>},
    {L::LoadAddress, unchangedLeaf<L::LoadAddress, il::AttrAddressField<DQT>>},
    {L::LoadFloat, unchangedLeaf<L::LoadFloat, il::AttrFloat<DQT>>},
    {L::LoadDouble, unchangedLeaf<L::LoadDouble, il::AttrDouble<DQT>>},
    {L::LoadRecord, unchangedLeaf<L::LoadRecord, il::AttrRecord<DQT>>},
    {L::LazyTree, unchangedLeaf<L::LazyTree, LazyAttr>},
    {L::LoadRegister, registerLeaf},
    {L::LoadCFA, frameAddressLeaf},
    {L::RefVar, unchangedLeaf<L::RefVar, VariableAttribute>},
    {L::Deref, dereference},
    {L::AddPtr, addPtr},
    {L::SubPtr, subPtr},
    {std::nullopt, constantOffset}, // Add and Sub
    {L::Sub, pointerDifference},
    {L::FieldAccess, memberAccess},
    {L::QMark, conditional},
    {L::Add, binaryOperator<L::Add>},
    {L::Sub, binaryOperator<L::Sub>},
    {L::Mul, binaryOperator<L::Mul>},
    {L::And, binaryOperator<L::And>},
    {L::Or, binaryOperator<L::Or>},
    {L::Xor, binaryOperator<L::Xor>},
    {L::Shl, binaryOperator<L::Shl>},
    {L::Shr, binaryOperator<L::Shr>},
    {L::Div, binaryOperator<L::Div>},
    {L::Mod, binaryOperator<L::Mod>},
    {L::Not, unaryOperator<L::Not>},
    {L::Neg, unaryOperator<L::Neg>},
    {L::LNot, unaryOperator<L::LNot>},
    {L::LAnd, logicalOperator<L::LAnd>},
    {L::LOr, logicalOperator<L::LOr>},
    {L::Cmp, comparison},
    {L::Comma, comma},
    {L::Cast, cast},
    {L::Store, store},
    {std::nullopt, compoundAssignment}, // every compound assignment and step
    {L::Call, functionCall},
    {L::SizeOf, sizeOfType},
    // Last: a node that no equation takes fails with the evaluation failure.
};

Outcome Evaluation::reduceNode(const ExpressionTree& tree) const {
  return firstEquation(reduceEquations, *this, tree,
                       [this]() -> Outcome { return std::unexpected(evaluationFailure()); });
}

} // namespace

bool isConstantLeaf(const ExpressionTree& tree) {
  return leafAttribute<il::AttrAddress<DQT>>(tree, L::LoadAddress) ||
         leafAttribute<il::AttrFloat<DQT>>(tree, L::LoadFloat) ||
         leafAttribute<il::AttrRecord<DQT>>(tree, L::LoadRecord) ||
         leafAttribute<il::AttrDouble<DQT>>(tree, L::LoadDouble);
}

std::expected<NutValue, std::string>
reducedValue(const std::function<std::expected<NutValue, std::string>(const ExpressionTree&)>&
                 variableAddress,
             const ValueAssembleModule& values,
             const std::function<std::expected<NutValue, std::string>()>& fallback,
             const ExpressionTree& tree) {
  if (leafAttribute<VariableAttribute>(tree, L::RefVar))
    return variableAddress(tree);
  if (leafAttribute<il::AttrExpr<DQT>>(tree, L::LoadConst) || isConstantLeaf(tree))
    return values.toValueConst(std::get<EvalLeaf>(tree.node()));
  return fallback();
}

namespace {

// The state of an evaluator over the inputs, the description shared as
// given.
EvaluatorState evaluatorState(RegisterOperations registerOperations, ShowRegister showRegister,
                              std::shared_ptr<const target::DebuggerConfig> config, Endian endian,
                              std::optional<frame::ViewFunction> viewFunction,
                              std::optional<target::Core> core, const EvalContext<Reg>& context) {
  EvaluatorValues values = evaluatorValues(*config, endian, viewFunction, core, context);
  return EvaluatorState{
      showRegister,
      FrameAddressInputs{std::move(registerOperations), std::move(showRegister), std::move(config),
                         std::move(viewFunction), std::move(core)},
      std::move(values),
  };
}

} // namespace

EvaluatorModule evaluator(RegisterOperations registerOperations, ShowRegister showRegister,
                          const target::DebuggerConfig& config, Endian endian,
                          std::optional<frame::ViewFunction> viewFunction,
                          std::optional<target::Core> core, const EvalContext<Reg>& context) {
  const auto state = std::make_shared<const EvaluatorState>(
      evaluatorState(std::move(registerOperations), std::move(showRegister),
                     std::make_shared<const target::DebuggerConfig>(config), endian,
                     std::move(viewFunction), std::move(core), context));
  const EvaluatorValues& values = state->values;
  return EvaluatorModule{
      .evaluate =
          [state](const ParsedExpression<Reg>& expression, const ExpressionTree& tree) {
            return Evaluation(*state, expression).evaluate(tree);
          },
      .evalContextDWARF =
          [values](std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>> func,
                   std::optional<Endian> override) {
            return evalContextDWARF(
                values, [func = std::move(func)] { return func; }, override);
          },
      .variableValue =
          [values, registers = state->frameAddressInputs.registerOperations](
              const ScopeVariable& variable) { return variableValue(values, registers, variable); },
      .valueAssembleModule = values.valueAssembleModule,
      .eReadMemory = common::Lazy<std::expected<ReadMemory, std::string>>(
          [values]() -> std::expected<ReadMemory, std::string> {
            const auto view = currentViewOrFailure(values);
            if (!view)
              return std::unexpected(view.error());
            return view->get().readMemory;
          }),
      .inContext = [values]() -> std::vector<ScopeVariable> {
        if (!values.debugInfo)
          return {};
        return scopeVariables(values.scope.scopes);
      },
  };
}

std::expected<NutValue, std::string>
evaluateExpression(RegisterOperations registerOperations, ShowRegister showRegister,
                   const target::DebuggerConfig& config, Endian endian,
                   std::optional<frame::ViewFunction> viewFunction,
                   std::optional<target::Core> core, const EvalContext<Reg>& context,
                   const ParsedExpression<Reg>& expression, const ExpressionTree& tree) {
  // The evaluation ends before the call returns, so the description is not
  // copied: the state refers to the caller's.
  const EvaluatorState state = evaluatorState(
      std::move(registerOperations), std::move(showRegister),
      std::shared_ptr<const target::DebuggerConfig>(std::shared_ptr<void>(), &config), endian,
      std::move(viewFunction), std::move(core), context);
  return Evaluation(state, expression).evaluate(tree);
}

} // namespace vornale::debugger::expression
