#pragma once
// The operations on a function's stack frames: the automatic variable with
// the facts its placement goes by, the target's stack descriptions, the
// initial frames made from them, and the queries which stack holds a
// region, whether a block is still empty, and where the frames' variables
// lie; then the register save blocks, kept last in, first out, and the
// pushing of one value after another onto a block of slots; then whole
// blocks: fresh ones made from the descriptions, the return-address block,
// and the replacing of a region's block; last the queries on a finished
// frame: block sizes, region offsets, the places of stacked variables and
// saved registers, region sizes, and the merging of blocks.
//
// Everything is pure: an operation returns new values and leaves its
// arguments as they are.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/operators.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {
template <typename Graph, typename Vars, typename LibEntry, typename LocReg, typename FrameReg>
struct Function;
} // namespace vornale::translator::compiler

namespace vornale::translator::compiler::cg {

namespace stack_detail {
[[noreturn]] void twoDescriptions(StackIdent stack);
[[noreturn]] void notHeldByOneStack(StackRegionIdent region, std::size_t stacks);
[[noreturn]] void stackMissing(StackIdent stack, StackRegionIdent region);
[[noreturn]] void notASaveBlock(std::string_view operation, StackRegionIdent region);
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

// The block of a region before anything is placed in it: its initial
// slots, the description's block alignment, and the parameter alignment in
// the block of ParametersIn only.
template <common::Enumeration R>
StackBlock<R> freshBlock(const StackDescription& d, StackRegionIdent region) {
  std::optional<Alignment> paramAlign;
  if (region == StackRegionIdent::ParametersIn)
    paramAlign = d.parameterAlignment;
  return {region, initialSlots<R>(region, d.adjustmentSpace), d.blockAlignment, paramAlign};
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
      stack.stackRegions.insert_or_assign(r, freshBlock<R>(d, r));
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

namespace stack_detail {

// The entry of `stacks` that stackOf gives, without copying the stack.
template <common::Enumeration R>
const std::pair<const StackIdent, Stack<R>>& holdingStack(StackRegionIdent region,
                                                          const StackFrames<R>& frames) {
  const auto holders = frames.inStack.find(region);
  const std::size_t count = holders == frames.inStack.end() ? 0 : holders->second.size();
  if (count != 1)
    notHeldByOneStack(region, count);
  const StackIdent s = holders->second.front();
  const auto stack = frames.stacks.find(s);
  if (stack == frames.stacks.end())
    stackMissing(s, region);
  return *stack;
}

} // namespace stack_detail

// The one stack that holds the region. A region that no stack or more than
// one stack holds, or whose stack the frames lack, is an internal error.
template <common::Enumeration R>
std::pair<StackIdent, Stack<R>> stackOf(StackRegionIdent region, const StackFrames<R>& frames) {
  const auto& [s, stack] = stack_detail::holdingStack(region, frames);
  return {s, stack};
}

// The stack that stackOf gives; none where stackOf fails.
template <common::Enumeration R>
std::optional<StackIdent> findStackOf(StackRegionIdent region, const StackFrames<R>& frames) {
  const auto holders = frames.inStack.find(region);
  if (holders == frames.inStack.end() || holders->second.size() != 1 ||
      !frames.stacks.contains(holders->second.front()))
    return std::nullopt;
  return holders->second.front();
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
          stack_detail::notASaveBlock("insertInRegisterSaveBlock", region);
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

// --- Whole blocks ------------------------------------------------------------

// What the return-address block is sized by, as the compiler configuration
// hands it over.
struct ReturnAddressSizing {
  StackConfiguration stackConfig;
  // The stack room of a return address, by function qualifier, where the
  // target gives it; else the function memory's stored address size.
  std::optional<std::function<common::BitSize(common::options::Qualifier)>> stackReturnSize;
  // The type configuration's function qualifier of a function type, and its
  // function memories.
  std::function<common::options::Qualifier(const QualType&)> funQualifierKey;
  std::map<common::options::Qualifier, Memory<NoAnnotation>> functionMemories;
  std::function<common::StorageSize(common::BitSize)> storageSizeOf;
};

namespace stack_detail {
// The one description whose region order names the region; none or several
// is the internal error "bad newStackBlock request".
const StackDescription& regionDescription(const StackConfiguration& descriptions,
                                          StackRegionIdent region);
// The bytes of a return address of a function of type `funType`, a pointer
// to the function type.
common::StorageSize returnAddressSize(const ReturnAddressSizing& sizing, const QualType& funType);
} // namespace stack_detail

// The frames with the block of the block's region replaced by it in every
// stack that has the region. No region is added: a block of a region that
// no stack has is dropped.
template <common::Enumeration R>
StackFrames<R> insertStackBlock(const StackBlock<R>& block, StackFrames<R> frames) {
  for (auto& [ident, stack] : frames.stacks)
    if (const auto held = stack.stackRegions.find(block.blockKey); held != stack.stackRegions.end())
      held->second = block;
  return frames;
}

// The stack of the one description that names the region; none or several
// is an unmatched case.
StackIdent stackOfPrime(StackRegionIdent region, const StackConfiguration& descriptions);

// Every block of every stack, by its own key. Where two stacks hold a block
// of one region, the block of the later stack (CPUStack) is kept.
template <common::Enumeration R>
std::map<StackRegionIdent, StackBlock<R>> stackBlocks(const StackFrames<R>& frames) {
  std::map<StackRegionIdent, StackBlock<R>> blocks;
  for (const auto& [ident, stack] : frames.stacks)
    for (const auto& [region, block] : stack.stackRegions)
      blocks.insert_or_assign(block.blockKey, block);
  return blocks;
}

// A fresh block of the region, as newStackFrames makes it.
template <common::Enumeration R>
StackBlock<R> newStackBlock(const StackConfiguration& descriptions, StackRegionIdent region) {
  return freshBlock<R>(stack_detail::regionDescription(descriptions, region), region);
}

// The block of ReturnAddress of the function, full from the start: its
// slot pointer is the size of the function's return address.
template <typename Graph, typename Vars, typename LibEntry, typename LocReg, typename R>
StackBlock<R> returnAddressBlock(const ReturnAddressSizing& sizing,
                                 const Function<Graph, Vars, LibEntry, LocReg, R>& function) {
  const StackDescription& d =
      stack_detail::regionDescription(sizing.stackConfig, StackRegionIdent::ReturnAddress);
  return {StackRegionIdent::ReturnAddress,
          Slots{stack_detail::returnAddressSize(sizing, function._funDecl._funType)},
          d.blockAlignment, std::nullopt};
}

// The frames with a register save block of `size` bytes, its registers at
// `offsets`, in the region; a size of 0 leaves the frames as they are
// without consulting the descriptions.
template <common::Enumeration R>
StackFrames<R> insertCompleteRegisterSaveBlock(const StackConfiguration& descriptions,
                                               StackRegionIdent region, common::StorageSize size,
                                               std::map<R, common::StorageSize> offsets,
                                               StackFrames<R> frames) {
  if (size.unStorageSize == 0)
    return frames;
  StackBlock<R> block = newStackBlock<R>(descriptions, region);
  block.blockSlots = RegisterSlots<R>{size, std::move(offsets)};
  return insertStackBlock(block, std::move(frames));
}

// --- Queries on a finished frame ---------------------------------------------
//
// Offsets count bytes from the start of the stack's frame and are added
// modulo 2^64; as expressions they are those bits read as signed.

namespace stack_detail {
common::StorageSize slotsSize(const AutoSlots& slots);
common::StorageSize slotsSize(const Slots& slots);
common::StorageSize slotsSize(const DynamicSlots& slots);
common::StorageSize slotsSize(const SomeSpace& slots);
template <common::Enumeration R> common::StorageSize slotsSize(const RegisterSlots<R>& slots) {
  return slots.registerBlockSize;
}
expr::Expr offsetValue(std::uint64_t offset);
[[noreturn]] void notInRegionOrder(StackRegionIdent region);
[[noreturn]] void noBlock(std::string_view operation, StackRegionIdent region);
[[noreturn]] void notSaved(const std::string& reg, StackRegionIdent region);
[[noreturn]] void noBlocksToMerge();
} // namespace stack_detail

// What the block's slots take: the laid-out size, the slot pointer, the
// saved registers' size, the sum of the dynamic parts, or the space.
template <common::Enumeration R> common::StorageSize blockSize(const StackBlock<R>& block) {
  return std::visit([](const auto& slots) { return stack_detail::slotsSize(slots); },
                    block.blockSlots);
}

// The offset of the region in its stack: the sizes of the regions before
// its first place in the stack's order, without gaps; a region without a
// block counts 0. The call-frame regions do not count the stack pointer
// adjustment. A region that its stack's order lacks is an internal error.
template <common::Enumeration R>
expr::Expr offsetTo(StackRegionIdent region, const StackFrames<R>& frames) {
  const Stack<R>& stack = stack_detail::holdingStack(region, frames).second;
  const bool callFrameRegion =
      region == StackRegionIdent::StackCFA || region == StackRegionIdent::StackCFA2;
  std::uint64_t offset = 0;
  for (const StackRegionIdent r : stack.stackRegionOrder) {
    if (r == region)
      return stack_detail::offsetValue(offset);
    if (callFrameRegion && r == StackRegionIdent::StackPointerAdjust)
      continue;
    if (const auto block = stack.stackRegions.find(r); block != stack.stackRegions.end())
      offset += blockSize(block->second).unStorageSize;
  }
  stack_detail::notInRegionOrder(region);
}

// Where a variable kept on a stack lies: its place in its region plus the
// region's offset, and the region; none for a variable the frames do not
// hold.
template <common::Enumeration R>
std::optional<StackLocation> lookupStackedVariable(il::VarIdentSSA variable,
                                                   const StackFrames<R>& frames) {
  const auto found = frames.variables.find(variable);
  if (found == frames.variables.end())
    return std::nullopt;
  const auto& [position, region] = found->second;
  return StackLocation{expr::eadd(position, offsetTo(region, frames)), region};
}

// The offset of the slot in which `reg` is saved, in the save block of the
// region. A region without a block, a block of other slots and a register
// the block does not list are internal errors.
template <common::Enumeration R>
expr::Expr offsetToSaveRegister(StackRegionIdent region, R reg, const StackFrames<R>& frames) {
  const expr::Expr start = offsetTo(region, frames);
  const Stack<R>& stack = stack_detail::holdingStack(region, frames).second;
  const auto block = stack.stackRegions.find(region);
  if (block == stack.stackRegions.end())
    stack_detail::noBlock("offsetToSaveRegister", region);
  const auto* saved = std::get_if<RegisterSlots<R>>(&block->second.blockSlots);
  if (!saved)
    stack_detail::notASaveBlock("offsetToSaveRegister", region);
  const auto slot = saved->registerOffsets.find(reg);
  if (slot == saved->registerOffsets.end())
    stack_detail::notSaved(common::show(reg), region);
  return stack_detail::offsetValue(static_cast<std::uint64_t>(start.get<expr::Value>()->value) +
                                   slot->second.unStorageSize);
}

// The stack that holds the region and the size of the region's block. A
// region without a block is an internal error, beside those of stackOf.
template <common::Enumeration R>
std::pair<StackIdent, common::StorageSize> stackRegionSize(StackRegionIdent region,
                                                           const StackFrames<R>& frames) {
  const auto& [ident, stack] = stack_detail::holdingStack(region, frames);
  const auto block = stack.stackRegions.find(region);
  if (block == stack.stackRegions.end())
    stack_detail::noBlock("stackRegionSize", region);
  return {ident, blockSize(block->second)};
}

// The size of the region's block; none where stackRegionSize fails.
template <common::Enumeration R>
std::optional<common::StorageSize> findStackRegionSize(StackRegionIdent region,
                                                       const StackFrames<R>& frames) {
  const std::optional<StackIdent> ident = findStackOf(region, frames);
  if (!ident)
    return std::nullopt;
  const Stack<R>& stack = frames.stacks.at(*ident);
  const auto block = stack.stackRegions.find(region);
  if (block == stack.stackRegions.end())
    return std::nullopt;
  return blockSize(block->second);
}

// The size of the block keyed AutoArea, found as stackBlocks finds it; 0
// when no stack has one.
template <common::Enumeration R> expr::Expr autoAreaSize(const StackFrames<R>& frames) {
  const auto blocks = stackBlocks(frames);
  const auto area = blocks.find(StackRegionIdent::AutoArea);
  return stack_detail::offsetValue(area == blocks.end() ? 0
                                                        : blockSize(area->second).unStorageSize);
}

// One block as large and as strictly aligned as each of the blocks: the
// first block's key and parameter alignment, Slots of the largest size and
// the largest alignment. One block is returned as it is; none is an
// internal error.
template <common::Enumeration R>
StackBlock<R> maximizeStackBlocks(const std::vector<StackBlock<R>>& blocks) {
  if (blocks.empty())
    stack_detail::noBlocksToMerge();
  if (blocks.size() == 1)
    return blocks.front();
  common::StorageSize size{0};
  Alignment align = blocks.front().blockAlign;
  for (const StackBlock<R>& block : blocks) {
    size = std::max(size, blockSize(block));
    if (block.blockAlign.alignTo > align.alignTo)
      align = block.blockAlign;
  }
  return {blocks.front().blockKey, Slots{size}, align, blocks.front().blockParamAlign};
}

} // namespace vornale::translator::compiler::cg
