#pragma once
// The layout of a function's automatic area: every automatic variable gets
// a byte offset from the start of the AutoArea block. Variables of at most
// 8 bytes come first, the least used first; a leader that is not
// address-taken shares its slot with later variables no larger than itself
// that the variable analysis finds never live together with any member;
// all versions of an address-taken variable share one slot. The frames are
// then built afresh with the filled AutoArea block, beside the decision
// whether the function uses variable-length arrays.
//
// The layout is the first frame operation of a function: it reads no
// frames, so register save blocks and pushes are added to its result,
// never before it.

#include "common/base_types.hpp"
#include "object/alignment.hpp"
#include "object/stack_ident.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/stack.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/il/vla.hpp"
#include "translator/compiler/type_layout.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <concepts>
#include <cstdint>
#include <set>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

// What the layout reads of the compiler configuration: the stack
// descriptions, the alignment and the size of a type, and the frame
// pointer setting that a function using variable-length arrays carries.
template <typename C>
concept AutoAreaConfiguration = requires(const C& c, const RecordInfos<QualType>& records,
                                         const QualType& type) {
  { c.stackConfig } -> std::convertible_to<const StackConfiguration&>;
  { c.alignType(records, type) } -> std::convertible_to<Alignment>;
  { c.sizeOf(std::string_view{}, records, type) } -> std::convertible_to<common::StorageSize>;
  typename std::remove_cvref_t<decltype(c.framePointerVLA)>::value_type;
};

// The offsets of the laid-out variables and the end of the last slot,
// before the area is padded to its block's alignment.
struct AutoAreaPlacement {
  VariablePlaces placement;
  common::StorageSize end;
};

// The candidates in layout order: those of at most 8 bytes before the
// larger ones, each class by ascending use count; equal counts keep the
// order given.
std::vector<VarPlus> autoAreaOrder(std::vector<VarPlus> candidates);

// The slots of the variables taken in layout order, each group of
// variables at the running size rounded up to the least common multiple of
// its members' alignments.
AutoAreaPlacement placeAutoVariables(const std::vector<VarPlus>& order,
                                     const analysis::SharablesQuery<il::VarIdentSSA>& sharables);

namespace stack_detail {
[[noreturn]] void candidateWithoutEntry();

// The initial frames holding the placed variables and the laid-out ones,
// the placed entry winning, with the AutoArea block of the laid-out ones
// padded to its block alignment; without laid-out variables the initial
// frames of the placed ones alone, whatever the descriptions name.
template <common::Enumeration R>
StackFrames<R> framesWithAutoArea(const StackConfiguration& descriptions,
                                  const VariablePlaces& placed, AutoAreaPlacement laidOut) {
  if (laidOut.placement.empty())
    return newStackFrames<R>(descriptions, placed);
  VariablePlaces variables = placed;
  variables.insert(laidOut.placement.begin(), laidOut.placement.end());
  StackFrames<R> frames = newStackFrames<R>(descriptions, std::move(variables));
  StackBlock<R> area = newStackBlock<R>(descriptions, StackRegionIdent::AutoArea);
  area.blockSlots =
      AutoSlots{std::move(laidOut.placement), {padUp(laidOut.end.unStorageSize, area.blockAlign)}};
  return insertStackBlock(area, std::move(frames));
}
} // namespace stack_detail

// The frames of the function with its automatic variables laid out in
// AutoArea, and whether it uses variable-length arrays. `automatic` are
// the versions the frame is to hold (duplicates count once); those already
// in `placed` keep their place there and get no slot. `addressTaken` are
// the plain variables whose address is taken.
//
// A candidate without an entry in the function's variable table is an
// unmatched case; once a variable is laid out, AutoArea named by no stack
// description or by several is the internal error "bad newStackBlock
// request". The configuration's failures pass through.
template <AutoAreaConfiguration Config, typename Graph, typename LibEntry, typename LocReg,
          common::Enumeration R>
auto layoutAutoArea(const Config& config,
                    const Function<Graph, il::VariablesSSA, LibEntry, LocReg, R>& function,
                    const analysis::VariablesInfo<il::VarIdentSSA>& facts,
                    const RecordInfos<QualType>& records, const il::VarIdentSet& addressTaken,
                    const std::vector<il::VarIdentSSA>& automatic, const VariablePlaces& placed)
    -> std::pair<
        StackFrames<R>,
        il::UsingVLA<typename std::remove_cvref_t<decltype(config.framePointerVLA)>::value_type>> {
  il::VarIdentSSASet candidates(automatic.begin(), automatic.end());
  std::erase_if(candidates, [&](il::VarIdentSSA x) { return placed.contains(x); });

  std::vector<VarPlus> described;
  for (const il::VarIdentSSA x : candidates) {
    const auto entry = function._functionVariables.ssaVariables.find(x);
    if (entry == function._functionVariables.ssaVariables.end())
      stack_detail::candidateWithoutEntry();
    const auto& [ident, variable] = entry->second;
    const auto count = facts.usageCount.find(x);
    described.push_back({x, variable, config.alignType(records, variable.varType),
                         config.sizeOf("stk", records, variable.varType),
                         count == facts.usageCount.end() ? 0 : count->second,
                         addressTaken.contains(ident), ident});
  }
  AutoAreaPlacement laidOut =
      placeAutoVariables(autoAreaOrder(std::move(described)), facts.sharables);

  StackFrames<R> frames =
      stack_detail::framesWithAutoArea<R>(config.stackConfig, placed, std::move(laidOut));

  il::VarIdentSSASet every(automatic.begin(), automatic.end());
  for (const auto& [x, place] : placed)
    every.insert(x);
  return {std::move(frames), il::newUsingVLA(function._funVLAs, function._funExitVLAs, facts, every,
                                             config.framePointerVLA)};
}

} // namespace vornale::translator::compiler::cg
