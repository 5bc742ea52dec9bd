#pragma once
// Running a script file in a Lua instance: the standard libraries and the
// `db` library are installed, then the file is read, loaded and run, all
// under the instance's lock.

#include "common/language.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vornale::debugger::lua {

// Runs the script at `path` (absolute) with `arguments` for "arg" in the
// instance, waiting for its lock and releasing it however the run ends:
// `RespDone` once the chunk has run (what it returns is dropped), or the
// Lua error's text: of the installation, the file's read (its path, the
// operation, the kind and the system's reason), its load (the chunk is
// named by the path itself, so Lua shows `[string "PATH"]`) or its run.
// Precompiled chunks run like source text. Failures other than Lua errors
// propagate.
std::expected<kernel::interaction::Response, std::string>
sourceLua(const target::DebuggerConfig& config, const target::Driver& driver,
          common::Language language, const kernel::interaction::ExternalInteraction& interaction,
          const KeptLuaState& instance, const std::string& path,
          const std::vector<std::string>& arguments);

} // namespace vornale::debugger::lua
