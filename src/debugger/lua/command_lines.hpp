#pragma once
// Running whole command lines from Lua: `db:consoleCommand(line)` looks the
// line up as the console would and gives the console text of its answer;
// `db.miCommand(line)` decodes an MI line and gives its answer record as a
// table. A console line that names no command, or whose command fails, is
// raised as the script's error, which the script may catch: nothing else
// tells it. An MI line's failure is its error record.

#include "common/language.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/lua/response_wait.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/target/description.hpp"
#include "platform/lua/lua.hpp"

#include <memory>
#include <string_view>

namespace vornale::debugger::lua {

// What both functions are built with, once per `db` table.
struct CommandLineContext {
  kernel::interaction::interpreter::mi::ExpressionDisplayContext registerText;
  target::DebuggerConfig config;
  kernel::interaction::ExternalInteraction interaction;
  std::shared_ptr<ResponseQueue> responses;
  // In force when the instance's script was started; the argument of a
  // command that completes it is read in it.
  common::Language language;
};

// The line is the value on top of the stack, so the plain and the method
// forms are the same call; more arguments are refused. A blank line names
// no command; the last word of a command that completes its argument (a
// file name) is its argument, and such a line that ends in a blank is
// incomplete. The command goes under the instance's next token number; the
// first answer under that number that is not `AcceptingCommands` is the
// call's. A stop of a run that the line started is no answer: the console
// shows it. One result: the text.
int consoleCommand(const CommandLineContext& context, const KeptLuaState& instance,
                   lua_State* state);

// The line is argument 1. The token number written in the line is replaced
// by the instance's next one; the line's thread and frame stay. One result:
// the answer's record as a table. More arguments are refused. A console
// line in it (an "-interpreter-exec console" line) is answered as the MI
// answers it: a
// blank one is done; another runs as `consoleCommand` runs it and is done
// or gives its error record, with its console text as a second result.
int miCommand(const CommandLineContext& context, const KeptLuaState& instance, lua_State* state);

} // namespace vornale::debugger::lua
