// Reading the debugging and vendor configuration sections of a loaded
// program, each by its reader, with an empty value and the reader's message
// in place of a section that fails.

#include "debugger/symbols/debug_info.hpp"

#include "file/dwarf/tag.hpp"

namespace vornale::debugger::kernel {

namespace {

using file::dwarf::DW_Tag;

} // namespace

// The DIE tags handed to readInfoSections as the ones to index. DW_TAG_compile_unit has to be
// among them: compileUnitEntries looks its group up by that code, and without the group there are
// no compile directories and no units for the list readers.
std::set<std::int64_t> indexedEntryTags() {
  std::set<std::int64_t> codes;
  for (const DW_Tag tag : {DW_Tag::DW_TAG_compile_unit,     DW_Tag::DW_TAG_array_type,
                           DW_Tag::DW_TAG_class_type,       DW_Tag::DW_TAG_enumeration_type,
                           DW_Tag::DW_TAG_pointer_type,     DW_Tag::DW_TAG_reference_type,
                           DW_Tag::DW_TAG_structure_type,   DW_Tag::DW_TAG_subroutine_type,
                           DW_Tag::DW_TAG_typedef,          DW_Tag::DW_TAG_union_type,
                           DW_Tag::DW_TAG_base_type,        DW_Tag::DW_TAG_const_type,
                           DW_Tag::DW_TAG_volatile_type,    DW_Tag::DW_TAG_restrict_type,
                           DW_Tag::DW_TAG_unspecified_type, DW_Tag::DW_TAG_atomic_type,
                           DW_Tag::DW_TAG_subprogram,       DW_Tag::DW_TAG_variable,
                           DW_Tag::DW_TAG_formal_parameter, DW_Tag::DW_TAG_constant})
    codes.insert(tag.code());
  return codes;
}

namespace {

// The entries of ".debug_info" with the abbreviations of ".debug_abbrev".
// Both must be one section each; any other presence of either is a mismatch.
file::dwarf::InfoEntries readDebugEntries(translator::clang::Endian endian,
                                          const DebugSections& sections,
                                          std::vector<std::string>& messages) {
  // A name mapped to an empty list counts as absent, so it raises no mismatch.
  const auto present = [&](std::string_view name) {
    const auto found = sections.find(std::string(name));
    return found != sections.end() && !found->second.empty();
  };
  // singleSection gives null both for a missing section and for a repeated one; the call to
  // present below tells the two apart.
  const auto* info = singleSection(sections, file::elf::debugInfoName);
  const auto* abbrev = singleSection(sections, file::elf::debugAbbrevName);
  if (info && abbrev) {
    auto read =
        file::dwarf::readInfoSections(endian, indexedEntryTags(), info->sh_data, abbrev->sh_data);
    // On success the entries are moved out. On failure the message is kept and control falls
    // through to the empty value, so the caller can go on reading the other sections.
    if (read)
      return std::move(*read);
    messages.push_back(sectionFailureText(file::elf::debugInfoName, read.error()));
  } else if (present(file::elf::debugInfoName) || present(file::elf::debugAbbrevName)) {
    // Reached, for example, with .debug_info alone, or with two .debug_info sections beside one
    // .debug_abbrev. When neither is present nothing is reported.
    messages.emplace_back("mismatching .debug_info and .debug_abbrev sections");
  }
  return {};
}

// The value the reader gives for the one section of that name; the empty
// value, with the reader's message on failure, otherwise.
template <typename T, typename Read>
T readSingleSection(const DebugSections& sections, std::string_view name,
                    std::vector<std::string>& messages, const Read& read) {
  // A missing or repeated section yields the empty value without a message; a message is added
  // only when the reader itself fails.
  const auto* section = singleSection(sections, name);
  if (!section)
    return T{};
  // The reader gets a view into the header's own bytes, which stay alive in sections during the
  // call.
  auto value = read(std::string_view(section->sh_data));
  if (value)
    return std::move(*value);
  messages.push_back(sectionFailureText(name, value.error()));
  return T{};
}

} // namespace

// Null when the name is missing, has no section or has more than one. The pointer leads into
// sections, so it holds only while that map and its list stay unchanged.
const file::elf::NamedSectionHeader* singleSection(const DebugSections& sections,
                                                   std::string_view name) {
  const auto found = sections.find(std::string(name));
  if (found == sections.end() || found->second.size() != 1)
    return nullptr;
  return &found->second.front();
}

file::dwarf::CompileUnitEntries compileUnitEntries(const file::dwarf::TagIndex& entries) {
  // The index is keyed by the number of the tag, hence the conversion to a code. A program without
  // compile units has no such group and gives an empty result.
  const auto group = entries.find(DW_Tag(DW_Tag::DW_TAG_compile_unit).code());
  return group == entries.end() ? file::dwarf::CompileUnitEntries{} : group->second;
}

CompileDirectories compileDirectoryMap(const file::dwarf::CompileUnitEntries& units) {
  CompileDirectories directories;
  for (const auto& [node, entry] : units) {
    const auto* unit = std::get_if<file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>>(&entry);
    if (!unit || !unit->_cu_comp_dir)
      continue;
    // The directory is entered before the name is looked at, so a unit with a directory but no
    // name still leaves its directory in the map, with an empty set if no other unit adds a name.
    auto& names = directories[*unit->_cu_comp_dir];
    if (unit->_cu_name)
      names.insert(*unit->_cu_name);
  }
  return directories;
}

// The order of the steps matters: the units come from the entries, and both list readers need the
// units and the address tables. A failed step leaves an empty value that later steps still use, so
// one bad section can lead to a second message further on.
SectionContents readSectionContents(translator::clang::Endian endian,
                                    const file::dwarf::AddressConverter& toFullAddress,
                                    const DebugSections& sections,
                                    std::vector<std::string>& messages,
                                    std::vector<std::string>& vendorMessages) {
  SectionContents contents;
  contents.entries = readDebugEntries(endian, sections, messages);
  const file::dwarf::CompileUnitEntries units = compileUnitEntries(contents.entries.entries);
  contents.compileDirectories = compileDirectoryMap(units);
  // Must come before the two list readers, whose lambdas refer to contents.addressTables and would
  // otherwise look addresses up in empty tables.
  contents.addressTables = readSingleSection<file::dwarf::AddressTables>(
      sections, file::elf::debugAddrName, messages, [&](std::string_view bytes) {
        return file::dwarf::readDebugAddr(endian, toFullAddress, bytes);
      });
  contents.rangeLists = readSingleSection<file::dwarf::ListTables<file::dwarf::Range>>(
      sections, file::elf::debugRngListsName, messages, [&](std::string_view bytes) {
        return file::dwarf::readDebugRangeList(endian, bytes, units, contents.addressTables);
      });
  contents.locationLists =
      readSingleSection<file::dwarf::ListTables<file::dwarf::LocationListEntry>>(
          sections, file::elf::debugLocListsName, messages, [&](std::string_view bytes) {
            return file::dwarf::readDebugLocationList(endian, bytes, units, contents.addressTables);
          });
  // Unlike the sections above, vendor sections may repeat and each is read on its own. Failures go
  // to a separate list, which lets the caller put other messages, such as those of .debug_frame,
  // ahead of them. With a bad second section of three, vendorInfo holds two items and
  // vendorMessages one.
  if (const auto found = sections.find(std::string(file::elf::vendorConfigName));
      found != sections.end()) {
    for (const auto& section : found->second) {
      auto read = file::elf::readVendorInfo(endian, section.sh_data);
      if (read)
        contents.vendorInfo.push_back(std::move(read->entries));
      else
        vendorMessages.push_back(sectionFailureText(file::elf::vendorConfigName, read.error()));
    }
  }
  return contents;
}

SymbolEntries symbolEntries(const SymbolTable& symbols) {
  SymbolEntries entries;
  for (const auto& [name, symbol] : symbols) {
    const auto& [address, binding, type] = symbol;
    // The end hint makes the insertion cheap when the names arrive in the order of the result; a
    // wrong hint would cost time but not change the outcome.
    entries.emplace_hint(entries.end(), name, SymbolEntry{address, binding, type});
  }
  return entries;
}

// The outer wrapping of a message, put around the text of sectionFailureText, as in "cannot read
// debug info for P: in .debug_frame: unknown CFA tag: 46".
std::string debugInfoFailureText(const std::string& name, const std::string& message) {
  return "cannot read debug info for " + name + ": " + message;
}

std::string sectionFailureText(std::string_view section, const std::string& message) {
  return "in " + std::string(section) + ": " + message;
}

} // namespace vornale::debugger::kernel
