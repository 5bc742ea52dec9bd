#pragma once
// The object pass of placement: every input object turned into its section
// groups by the per-object step, one object after the other, on a placement
// state that starts with the runtime-attribute conflicts of the link.

#include "file/elf/linking_read.hpp"
#include "translator/clang/arch.hpp"
#include "translator/linker/data.hpp"
#include "translator/linker/placement_state.hpp"
#include "translator/linker/runtime_attribute_check.hpp"

#include <functional>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Makes the section group of a non-empty list of sections.
using SectionGroupMaker = std::function<SectionGroup(const std::vector<Section>&)>;

// The group of the sections, bound to no placement group.
SectionGroup plainSectionGroup(const std::vector<Section>& sections);

// The step's result for every object, in object order, and the state after
// the last object. step(maker, object, state) gives (result, next state);
// the pass hands it the plain group maker. Without objects the state is the
// attribute check's.
template <typename Step>
auto objectPass(const std::vector<file::elf::ELFObject>& objects, clang::Arch arch,
                const Step& step) {
  using Result =
      decltype(step(std::declval<const SectionGroupMaker&>(),
                    std::declval<const file::elf::ELFObject&>(), std::declval<PlacementState>())
                   .first);
  const SectionGroupMaker maker = plainSectionGroup;
  PlacementState state = attributeCheckState(objects, arch);
  std::vector<Result> results;
  results.reserve(objects.size());
  for (const file::elf::ELFObject& object : objects) {
    auto [result, next] = step(maker, object, std::move(state));
    results.push_back(std::move(result));
    state = std::move(next);
  }
  return std::pair{std::move(results), std::move(state)};
}

} // namespace vornale::translator::linker
