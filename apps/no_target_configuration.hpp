#pragma once
// For toplevel: a target configuration that carries nothing, for the
// programs whose action needs none.

#include <variant>

namespace vornale::apps {

inline constexpr auto noTargetConfiguration = [](const auto&) { return std::monostate{}; };

} // namespace vornale::apps
