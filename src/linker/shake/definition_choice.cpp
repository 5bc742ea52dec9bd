/*
 * Lists the weak candidates as offers in order of preference, then takes the first offer that is
 * not refused. One object can be offered several times, once for each group it fits, and the last
 * group offers every candidate without attributes, so matching nothing does not rule an object
 * out. Refusals are collected on the way and reach the state's errors when no offer is accepted.
 */
#include "linker/shake/definition_choice.hpp"

#include <algorithm>

namespace vornale::translator::linker {

using common::Bytes;
using file::elf::ELFObject;
using file::elf::ELFSectionType;

namespace {

// An object and the attributes that earned it this place in the list; the pairs are empty when it
// was offered without an attribute match.
struct Offer {
  const ELFObject* object;
  ActiveList pairs;
};

// The section number of the definition's section; an initializer stands
// for the number that encodes it.
std::int64_t definitionSectionNumber(const file::elf::ObjectSymbol& definition) {
  return file::elf::unSectionIndex(definition.st_shndx.sip_index);
}

// The object already holds the name in a shared weak data section of the
// link.
bool sharedWeakData(const Bytes& name, const WorkSet& state, const ELFObject& object) {
  const auto definition = object.eo_defs.find(name);
  if (definition == object.eo_defs.end() || !state.linkObjects.contains(object.eo_tuIndex))
    return false;
  const auto progbits =
      object.eo_shMap.find(file::elf::elfSectionTypeCode(ELFSectionType::SHT_PROGBITS));
  if (progbits == object.eo_shMap.end())
    return false;
  const std::int64_t number = definitionSectionNumber(definition->second);
  const auto isDefinitionSection = [&](const auto& section) { return section.first == number; };
  // Exactly one section must carry the number; this also guarantees that the search below finds
  // something to dereference.
  if (std::ranges::count_if(progbits->second, isDefinitionSection) != 1)
    return false;
  return file::elf::sharedWeakDataSection(
             object, *std::ranges::find_if(progbits->second, isDefinitionSection))
      .has_value();
}

std::vector<Offer> offers(const Bytes& name, const std::vector<const ELFObject*>& candidates,
                          const DefinitionSettings& settings, const ActiveRuntimeAttributes& active,
                          const WorkSet& state) {
  std::vector<Offer> list;
  for (const ELFObject* o : candidates)
    if (sharedWeakData(name, state, *o))
      list.push_back({o, {}});
  // Format and default attributes form one group, tried after the command line's. Groups are the
  // outer loop, so the last candidate matching the command line comes before the first one
  // matching the format.
  ActiveList formatAndDefaults = formatActive(formatInspection(state.formatterUse));
  formatAndDefaults.insert(formatAndDefaults.end(), active.defaults.begin(), active.defaults.end());
  for (const ActiveList* group :
       {&active.commandLine, static_cast<const ActiveList*>(&formatAndDefaults)})
    for (const ELFObject* o : candidates)
      if (auto pairs = activeAttr(*group, *o))
        list.push_back({o, std::move(*pairs)});
  if (settings.semiHosting)
    for (const ELFObject* o : candidates)
      if (const auto stubs = semiHosted(o->eo_vendorInfo)) {
        ActiveList pairs;
        for (const RTAttr& stub : *stubs)
          pairs.emplace_back(stub, RTsemiHosted{});
        list.push_back({o, std::move(pairs)});
      }
  for (const ELFObject* o : candidates)
    list.push_back({o, {}});
  return list;
}

} // namespace

std::optional<const ELFObject*> chooseDefinition(const Bytes& name,
                                                 const std::vector<const ELFObject*>& candidates,
                                                 const DefinitionSettings& settings,
                                                 const ActiveRuntimeAttributes& active,
                                                 WorkSet& state) {
  std::vector<std::string> refusals;
  for (const Offer& offer : offers(name, candidates, settings, active, state)) {
    auto refusal = candidateRefusal(settings, name, *offer.object);
    if (!refusal) {
      // Without pairs nothing is recorded, and the lookup by operator[] does not create an empty
      // entry for the object.
      if (!offer.pairs.empty()) {
        ActiveList& recorded = state.selectedAttributes[offer.object->eo_tuIndex];
        recorded = mergeActive(offer.pairs, recorded);
      }
      return offer.object;
    }
    // The refusal text depends on the name and the settings, not on the object, so several refused
    // offers would otherwise repeat one message.
    if (std::ranges::find(refusals, *refusal) == refusals.end())
      refusals.push_back(std::move(*refusal));
  }
  state.errors.insert(state.errors.end(), refusals.begin(), refusals.end());
  return std::nullopt;
}

} // namespace vornale::translator::linker
