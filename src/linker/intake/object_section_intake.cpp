#include "linker/intake/object_section_intake.hpp"

#include "common/exception.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/core/placement_utilities.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

namespace vornale::translator::linker {

namespace {

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;

bool writable(const LinkSectionHeader& header) {
  return file::elf::hasFlag(header.sh_flags, SectionAttributeFlags::SHF_WRITE);
}

std::string sectionInObject(const ObjectSectionValues& values, const Bytes& name) {
  return escapeObjectName(values.filepath) + ": section '" +
         escapeObjectName(sectionNameText(name)) + "'";
}

// The size in units, rounded up, with the error of a size that leaves a
// part of a unit.
std::pair<std::uint64_t, std::optional<std::string>> unitsOf(const SectionIntakeSettings& settings,
                                                             const ObjectSectionValues& values,
                                                             const LinkSectionHeader& header) {
  if (settings.unitSize == 0)
    common::internalError("the target's opcodeByteSize is 0");
  const std::uint64_t whole = header.sh_size / settings.unitSize;
  if (header.sh_size % settings.unitSize == 0)
    return {whole, std::nullopt};
  return {whole + 1,
          fmt::format("{} is {} bytes long, which is no whole number of {}-byte units",
                      sectionInObject(values, header.sh_name), header.sh_size, settings.unitSize)};
}

// The object's name lookup as sections carry it: offsets past 32 bits name
// nothing.
std::function<Bytes(std::uint64_t)> stringLookup(const file::elf::SectionNameTable& table) {
  return
      [shared = std::make_shared<const file::elf::SectionNameTable>(table)](std::uint64_t offset) {
        return offset > std::numeric_limits<std::uint32_t>::max()
                   ? Bytes{}
                   : (*shared)(static_cast<std::uint32_t>(offset));
      };
}

} // namespace

std::expected<ObjectSectionValues, std::string>
objectSectionValues(const file::elf::ELFObject& object) {
  auto attributes = fragmentAttributeTable(object);
  if (!attributes)
    return std::unexpected(std::move(attributes.error()));
  return ObjectSectionValues{object.eo_tuIndex, object.eo_filepath, stringLookup(object.eo_strfun),
                             std::move(*attributes)};
}

std::vector<SectionRelocation>
sectionRelocations(const std::vector<ReadSectionRelocation>& relocations) {
  std::vector<SectionRelocation> converted;
  converted.reserve(relocations.size());
  for (const ReadSectionRelocation& relocation : relocations)
    converted.push_back(SectionRelocation{relocation.r_offset, relocation.r_symtab_index,
                                          relocation.r_reloc_type, relocation.r_addend});
  // An object may list its relocations in any order; the relocation engine
  // takes them by offset, those of one offset in the object's order.
  std::ranges::stable_sort(converted, {}, &SectionRelocation::r_offset);
  return converted;
}

std::pair<PendingRelocations, ConvertedSection>
convertObjectSection(const SectionIntakeSettings& settings, const ObjectSectionValues& values,
                     PendingRelocations relocations, std::int64_t index,
                     const LinkSectionHeader& header) {
  ConvertedSection converted;
  std::vector<SectionRelocation> own;
  if (auto found = relocations.extract(index))
    own = sectionRelocations(found.mapped());

  // Only what is placed in memory must fill whole units: the information
  // sections (debug information, the vendor configuration) are merged and
  // written by bytes.
  auto [size, sizeError] = unitsOf(settings, values, header);
  const bool partOfAUnit =
      sizeError && file::elf::hasFlag(header.sh_flags, SectionAttributeFlags::SHF_ALLOC);
  if (partOfAUnit)
    converted.errors.push_back(std::move(*sizeError));
  const auto number = static_cast<std::uint16_t>(index);
  const auto section = [&](LinkSectionHeader sectionHeader, file::elf::SectionIndex sectionIndex,
                           std::vector<SectionRelocation> sectionRelocations) {
    Section s{};
    s.s_header = std::move(sectionHeader);
    // The link fails with the size error; until it stops, the section is
    // padded to whole units, so that every later step sees its bytes match
    // its size.
    if (partOfAUnit) {
      s.s_header.sh_size = size * settings.unitSize;
      if (s.s_header.sh_type != ELFSectionType::SHT_NOBITS)
        s.s_header.sh_data.resize(s.s_header.sh_size, '\0');
    }
    s.s_size = size;
    s.s_index = file::elf::SectionIndexPlus{values.tuIndex, sectionIndex};
    s.s_location = 0;
    s.s_relocation = std::move(sectionRelocations);
    s.s_strfun = values.strfun;
    s.s_filepath = values.filepath;
    s.s_attributes = fragmentAttributesIn(values.attributes, static_cast<std::uint64_t>(index));
    return s;
  };

  if (header.sh_type == ELFSectionType::SHT_PROGBITS && writable(header) &&
      settings.copiedAtStartup(header)) {
    LinkSectionHeader image = header;
    image.sh_name = initCopyPrefix + header.sh_name;
    image.sh_type = ELFSectionType::SHT_PROGBITS;
    image.sh_flags = withoutFlags(header.sh_flags, SectionAttributeFlags::SHF_WRITE, {});
    LinkSectionHeader ram = header;
    ram.sh_type = ELFSectionType::SHT_NOBITS;
    converted.init = InitData{header.sh_name, image.sh_name};
    converted.sections.push_back(
        section(std::move(image), file::elf::SectionIndexInitializer{number}, std::move(own)));
    converted.sections.push_back(
        section(std::move(ram), file::elf::SectionIndexNumber{number}, {}));
  } else {
    Section kept = section(header, file::elf::SectionIndexNumber{number}, std::move(own));
    if (bssSection(kept))
      converted.init = InitBSS{header.sh_name};
    converted.sections.push_back(std::move(kept));
  }
  return {std::move(relocations), std::move(converted)};
}

ObjectSectionIntake objectSectionIntake(const SectionIntakeSettings& settings,
                                        const file::elf::ELFObject& object) {
  ObjectSectionIntake intake;
  intake.leftover = object.eo_relas;
  auto values = objectSectionValues(object);
  if (!values) {
    intake.errors.push_back(std::move(values.error()));
    values = ObjectSectionValues{
        object.eo_tuIndex, object.eo_filepath, stringLookup(object.eo_strfun), {}};
  }
  for (const std::uint32_t type :
       {vendorConfigInfoTypeCode(), progbitsTypeCode(), nobitsTypeCode()}) {
    const auto list = object.eo_shMap.find(type);
    if (list == object.eo_shMap.end())
      continue;
    for (const auto& [index, header] : list->second) {
      auto [rest, converted] =
          convertObjectSection(settings, *values, std::move(intake.leftover), index, header);
      intake.leftover = std::move(rest);
      if (converted.init)
        intake.inits.push_back(std::move(*converted.init));
      std::ranges::move(converted.sections, std::back_inserter(intake.sections));
      std::ranges::move(converted.errors, std::back_inserter(intake.errors));
    }
  }
  return intake;
}

PlacementState reportUnmatchedRelocations(const std::string& filepath,
                                          const ObjectSectionIntake& intake, PlacementState state) {
  if (intake.leftover.empty())
    return state;
  return addPlacementWarning(std::move(state),
                             escapeObjectName(filepath) +
                                 ": failed to find matching text section for relocation section");
}

} // namespace vornale::translator::linker
