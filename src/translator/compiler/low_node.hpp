#pragma once
// The low-level nodes of the code generator over its traits T (see
// cg_state.hpp).

#include "translator/compiler/function.hpp"
#include "translator/compiler/lowil/node.hpp"

namespace vornale::translator::compiler {

// The node types of the low-level code: instructions over the code
// generator's operands, which also name the targets of calls.
template <typename T> struct LowNodeTypes {
  using DebugContext = typename T::DebugContext;
  using RegClassKey = typename T::RegClassKey;
  using Instruction = typename T::template Instruction<typename T::Operand>;
  using CallOperand = typename T::Operand;
  using Condition = typename T::Condition;
  using LibRoutine = typename T::LibRoutine;
  using Register = typename T::Register;
  using FunctionDecl = compiler::FunctionDecl;
};

template <typename T> using LowNode = lowil::Node<LowNodeTypes<T>>;

} // namespace vornale::translator::compiler
