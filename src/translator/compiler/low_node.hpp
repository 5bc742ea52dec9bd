#pragma once
// The low-level nodes of the code generator over its traits T (see
// cg_state.hpp), and the branch builders' view of those traits: the exit
// nodes the branch builders make are nodes of the code.

#include "translator/compiler/function.hpp"
#include "translator/compiler/lowil/branch.hpp"
#include "translator/compiler/lowil/node.hpp"

namespace vornale::translator::compiler {

namespace ebk {
template <typename T> struct InstrInfo;
}

// The branch builders' view of the traits.
template <typename T> struct BranchTypesOf {
  using DebugContext = typename T::DebugContext;
  using RegClassKey = typename T::RegClassKey;
  template <typename O> using Instruction = typename T::template Instruction<O>;
  using Condition = typename T::Condition;
  using ILOperand = typename T::Operand;
  using AsmOperand = typename T::OperandAddress;
  using LibRoutine = typename T::LibRoutine;
  using Register = typename T::Register;
  using FunctionDecl = compiler::FunctionDecl;
  using InstrInfo = ebk::InstrInfo<T>;
};

// The node types of the low-level code: instructions over the code
// generator's operands, which also name the targets of calls.
template <typename T> using LowNodeTypes = lowil::ExitNodeTypes<BranchTypesOf<T>>;

template <typename T> using LowNode = lowil::Node<LowNodeTypes<T>>;

} // namespace vornale::translator::compiler
