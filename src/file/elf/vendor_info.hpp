#pragma once
// The two vendor information sections of every object: `.vornale_info`
// (what the object holds: its line programs, runtime attributes, formatters,
// section fragments and required symbols) and `.vornale_config_info` (the
// option settings it was built with). Both hold a tree of vendor entries
// encoded like .debug_info: a unit header, the entries, then the
// abbreviation table they use.

#include "common/language.hpp"
#include "file/dwarf/die.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/elf/data.hpp"
#include "file/elf/section_builder.hpp"
#include "file/elf/section_record.hpp"
#include "object/assembler/section.hpp"
#include "object/rt_attr.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::elf {

// The fragment entry of a program section: its section index, the
// section's qualifier and the flags its attributes set (the later attribute
// wins).
dwarf::DIE_Fragment
fragmentEntry(SectionIndex section, const std::optional<common::options::Qualifier>& qualifier,
              const std::vector<translator::assembler::FragmentAttribute>& attributes);

// The fragment entries of the object writer's program sections, in order.
template <typename Node>
std::vector<dwarf::DIE_Fragment> fragmentEntries(
    const std::vector<std::pair<const translator::assembler::Section<Node>*,
                                const translator::assembler::Fragment<Node>*>>& programSections,
    const std::function<SectionIndex(translator::assembler::FragmentID)>& sectionIndex) {
  std::vector<dwarf::DIE_Fragment> out;
  for (const auto& [section, fragment] : programSections)
    out.push_back(fragmentEntry(sectionIndex(fragment->fragmentId), section->sectionQualifier,
                                fragment->fragmentAttributes));
  return out;
}

// The shared encoder: header placeholder, the entries of the graph under the
// root (encoded like .debug_info entries, with an abbreviation table of
// their own) and that table in a first run; the finisher writes the real
// header over the first run's bytes in a second run from the same side
// record.
BuiltSection writeVendorSection(const SectionRunner& run, const SectionRecord& record,
                                const dwarf::DIEGraph& graph, common::Node root);

// `.vornale_info`: the root with the language, then the line-program
// offsets recorded so far, the runtime attributes, the formatters, the
// fragments and the required symbols.
BuiltSection
writeVendorInfo(common::Language language, const SectionRunner& run,
                const std::vector<dwarf::DIE_Fragment>& fragments,
                const std::vector<translator::RTAttr>& rtAttributes,
                const std::vector<std::pair<std::string, dwarf::Formatter>>& formatters,
                const std::vector<common::Symbol>& requiredSymbols, const SectionRecord& record);

// The option settings the configuration section records.
template <typename Options, typename DataModelOf, typename CodeModelOf, typename CoreFormatter>
dwarf::DIE_OptionSettings optionSettings(const CoreFormatter& coreText, const Options& options,
                                         const DataModelOf& dataModelOf,
                                         const CodeModelOf& codeModelOf) {
  return dwarf::DIE_OptionSettings{dataModelOf(options), codeModelOf(options),
                                   coreText(options._optCore), options._optTarget,
                                   options._optEnableAttribute};
}

// `.vornale_config_info`: the root with the language and the option
// settings.
BuiltSection writeVendorConfigInfo(common::Language language,
                                   const dwarf::DIE_OptionSettings& settings,
                                   const SectionRunner& run, const SectionRecord& record);

} // namespace vornale::file::elf
