#pragma once
// The debugger's command interpreters: the console and the machine
// interface (MI), with the words that name them.

#include "common/options/internal.hpp"

#include <string_view>

namespace vornale::debugger::kernel::interaction {

using Interpreter = common::options::Interpreter;

inline constexpr Interpreter defaultInterpreter = Interpreter::Console;

// "mi" or "console".
constexpr std::string_view interpreterText(Interpreter interpreter) {
  return interpreter == Interpreter::MI ? "mi" : "console";
}

} // namespace vornale::debugger::kernel::interaction
