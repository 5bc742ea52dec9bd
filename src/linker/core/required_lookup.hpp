#pragma once
// Look-ups that placement's own data guarantees to succeed: a memory key
// that placement itself produced, a section that must be in a table. A miss
// is a broken invariant of the linker, so it stops the link with an
// internal error naming where the look-up was and what it missed.

#include "common/exception.hpp"

#include <map>
#include <source_location>
#include <string>
#include <string_view>

namespace vornale::translator::linker {

// "lookup of WHAT failed at linker/STAGE/FILE:LINE:COLUMN".
[[noreturn]] void requiredLookupFailed(std::string_view what, const std::source_location& where);

template <typename Key, typename Value, typename Less>
const Value& requiredLookup(const std::map<Key, Value, Less>& map, const Key& key,
                            std::string_view what,
                            const std::source_location where = std::source_location::current()) {
  const auto it = map.find(key);
  if (it == map.end())
    requiredLookupFailed(what, where);
  return it->second;
}

} // namespace vornale::translator::linker
