#pragma once
// The part of the DWARF section writers that the object writer runs: the
// tool's debug-information hooks, with the builders of .debug_line,
// .debug_info and .debug_frame in place of the writers that make them, and
// the .debug_abbrev builder. The section writers take these over; until
// they exist, a builder that is not given raises the internal error when an
// object with debug information is written.

#include "common/exception.hpp"
#include "file/dwarf/vendor_encode_interim.hpp"
#include "file/elf/section_builder.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

inline elf::SectionBuilder sectionWriterMissing(std::string name) {
  return [name](const elf::SectionRunner&, const elf::SectionRecord&) -> elf::BuiltSection {
    common::internalError("no writer for " + name + " in this build");
  };
}

struct ToolSpecificDebugInfo {
  // Further debug sections, written before the standard ones.
  std::vector<std::pair<std::string, elf::SectionBuilder>> extraDebugSections;
  elf::SectionBuilder lineInfo = sectionWriterMissing(".debug_line");
  elf::SectionBuilder debugInfo = sectionWriterMissing(".debug_info");
  elf::SectionBuilder frameInfo = sectionWriterMissing(".debug_frame");
};

// .debug_abbrev: the abbreviation table that the other debug sections
// collected in the side record.
inline std::pair<common::Bytes, elf::SectionRecord>
writeDebugAbbrev(const elf::SectionRunner& run, const elf::SectionRecord& record) {
  auto result = run(record, [&](elf::ObjectPutState& s) {
    s.putLazyByteString(abbrevTableBytes(s._sectionRecord._abbrevTable));
  });
  return {std::move(result.bytes), std::move(result.sectionRecord)};
}

} // namespace vornale::file::dwarf
