/*
 * Builds the byte runs of a memory from its sections, finds the first address a text format cannot
 * hold, and formats the digits and the error text. Scatter placeholders are expanded by recursion,
 * with a shift that carries addresses from the copied memory to the copy.
 */
#include "linker/output/text_image.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "linker/core/required_lookup.hpp"
#include "linker/relocation/scatter_sources.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>

namespace vornale::translator::linker {
namespace {

// Walks the sections in order; `shift` moves the addresses of the sections
// of a copied memory to where their copy lies, and `expanding` holds the
// memories whose copies are being walked.
void appendSectionRuns(MemoryRuns& runs, const std::vector<Section>& sections,
                       const ScatterMemories& scatter, std::uint64_t shift,
                       ScatterExpansion& expanding) {
  for (const Section& section : sections) {
    const std::uint64_t address = section.s_location + shift;
    if (!section.s_scatterMemory) {
      if (!section.s_header.sh_data.empty())
        runs.push_back({address, section.s_header.sh_data});
      continue;
    }
    const std::string& name = section.s_scatterMemory->first;
    const ScatterContents& copied = requiredLookup(scatter, name, "scatter memory");
    // Entered only for the time of the walk, so a memory may be copied twice in a row but not
    // within itself.
    expanding.enter(name);
    // With a placeholder at 0x100 and a copied range from 0x8000, a section at 0x8010 lands at
    // 0x110; the unsigned shift may wrap, and the addition wraps it back.
    appendSectionRuns(runs, copied.sections, scatter, address - copied.rangeStart, expanding);
    expanding.leave();
  }
}

} // namespace

MemoryRuns sectionRuns(const std::vector<Section>& sections, const ScatterMemories& scatter) {
  MemoryRuns runs;
  ScatterExpansion expanding;
  appendSectionRuns(runs, sections, scatter, 0, expanding);
  return runs;
}

std::optional<std::uint64_t> firstAddressAbove(const std::vector<MemoryRuns>& runs,
                                               std::uint64_t lastAddress) {
  for (const MemoryRuns& memory : runs)
    for (const ImageRun& run : memory) {
      if (run.address > lastAddress)
        return run.address;
      // Subtracting on both sides avoids an overflow of address plus size. Four bytes at 0xFFFE
      // with the limit 0xFFFF give 3 > 1, hence 0x10000. This relies on runs not being empty.
      if (run.bytes.size() - 1 > lastAddress - run.address)
        return lastAddress + 1;
    }
  return std::nullopt;
}

std::string addressDoesNotFit(std::string_view what, std::uint64_t address,
                              common::options::OutputFormat format) {
  return fmt::format("{} 0x{:x} does not fit {} output", what, address, common::enumName(format));
}

void appendHex(common::Bytes& out, std::uint64_t value, int bytes) {
  static constexpr std::string_view digits = "0123456789ABCDEF";
  // For 0x12AB and two bytes, shift 8 writes 12 and shift 0 writes AB; higher bytes of the value
  // are dropped.
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += digits[(value >> (shift + 4)) & 0xF];
    out += digits[(value >> shift) & 0xF];
  }
}

} // namespace vornale::translator::linker
