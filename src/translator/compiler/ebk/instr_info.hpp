#pragma once
// What the low-level optimiser learns from a target about its instructions:
// sizes, inverted conditions, pseudo instructions, the registers that
// instructions, conditions and library calls use and define, side effects,
// the value-context analysis, peephole rewriting, cross-call optimisation
// and the merging of functions into one section. Also the use/def pairs and
// the joins of optional facts and of flag records.
//
// Over the code generator's traits T (see cg_state.hpp); the value-context
// facts are T::CpuState. Registers in register sets are stored under their
// enumeration numbers.

#include "common/flags.hpp"
#include "common/options/internal.hpp"
#include "object/expr/expr.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/low_node.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::ebk {

// A pair of register sets: the registers used, then those defined.
using UseDef = std::pair<IntSet, IntSet>;

inline const IntSet noUse{};
inline const IntSet noDef{};
inline const UseDef noUseDef{};

inline const IntSet& usePart(const UseDef& useDef) { return useDef.first; }
inline const IntSet& defPart(const UseDef& useDef) { return useDef.second; }

// How a library routine uses the stack.
enum class LibUseStack : std::uint8_t { StackParams, StackAltered };

template <typename T> struct InstrInfo {
  using Instr = typename T::template Instruction<typename T::Operand>;
  using Cond = typename T::Condition;
  using Lib = typename T::LibRoutine;
  using CpuState = typename T::CpuState;
  using InstrAt = std::function<Instr(const expr::Expr&)>;
  using Middle = MiddleOf<LowNode<T>>;
  using LowFunction = Function<GenCFG<LowNode<T>>, il::VariablesSSA, Lib,
                               typename T::LocationRegister, typename T::FrameRegister>;

  std::function<std::int64_t(const Instr&)> instrSize;
  std::function<std::optional<Cond>(const Cond&)> invertCond;
  std::function<std::optional<InstrAt>(const InstrAt&)> invertCondInstr;
  std::int64_t jumpOutSize;
  std::function<Instr(const expr::Expr&)> pseudoLibCall;
  std::function<Instr(const expr::Expr&)> pseudoJump;
  std::function<Instr(const Cond&, const expr::Expr&)> pseudoCondJump;
  std::function<UseDef(const Instr&)> stepUseDef;
  // The registers counted as defined when the register is.
  std::function<IntSet(const typename T::FrameRegister&)> useDefRegisterUpdate;
  std::function<IntSet(const IntSet&)> useDefFilterRealRegisters;
  IntSet useDefExtraAliveInCall;
  std::function<UseDef(const Lib&, const UseDef&)> libCallUseDef;
  std::function<UseDef(const Cond&)> condUseDef;
  std::function<bool(const Instr&)> sideEffect;
  CpuState valueContextBotFacts;
  // The join of the value-context analysis, as the data-flow passes take it.
  std::function<Joined<CpuState>(Label, const CpuState&, const CpuState&)> valueContextJoinFacts;
  std::function<CpuState(const IntSet&, const CpuState&)> valueContextClobberFunCall;
  std::function<CpuState(const IntSet&, const CpuState&)> valueContextClobberLibCall;
  std::function<CpuState(const Lib&, const CpuState&)> libCallValueContext;
  // A replacement for the instruction in the known state; nothing when it
  // stays.
  std::function<std::optional<std::vector<Instr>>(
      const common::options::OptLevel&,
      const std::function<typename T::OperandAddress(const typename T::Operand&)>&, const Instr&,
      const CpuState&)>
      valueContextRewrite;
  std::function<std::vector<Middle>(const std::vector<std::pair<Middle, std::optional<IntSet>>>&)>
      peepHoleBlock;
  std::function<bool(const Instr&)> crossCallPinpoint;
  Instr crossCallReturn;
  std::pair<cg::StackIdent, std::int64_t> crossCallStackAdjust;
  std::int64_t crossCallSize;
  std::pair<std::function<Instr(const typename T::Operand&)>,
            std::function<typename T::Operand(const expr::Expr&)>>
      crossCallInstr;
  std::function<std::optional<Instr>(const Instr&)> crossCallAdjust;
  std::function<std::optional<LibUseStack>(const Lib&)> crossCallLibraryUseStack;
  std::function<bool(const lowil::CallInfo<FunctionDecl>&)> crossCallAllowCallToJump;
  std::function<std::vector<LowFunction>(const std::vector<LowFunction>&)> mergeToSingleSection;
};

// The join of two optional facts: present only where both are present and
// equal. An absent first fact decides without looking at the second.
template <typename V>
std::optional<V> joinValue(const std::optional<V>& first, const std::optional<V>& second) {
  if (!first || !second || !(*first == *second))
    return std::nullopt;
  return second;
}

// The flag-wise join of two flag records.
common::Flags<std::optional<bool>> joinFlags(const common::Flags<std::optional<bool>>& a,
                                             const common::Flags<std::optional<bool>>& b);

} // namespace vornale::translator::compiler::ebk
