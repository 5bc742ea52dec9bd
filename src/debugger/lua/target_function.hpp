#pragma once
// The common front of every `db` function that stands for a debugger
// command, whether an adapted machine-interface command or a function of the
// target: the first argument is a table (the `db` table or a context table
// that selects a thread, thread group or frame), and the Lua types of the
// arguments after it choose the implementation that runs.

#include "common/language.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/mi/context_options.hpp"
#include "debugger/target/description.hpp"
#include "platform/lua/lua.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::lua {

using platform::lua::LuaType;

// What a target function or adapted command is given besides the Lua state.
struct LuaCommandContext {
  KeptLuaState keptLuaState;
  // The loaded program's debug information; the `db` library leaves it
  // absent (null).
  std::shared_ptr<const kernel::ProgramDebugInfo> mDebugInfo;
  // In force when the instance's script was started.
  common::Language language;
  target::DebuggerConfig dconf;
};

// The Lua types of the arguments after the first, in order.
using Signature = std::vector<LuaType>;

// Reads its arguments from stack positions 2 and up itself.
template <typename R> using Implementation = std::function<R(const LuaCommandContext&, lua_State*)>;

// A call matches an entry only when its signature equals the key exactly.
template <typename R> using SignatureMap = std::map<Signature, Implementation<R>>;

// A function of the target offered to scripts; an implementation gives the
// number of results it left on the stack.
struct TargetFunction {
  // A byte string.
  std::string name;
  SignatureMap<int> signatures;
};

// A target command offered to scripts; an implementation gives the command
// to submit.
struct AdaptedTargetFunction {
  std::string name;
  SignatureMap<kernel::interaction::Command> signatures;
};

// The thread selection and frame that the table at position 1 names in its
// fields "frame", "thread" and "threadGroup" (read in this order, through
// the table's metamethods), as a token without number or answer channel,
// with the options they were collected in.
std::pair<kernel::interaction::Token, kernel::interaction::interpreter::mi::MIOptions>
tokenContext(lua_State* state);

namespace target_function_detail {
// Checks that the first argument is a table, reads its selection and the
// call's signature.
std::pair<kernel::interaction::Token, Signature> readCall(lua_State* state);
} // namespace target_function_detail

// Raises "argument count or type mismatch calling " and the name quoted: a
// call of the db function `name` with arguments that it does not take.
[[noreturn]] void signatureMismatch(std::string_view name);

// Checks the call, in this order: a table first, its selection, an
// implementation for the call's signature; runs the implementation. The
// token template and the implementation's result.
template <typename R>
std::pair<kernel::interaction::Token, R>
inspectArguments(std::string_view name, const SignatureMap<R>& signatures,
                 const LuaCommandContext& context, lua_State* state) {
  auto [token, signature] = target_function_detail::readCall(state);
  const auto found = signatures.find(signature);
  if (found == signatures.end())
    signatureMismatch(name);
  R result = found->second(context, state);
  return {std::move(token), std::move(result)};
}

// The same; the implementation's result alone.
template <typename R>
R targetFunction(std::string_view name, const SignatureMap<R>& signatures,
                 const LuaCommandContext& context, lua_State* state) {
  return inspectArguments(name, signatures, context, state).second;
}

} // namespace vornale::debugger::lua
