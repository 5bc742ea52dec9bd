#pragma once
// The operations on a function's stack frames: the automatic variable with
// the facts its placement goes by, the target's stack descriptions, the
// initial frames made from them, and the queries which stack holds a
// region, whether a block is still empty, and where the frames' variables
// lie; then the register save blocks, kept last in, first out, and the
// pushing of one value after another onto a block of slots.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace stack_detail {
[[noreturn]] void twoDescriptions(StackIdent stack);
[[noreturn]] void notHeldByOneStack(StackRegionIdent region, std::size_t stacks);
[[noreturn]] void stackMissing(StackIdent stack, StackRegionIdent region);
[[noreturn]] void notASaveBlock(StackRegionIdent region);
[[noreturn]] void notAtOffsetZero(const std::string& reg, StackRegionIdent region);
[[noreturn]] void misconfiguredPush();
// Where a value of `size` bytes lies inside its slot of `alignment`.
std::uint64_t valueOffset(clang::Endian endian, const QualType& type, common::StorageSize size,
                          Alignment alignment);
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

namespace stack_detail {

// Every block of `region` with its register save slots changed by `change`;
// the stacks without the region stay as they are.
template <common::Enumeration R, typename Change>
StackFrames<R> changeSaveBlocks(StackRegionIdent region, StackFrames<R> frames, Change change) {
  for (auto& [ident, stack] : frames.stacks) {
    const auto block = stack.stackRegions.find(region);
    if (block != stack.stackRegions.end())
      block->second.blockSlots = change(block->second.blockSlots);
  }
  return frames;
}

} // namespace stack_detail

// The frames with `reg` saved last in the save block of `region`, in every
// stack that holds the region: it lies at offset 0, every register saved
// before it `size` bytes further on, and the block is `size` bytes larger.
// A register saved again moves to 0; its old place stays in the block,
// owned by no register. A block of any other slots is an internal error.
template <common::Enumeration R>
StackFrames<R> insertInRegisterSaveBlock(StackRegionIdent region, R reg, common::StorageSize size,
                                         StackFrames<R> frames) {
  return stack_detail::changeSaveBlocks(
      region, std::move(frames), [&](const BlockSlots<R>& slots) -> BlockSlots<R> {
        const auto* saved = std::get_if<RegisterSlots<R>>(&slots);
        if (!saved)
          stack_detail::notASaveBlock(region);
        RegisterSlots<R> grown{{saved->registerBlockSize.unStorageSize + size.unStorageSize}, {}};
        for (const auto& [r, offset] : saved->registerOffsets)
          grown.registerOffsets.emplace(
              r, common::StorageSize{offset.unStorageSize + size.unStorageSize});
        grown.registerOffsets.insert_or_assign(reg, common::StorageSize{0});
        return grown;
      });
}

// The frames with `reg`, the register saved last, taken out of the save
// block of `region` in every stack that holds the region: the others move
// `size` bytes nearer and the block shrinks by `size`, which is to be the
// size `reg` was saved with. A block of other slots fails as its
// registerOffsets do; a register that is not at offset 0 is an internal
// error.
template <common::Enumeration R>
StackFrames<R> popFromRegisterSaveBlock(StackRegionIdent region, R reg, common::StorageSize size,
                                        StackFrames<R> frames) {
  return stack_detail::changeSaveBlocks(
      region, std::move(frames), [&](const BlockSlots<R>& slots) -> BlockSlots<R> {
        const auto& offsets = registerOffsets(slots);
        const auto top = offsets.find(reg);
        if (top == offsets.end() || top->second.unStorageSize != 0)
          stack_detail::notAtOffsetZero(common::show(reg), region);
        RegisterSlots<R> shrunk{{registerBlockSize(slots).unStorageSize - size.unStorageSize}, {}};
        for (const auto& [r, offset] : offsets)
          if (r != reg)
            shrunk.registerOffsets.emplace(
                r, common::StorageSize{offset.unStorageSize - size.unStorageSize});
        return shrunk;
      });
}

// Where a pushed value lies: its offset from the start of the block, and
// the block's region.
using StackLocation = std::pair<expr::Expr, StackRegionIdent>;

// A value of `type` and `size` bytes placed in the next slot of a block of
// Slots, and the block after it. The slot starts at the slot pointer as it
// is (it is not aligned first) and is `size` rounded up to `alignment`. On
// a big-endian target a scalar smaller than its alignment lies at the high
// end of its slot; anything else lies at the slot's start. A block of other
// slots is the internal error "misconfigured push".
template <common::Enumeration R>
std::pair<StackLocation, StackBlock<R>> push(clang::Endian endian, const QualType& type,
                                             common::StorageSize size, Alignment alignment,
                                             StackBlock<R> block) {
  const auto* slots = std::get_if<Slots>(&block.blockSlots);
  if (!slots)
    stack_detail::misconfiguredPush();
  const std::uint64_t at = slots->slotPointer.unStorageSize;
  const std::uint64_t position = at + stack_detail::valueOffset(endian, type, size, alignment);
  block.blockSlots = Slots{{at + padUp(size.unStorageSize, alignment)}};
  StackLocation location{expr::Value{static_cast<std::int64_t>(position)}, block.blockKey};
  return {std::move(location), std::move(block)};
}

} // namespace vornale::translator::compiler::cg
