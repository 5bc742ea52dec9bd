#pragma once
// The handle through which Lua scripts and plug-ins reach the command
// machinery (look up console and machine-interface command lines, send and
// add commands, report errors), and the core and thread a command works on.

#include "debugger/kernel/interaction/arg_kind.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/core.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {
struct MatchInfo; // the console's reading of one command line
} // namespace vornale::debugger::kernel::interaction::interpreter::console

namespace vornale::debugger::kernel::interaction {

namespace interpreter::console {
struct MatchInfo;
}

using TokenCommand = std::pair<Token, Command>;

// The console's reading of a command line, or why it has none.
using CommandLookup =
    std::function<std::expected<std::shared_ptr<const interpreter::console::MatchInfo>,
                                std::string>(std::string_view)>;

// The machine interface's command to execute, or the error answer.
using MICommandLookup = std::function<std::expected<TokenCommand, TokenResponse>(std::string_view)>;

// Reports an error of a Lua instance.
using LogError = std::function<void(lua::LuaId, const std::string&)>;

// Takes what a Lua script writes to its standard output (`print`,
// `io.write`, `io.stdout`), in the session's form; empty: the process's
// standard output takes it as it is.
using ScriptOutput = std::function<void(std::string_view)>;

// Waits until the front end has handled every notification posted before
// the call; empty: no front end handles them.
using AwaitNotifications = std::function<void()>;

// Created once per kernel; the cells are the kernel's and live as long as
// the program. A lookup reads the function that its cell holds.
struct ExternalInteraction {
  std::shared_ptr<LockedCell<CommandLookup>> commandLookup;
  std::shared_ptr<LockedCell<MICommandLookup>> miCommandLookup;
  // Writes the pair to the kernel's command channel; the answers go where
  // the token directs them.
  std::function<void(TokenCommand)> sendCommand;
  // Adds a console command served by the owner: replaces any added command
  // whose name has the same words, whoever owned it, and announces the new
  // one with `NotifyNewCommand`. Callable from several threads at once.
  std::function<void(lua::CallBackOwner, std::string, std::optional<ArgKind>, CallBack)> addCommand;
  // The kernel state's cell of the error reporter of Lua instances.
  std::shared_ptr<SharedCell<LogError>> logError;
  // Filled by the front end before the first script starts.
  std::shared_ptr<SharedCell<ScriptOutput>> scriptOutput;
  // Waits until the front end's lookups have taken in the notifications
  // posted so far (a load's debug information among them); empty, or
  // returning at once, where no front end reads them.
  std::function<void()> awaitLookups = {};
};

struct CommandContext {
  std::optional<target::Core> coreContext;
  std::optional<Thread> threadContext;
};

inline const CommandContext noCommandContext{};

} // namespace vornale::debugger::kernel::interaction
