#pragma once
// The intake of one object's sections into a link: every vendor
// configuration, initialised and zero-initialised section becomes a
// placement section that carries the relocations the object holds for it.
// Writable initialised data that is copied at start-up is split into its RAM
// section and a read-only initializer image, and the sections to copy or to
// clear at start-up yield their data-initialisation entries.
//
// Section sizes become address units; the object's byte counts stay in the
// headers.

#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// What the conversion of an object's sections takes besides the object.
struct SectionIntakeSettings {
  // Bytes per addressable unit of the target; never 0.
  std::uint64_t unitSize;
  // Whether a writable initialised section is initialised by copying at
  // start-up.
  std::function<bool(const LinkSectionHeader&)> copiedAtStartup;
};

// The relocations of an object that no section has taken yet, by the index
// of the section they patch.
using PendingRelocations = file::elf::ObjectRelocations;
using ReadSectionRelocation = PendingRelocations::mapped_type::value_type;

// The relocations as sections hold them: the object's symbol in the place of
// a symbol entry, in ascending offset order (those of one offset as listed).
std::vector<SectionRelocation>
sectionRelocations(const std::vector<ReadSectionRelocation>& relocations);

// What one object section becomes: its entry of the data-initialisation
// table, if any, its sections (an initializer image directly before its RAM
// section), and the errors its contents gave, each naming object and
// section.
struct ConvertedSection {
  std::optional<Init> init;
  std::vector<Section> sections;
  std::vector<std::string> errors;
};

// What every section of one object shares.
struct ObjectSectionValues {
  file::elf::TUIndex tuIndex;
  std::string filepath;
  // One lookup in the object's string table, shared by its sections.
  std::function<Bytes(std::uint64_t)> strfun;
  FragmentAttributeTable attributes;
};

// The object's values; fragment entries that cannot be read are an error
// naming the object.
std::expected<ObjectSectionValues, std::string>
objectSectionValues(const file::elf::ELFObject& object);

// Converts the section of that index with its header, taking its relocations
// out of the pending ones. A size that is no whole number of units is an
// error; the section then keeps every byte, its size rounded up.
std::pair<PendingRelocations, ConvertedSection>
convertObjectSection(const SectionIntakeSettings& settings, const ObjectSectionValues& values,
                     PendingRelocations relocations, std::int64_t index,
                     const LinkSectionHeader& header);

struct ObjectSectionIntake {
  // The relocations whose section is none of the converted ones.
  PendingRelocations leftover;
  std::vector<Init> inits;
  // All vendor configuration sections, then the initialised, then the
  // zero-initialised ones, each type in the object's order.
  std::vector<Section> sections;
  // Errors in the object's contents: fragment entries that cannot be read
  // (the sections then carry no attributes), then the conversions' errors.
  std::vector<std::string> errors;
};

ObjectSectionIntake objectSectionIntake(const SectionIntakeSettings& settings,
                                        const file::elf::ELFObject& object);

// One warning for an object that holds relocations of sections the link does
// not take, however many there are: they belong to sections such as the
// vendor information, which are never placed.
PlacementState reportUnmatchedRelocations(const std::string& filepath,
                                          const ObjectSectionIntake& intake, PlacementState state);

} // namespace vornale::translator::linker
