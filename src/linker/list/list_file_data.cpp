/*
 * Sorts the cross reference's objects for the object table and gives the link's objects gapless
 * unit numbers. shownUnit reads the map that unitNumbers builds, and a unit absent from it is an
 * internal error.
 */
#include "linker/list/list_file_data.hpp"

#include "common/exception.hpp"

#include <algorithm>

namespace vornale::translator::linker {

ObjectUnitKey objectUnitKey(const XRefObject& object) { return {object.xo_tuIndex, object}; }

std::strong_ordering compareUnitKey(const ObjectUnitKey& a, const ObjectUnitKey& b) {
  return a.first.unTUIndex <=> b.first.unTUIndex;
}

std::vector<XRefObject> objectTableOrder(const std::vector<XRefObject>& objects) {
  std::vector<ObjectUnitKey> keys;
  keys.reserve(objects.size());
  for (const XRefObject& object : objects)
    keys.push_back(objectUnitKey(object));
  // The comparison ignores everything but the index, so only a stable sort keeps objects of equal
  // index in their incoming order.
  std::ranges::stable_sort(keys, [](const ObjectUnitKey& a, const ObjectUnitKey& b) {
    return compareUnitKey(a, b) < 0;
  });
  std::vector<XRefObject> ordered;
  ordered.reserve(keys.size());
  for (ObjectUnitKey& key : keys)
    ordered.push_back(std::move(key.second));
  return ordered;
}

UnitNumbers unitNumbers(const ObjectsByIndex& objects) {
  UnitNumbers units;
  // The size before each insertion is the next number: indexes 0, 3 and 7 become 0, 1 and 2.
  // Ascending indexes make the end the right hint.
  for (const auto& [index, object] : objects)
    units.emplace_hint(units.end(), index, static_cast<std::int64_t>(units.size()));
  return units;
}

std::int64_t shownUnit(const UnitNumbers& units, file::elf::TUIndex unit) {
  const auto found = units.find(unit);
  if (found == units.end())
    common::internalError("no unit number for the object of index " +
                          std::to_string(unit.unTUIndex));
  return found->second;
}

} // namespace vornale::translator::linker
