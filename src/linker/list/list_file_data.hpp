#pragma once
// The numbers the list file takes from the placed fragments and the cross
// reference: total sizes of fragment groups, the sizes of the program,
// zero-initialised and uninitialised data fragments, the first and last
// address of a fragment, and the order of the object table. Sizes and
// addresses are 64-bit and wrap around.
//
// A fragment list may hold sections or references to them; a group is a
// list of (key, section) pairs, such as placed pairs.

#include "linker/core/data.hpp"
#include "linker/output/cross_reference.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <ranges>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The start value plus the sizes of the sections the test holds for.
template <std::ranges::input_range Sections, typename Test>
std::uint64_t sectionsSizeWhere(const Sections& sections, std::uint64_t start, Test test) {
  for (const Section& section : sections)
    if (test(section))
      start += section.s_size;
  return start;
}

template <std::ranges::input_range Pairs>
std::uint64_t fragmentsSize(const Pairs& pairs, std::uint64_t start) {
  for (const auto& pair : pairs)
    start += static_cast<const Section&>(pair.second).s_size;
  return start;
}

// The size of a group whose first fragment the caller has taken apart.
template <std::ranges::input_range Pairs>
std::uint64_t groupFragmentsSize(std::uint64_t start, const Section& first, const Pairs& rest) {
  return fragmentsSize(rest, start + first.s_size);
}

// Writable zero-filled sections marked not to be initialised.
template <std::ranges::input_range Sections>
std::uint64_t noInitDataSize(const Sections& sections, std::uint64_t start) {
  return sectionsSizeWhere(sections, start, noInitSection);
}

// Writable zero-filled sections that startup clears.
template <std::ranges::input_range Sections>
std::uint64_t zeroInitDataSize(const Sections& sections, std::uint64_t start) {
  return sectionsSizeWhere(sections, start, bssSection);
}

// Sections with contents, whatever their flags and attributes.
template <std::ranges::input_range Sections>
std::uint64_t progbitsSize(const Sections& sections, std::uint64_t start) {
  return sectionsSizeWhere(sections, start, progbitsSection);
}

template <typename Pair> std::uint64_t fragmentStart(const Pair& pair) {
  return static_cast<const Section&>(pair.second).s_location;
}

// One below the start for an empty fragment.
template <typename Pair> std::uint64_t fragmentEnd(const Pair& pair) {
  const Section& section = pair.second;
  return section.s_location + section.s_size - 1;
}

using ObjectUnitKey = std::pair<file::elf::TUIndex, XRefObject>;

ObjectUnitKey objectUnitKey(const XRefObject& object);

// By object index alone, signed.
std::strong_ordering compareUnitKey(const ObjectUnitKey& a, const ObjectUnitKey& b);

// The object table's order: ascending index, equal indices as they came.
std::vector<XRefObject> objectTableOrder(const std::vector<XRefObject>& objects);

// The unit number the list file shows for an object: its place among the
// link's objects in ascending index, from 0. The indexes themselves skip
// the numbers of archives and of members that were not taken.
using UnitNumbers = std::map<file::elf::TUIndex, std::int64_t>;
UnitNumbers unitNumbers(const ObjectsByIndex& objects);

// The shown number of the unit, which must be one of the link's objects.
std::int64_t shownUnit(const UnitNumbers& units, file::elf::TUIndex unit);

} // namespace vornale::translator::linker
