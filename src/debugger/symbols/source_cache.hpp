#pragma once
// The text of the source files that locations show: each file is read once,
// split into lines and kept, and a location's window of lines comes back
// numbered, the current line marked with "-> ".

#include "debugger/location.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::info {

// A value: upgrading a location returns a new cache and leaves the old one
// as it was. Entries are only added, never refreshed, so a file's lines stay
// as first read even when the file changes.
struct SourceCache {
  // File name exactly as the location names it to its lines (line k at
  // index k - 1, without line feeds); only files read successfully.
  std::map<std::string, std::shared_ptr<const std::vector<std::string>>> _cache;
};

inline const SourceCache newSourceCache{};

// The location with `locSource` replaced by the numbered lines of its window,
// clipped to the file, and the cache with the file's lines added. Without a
// window both come back unchanged and no file is opened. A file that cannot
// be read (missing, not a regular file, not UTF-8) reports its failure to
// the diagnostic sink and leaves both unchanged; it is not cached, so the
// next call tries again.
std::pair<SourceCache, Location> upgradeLocation(const SourceCache& cache,
                                                 const Location& location);

} // namespace vornale::debugger::info
