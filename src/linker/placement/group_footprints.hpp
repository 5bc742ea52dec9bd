#pragma once
// The weights and splits that decide in which order section groups are
// offered to the memories: a group's footprint, from the sizes, alignments
// and shadow structure of its sections; the stable order that puts the
// heaviest group first; and the splits by placement group and by whether a
// group's first section holds program bits.
//
// Footprints are unsigned 64-bit; every sum and product wraps modulo 2^64.

#include "linker/core/data.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The shadow factor of a list of shadow entries: 2 x (1 + the sum over its
// shadows of 1 for a shadow without shadows of its own, else that shadow's
// factor); 1 for an empty list, which multiplies nothing.
std::uint64_t shadowFactor(const std::vector<SectionShadow>& shadows);

// Size plus alignment plus the footprints of the shadows, multiplied by the
// shadow factor. The alignment counts as its value: 0 adds nothing, 1 adds 1.
std::uint64_t sectionFootprint(const Section& section);

// The sum of the sections' footprints; 0 for no sections.
std::uint64_t groupWeight(const std::vector<Section>& sections);

// The groups by descending footprint, each footprint computed once; groups
// of equal footprint keep their order.
std::vector<SectionGroup> orderByFootprint(std::vector<SectionGroup> groups);

// (the groups with a placement group, the groups without), both in order.
std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitByPlacementGroup(std::vector<SectionGroup> groups);

// The groups of one placement group together, the placement groups in
// ascending order, the groups of each in the reverse of their order here.
std::vector<SectionGroup> collectByPlacementGroup(std::vector<SectionGroup> groups);

// (the groups whose first section is SHT_PROGBITS, all others, groups
// without sections included), both in order.
std::pair<std::vector<SectionGroup>, std::vector<SectionGroup>>
splitProgbitsFirst(std::vector<SectionGroup> groups);

} // namespace vornale::translator::linker
