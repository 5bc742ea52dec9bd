#pragma once
// The memory description that placement works on: the rules file's
// description completed by the automatic placement rules (the target's
// binding hooks, entries for unlisted sections that are bound by name, the
// complete block list) and, in every case, each memory's own section
// entries cleared of the names that its placement groups take.

#include "common/options/record.hpp"
#include "linker/binding/placement_group_memories.hpp"
#include "linker/binding/placement_key_grouping.hpp"
#include "linker/binding/qualifier_inference.hpp"
#include "linker/binding/section_inventory.hpp"
#include "linker/binding/unlisted_section_binding.hpp"
#include "linker/core/data.hpp"

#include <vector>

namespace vornale::translator::linker {

// What the automatic rules read besides the description and the hooks.
struct AutomaticRuleInputs {
  // The target's own record, handed to `bindSectionsToMemories` unread.
  HookInput targetRecord;
  SectionQualifiers objectFragmentTable;
  SectionInventory inventory;
  PlacementKeyBindings initializerBindings;
  HookInput firstObjectSetting;
  HookInput objectConfigSetting;
  std::vector<Block> blockList;
};

// Each memory without the own section entries' names that its placement
// groups take, in order.
template <typename Kind>
std::vector<Memory<Kind>> prunedMemories(const std::vector<Memory<Kind>>& memories) {
  std::vector<Memory<Kind>> pruned;
  pruned.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    pruned.push_back(pruneGroupedSectionNames(memory));
  return pruned;
}

// Each unlisted section that no memory of the description names is handed
// to the target's hook, from the last to the first; only the names of the
// description passed in count as named.
template <typename Kind>
TopLevel<Kind>
postBindInternalSections(const MetaRules<Kind>& rules, const HookInput& firstObjectSetting,
                         const HookInput& objectConfigSetting, const TopLevel<Kind>& description,
                         const NamedSections& unlistedSections) {
  TopLevel<Kind> bound = description;
  for (auto pair = unlistedSections.rbegin(); pair != unlistedSections.rend(); ++pair)
    if (!hasSectionPlacementOf(pair->second.s_header.sh_name, description.memories))
      bound = rules.postBindInternalSection(pair->second, firstObjectSetting, objectConfigSetting,
                                            bound);
  return bound;
}

// The automatic rules on the rules file's description: the fragments'
// qualifiers, the sections grouped by placement key, the target's binding,
// the memories adjusted for BSS, the unlisted sections bound by name, the
// complete block list and the target's binding of what is still unlisted.
// Conflicting fragment qualifiers end the link.
template <typename Kind>
TopLevel<Kind> applyAutomaticPlacementRules(const MetaRules<Kind>& rules,
                                            const TopLevel<Kind>& description,
                                            const AutomaticRuleInputs& inputs) {
  const SectionInventory& inventory = inputs.inventory;
  const SectionQualifiers qualifiers = fragmentQualifierTable(
      inputs.objectFragmentTable, inventory.sectionNameByIndex, inventory.allSections);
  const auto byKey = [&](const std::vector<Section>& sections) {
    return groupByPlacementKey(PlacementKeyTable<Section>{},
                               sectionKeyEntries(rules.qualifierForSpecificSection,
                                                 inputs.initializerBindings, qualifiers, sections));
  };
  const PlacementKeyTable<Section> unlistedByPlacementKey =
      byKey(inventory.sectionsByListing.first);
  const PlacementKeyTable<Section> listedByPlacementKey = byKey(inventory.sectionsByListing.second);
  const NamedSections unlisted = distinctUnlistedSections(unlistedByPlacementKey);

  TopLevel<Kind> bound = rules.bindSectionsToMemories(
      inputs.targetRecord, qualifiers, description, inputs.firstObjectSetting,
      inputs.objectConfigSetting, listedByPlacementKey, unlistedByPlacementKey);
  bound.memories = adjustedMemories(bound.memories);
  const PlacementKeyBindings bindTable = sectionBindTable(
      rules.internalSectionBindTable(inputs.firstObjectSetting, inputs.objectConfigSetting),
      inputs.initializerBindings);
  bound = bindUnlistedSections(rules.unspecifiedMemoryAccepts, bindTable, bound, unlisted);
  bound.blocks = inputs.blockList;
  return postBindInternalSections(rules, inputs.firstObjectSetting, inputs.objectConfigSetting,
                                  bound, unlisted);
}

// The description of the run: with `no-automatic-placement-rules` the rules
// file's description as it stands (no hook called, its own blocks), else
// the description the automatic rules give; then each memory's own section
// entries lose the names that its placement groups take.
template <typename Core, typename Kind>
TopLevel<Kind> boundDescription(const common::options::Options<Core>& options,
                                const MetaRules<Kind>& rules, const TopLevel<Kind>& description,
                                const AutomaticRuleInputs& inputs) {
  TopLevel<Kind> bound = options._optNoAutomaticPlacementRules
                             ? description
                             : applyAutomaticPlacementRules(rules, description, inputs);
  bound.memories = prunedMemories(bound.memories);
  return bound;
}

} // namespace vornale::translator::linker
