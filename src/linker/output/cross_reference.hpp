#pragma once
// The cross reference of a link, which the list file renders: the objects
// that took part, the placed fragments of each object by section name, for
// every placed fragment the symbols it defines and the global symbols its
// relocations refer to, the fragments that refer to each symbol, and where
// the copy of each fragment of a scatter-to memory lies.
//
// It is built once after placement from values that no longer change, all
// at once, except what a broken scatter layout leaves undefined: such a
// value keeps its failure and raises it when it is read, so that a link
// whose list file never reads it does not fail because of it.

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "file/elf/data.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/shake/runtime_attributes.hpp"
#include "linker/shake/tree_shake_tables.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// A value that could not be formed keeps the reason; reading it raises that
// reason as an internal error.
template <typename T> class CheckedValue {
public:
  CheckedValue(T value) : state_(std::move(value)) {}
  static CheckedValue failed(std::string message) {
    return CheckedValue(std::unexpected(std::move(message)));
  }

  const T& value() const {
    if (!state_)
      common::internalError(state_.error());
    return *state_;
  }
  // The reason when there is no value, else nothing.
  const std::string* failure() const { return state_ ? nullptr : &state_.error(); }

private:
  explicit CheckedValue(std::unexpected<std::string> failure) : state_(std::move(failure)) {}
  std::expected<T, std::string> state_;
};

// --- The records ---------------------------------------------------------------

// One kept object that has a program or zero-filled section.
struct XRefObject {
  std::string xo_filepath;
  std::optional<std::string> xo_archive;
  file::elf::TUIndex xo_tuIndex;
  // The runtime-attribute choices that took the object into the link, when
  // it was taken in by them.
  std::optional<ActiveList> xo_attributeChoices;
  bool operator==(const XRefObject&) const = default;
};

// A symbol defined in a placed fragment, with every allocated fragment whose
// relocations refer to a global symbol of its name.
struct XRefSectionSymbol {
  file::elf::ObjectSymbol ss_symbol;
  FragmentSet ss_referencedFrom;
};

// Where the copy of a fragment lies: its address and the name of the memory
// that holds it.
using ScatterCopy = std::pair<std::uint64_t, std::string>;

// One placed fragment that is not a scatter copy itself.
struct SectionReference {
  Section sr_section;
  // Present when the fragment's memory is copied elsewhere.
  std::optional<CheckedValue<ScatterCopy>> sr_scatterCopy;
  // Both lists in descending byte-wise order of the names.
  std::vector<XRefSectionSymbol> sr_globalSymbols;
  std::vector<XRefSectionSymbol> sr_localSymbols;
  NameSet sr_references;
};

template <typename Kind> using SharedMemory = std::shared_ptr<const Memory<Kind>>;

// A fragment of a memory that has a scatter-to target, with where its copy
// lies. The address and the memory of the copy fail to read when the
// memory does not have exactly one scatter section.
template <typename Kind> struct ScatterEntry {
  CheckedValue<std::uint64_t> se_address;
  SharedMemory<Kind> se_memory;
  CheckedValue<SharedMemory<Kind>> se_scatterMemory;
  Section se_section;
};

// The placed fragments of one object by section name, in placed order.
using SectionsByName = std::map<std::string, std::vector<Section>>;

// The placed fragments of each object by name; an object without placed
// fragments gives the empty map.
class ObjectSections {
public:
  ObjectSections() = default;
  explicit ObjectSections(std::map<file::elf::TUIndex, SectionsByName> table)
      : table_(std::move(table)) {}
  const SectionsByName& operator()(file::elf::TUIndex index) const;

private:
  std::map<file::elf::TUIndex, SectionsByName> table_;
};

template <typename Kind> struct XRef {
  std::vector<XRefObject> xr_objects;
  std::map<file::elf::TUIndex, file::elf::ELFObject> xr_objectsByIndex;
  ObjectSections xr_objectSections;
  std::vector<SectionReference> xr_sectionReferences;
  // For each scatter-to memory with fragments, the entry of its lowest
  // placed fragment (the first placed of equally low ones).
  std::map<MemoryId, ScatterEntry<Kind>> xr_scatterStarts;
};

// The runtime-attribute choices that took each object into the link.
using AttributeChoices = std::map<file::elf::TUIndex, ActiveList>;

// --- The indexes over the objects -------------------------------------------------

// `Extern`, `Public` or `Weak`: the bindings of the symbols that the cross
// reference counts as global and that name sections.
bool globalBinding(const SymbolBinding& binding);

// Every object under its index; a later object replaces an earlier one.
using ObjectsByIndex = std::map<file::elf::TUIndex, file::elf::ELFObject>;
ObjectsByIndex objectsByIndex(const std::vector<file::elf::ELFObject>& objects);

// The objects with a program or zero-filled section, in order.
std::vector<XRefObject> xrefObjects(const std::vector<file::elf::ELFObject>& objects,
                                    const AttributeChoices& choices);

// For each global symbol name with a non-empty name, the allocated fragments
// (program or zero-filled sections with flags) whose relocations refer to it.
using SymbolReferenceMap = NameMap<FragmentSet>;
SymbolReferenceMap symbolReferenceMap(const std::vector<file::elf::ELFObject>& objects);

// The defined symbols of each fragment, a later one in front, so that each
// list is in descending order of the names within an object.
using DefinitionsBySection =
    std::map<file::elf::SectionIndexPlus, std::vector<file::elf::ObjectSymbol>>;
DefinitionsBySection globalDefinitionsBySection(const std::vector<file::elf::ELFObject>& objects);
DefinitionsBySection localDefinitionsBySection(const std::vector<file::elf::ELFObject>& objects);

// The symbol with the fragments that refer to its name; the lookup goes by
// name alone, for a local symbol too.
XRefSectionSymbol sectionSymbolOf(const SymbolReferenceMap& references,
                                  const file::elf::ObjectSymbol& symbol);

// The name of the relocation's symbol when that symbol is global.
std::optional<Bytes>
globalReferenceName(const file::elf::ReadRelocation<file::elf::SectionIndexPlus>& relocation);

// What every section reference looks up in.
struct ObjectIndexes {
  const ObjectsByIndex& objects;
  SymbolReferenceMap references;
  DefinitionsBySection globals;
  DefinitionsBySection locals;
};

// The reference of a placed fragment that is not a scatter copy. Its
// references come from the relocations that its object files under its
// number, or under 0xFFF3 for a data-initializer fragment.
SectionReference sectionReference(const ObjectIndexes& indexes, const Section& section,
                                  std::optional<CheckedValue<ScatterCopy>> scatterCopy);

// --- The placed memories ------------------------------------------------------------

// A placed fragment with the memory that holds it; both refer into the
// memory list they were taken from.
template <typename Kind>
using PlacedPair =
    std::pair<std::reference_wrapper<const Memory<Kind>>, std::reference_wrapper<const Section>>;

// Each memory in order with each of its fragments in order.
template <typename Kind>
std::vector<PlacedPair<Kind>> placedPairs(const std::vector<Memory<Kind>>& memories) {
  std::vector<PlacedPair<Kind>> pairs;
  for (const Memory<Kind>& memory : memories)
    for (const Section& section : memory.m_sections)
      pairs.emplace_back(memory, section);
  return pairs;
}

template <typename Kind>
std::map<file::elf::TUIndex, SectionsByName>
objectSectionsByName(const std::vector<Memory<Kind>>& memories) {
  std::map<file::elf::TUIndex, SectionsByName> table;
  for (const auto& [memory, section] : placedPairs(memories))
    table[section.get().s_index.sip_tuIndex][sectionName(section)].push_back(section);
  return table;
}

// Why the copy of a scatter-to memory's fragments has no address.
std::string scatterSectionMismatch(const std::string& memoryName);
std::string memoryWithoutRange(const std::string& memoryName);

// An entry for every fragment of a memory with a scatter-to target, in
// placed order. The copy of memory M lies where the one placed fragment that
// carries M's contents lies, each fragment at its distance from the start
// of M; the memories are matched by name, which is what a scatter section
// records.
template <typename Kind>
std::vector<ScatterEntry<Kind>> scatterEntries(const std::vector<SharedMemory<Kind>>& memories) {
  struct Carrier {
    SharedMemory<Kind> memory;
    std::uint64_t location;
  };
  std::map<std::string, std::vector<Carrier>> carriers;
  for (const SharedMemory<Kind>& memory : memories)
    for (const Section& section : memory->m_sections)
      if (section.s_scatterMemory)
        carriers[section.s_scatterMemory->first].push_back({memory, section.s_location});
  std::vector<ScatterEntry<Kind>> entries;
  for (const SharedMemory<Kind>& memory : memories) {
    if (!memory->m_scatterTo)
      continue;
    const auto found = carriers.find(memoryName(*memory));
    const bool unique = found != carriers.end() && found->second.size() == 1;
    for (const Section& section : memory->m_sections) {
      if (!unique) {
        const std::string failure = scatterSectionMismatch(memoryName(*memory));
        entries.push_back({CheckedValue<std::uint64_t>::failed(failure), memory,
                           CheckedValue<SharedMemory<Kind>>::failed(failure), section});
        continue;
      }
      const Carrier& carrier = found->second.front();
      CheckedValue<std::uint64_t> address =
          memory->m_range
              ? CheckedValue<std::uint64_t>(carrier.location +
                                            (section.s_location - memory->m_range->first))
              : CheckedValue<std::uint64_t>::failed(memoryWithoutRange(memoryName(*memory)));
      entries.push_back({std::move(address), memory, carrier.memory, section});
    }
  }
  return entries;
}

// Each memory's entry of its lowest fragment; of equally low ones the first.
template <typename Kind>
std::map<MemoryId, ScatterEntry<Kind>>
lowestScatterEntries(const std::vector<ScatterEntry<Kind>>& entries) {
  std::map<MemoryId, ScatterEntry<Kind>> lowest;
  for (const ScatterEntry<Kind>& entry : entries) {
    const auto [at, inserted] = lowest.try_emplace(entry.se_memory->m_key, entry);
    if (!inserted && entry.se_section.s_location < at->second.se_section.s_location)
      at->second = entry;
  }
  return lowest;
}

// The copy of each fragment by its key; a later entry replaces an earlier one.
template <typename Kind>
std::map<file::elf::SectionIndexPlus, CheckedValue<ScatterCopy>>
scatterCopiesBySection(const std::vector<ScatterEntry<Kind>>& entries) {
  std::map<file::elf::SectionIndexPlus, CheckedValue<ScatterCopy>> copies;
  for (const ScatterEntry<Kind>& entry : entries) {
    CheckedValue<ScatterCopy> copy = [&] {
      for (const std::string* failure :
           {entry.se_address.failure(), entry.se_scatterMemory.failure()})
        if (failure)
          return CheckedValue<ScatterCopy>::failed(*failure);
      return CheckedValue<ScatterCopy>(
          ScatterCopy{entry.se_address.value(), memoryName(*entry.se_scatterMemory.value())});
    }();
    copies.insert_or_assign(entry.se_section.s_index, std::move(copy));
  }
  return copies;
}

// --- The cross reference --------------------------------------------------------------

// Objects in link order, the choices by object index, the placed memories
// as placement returns them. It raises no error itself.
template <typename Kind>
XRef<Kind> crossReference(const std::vector<file::elf::ELFObject>& objects,
                          const AttributeChoices& choices,
                          const std::vector<Memory<Kind>>& memories) {
  std::vector<SharedMemory<Kind>> shared;
  shared.reserve(memories.size());
  for (const Memory<Kind>& memory : memories)
    shared.push_back(std::make_shared<const Memory<Kind>>(memory));
  const std::vector<ScatterEntry<Kind>> scatter = scatterEntries(shared);
  const auto copies = scatterCopiesBySection(scatter);

  XRef<Kind> xref{xrefObjects(objects, choices),
                  objectsByIndex(objects),
                  ObjectSections(objectSectionsByName(memories)),
                  {},
                  lowestScatterEntries(scatter)};
  const ObjectIndexes indexes{xref.xr_objectsByIndex, symbolReferenceMap(objects),
                              globalDefinitionsBySection(objects),
                              localDefinitionsBySection(objects)};
  for (const auto& [memory, section] : placedPairs(memories)) {
    if (section.get().s_scatterMemory)
      continue;
    const auto copy = copies.find(section.get().s_index);
    xref.xr_sectionReferences.push_back(sectionReference(
        indexes, section,
        copy == copies.end() ? std::nullopt
                             : std::optional<CheckedValue<ScatterCopy>>(copy->second)));
  }
  return xref;
}

} // namespace vornale::translator::linker
