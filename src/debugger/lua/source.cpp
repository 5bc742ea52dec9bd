#include "debugger/lua/source.hpp"

#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/services.hpp"

#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using kernel::interaction::RespDone;
using kernel::interaction::Response;

namespace {

// The file's bytes, or the failure's text pushed as the load's error.
std::optional<common::Bytes> readScript(lua_State* state, const std::string& path) {
  try {
    return common::readFileBytes(path);
  } catch (const common::IOFailure& failure) {
    pl::pushString(state, failure.what());
    return std::nullopt;
  }
}

// A piece of a script's output on the debugger's standard output, in one
// write: a line that `print` makes comes out whole, whatever the session's
// other threads print meanwhile.
void writeStandardOutput(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The text of the load's error on top of the stack, which stays there.
std::string loadError(lua_State* state) {
  return pl::toText(state, -1).value_or("cannot load " +
                                        std::string(common::enumName(pl::typeAt(state, -1))));
}

} // namespace

std::expected<Response, std::string>
sourceLua(const target::DebuggerConfig& config, const target::Driver& driver,
          common::Language language, const kernel::interaction::ExternalInteraction& interaction,
          const KeptLuaState& instance, const std::string& path,
          const std::vector<std::string>& arguments) {
  return withKeptLuaState(instance, [&](lua_State* state) -> std::expected<Response, std::string> {
    try {
      pl::openLibraries(state);
      kernel::interaction::ScriptOutput output =
          interaction.scriptOutput ? interaction.scriptOutput->read() : nullptr;
      pl::redirectStandardOutput(state, output ? std::move(output) : writeStandardOutput);
      std::vector<std::string> argv{path};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      registerLibrary(config, driver, instance, language, std::move(argv), interaction);
      // A call that waits outside Lua ends the script as it returns when an
      // interrupt came meanwhile, also one that the terminal's Ctrl-C, which
      // ended the call, is still bringing; `os.execute` loses no SIGINT
      // that has come and that the front end has not yet taken.
      pl::executeKeepingSignals(state);
      // The state holds its settle function: it keeps the stop flag alone,
      // not the instance, whose state it would keep alive. Only the
      // script's own thread waits there: a breakpoint's or a notification's
      // function runs on a thread that the kernel may wait for.
      pl::checkAsWaitingCallsReturn(
          state, [stop = instance.luaStop, script = std::this_thread::get_id()] {
            if (std::this_thread::get_id() == script)
              kernel::awaitUserInterrupts([&] { return stop->load(); });
          });
      const std::optional<common::Bytes> script = readScript(state, path);
      if (!script || !pl::loadChunk(state, *script, path.c_str()))
        return std::unexpected(loadError(state));
      // An interrupt that met the script before it began ends it here.
      if (instance.luaStop->load())
        return std::unexpected(interruptedText(instance));
      const pl::InterruptCheck check = interruptible(instance, state);
      callLuaFun(0, 0, state);
      return Response(RespDone{});
    } catch (const LuaException& failure) {
      return std::unexpected(failure.message());
    }
  });
}

} // namespace vornale::debugger::lua
