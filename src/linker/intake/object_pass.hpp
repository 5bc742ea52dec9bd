#pragma once
// The object pass of placement: every input object turned into its section
// groups by the per-object step, one object after the other, on a placement
// state that starts with the runtime-attribute conflicts of the link.

#include "common/clang/arch.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/intake/section_groups.hpp"
#include "linker/shake/runtime_attribute_check.hpp"

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Runs the per-object step on every object in order, each from the state
// the previous one left: step(maker, object, state) gives the object's result
// and the next state. The results come back in object order.
template <typename Maker, typename Step>
auto runObjectSteps(const std::vector<file::elf::ELFObject>& objects, const Step& step,
                    const Maker& maker, PlacementState state) {
  using Result = std::decay_t<
      decltype(step(maker, std::declval<const file::elf::ELFObject&>(), PlacementState{}).first)>;
  std::vector<Result> results;
  results.reserve(objects.size());
  for (const file::elf::ELFObject& object : objects) {
    auto [result, next] = step(maker, object, std::move(state));
    results.push_back(std::move(result));
    state = std::move(next);
  }
  return std::pair{std::move(results), std::move(state)};
}

// The first object pass: the steps with the plain group maker, from the
// state that holds the link's runtime-attribute conflicts.
template <typename Step>
auto objectPass(const std::vector<file::elf::ELFObject>& objects, clang::Arch arch,
                const Step& step) {
  return runObjectSteps(objects, step, SectionGroupMaker{ungroupedSectionGroup},
                        attributeCheckState(objects, arch));
}

} // namespace vornale::translator::linker
