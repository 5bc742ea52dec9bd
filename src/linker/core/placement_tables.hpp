#pragma once
// The ordered tables that placement gathers its facts in: sets, lists and
// minimums per section name, lists per text or per placement key, sets of
// names, texts and memory keys, and the placement families of the memories.
//
// Every table is a value: an insert takes a table and gives a new one. A
// key met again replaces the stored key (keys that the table's order calls
// equal may differ in other respects) and binds a combination of the new
// value and the old one. Section names are byte strings and sort byte by
// byte as unsigned numbers; texts sort by character code; both put a proper
// prefix first, which is the order of `std::string`.

#include "linker/core/data.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

template <typename Value> using NameTable = std::map<Bytes, Value>;
template <typename Item> using TextTable = std::map<std::string, std::vector<Item>>;
template <typename Key, typename Value> using KeyValuePairs = std::vector<std::pair<Key, Value>>;

// Binds the key to the value, or to combine(key, new value, old value) when
// an equal key is bound; the key passed in replaces the stored one.
template <typename Key, typename Value, typename Less, typename Combine>
std::map<Key, Value, Less> insertCombined(const Combine& combine, Key key, Value value,
                                          std::map<Key, Value, Less> table) {
  auto node = table.extract(key);
  if (node.empty()) {
    table.emplace(std::move(key), std::move(value));
    return table;
  }
  node.mapped() = combine(key, std::move(value), std::move(node.mapped()));
  node.key() = std::move(key);
  table.insert(std::move(node));
  return table;
}

// Inserts the pairs one by one, the first first.
template <typename Key, typename Value, typename Less, typename Insert>
std::map<Key, Value, Less> collectPairs(const Insert& insert, std::map<Key, Value, Less> table,
                                        const KeyValuePairs<Key, Value>& pairs) {
  for (const auto& [key, value] : pairs)
    table = insert(key, value, std::move(table));
  return table;
}

template <typename Item>
std::vector<Item> joinLists(std::vector<Item> front, const std::vector<Item>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// --- Per section name ----------------------------------------------------------------

using NameUnionTable = NameTable<std::set<std::int64_t>>;

NameUnionTable insertNameUnion(Bytes name, std::set<std::int64_t> values, NameUnionTable table);
NameUnionTable collectNameUnions(NameUnionTable table,
                                 const KeyValuePairs<Bytes, std::set<std::int64_t>>& pairs);

template <typename Item>
NameTable<std::vector<Item>> insertNameAppend(Bytes name, std::vector<Item> items,
                                              NameTable<std::vector<Item>> table) {
  return insertCombined([](const Bytes&, std::vector<Item> added,
                           std::vector<Item> old) { return joinLists(std::move(old), added); },
                        std::move(name), std::move(items), std::move(table));
}

template <typename Value, typename Combine>
NameTable<Value> insertNameCombine(const Combine& combine, Bytes name, Value value,
                                   NameTable<Value> table) {
  return insertCombined(combine, std::move(name), std::move(value), std::move(table));
}

// Each name's lists joined in the order of the pairs.
template <typename Item>
NameTable<std::vector<Item>>
collectNameLists(NameTable<std::vector<Item>> table,
                 const KeyValuePairs<Bytes, std::vector<Item>>& pairs) {
  return collectPairs(
      [](const Bytes& name, const std::vector<Item>& items, NameTable<std::vector<Item>> t) {
        return insertNameAppend(name, items, std::move(t));
      },
      std::move(table), pairs);
}

// Each name's lists joined, the list of the last pair first.
template <typename Item>
NameTable<std::vector<Item>>
collectNameListsNewestFirst(NameTable<std::vector<Item>> table,
                            const KeyValuePairs<Bytes, std::vector<Item>>& pairs) {
  const auto newestFirst = [](const Bytes&, std::vector<Item> added, std::vector<Item> old) {
    return joinLists(std::move(added), old);
  };
  return collectPairs(
      [&](const Bytes& name, const std::vector<Item>& items, NameTable<std::vector<Item>> t) {
        return insertNameCombine(newestFirst, name, items, std::move(t));
      },
      std::move(table), pairs);
}

using NameMinimumTable = NameTable<std::uint64_t>;

NameMinimumTable insertNameMinimum(Bytes name, std::uint64_t value, NameMinimumTable table);
NameMinimumTable collectNameMinimums(NameMinimumTable table,
                                     const KeyValuePairs<Bytes, std::uint64_t>& pairs);

// --- Per text --------------------------------------------------------------------------

template <typename Item>
TextTable<Item> insertTextPrepend(std::string text, std::vector<Item> items,
                                  TextTable<Item> table) {
  return insertCombined([](const std::string&, std::vector<Item> added,
                           std::vector<Item> old) { return joinLists(std::move(added), old); },
                        std::move(text), std::move(items), std::move(table));
}

template <typename Item>
TextTable<Item>
collectTextListsNewestFirst(TextTable<Item> table,
                            const KeyValuePairs<std::string, std::vector<Item>>& pairs) {
  return collectPairs(
      [](const std::string& text, const std::vector<Item>& items, TextTable<Item> t) {
        return insertTextPrepend(text, items, std::move(t));
      },
      std::move(table), pairs);
}

// --- Under the caller's order ------------------------------------------------------------

template <typename Key, typename Item, typename Less>
std::map<Key, std::vector<Item>, Less>
insertOrderedAppend(Key key, std::vector<Item> items,
                    std::map<Key, std::vector<Item>, Less> table) {
  return insertCombined([](const Key&, std::vector<Item> added,
                           std::vector<Item> old) { return joinLists(std::move(added), old); },
                        std::move(key), std::move(items), std::move(table));
}

template <typename Key, typename Value, typename Less, typename Combine>
std::map<Key, Value, Less> insertOrderedCombine(const Combine& combine, Key key, Value value,
                                                std::map<Key, Value, Less> table) {
  return insertCombined(combine, std::move(key), std::move(value), std::move(table));
}

// --- Sets ----------------------------------------------------------------------------------

// The names of the first set that the second also holds.
std::set<Bytes> intersectNameSets(const std::set<Bytes>& first, const std::set<Bytes>& second);

// Whether the set holds the key: an absent instance matches only a key
// without one, a present one only a key with the same number.
bool memberMemoryKey(const std::string& name, const std::optional<ScatterIdentity>& instance,
                     const std::set<MemoryId>& keys);

bool memberText(const std::string& text, const std::set<std::string>& texts);

// --- Placement families ---------------------------------------------------------------------

template <typename Kind> using FamilyMap = std::map<MemoryId, std::vector<Memory<Kind>>>;

// Binds the key to the members, or to combine(members, old members) when it
// is bound already.
template <typename Kind, typename Combine>
FamilyMap<Kind> insertByMemoryKey(const Combine& combine, MemoryId key,
                                  std::vector<Memory<Kind>> members, FamilyMap<Kind> families) {
  return insertCombined(
      [&](const MemoryId&, std::vector<Memory<Kind>> added, std::vector<Memory<Kind>> old) {
        return combine(std::move(added), std::move(old));
      },
      std::move(key), std::move(members), std::move(families));
}

// One family per placement parent (the parent and its children) and one per
// memory that is neither, under the parent's or the memory's own key; only
// memories that hold sections take part. Each family keeps the order of the
// memory list: the list is walked from its end and each member put in front.
template <typename Kind>
FamilyMap<Kind> memoryPlacementFamilies(const std::vector<Memory<Kind>>& memories) {
  FamilyMap<Kind> families;
  for (auto memory = memories.rbegin(); memory != memories.rend(); ++memory) {
    if (memory->m_sections.empty())
      continue;
    const MemoryId& key = memory->m_placementParent ? *memory->m_placementParent : memory->m_key;
    families =
        insertByMemoryKey<Kind>(joinLists<Memory<Kind>>, key, {*memory}, std::move(families));
  }
  return families;
}

// --- Placement keys and optional placement groups ----------------------------------------------

// Placement keys are ordered by their qualifier (absent first, then in
// declaration order), then by their section kinds (element by element, a
// proper prefix first): the order `PlacementKey` defines. An optional
// placement group is ordered absent first, then by the group's key, then by
// its placement key; its section entries take no part.
std::strong_ordering comparePlacementGroups(const std::optional<Placement>& a,
                                            const std::optional<Placement>& b);

struct PlacementGroupLess {
  bool operator()(const std::optional<Placement>& a, const std::optional<Placement>& b) const {
    return comparePlacementGroups(a, b) < 0;
  }
};

template <typename Item> using PlacementKeyTable = std::map<PlacementKey, std::vector<Item>>;
template <typename Item>
using PlacementGroupTable =
    std::map<std::optional<Placement>, std::vector<Item>, PlacementGroupLess>;

// Each key's lists joined in front of what the table holds for it, the list
// of the last pair first; the table keeps the key of the latest pair. Every
// item is copied once, however many pairs share a key, so that a link whose
// sections all share one key is gathered in linear time.
template <typename Key, typename Item, typename Less>
std::map<Key, std::vector<Item>, Less>
joinNewestFirst(std::map<Key, std::vector<Item>, Less> table,
                const KeyValuePairs<Key, std::vector<Item>>& pairs) {
  struct Added {
    const Key* latestKey;
    std::vector<const std::vector<Item>*> lists;
  };
  std::map<Key, Added, Less> added;
  for (const auto& [key, items] : pairs) {
    Added& entry = added.try_emplace(key, Added{&key, {}}).first->second;
    entry.latestKey = &key;
    entry.lists.push_back(&items);
  }
  for (auto& [key, entry] : added) {
    auto node = table.extract(key);
    std::vector<Item> joined;
    for (auto list = entry.lists.rbegin(); list != entry.lists.rend(); ++list)
      joined.insert(joined.end(), (*list)->begin(), (*list)->end());
    if (!node.empty())
      joined.insert(joined.end(), std::make_move_iterator(node.mapped().begin()),
                    std::make_move_iterator(node.mapped().end()));
    table.emplace(*entry.latestKey, std::move(joined));
  }
  return table;
}

// Each key's lists joined, the list of the last pair first.
template <typename Item>
PlacementKeyTable<Item>
groupByPlacementKey(PlacementKeyTable<Item> table,
                    const KeyValuePairs<PlacementKey, std::vector<Item>>& pairs) {
  return joinNewestFirst(std::move(table), pairs);
}

// Each group's lists joined, the list of the last pair first; the table
// holds the group value of the latest pair of each key.
template <typename Item>
PlacementGroupTable<Item>
groupByPlacementGroup(PlacementGroupTable<Item> table,
                      const KeyValuePairs<std::optional<Placement>, std::vector<Item>>& pairs) {
  return joinNewestFirst(std::move(table), pairs);
}

} // namespace vornale::translator::linker
