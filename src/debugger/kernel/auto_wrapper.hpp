#pragma once
// Settings that either follow what the debugger determines itself or are
// fixed by the user (architecture, byte order, character sets, source
// language). Both forms carry a value, so the debugger always has one to
// work with; the kernel replaces the value of an automatic setting when it
// learns a better one and leaves an explicit setting alone.

#include "common/show.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace vornale::debugger::kernel {

// How an automatic setting shows, and the word that chooses it in a
// setting's argument.
inline constexpr std::string_view autoKeyword = "auto";

// Chosen automatically; the value is the one currently determined.
template <typename T> struct Auto { T wrapperValue; };

// Set by the user to this value.
template <typename T> struct Explicit { T wrapperValue; };

template <typename T> struct AutoWrapper : std::variant<Auto<T>, Explicit<T>> {
  using std::variant<Auto<T>, Explicit<T>>::variant;
};

template <typename T> const T& wrapperValue(const AutoWrapper<T>& wrapper) {
  return std::visit([](const auto& alternative) -> const T& { return alternative.wrapperValue; },
                    wrapper);
}

// "auto" whatever the value; an explicit setting shows as its value does at
// the top level, never parenthesised.
template <typename T> void showsPrec(std::string& out, int, const AutoWrapper<T>& wrapper) {
  if (std::holds_alternative<Auto<T>>(wrapper))
    out += autoKeyword;
  else
    common::shows(out, 0, wrapperValue(wrapper));
}

} // namespace vornale::debugger::kernel
