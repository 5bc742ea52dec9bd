#pragma once
// The operations on a function's stack frames. This part: the automatic
// variable with the facts its placement goes by, the target's stack
// descriptions, the initial frames made from them, and the queries which
// stack holds a region, whether a block is still empty, and where the
// frames' variables lie.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "object/alignment.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace stack_detail {
[[noreturn]] void twoDescriptions(StackIdent stack);
[[noreturn]] void notHeldByOneStack(StackRegionIdent region, std::size_t stacks);
[[noreturn]] void stackMissing(StackIdent stack, StackRegionIdent region);
} // namespace stack_detail

// One automatic variable as the layout of the automatic area sorts and
// places it.
struct VarPlus {
  il::VarIdentSSA ssaIdentity;
  il::Variable variable;
  // What the variable's type needs.
  Alignment varAlign;
  common::StorageSize varSize;
  // 0 when no count was recorded.
  std::int64_t varUseCount;
  bool varAddressTaken;
  // The same for all single-assignment versions of the variable.
  il::VarIdent varIdent;
};

// A target's description of one of its stacks.
struct StackDescription {
  StackIdent stack;
  // Every block's alignment.
  Alignment blockAlignment;
  // The ParametersIn block's parameter alignment.
  std::optional<Alignment> parameterAlignment;
  // The stack's regions in frame order.
  std::vector<StackRegionIdent> regionOrder;
  // The space of the StackPointerAdjust region.
  common::StorageSize adjustmentSpace;
};

// One description per stack the target has.
using StackConfiguration = std::vector<StackDescription>;

template <common::Enumeration R>
const VariablePlaces& stackFrameVariables(const StackFrames<R>& f) {
  return f.variables;
}

// What the block of a region holds before anything is placed in it.
template <common::Enumeration R>
BlockSlots<R> initialSlots(StackRegionIdent region, common::StorageSize adjustmentSpace) {
  switch (region) {
  case StackRegionIdent::SavedRegisters:
  case StackRegionIdent::SavedRegisters2: return RegisterSlots<R>{};
  case StackRegionIdent::SpillAndParameters: return DynamicSlots{};
  case StackRegionIdent::StackPointerAdjust: return SomeSpace{adjustmentSpace};
  default: return Slots{};
  }
}

// The frames of a function before anything is placed: every described
// stack with one block per region of its order, each holding its region's
// initial slots, and `variables` as given. A stack described twice is a
// broken target description and an internal error.
template <common::Enumeration R>
StackFrames<R> newStackFrames(const StackConfiguration& descriptions, VariablePlaces variables) {
  StackFrames<R> frames{{}, std::move(variables), {}};
  for (const StackDescription& d : descriptions) {
    Stack<R> stack{d.regionOrder, {}};
    for (const StackRegionIdent r : d.regionOrder) {
      std::optional<Alignment> paramAlign;
      if (r == StackRegionIdent::ParametersIn)
        paramAlign = d.parameterAlignment;
      stack.stackRegions.insert_or_assign(
          r, StackBlock<R>{r, initialSlots<R>(r, d.adjustmentSpace), d.blockAlignment, paramAlign});
      // The later description's stack first.
      auto& holders = frames.inStack[r];
      holders.insert(holders.begin(), d.stack);
    }
    if (!frames.stacks.emplace(d.stack, std::move(stack)).second)
      stack_detail::twoDescriptions(d.stack);
  }
  return frames;
}

// Whether nothing has been pushed into the block: Slots at pointer 0.
template <common::Enumeration R> bool blockEmpty(const StackBlock<R>& block) {
  const auto* slots = std::get_if<Slots>(&block.blockSlots);
  return slots && slots->slotPointer.unStorageSize == 0;
}

// The one stack that holds the region. A region that no stack or more than
// one stack holds, or whose stack the frames lack, is an internal error.
template <common::Enumeration R>
std::pair<StackIdent, Stack<R>> stackOf(StackRegionIdent region, const StackFrames<R>& frames) {
  const auto holders = frames.inStack.find(region);
  const std::size_t count = holders == frames.inStack.end() ? 0 : holders->second.size();
  if (count != 1)
    stack_detail::notHeldByOneStack(region, count);
  const StackIdent s = holders->second.front();
  const auto stack = frames.stacks.find(s);
  if (stack == frames.stacks.end())
    stack_detail::stackMissing(s, region);
  return {s, stack->second};
}

} // namespace vornale::translator::compiler::cg
