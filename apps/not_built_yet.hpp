#pragma once
// The action of a program whose own work is not built yet: after a
// successful parse it says so and ends with status 2.

#include "common/cli/run.hpp"
#include "common/tool.hpp"

#include <iostream>
#include <variant>

namespace vornale::apps {

[[noreturn]] inline void notBuiltYet(const common::ToolArch& tool) {
  std::cerr << tool.toolName << ": not built yet" << std::endl;
  throw common::cli::ExitRequest{2};
}

// For toplevel: the action and a target configuration that carries nothing.
inline constexpr auto notBuiltYetAction = [](const auto&, const auto& configuration, const auto&,
                                             const auto&) -> int {
  notBuiltYet(configuration.toolArch);
};
inline constexpr auto noTargetConfiguration = [](const auto&) { return std::monostate{}; };

} // namespace vornale::apps
