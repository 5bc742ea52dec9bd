#include "translator/compiler/cg/register.hpp"

#include "common/exception.hpp"

namespace vornale::translator::compiler::cg::register_detail {

void toNumFailed(const std::string& reg, const std::string& regMap) {
  common::internalError("toNum fail on " + reg + " from " + regMap);
}

void lookupFailed(const std::string& reg, const std::string& table) {
  common::internalError("unable to look up reg: " + reg + " from " + table);
}

void regPartsDiverges(const std::string& reg) {
  common::internalError("regParts does not terminate for " + reg);
}

void worstCacheOutOfRange(const std::string& key1, const std::string& key2) {
  common::internalError("worstCacheLookup: no entry for " + key1 + " and " + key2);
}

} // namespace vornale::translator::compiler::cg::register_detail
