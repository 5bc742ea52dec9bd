/*
 * The collect functions fold pairs into a table by handing the matching insert function to
 * collectPairs, and each insert gives insertCombined a rule for joining a new value with an old
 * one. That rule runs only for a name already bound, so the first value of a name is stored as it
 * is. The rest are set lookups and the order behind PlacementGroupLess.
 */
#include "linker/core/placement_tables.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::linker {

NameUnionTable insertNameUnion(Bytes name, std::set<std::int64_t> values, NameUnionTable table) {
  return insertCombined(
      [](const Bytes&, std::set<std::int64_t> added, std::set<std::int64_t> old) {
        // merge moves over the values that `old` lacks; duplicates stay behind in `added` and go
        // away with it.
        old.merge(added);
        return old;
      },
      std::move(name), std::move(values), std::move(table));
}

NameUnionTable collectNameUnions(NameUnionTable table,
                                 const KeyValuePairs<Bytes, std::set<std::int64_t>>& pairs) {
  return collectPairs(insertNameUnion, std::move(table), pairs);
}

NameMinimumTable insertNameMinimum(Bytes name, std::uint64_t value, NameMinimumTable table) {
  return insertCombined(
      [](const Bytes&, std::uint64_t added, std::uint64_t old) { return std::min(added, old); },
      std::move(name), value, std::move(table));
}

NameMinimumTable collectNameMinimums(NameMinimumTable table,
                                     const KeyValuePairs<Bytes, std::uint64_t>& pairs) {
  return collectPairs(insertNameMinimum, std::move(table), pairs);
}

std::set<Bytes> intersectNameSets(const std::set<Bytes>& first, const std::set<Bytes>& second) {
  std::set<Bytes> common;
  // `first` is walked in ascending order, so the end is the right insertion hint for each name.
  std::ranges::copy_if(first, std::inserter(common, common.end()),
                       [&](const Bytes& name) { return second.contains(name); });
  return common;
}

bool memberMemoryKey(const std::string& name, const std::optional<ScatterIdentity>& instance,
                     const std::set<MemoryId>& keys) {
  return keys.contains(MemoryId{name, instance});
}

bool memberText(const std::string& text, const std::set<std::string>& texts) {
  return texts.contains(text);
}

std::strong_ordering comparePlacementGroups(const std::optional<Placement>& a,
                                            const std::optional<Placement>& b) {
  // false sorts before true, so an absent group is less than a present one, and two absent groups
  // are equal.
  if (!a || !b)
    return a.has_value() <=> b.has_value();
  if (const auto byKey = a->key <=> b->key; byKey != 0)
    return byKey;
  return a->placementKey <=> b->placementKey;
}

} // namespace vornale::translator::linker
