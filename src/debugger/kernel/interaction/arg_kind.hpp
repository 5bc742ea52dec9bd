#pragma once
// How a console command that a script or plug-in adds takes its argument.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vornale::debugger::kernel::interaction {

enum class ArgKind : std::uint8_t {
  ArgKindRaw,      // the whole rest of the line, as one text
  ArgKindFilename, // one file path, completed as a file name
};

// The kind a script names: "filename" or "raw" in any mix of cases, the
// whole text and nothing else (no blanks are trimmed); absent otherwise.
std::optional<ArgKind> toArgKind(std::string_view text);

} // namespace vornale::debugger::kernel::interaction

namespace vornale::common {

template <> struct EnumInfo<debugger::kernel::interaction::ArgKind> {
  static constexpr std::string_view typeName = "ArgKind";
  static constexpr std::array<std::string_view, 2> names = {"ArgKindRaw", "ArgKindFilename"};
  static constexpr bool textForm = false;
};

} // namespace vornale::common
