#include "linker/relocation/merge_info.hpp"

#include <iterator>
#include <map>

namespace vornale::translator::linker {

namespace {

// The sections of one merged name taken so far. The relocation lists are
// kept one per section and joined once, when the merged section is built.
struct MergeAccumulator {
  Section acc_template;
  std::uint64_t acc_size;
  Bytes acc_contents;
  std::vector<std::vector<SectionRelocation>> acc_relocations;
};

struct MergeState {
  std::map<Bytes, FictiveMemory> ms_fictive;
  std::map<Bytes, MergeAccumulator> ms_merged;
  std::vector<Section> ms_others;
};

void accumulate(std::map<Bytes, MergeAccumulator>& merged, const Section& section) {
  const LinkSectionHeader& header = section.s_header;
  const auto entry = merged.find(header.sh_name);
  if (entry == merged.end()) {
    merged.emplace(
        header.sh_name,
        MergeAccumulator{section, header.sh_size, header.sh_data, {section.s_relocation}});
    return;
  }
  MergeAccumulator& acc = entry->second;
  std::vector<SectionRelocation> moved = section.s_relocation;
  for (SectionRelocation& relocation : moved)
    relocation.r_offset += acc.acc_size;
  acc.acc_size += header.sh_size;
  acc.acc_contents += header.sh_data;
  acc.acc_relocations.push_back(std::move(moved));
}

// Offsets into information sections, which are never loaded, are byte
// offsets whatever the target's address unit: each piece stands at the byte
// where its bytes begin in the merged section.
void addFictive(std::map<Bytes, FictiveMemory>& fictive, const Section& section) {
  const auto entry = fictive.find(section.s_header.sh_name);
  if (entry == fictive.end()) {
    fictive.emplace(section.s_header.sh_name, FictiveMemory{{section}, section.s_header.sh_size});
    return;
  }
  FictiveMemory& memory = entry->second;
  Section placed = section;
  placed.s_location = memory.fm_size;
  memory.fm_sections.push_back(std::move(placed));
  memory.fm_size += section.s_header.sh_size;
}

Section mergedSection(MergeAccumulator acc) {
  Section merged = std::move(acc.acc_template);
  merged.s_header.sh_size = acc.acc_size;
  merged.s_header.sh_data = std::move(acc.acc_contents);
  merged.s_relocation.clear();
  for (auto& relocations : acc.acc_relocations)
    merged.s_relocation.insert(merged.s_relocation.end(),
                               std::make_move_iterator(relocations.begin()),
                               std::make_move_iterator(relocations.end()));
  return merged;
}

} // namespace

std::pair<std::vector<Section>, std::vector<FictiveMemory>>
mergeInfoSectionContents(const std::vector<Section>& sections) {
  MergeState state;
  for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
    const Bytes& name = section->s_header.sh_name;
    if (!infoSectionNames.contains(name)) {
      state.ms_others.push_back(*section);
      continue;
    }
    accumulate(state.ms_merged, *section);
    if (fictiveSectionNames.contains(name))
      addFictive(state.ms_fictive, *section);
  }
  std::vector<Section> result;
  result.reserve(state.ms_merged.size() + state.ms_others.size());
  for (auto& [name, acc] : state.ms_merged)
    result.push_back(mergedSection(std::move(acc)));
  result.insert(result.end(), std::make_move_iterator(state.ms_others.begin()),
                std::make_move_iterator(state.ms_others.end()));
  std::vector<FictiveMemory> fictive;
  fictive.reserve(state.ms_fictive.size());
  for (auto& [name, memory] : state.ms_fictive)
    fictive.push_back(std::move(memory));
  return {std::move(result), std::move(fictive)};
}

} // namespace vornale::translator::linker
