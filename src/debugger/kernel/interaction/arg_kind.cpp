#include "debugger/kernel/interaction/arg_kind.hpp"

#include "common/unicode.hpp"

namespace vornale::debugger::kernel::interaction {

std::optional<ArgKind> toArgKind(std::string_view text) {
  const std::string lower = common::toLowerText(text);
  if (lower == "filename")
    return ArgKind::ArgKindFilename;
  if (lower == "raw")
    return ArgKind::ArgKindRaw;
  return std::nullopt;
}

} // namespace vornale::debugger::kernel::interaction
