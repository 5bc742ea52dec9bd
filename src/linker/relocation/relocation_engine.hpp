#pragma once
// The section relocation engine: rewrites the bytes of one placed section
// site by site. At every offset that relocations name it cuts out the bytes
// they rewrite (the pattern), decodes them with the target's unit coding,
// lets the group relocation compute the new value from every relocation of
// that offset with the same field size, encodes the value again and puts it
// in place of the old pattern. Bytes between sites are copied unchanged.
//
// Relocations of an offset with another field size are applied by further
// passes over the same offset, each decoding what the previous one wrote. A
// relocation number that the table does not know is reported once and its
// pattern left as it is; the known relocations of its offset are still
// applied. A pattern that reaches past the end of the section is an error of
// the object and is left unapplied.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/core/placement_texts.hpp"
#include "object/assembler/as_config.hpp"
#include "object/rel_id.hpp"
#include "object/relocation.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The relocation kinds a link relocates with, by number.
using LinkRelocationTable = std::map<RelID, LoadRelocationDesc>;

// How the engine finds and rewrites the pattern of a relocation site: the
// target's bytes per address unit, its plain address relocation (whose field
// size counts bytes, not units) and its unit coding.
struct PatternCoding {
  std::uint64_t opcodeByteSize;
  RelID addressRelID;
  std::function<assembler::DecodedUnit(RelID, std::string_view)> decodeUnit;
  std::function<void(common::ByteBuilder&, const assembler::ExtraBits&, RelID, common::StorageSize,
                     std::int64_t)>
      encodeUnit;
};

// The new value of a pattern from its decoded value and the relocations of
// the site applied to it in list order, with the load-time relocations they
// ask for.
template <typename Kind> struct GroupResult {
  std::int64_t value;
  std::vector<LoadReloc<Kind>> loadTimeRelocs;
};

// Applies a group of relocations of one site to the pattern's value; bound by
// the caller to the section, its memory and the look-up tables of the pass.
template <typename Kind>
using GroupRelocator = std::function<std::pair<GroupResult<Kind>, PlacementState>(
    std::int64_t value, const std::vector<SectionRelocation>& group, PlacementState state)>;

// The relocated bytes of a section (as long as the bytes given) and the
// load-time relocations of all its sites.
template <typename Kind> struct RelocatedBytes {
  Bytes bytes;
  std::vector<LoadReloc<Kind>> loadTimeRelocs;
};

namespace relocation_engine_detail {

// The bytes a relocation of the kind rewrites: its field size in bytes for
// the address relocation, in address units otherwise.
std::uint64_t patternSize(const PatternCoding& coding, RelID number,
                          const LoadRelocationDesc& kind);

// "relocation at byte offset O reaches past the end of section 'S' (N bytes)
// in PATH", the names escaped.
std::string patternOutsideSectionError(const Section& section, std::uint64_t offset,
                                       std::uint64_t size);

std::vector<std::int64_t> relocationNumbers(const std::vector<SectionRelocation>& relocations);

// One site's work: the relocations applied together and those of the same
// offset whose field size differs, which later passes over the offset take
// up (the last one found leads the next pass). Unknown numbers are collected
// apart, in the order of the relocations.
struct SitePlan {
  std::vector<SectionRelocation> group;
  std::vector<SectionRelocation> leftovers;
  std::vector<SectionRelocation> unknown;
};

// Splits the relocations of one offset; the group lists the relocations of
// the first known one's field size, the last found first, the first known
// one last.
SitePlan planSite(const LinkRelocationTable& table, const std::vector<SectionRelocation>& run);

// The new pattern of a site, which must be as long as the old one.
Bytes encodedPattern(const PatternCoding& coding, const assembler::ExtraBits& extras, RelID number,
                     common::StorageSize size, std::int64_t value, std::size_t patternLength);

} // namespace relocation_engine_detail

// Relocates `section`'s bytes (`sh_data`) with its relocations
// (`s_relocation`), which must be sorted by offset: a relocation below the
// offset of the site before it stops the link with the internal error
// "unordered relocations". Messages of the sites are appended to the state
// in site order. The load-time relocations of the sites come last site
// first, each site's in its own order.
template <typename Kind>
std::pair<RelocatedBytes<Kind>, PlacementState>
relocateSectionBytes(const LinkRelocationTable& table, const PatternCoding& coding,
                     const GroupRelocator<Kind>& relocateGroup, const Section& section,
                     PlacementState state) {
  namespace detail = relocation_engine_detail;
  const std::vector<SectionRelocation>& relocations = section.s_relocation;
  Bytes bytes = section.s_header.sh_data;
  std::vector<std::vector<LoadReloc<Kind>>> siteRelocs;
  // The offset of the current site; the relocations of that offset that
  // further passes over it take up; the first relocation of a later site.
  std::uint64_t offset = 0;
  std::vector<SectionRelocation> leftovers;
  std::size_t later = 0;
  while (!leftovers.empty() || later < relocations.size()) {
    std::vector<SectionRelocation> run = std::move(leftovers);
    if (run.empty()) {
      if (relocations[later].r_offset < offset)
        common::internalError(std::string(unorderedRelocationsText));
      offset = relocations[later].r_offset;
      const auto first = relocations.begin() + static_cast<std::ptrdiff_t>(later);
      const auto end = std::find_if(first, relocations.end(), [&](const SectionRelocation& r) {
        return r.r_offset != offset;
      });
      run.assign(first, end);
      later = static_cast<std::size_t>(end - relocations.begin());
    }
    detail::SitePlan plan = detail::planSite(table, run);
    leftovers = std::move(plan.leftovers);
    state = reportUnknownRelocations(detail::relocationNumbers(plan.unknown), std::move(state));
    if (plan.group.empty())
      continue;

    const SectionRelocation& lead = plan.group.back();
    const LoadRelocationDesc& kind = table.at(lead.r_reloc_type);
    const std::uint64_t size = detail::patternSize(coding, lead.r_reloc_type, kind);
    if (offset > bytes.size() || size > bytes.size() - offset) {
      state = addPlacementError(std::move(state),
                                detail::patternOutsideSectionError(section, offset, size));
      continue;
    }
    const auto [extras, value] =
        coding.decodeUnit(lead.r_reloc_type, std::string_view(bytes).substr(offset, size));
    auto [result, after] = relocateGroup(value, plan.group, std::move(state));
    state = std::move(after);
    bytes.replace(offset, size,
                  detail::encodedPattern(coding, extras, lead.r_reloc_type, kind.relSize,
                                         result.value, size));
    siteRelocs.push_back(std::move(result.loadTimeRelocs));
  }
  RelocatedBytes<Kind> relocated{std::move(bytes), {}};
  for (auto site = siteRelocs.rbegin(); site != siteRelocs.rend(); ++site)
    relocated.loadTimeRelocs.insert(relocated.loadTimeRelocs.end(), site->begin(), site->end());
  return {std::move(relocated), std::move(state)};
}

} // namespace vornale::translator::linker
