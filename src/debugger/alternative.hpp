#pragma once
// Building a large variant from one of its alternatives. The variant's
// converting constructor finds the alternative by overload resolution over
// all of them, and does so again for each type it is given: for the
// debugger's commands, notifications and responses (25 to 93 alternatives)
// that is much of what a source that builds a few of them costs to compile.
// Naming the alternative's type (std::in_place_type) finds it by its
// position instead.

#include <type_traits>
#include <variant>

namespace vornale::debugger {

template <typename T, typename Variant> inline constexpr bool isAlternative = false;
template <typename T, typename... Alternative>
inline constexpr bool
    isAlternative<T, std::variant<Alternative...>> = (std::is_same_v<T, Alternative> || ...);

// T, without reference and const, is one of the variant's alternatives.
template <typename T, typename Variant>
concept AlternativeOf = isAlternative<std::remove_cvref_t<T>, Variant>;

} // namespace vornale::debugger
