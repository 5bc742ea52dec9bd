#pragma once
// The Nut debugger configuration that tests of the evaluator, the value
// display and the unwinder run on: the default options, no simulator behind it.

#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <string>

namespace vornale::debugger::target::nut::testing {

inline DebuggerConfig plainDebuggerConfig() {
  const auto& options = translator::target::nut::defaultOptionsNut();
  return newDebuggerConfig(options, translator::target::nut::configNut(options), {}, {}, {});
}

// A register's name as the debugger writes it.
inline std::string registerText(translator::target::nut::Reg reg) {
  return std::string(translator::target::nut::regText(reg));
}

} // namespace vornale::debugger::target::nut::testing
