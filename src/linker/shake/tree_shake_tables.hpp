#pragma once
// The tables of tree shaking: sets of section fragments, tables keyed by
// symbol name (raw bytes, compared as unsigned bytes, a prefix first) and
// tables keyed by runtime attribute (interning order of the name, then the
// value text), all ordered so that walking them visits keys in ascending
// order; and the table operations with their rules for equal keys.

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/utf8.hpp"
#include "file/elf/data.hpp"
#include "object/rt_attr.hpp"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

using FragmentSet = std::set<file::elf::SectionIndexPlus>;
// std::string compares its bytes as unsigned characters.
using NameSet = std::set<common::Bytes>;
template <typename V> using NameMap = std::map<common::Bytes, V>;
using AttrSet = std::set<RTAttr>;
template <typename V> using AttrMap = std::map<RTAttr, V>;

// A map from the pairs; for a repeated key the last pair wins.
template <typename K, typename V>
std::map<K, V> mapFromList(const std::vector<std::pair<K, V>>& pairs) {
  std::map<K, V> map;
  for (const auto& [key, value] : pairs)
    map.insert_or_assign(key, value);
  return map;
}

// Every key of either map; a key in both gets the left list followed by the
// right one.
template <typename V>
NameMap<std::vector<V>> unionConcat(NameMap<std::vector<V>> left,
                                    const NameMap<std::vector<V>>& right) {
  for (const auto& [key, list] : right) {
    auto& into = left[key];
    into.insert(into.end(), list.begin(), list.end());
  }
  return left;
}

// The entries whose key is in the set.
template <typename K, typename V>
std::map<K, V> restrictKeys(const std::map<K, V>& map, const std::set<K>& keys) {
  std::map<K, V> kept;
  for (const auto& entry : map)
    if (keys.contains(entry.first))
      kept.insert(kept.end(), entry);
  return kept;
}

// The value of a name that the map must hold; its absence is an internal
// error "unable to look up "NAME" in ["KEY",...]".
template <typename Map>
const typename Map::mapped_type& lookUpName(const Map& map, const common::Bytes& name) {
  const auto found = map.find(name);
  if (found != map.end())
    return found->second;
  std::string keys;
  for (const auto& entry : map)
    keys += (keys.empty() ? "\"" : ",\"") + common::wellFormedUtf8(entry.first) + "\"";
  common::internalError("unable to look up \"" + common::wellFormedUtf8(name) + "\" in [" + keys +
                        "]");
}

} // namespace vornale::translator::linker
