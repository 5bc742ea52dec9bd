#pragma once
// The reduction equations of the leaves that only the stopped program can
// tell (registers, the canonical frame address) and of function calls, which
// the evaluator refuses. Each gives nothing for a tree it does not take.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/target/description.hpp"

#include <expected>
#include <optional>
#include <string>

namespace vornale::debugger::expression {

using ReductionOutcome = std::optional<std::expected<ExpressionTree, std::string>>;

// A register leaf becomes the register's value read through the view of
// the core: a constant of the value's own type, or an address leaf.
ReductionOutcome reduceRegisterLeaf(const EvaluatorValues& values, const ExpressionTree& tree);

// What the frame-address leaf unwinds the stack with.
struct FrameAddressInputs {
  RegisterOperations registerOperations;
  ShowRegister showRegister;
  // Shared: an evaluator outlives the description it was built from.
  std::shared_ptr<const target::DebuggerConfig> config;
  std::optional<frame::ViewFunction> viewFunction;
  std::optional<target::Core> core;
};

// The frame-address leaf becomes an address leaf of the innermost frame's
// canonical frame address, from a fresh unwind of the stack.
ReductionOutcome reduceFrameAddressLeaf(const EvaluatorValues& values,
                                        const FrameAddressInputs& inputs,
                                        const ExpressionTree& tree);

// A function call fails: the program's functions are never called.
ReductionOutcome refuseFunctionCall(const ExpressionTree& tree);

} // namespace vornale::debugger::expression
