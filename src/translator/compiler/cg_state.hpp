#pragma once
// The two states the code generator works on. The function state CGState
// holds everything about the function being compiled, from its IL through
// the low-level blocks being produced to its frames and spill bookkeeping;
// the compilation state CState holds what outlives one function: the
// supplies of fresh labels and identifiers, the program's variables and the
// target's support functions (CGHelpers).
//
// A code-generation step is a callable R(CGState<T>&, CState<T>&), a
// compilation step a callable R(CState<T>&); a compilation step runs inside
// a code-generation step by being handed its CState. A step that fails with
// a message raises the fatal error of that message; both states it worked on
// are then abandoned, and whoever catches the failure continues from states
// it saved before (a checkpoint, for instance).
//
// Records are plain structs with public fields. Each field `_name` of
// CGState and CState also has the accessor pair `name()` (the value) and
// `name(v)` (a copy with only that field replaced), field_accessor.hpp.
//
// One traits parameter T names the target's types:
//   T::TargetRecord        the target record the assembler setup selects
//   T::AssemblerFunctions  the target functions the assembler setup builds
//                          from that record (they fix the assembler state,
//                          the instructions over operand addresses, the
//                          frame register and the source context the
//                          assembler's code generation uses)
//   T::DebugContext        the annotation of IL and low-level nodes
//   T::Options             the run's options
//   T::Register            the code generator's registers
//   T::LocationRegister    the registers variables live in
//   T::RegClassKey         the key of a register class
//   T::FrameRegister       the registers of stack frames and tree attributes
//   T::DisasmContext       the assembler setup's disassembly context
//   T::LibRoutine          a run-time library entry
//   T::Instruction<O>      the instruction form over an operand type O
//   T::Condition           a branch condition
//   T::Operand             the code generator's operand
//   T::OperandAddress      an operand address of emitted instructions

#include "common/base_types.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/expr.hpp"
#include "object/il/variable/var_ident_ssa.hpp"
#include "object/rt_attr.hpp"
#include "object/stack_ident.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/compiler/cg/node_label.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/field_accessor.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/il/vla.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/low_node.hpp"
#include "translator/compiler/lowil/inline_assembler/data.hpp"
#include "translator/compiler/lowil/node.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {
struct Directive;
}

namespace vornale::translator::compiler {

template <typename T> struct CGState;
template <typename T> struct CState;

template <typename T, typename R> using CGStep = std::function<R(CGState<T>&, CState<T>&)>;
template <typename T, typename R> using CStep = std::function<R(CState<T>&)>;

// A block being built: its entry node and the middle nodes so far, no end
// yet.
template <GraphNode N> struct OpenBlock {
  FirstOf<N> first;
  std::vector<MiddleOf<N>> middles;
};

// The function being compiled: an IL graph over single-assignment
// variables and trees, with its single-assignment variable table.
template <typename T>
using CGFunction = Function<GenCFG<il::Node<typename T::DebugContext, il::VarIdentSSA,
                                            TreeQT<typename T::FrameRegister, il::VarIdentSSA>>>,
                            il::VariablesSSA, typename T::LibRoutine, typename T::LocationRegister,
                            typename T::FrameRegister>;

// The prologue and epilogue generators of a function and the library
// entries they need.
template <typename T>
using PreludePair =
    std::tuple<CGStep<T, void>, CGStep<T, void>, std::vector<typename T::LibRoutine>>;

// One spill action: for a register-class key and an operand, the step that
// yields the operand to use instead.
template <typename T>
using SpillAction = std::function<CGStep<T, typename T::Operand>(const typename T::RegClassKey&,
                                                                 const typename T::Operand&)>;

// One entry of the spill stack. What the two integers mean is up to the
// passes that push entries.
template <typename T>
using SpillStackEntry = std::tuple<typename T::Operand, std::vector<SpillAction<T>>, cg::SpillParam,
                                   std::vector<cg::StackRegionIdent>, std::int64_t, std::int64_t>;

// The target's support functions; read only.
template <typename T> struct CGHelpers {
  using Operand = typename T::Operand;
  using OperandAddress = typename T::OperandAddress;

  std::function<common::BitSize(const QualType&)> typeSize;
  std::function<common::StorageSize(const QualType&)> sizeOf;
  assembler::AsConfig<typename T::FrameRegister> asConfig;
  typename T::Options options;
  std::function<expr::Expr(Label)> labelToExpr;
  std::function<bool(const il::VarIdentSSA&)> addressTakenSSA;
  // By function name.
  std::map<std::string, std::pair<std::optional<expr::Expr>, Operand>> amigaCall;
  assembler::AssemblerSetup<typename T::Options, typename T::TargetRecord,
                            typename T::AssemblerFunctions, typename T::DisasmContext>
      assemblerSetup;
  std::function<Operand(const OperandAddress&)> raiseOpAdr;
  std::function<std::optional<assembler::Directive>(
      const typename T::template Instruction<OperandAddress>&)>
      unwrapper;
  lowil::InlineAssembler<T::template Instruction, typename T::Condition, Operand, OperandAddress>
      inlineAssembler;
};

// The state of the function being compiled.
template <typename T> struct CGState {
  using Node = LowNode<T>;
  using Frames = cg::StackFrames<typename T::FrameRegister>;

  // The completed blocks, by entry label.
  BlockMap<Node> _body;
  // The block being built; none between blocks.
  std::optional<OpenBlock<Node>> _block;
  // The labels generated code refers to.
  std::set<Label> _referencedLabels;
  // The runtime attributes the generated code requires, one per key.
  std::map<RTAttrKey, RTAttr> _extraRTAttrs;
  CGFunction<T> _function;
  // The debug context of the code being generated now.
  typename T::DebugContext _debugContext;
  // The operand that stands for a register variable.
  std::function<typename T::Operand(const il::VarIdentSSA&)> _regVarOperand;
  PreludePair<T> _preludePair;
  // As laid out so far.
  Frames _stackFrames;
  Frames _finalStackFrames;
  // An adjustment in bytes per region.
  std::map<cg::StackRegionIdent, common::StorageSize> _stackAreaAdjusts;
  std::vector<SpillStackEntry<T>> _spillStack;
  // The stack each dynamically sized region lives on.
  std::map<cg::StackRegionIdent, cg::StackIdent> _dynamicStackAreas;
  // The dynamic block of each stack.
  std::map<cg::StackIdent, cg::StackBlock<typename T::FrameRegister>> _dynamicStacks;
  // The operators recorded for backing off the stack offset of a variable
  // reference.
  std::map<std::pair<il::VarIdentSSA, il::RefIdent>, std::set<cg::NodeLabel>> _backOffStackOffset;
  il::UsingVLA<typename T::Register> _funUsingVLA;
  // The class of a register.
  std::function<cg::RegClass<typename T::RegClassKey, typename T::Register>(
      const typename T::Register&)>
      _rcfun;
  // Stack-frame limits with the operator each belongs to.
  std::vector<std::pair<common::StorageSize, cg::NodeLabel>> _stackFrameLimits;
  // The operands of the parameters of inline code.
  std::vector<typename T::Operand> _inlineParameterList;

  VORNALE_FIELD_ACCESSOR(CGState, body, _body)
  VORNALE_FIELD_ACCESSOR(CGState, block, _block)
  VORNALE_FIELD_ACCESSOR(CGState, referencedLabels, _referencedLabels)
  VORNALE_FIELD_ACCESSOR(CGState, extraRTAttrs, _extraRTAttrs)
  VORNALE_FIELD_ACCESSOR(CGState, function, _function)
  VORNALE_FIELD_ACCESSOR(CGState, debugContext, _debugContext)
  VORNALE_FIELD_ACCESSOR(CGState, regVarOperand, _regVarOperand)
  VORNALE_FIELD_ACCESSOR(CGState, preludePair, _preludePair)
  VORNALE_FIELD_ACCESSOR(CGState, stackFrames, _stackFrames)
  VORNALE_FIELD_ACCESSOR(CGState, finalStackFrames, _finalStackFrames)
  VORNALE_FIELD_ACCESSOR(CGState, stackAreaAdjusts, _stackAreaAdjusts)
  VORNALE_FIELD_ACCESSOR(CGState, spillStack, _spillStack)
  VORNALE_FIELD_ACCESSOR(CGState, dynamicStackAreas, _dynamicStackAreas)
  VORNALE_FIELD_ACCESSOR(CGState, dynamicStacks, _dynamicStacks)
  VORNALE_FIELD_ACCESSOR(CGState, backOffStackOffset, _backOffStackOffset)
  VORNALE_FIELD_ACCESSOR(CGState, funUsingVLA, _funUsingVLA)
  VORNALE_FIELD_ACCESSOR(CGState, rcfun, _rcfun)
  VORNALE_FIELD_ACCESSOR(CGState, stackFrameLimits, _stackFrameLimits)
  VORNALE_FIELD_ACCESSOR(CGState, inlineParameterList, _inlineParameterList)
};

// The compilation state. The identifier supplies hand out the numbers of
// fresh VarIdent, VarIdentSSA and RefIdent values.
template <typename T> struct CState {
  // The fresh labels; the first listed is handed out next.
  Supply _freeLabels;
  il::VariableTable _variables;
  Supply _freeVarIdents;
  Supply _freeVarIdentSSAs;
  Supply _freeRefIdents;
  CGHelpers<T> _cgHelpers;

  VORNALE_FIELD_ACCESSOR(CState, freeLabels, _freeLabels)
  VORNALE_FIELD_ACCESSOR(CState, variables, _variables)
  VORNALE_FIELD_ACCESSOR(CState, freeVarIdents, _freeVarIdents)
  VORNALE_FIELD_ACCESSOR(CState, freeVarIdentSSAs, _freeVarIdentSSAs)
  VORNALE_FIELD_ACCESSOR(CState, freeRefIdents, _freeRefIdents)
  VORNALE_FIELD_ACCESSOR(CState, cgHelpers, _cgHelpers)
};

// A copy of the whole compilation state.
template <typename T> using Checkpoint = CState<T>;

// The next number of the label supply, which the rest replaces. An empty
// supply is the internal error "fresh label supply exhausted".
std::int64_t takeFreshLabel(Supply& labels);

// A fresh unique number, drawn at the compilation level.
template <typename T> std::int64_t freshUnique(CState<T>& state) {
  return takeFreshLabel(state._freeLabels);
}

// The same inside a function step: drawn from the compilation state below,
// the function state untouched.
template <typename T> std::int64_t freshUnique(CGState<T>&, CState<T>& state) {
  return freshUnique(state);
}

template <typename T> Checkpoint<T> checkpoint(const CState<T>& state) { return state; }

// Undoes everything since the checkpoint: numbers and identifiers drawn
// become available again, changes to the variables and helpers are
// dropped. No function state is involved.
template <typename T> void restore(CState<T>& state, Checkpoint<T> saved) {
  state = std::move(saved);
}

} // namespace vornale::translator::compiler
