/*
 * Reduces both an absent choice and WithBaseName to nullopt, so callers cannot tell the two apart.
 */
#include "common/options/record.hpp"

namespace vornale::common::options {

std::optional<FilePath> generateFile(const std::optional<GenerateFile>& file) {
  if (!file)
    return std::nullopt;
  if (const auto* explicitName = std::get_if<WithThisName>(&*file))
    return explicitName->name;
  return std::nullopt;
}

} // namespace vornale::common::options
