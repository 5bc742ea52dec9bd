#pragma once
// The simulator's own Lua functions: reading the calculator's display and
// pressing its keys act at once ("readLCD", "keyEvent", "keyPress"); the
// module functions ("moduleDetach", "moduleInsert", "moduleList") build the
// commands of the module console commands, which the kernel runs.

#include "debugger/lua/target_function.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/ui.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {

// The CPU state cell of the simulator's one core.
using CoreAccess = std::function<std::shared_ptr<CPUStateCell>()>;

// "readLCD" (no arguments: a table with "on", and while the display is on
// "ascii", the twelve "charCodes" and the lit "annunciators"), "keyEvent"
// (code, pressed, timestamp in ms) and "keyPress" (code, and the hold time
// in ms, 100 without one; gives the press timestamp). Numbers are read
// whole, never modulo 2^64: a code that no key of the calculator has, and a
// time below 0 or past 2^64 - 1, raise, and no key reaches the keyboard.
std::vector<lua::TargetFunction> targetLuaFunctions(CoreAccess core, KeyEventHandler keyEvent,
                                                    KeyPressHandler keyPress);

// "moduleDetach" (a page number, read whole: past 64 bits it raises as no
// page), "moduleInsert" (a path) and "moduleList" (no arguments), under the
// names `naming` makes of these. A relative path is made absolute against
// the process's directory when the kernel runs the command and against
// `homeDirectory`.
std::vector<lua::AdaptedTargetFunction>
targetLuaAdaptedFunctions(const std::function<std::string(const std::string&)>& naming,
                          CommandExecutor doCommand, CoreAccess core, std::string homeDirectory);

} // namespace vornale::debugger::target::nut
