/*
 * Replaces an explicit file name through a mapping that ignores the old one, and appends an
 * optimiser level's text to a string.
 */
#include "common/options/internal.hpp"

namespace vornale::common::options {

GenerateFile replaceGenerateFile(const FilePath& name, const GenerateFile& file) {
  return mapGenerateFile([&](const FilePath&) { return name; }, file);
}

void showsPrec(std::string& out, int, const OptLevel& level) {
  out += std::to_string(level.optLevel);
  if (level.optKind == OptKind::OptSpeed)
    out += "-speed";
}

} // namespace vornale::common::options
