/*
 * Answers questions about lists of sections, addresses and qualifiers without changing its inputs.
 * Results keep the order of the input, and a tail argument goes behind the function's own items.
 * Tails are taken by value, so their elements belong to the function and can be moved or copied
 * out freely.
 */
#include "linker/description/placement_queries.hpp"

#include "common/exception.hpp"

#include <algorithm>

namespace vornale::translator::linker {

std::vector<std::pair<Bytes, std::uint64_t>>
sectionNameSizes(const SectionGroup& group, std::vector<std::pair<Bytes, std::uint64_t>> tail) {
  std::vector<std::pair<Bytes, std::uint64_t>> pairs;
  for (const Section& section : group.sg_sections)
    pairs.emplace_back(section.s_header.sh_name, section.s_size);
  pairs.insert(pairs.end(), std::make_move_iterator(tail.begin()),
               std::make_move_iterator(tail.end()));
  return pairs;
}

// The lists are joined in section order with each relocation copied as it stands.
std::vector<SectionRelocation> scatterRelocations(const std::vector<Section>& sections) {
  std::vector<SectionRelocation> relocations;
  for (const Section& section : sections)
    relocations.insert(relocations.end(), section.s_relocation.begin(), section.s_relocation.end());
  return relocations;
}

std::vector<assembler::FragmentAttribute> scatterAttributes(const std::vector<Section>& sections) {
  std::vector<assembler::FragmentAttribute> attributes;
  for (const Section& section : sections)
    attributes.insert(attributes.end(), section.s_attributes.begin(), section.s_attributes.end());
  return attributes;
}

std::uint64_t firstAddress(std::uint64_t start, const std::vector<std::uint64_t>& values) {
  // The minimum of an empty range is undefined, so the empty case must be decided first.
  return values.empty() ? start : std::min(start, std::ranges::min(values));
}

std::uint64_t lastAddress(std::uint64_t start, const std::vector<std::uint64_t>& values) {
  // The subtraction comes after the choice and is unsigned: start 0x200 with end 0x400 gives
  // 0x3FF, and start 0 alone wraps to 2^64 - 1.
  return (values.empty() ? start : std::max(start, std::ranges::max(values))) - 1;
}

file::elf::SectionIndexPlus lowestSection(const std::vector<Section>& sections) {
  // Without this check front() below would be undefined on an empty list.
  if (sections.empty())
    common::internalError("lowestSection: no sections");
  const Section* lowest = &sections.front();
  for (const Section& section : sections)
    if (section.s_location < lowest->s_location)
      lowest = &section;
  return lowest->s_index;
}

std::uint64_t hexDigitsValue(std::string_view digits, std::uint64_t start) {
  std::uint64_t value = start;
  for (const char c : digits) {
    const auto code = static_cast<unsigned char>(c);
    // The tests run in ascending character order, digits, capitals, small letters, so each needs
    // only an upper bound. Characters that are not hexadecimal digits are not detected.
    const unsigned digit = code <= '9'   ? code - '0'
                           : code <= 'F' ? code - 'A' + 10
                                         : code - 'a' + 10;
    // The shift pushes the oldest digit out at the top: start 0x12 and "3" give 0x123, and a 1
    // followed by sixteen zeros gives 0.
    value = (value << 4) | digit;
  }
  return value;
}

std::vector<Qualifier> qualifierList(const std::set<Qualifier>& qualifiers,
                                     std::vector<Qualifier> tail) {
  std::vector<Qualifier> list(qualifiers.begin(), qualifiers.end());
  list.insert(list.end(), tail.begin(), tail.end());
  return list;
}

std::pair<std::vector<Section>, std::vector<Section>>
partitionByShadowing(const std::vector<Section>& sections) {
  std::pair<std::vector<Section>, std::vector<Section>> parts;
  for (const Section& section : sections)
    (section.s_shadows.empty() ? parts.first : parts.second).push_back(section);
  return parts;
}

} // namespace vornale::translator::linker
