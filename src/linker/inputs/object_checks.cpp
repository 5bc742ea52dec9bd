#include "linker/inputs/object_checks.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "object/special_symbol.hpp"

#include <fmt/format.h>

#include <bit>
#include <map>
#include <variant>

namespace vornale::translator::linker {

using file::dwarf::DW_Tag;
using file::elf::ELFObject;

namespace {

std::optional<std::string> badBinding(const ELFObject& object) {
  for (const auto& [name, definition] : object.eo_defs) {
    const bool definable = std::visit(
        common::overloaded{[](const Local&) { return true; }, [](const Public&) { return true; },
                           [](const Weak&) { return true; }, [](const auto&) { return false; }},
        definition.st_bind);
    if (!definable) {
      std::string text = "symbol ";
      common::showBytesLiteral(text, name);
      return text + " is defined with binding " + common::show(definition.st_bind);
    }
  }
  return std::nullopt;
}

template <typename Entry>
std::optional<std::string> badEntryKind(const ELFObject& object, DW_Tag tag) {
  const auto* entries = file::elf::vendorEntries(object.eo_vendorInfo, tag);
  if (entries == nullptr)
    return std::nullopt;
  for (const auto& [offset, entry] : *entries)
    if (!std::holds_alternative<Entry>(entry))
      return "an entry of another kind under " + common::show(tag) + " at offset " +
             std::to_string(offset);
  return std::nullopt;
}

constexpr std::int64_t progbitsCode = 1;
constexpr std::int64_t nobitsCode = 8;
// Section indices from here on are reserved: absolute, common and the like.
constexpr std::uint16_t firstReservedIndex = 0xFF00;

// The object's sections that memories hold: program bits and zero-filled
// data, by section number.
std::map<std::int64_t, const file::elf::NamedSectionHeader*> programSections(const ELFObject& o) {
  std::map<std::int64_t, const file::elf::NamedSectionHeader*> sections;
  for (const std::int64_t code : {progbitsCode, nobitsCode})
    if (const auto list = o.eo_shMap.find(code); list != o.eo_shMap.end())
      for (const auto& [index, header] : list->second)
        sections.emplace(index, &header);
  return sections;
}

std::string quotedSymbol(const std::string& name) {
  std::string text = "symbol ";
  common::showBytesLiteral(text, name);
  return text;
}

// The section of that number and its type code, if the object has one.
struct FoundSection {
  std::int64_t code;
  const file::elf::NamedSectionHeader* header;
};

std::optional<FoundSection> findSection(const ELFObject& o, std::int64_t index) {
  for (const auto& [code, list] : o.eo_shMap)
    for (const auto& [number, header] : list)
      if (number == index)
        return FoundSection{code, &header};
  return std::nullopt;
}

// The section's name and number, or its number alone when the object has
// no section of that number.
std::string sectionNameAndNumber(const ELFObject& o, std::int64_t index) {
  const auto found = findSection(o, index);
  if (!found)
    return std::to_string(index);
  std::string text;
  common::showBytesLiteral(text, found->header->sh_name);
  return text + " (" + std::to_string(index) + ")";
}

std::string sectionText(const ELFObject& o, std::int64_t index) {
  return "section " + sectionNameAndNumber(o, index);
}

// Why the section holds nothing a symbol could be placed by.
std::string sectionKind(const ELFObject& o, std::int64_t index) {
  const auto found = findSection(o, index);
  if (!found)
    return ", which the object does not have";
  if (found->code == progbitsCode || found->code == nobitsCode)
    return ", which no memory holds";
  return found->code == 0 ? std::string(" of a type the linker does not know")
                          : fmt::format(" of type {:#x}, which no memory holds", found->code);
}

// A symbol in an ordinary section (not absolute or otherwise reserved) must
// lie in one that a memory holds, or it would have no address.
bool inProgramSection(const std::map<std::int64_t, const file::elf::NamedSectionHeader*>& sections,
                      const file::elf::SectionIndexPlus& index) {
  const auto* number = std::get_if<file::elf::SectionIndexNumber>(&index.sip_index);
  if (number == nullptr || number->number >= firstReservedIndex)
    return true;
  return sections.contains(number->number);
}

bool allocated(const file::elf::NamedSectionHeader& header) {
  return file::elf::hasFlag(header.sh_flags, file::elf::SectionAttributeFlags::SHF_ALLOC);
}

// The program sections that a memory holds.
std::map<std::int64_t, const file::elf::NamedSectionHeader*> placedSections(const ELFObject& o) {
  auto sections = programSections(o);
  std::erase_if(sections, [](const auto& entry) { return !allocated(*entry.second); });
  return sections;
}

// A symbol lies in a program section, and one of a name (a global one, or
// a local one that is no relocation anchor) in a section a memory holds:
// the linked executable lists it with its address.
std::optional<std::string> symbolOutsideSections(const ELFObject& object) {
  const auto sections = programSections(object);
  const auto placed = placedSections(object);
  for (const auto& [name, definition] : object.eo_defs) {
    const bool anchor = std::holds_alternative<Local>(definition.st_bind) && isSpecialSymbol(name);
    if (!inProgramSection(anchor ? sections : placed, definition.st_shndx)) {
      const std::int64_t index = file::elf::unSectionIndex(definition.st_shndx.sip_index);
      return quotedSymbol(name) + " is defined in " + sectionText(object, index) +
             sectionKind(object, index);
    }
  }
  return std::nullopt;
}

// Section types whose sections hold tables of the file itself (names,
// symbols, relocations, dynamic linking), no code or data that a relocation
// could rewrite.
bool holdsNoCodeOrData(std::int64_t code) {
  using enum file::elf::ELFSectionType;
  for (const auto type :
       {SHT_SYMTAB, SHT_STRTAB, SHT_RELA, SHT_HASH, SHT_DYNAMIC, SHT_REL, SHT_DYNSYM})
    if (code == file::elf::elfSectionTypeCode(type))
      return true;
  return false;
}

// A relocation table names the section it rewrites; one aimed at a section
// the object does not have, or at the null section or a table, would have
// its relocations dropped.
std::optional<std::string> relocationTableWithoutTarget(const ELFObject& object) {
  const auto tables =
      object.eo_shMap.find(file::elf::elfSectionTypeCode(file::elf::ELFSectionType::SHT_RELA));
  if (tables == object.eo_shMap.end())
    return std::nullopt;
  for (const auto& [number, table] : tables->second) {
    const std::int64_t target = table.sh_info;
    const auto found = findSection(object, target);
    std::string why;
    if (!found)
      why = ", which the object does not have";
    else if (target == 0 || holdsNoCodeOrData(found->code))
      why = ", which holds no code or data";
    else
      continue;
    return "the relocation table " + sectionNameAndNumber(object, number) + " is aimed at " +
           sectionText(object, target) + why;
  }
  return std::nullopt;
}

// A relocation that refers to a local symbol reaches it by its section: one
// of the program sections, and for a relocation of a section that a memory
// holds one that a memory holds too.
std::optional<std::string> relocationOutsideSections(const ELFObject& object) {
  const auto sections = programSections(object);
  const auto placed = placedSections(object);
  for (const auto* table : {&object.eo_relas, &object.eo_shadows})
    for (const auto& [target, relocations] : *table)
      for (const auto& relocation : relocations) {
        const auto& symbol = relocation.r_symtab_index;
        if (!std::holds_alternative<Local>(symbol.st_bind) ||
            inProgramSection(placed.contains(target) ? placed : sections, symbol.st_shndx))
          continue;
        const std::int64_t index = file::elf::unSectionIndex(symbol.st_shndx.sip_index);
        const std::string where =
            index == 0 ? "no section" : sectionText(object, index) + sectionKind(object, index);
        return fmt::format("the relocation at offset {:#x} of {} refers to a local symbol in {}",
                           relocation.r_offset, sectionText(object, target), where);
      }
  return std::nullopt;
}

// A relocation rewrites bytes of its section, which must hold the whole
// field: a field past the end would be applied to whatever follows the
// section once sections are merged or placed. A kind the target does not
// know, whose field size is not known here, must start within the section
// at least; the link reports the kind.
std::optional<std::string>
relocationPastSectionEnd(const ELFObject& object,
                         const std::map<RelID, std::uint64_t>& fieldBytes) {
  for (const auto& [target, relocations] : object.eo_relas) {
    const auto section = findSection(object, target);
    if (!section)
      continue;
    const std::uint64_t size = section->header->sh_size;
    for (const auto& relocation : relocations) {
      const std::uint64_t offset = relocation.r_offset;
      const auto field = fieldBytes.find(relocation.r_reloc_type);
      if (field == fieldBytes.end() && offset > size)
        return fmt::format("the relocation at offset {:#x} of {} starts past the section's size "
                           "of {:#x} bytes",
                           offset, sectionText(object, target), size);
      if (field != fieldBytes.end() && (offset > size || field->second > size - offset))
        return fmt::format("the relocation at offset {:#x} of {} rewrites {} byte{}, which pass "
                           "the section's size of {:#x} bytes",
                           offset, sectionText(object, target), field->second,
                           field->second == 1 ? "" : "s", size);
    }
  }
  return std::nullopt;
}

std::optional<std::string> badAlignment(const ELFObject& object) {
  for (const auto& [index, header] : programSections(object)) {
    const std::uint64_t alignment = header->sh_addralign.alignTo;
    if (alignment != 0 && !std::has_single_bit(alignment))
      return sectionText(object, index) + " has an alignment of " + std::to_string(alignment) +
             ", which is not a power of two";
  }
  return std::nullopt;
}

} // namespace

std::string objectInputName(const ELFObject& object) {
  return object.eo_archive ? *object.eo_archive + "(" + object.eo_filepath + ")"
                           : object.eo_filepath;
}

std::optional<std::string> malformedObject(const ELFObject& object,
                                           const std::map<RelID, std::uint64_t>& fieldBytes) {
  namespace d = file::dwarf;
  for (const auto& fault :
       {badBinding(object), symbolOutsideSections(object), relocationTableWithoutTarget(object),
        relocationOutsideSections(object), relocationPastSectionEnd(object, fieldBytes),
        badAlignment(object), badEntryKind<d::DIE_Fragment>(object, DW_Tag::DW_TAG_fragment),
        badEntryKind<d::DIE_Requires>(object, DW_Tag::DW_TAG_require_symbols),
        badEntryKind<d::DIE_FormattersUsed>(object, DW_Tag::DW_TAG_formatters_used),
        badEntryKind<d::DIE_RTAttributes>(object, DW_Tag::DW_TAG_rt_attributes)})
    if (fault)
      return objectInputName(object) + ": malformed object: " + *fault;
  return std::nullopt;
}

} // namespace vornale::translator::linker
