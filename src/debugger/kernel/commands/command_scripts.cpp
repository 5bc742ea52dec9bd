#include "debugger/kernel/commands/command_scripts.hpp"

#include "debugger/kernel/scripts/call_interrupts.hpp"

#include "debugger/target/run_control.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace {

constexpr const char* scriptsUnavailableText = "scripts are not available";

// How long a removal waits for the instance's Lua code to end: code that
// Lua runs ends at once, code blocked outside Lua may never.
constexpr std::chrono::seconds removalWait{2};

// Whether the command was issued by the instance itself, whose code waits
// for the command's answer and so cannot end before it.
bool issuedBy(const CommandRun& run, lua::LuaId instance) {
  const auto& issuer = run.tokenPlus.token.tokenResponseChannel;
  return issuer && issuer->second && issuer->second->luaId == instance;
}

// Whether the path's final component ends in ".lua", in any letter case
// (".lua" alone counts).
bool hasLuaExtension(std::string_view path) {
  const std::string_view component = path.substr(path.find_last_of('/') + 1);
  const std::size_t dot = component.find_last_of('.');
  if (dot == std::string_view::npos)
    return false;
  std::string extension(component.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".lua";
}

// Whether a command that ends the running handler (`endsKernelLuaCall`)
// waits in the channel: this thread takes it only once the command it runs
// has ended.
std::function<bool()> interruptWaiting(std::shared_ptr<CommandChannel> channel) {
  return [channel = std::move(channel)] {
    return channel->holdsAny(
        [](const TokenCommand& queued) { return endsKernelLuaCall(queued.second); });
  };
}

CallBackResult answerOf(const std::expected<Response, std::string>& result) {
  if (!result)
    return std::unexpected(result.error());
  return std::make_shared<const Response>(*result);
}

// The report of a script's end in the wrapping that its `Source` arrived
// in, so that the answer goes to the writer that the `source` line waits on.
Command endReport(const Command& received, LuaScriptDone done) {
  const auto* wrap = std::get_if<WrapCommand>(&received.command);
  if (wrap == nullptr)
    return done;
  WrapCommand rewrapped = *wrap;
  rewrapped.command = std::make_shared<const Command>(std::move(done));
  return rewrapped;
}

// The token of a script's end: that of the `Source` command it answers,
// which goes to the same writer under the same number, but with nothing
// that the kernel checks before a command begins. The end begins nothing,
// and the session waits for it: the thread that the source's line named
// was there as it began, and the script may have killed it since (or
// restarted the program); an interrupt may have ended the Lua call that
// sourced it meanwhile.
Token endToken(Token token) {
  token.tokenThreadContext.clear();
  token.tokenFrame.reset();
  token.tokenLuaCallInterrupts.reset();
  return token;
}

// What the script thread does: the script under the instance's lock, and
// whatever happens the report of its end, after waking the notification
// deliverer for what the script subscribed. The report goes under the
// token of the `Source` command (`endToken`), so that the end of this
// script, and not a stop that comes while it runs, answers that command.
std::function<void()> scriptRun(const CommandRun& run, const KernelState& state,
                                const lua::KeptLuaState& instance, const Source& source) {
  const ExecutorEnv& env = run.env;
  return [runScript = env.services.runScript, config = env.config, driver = *state._driver,
          external = env.external, commands = env.commandChannel, instance,
          language = currentLanguage(state), path = canonicalPath(state, source.path), source,
          token = endToken(run.tokenPlus.token), received = run.received] {
    CallBackResult outcome;
    try {
      outcome =
          answerOf(runScript(config, driver, language, external, instance, path, source.arguments));
    } catch (...) {
      outcome = std::unexpected(escapedFailureText(std::current_exception()));
    }
    atomically([&](Transaction& tx) { target::someScriptReady(tx, driver); });
    commands->write(
        {token,
         endReport(received, LuaScriptDone{std::make_shared<const lua::KeptLuaState>(instance),
                                           std::move(outcome), source.fromTerminal})});
  };
}

// A failed `source` of an MI session's console line tells its message on
// the log stream before the error record, as the session's other console
// lines do: the session sends a source unwrapped, so the kernel says it.
void answerSourceFailure(const CommandRun& run, const KernelState& state, bool fromTerminal,
                         std::string message) {
  if (fromTerminal && state._driver->rendezvous->activeInterpreter == interaction::Interpreter::MI)
    run.answers.postNotification(StreamOutput{Stream::LogStream, message + "\n"});
  run.answers.sendAnswer(ErrorMessage{std::move(message)});
}

// A `source` refused: it starts no script.
void refuseSource(const CommandRun& run, const KernelState& state, const Source& source,
                  std::string message) {
  tellNoScriptStarted(run);
  answerSourceFailure(run, state, source.fromTerminal, std::move(message));
}

void answerResult(const CommandRun& run, const CallBackResult& result) {
  if (result)
    run.answers.sendAnswer(**result);
  else
    run.answers.sendAnswer(ErrorMessage{result.error()});
}

void answerOutcome(const CommandRun& run, const std::expected<void, std::string>& outcome) {
  if (outcome)
    run.answers.sendAnswer(RespDone{});
  else
    run.answers.sendAnswer(ErrorMessage{outcome.error()});
}

std::vector<lua::KeptLuaState> without(const std::vector<lua::KeptLuaState>& scripts,
                                       lua::LuaId instance) {
  std::vector<lua::KeptLuaState> others;
  std::copy_if(scripts.begin(), scripts.end(), std::back_inserter(others),
               [&](const lua::KeptLuaState& script) { return script.luaId != instance; });
  return others;
}

// The commands held while the scripts ran go back to the channel, ahead of
// what came since (a probe of the end of input, say), as they were sent
// before it.
KernelState releaseHeldCommands(const CommandRun& run, KernelState state) {
  run.env.commandChannel->writeFront(*state._heldUntilScriptsEnd);
  return withField<&KernelState::_heldUntilScriptsEnd>(std::move(state),
                                                       std::vector<TokenCommand>{});
}

} // namespace

void tellNoScriptStarted(const CommandRun& run) {
  if (const auto* source = std::get_if<Source>(&run.command.command))
    run.answers.postNotification(NotifyScriptStopped{source->fromTerminal});
}

bool holdUntilScriptsEnd(const CommandRun& run, KernelState& state) {
  if (!run.env.scriptThreads->sessionScriptsRun() || run.tokenPlus.token.tokenResponseChannel)
    return false;
  state = modifyField<&KernelState::_heldUntilScriptsEnd>(
      std::move(state), [&](const std::vector<TokenCommand>& held) {
        std::vector<TokenCommand> more = held;
        more.emplace_back(run.tokenPlus.token, run.received);
        return more;
      });
  return true;
}

void addScriptAndPluginHandlers(DispatchTable& table) {
  setHandler<ListFeatures>(table, [](const CommandRun& run, const ListFeatures&, KernelState&) {
    run.answers.sendAnswer(debuggerFeatures());
  });
  setHandler<ListTargetFeatures>(table,
                                 [](const CommandRun& run, const ListTargetFeatures&,
                                    KernelState&) { run.answers.sendAnswer(targetFeatures()); });
  setHandler<Source>(table, [](const CommandRun& run, const Source& source, KernelState& state) {
    if (!hasLuaExtension(source.path)) {
      refuseSource(run, state, source, onlyLuaSourcesText);
      return;
    }
    const KernelServices& services = run.env.services;
    if (!services.runScript || !services.newScriptInstance) {
      refuseSource(run, state, source, scriptsUnavailableText);
      return;
    }
    auto [number, next] = addLuaInstance(source.path, state);
    const lua::KeptLuaState instance = services.newScriptInstance(number);
    if (source.interrupted)
      interruptLua(instance);
    const auto* wrap = std::get_if<WrapCommand>(&run.received.command);
    run.env.scriptThreads->start(instance, scriptRun(run, state, instance, source),
                                 wrap && wrap->stopAction == StopActionPart::ListCommand);
    state = modifyField<&KernelState::_runningScripts>(
        std::move(next), [&](const std::vector<lua::KeptLuaState>& running) {
          std::vector<lua::KeptLuaState> started{instance};
          started.insert(started.end(), running.begin(), running.end());
          return started;
        });
  });
  setHandler<LuaScriptDone>(
      table, [](const CommandRun& run, const LuaScriptDone& done, KernelState& state) {
        // The front end counts the script as ended before its line is
        // answered, so that what it does after that answer sees no script.
        run.answers.postNotification(NotifyScriptStopped{done.fromTerminal});
        if (done.result)
          run.answers.sendAnswer(**done.result);
        else
          answerSourceFailure(run, state, done.fromTerminal, done.result.error());
        const lua::LuaId instance = done.instance->luaId;
        state = scriptReady(instance, std::move(state));
        state = modifyField<&KernelState::_runningScripts>(
            std::move(state), [&](const auto& running) { return without(running, instance); });
        run.env.scriptThreads->finished(instance);
        if (!run.env.scriptThreads->sessionScriptsRun())
          state = releaseHeldCommands(run, std::move(state));
      });
  setHandler<DoCallBack>(
      table, [](const CommandRun& run, const DoCallBack& call, KernelState& state) {
        answerResult(run, call.callBack(run.answers.tokenLuaState(), environmentDirectories(state),
                                        call.arguments, interruptWaiting(state._commandChannel)));
      });
  setHandler<interaction::LuaInstances>(
      table, [](const CommandRun& run, const interaction::LuaInstances&, KernelState& state) {
        const auto driver = state._driver;
        auto [instances, next] = currentLuaInstances(*driver, std::move(state));
        state = std::move(next);
        RespLuaInstances listed;
        listed.instances.assign(instances.begin(), instances.end());
        run.answers.sendAnswer(std::move(listed));
      });
  setHandler<LuaRemoveInstance>(table, [](const CommandRun& run, const LuaRemoveInstance& remove,
                                          KernelState& state) {
    const bool running =
        std::ranges::any_of(*state._runningScripts, [&](const lua::KeptLuaState& script) {
          return script.luaId == remove.instance;
        });
    if (!running && !state._luaInstances->contains(remove.instance)) {
      run.answers.sendAnswer(
          ErrorMessage{"no Lua instance " + std::to_string(remove.instance.unLuaId)});
      return;
    }
    const auto driver = state._driver;
    // An instance whose code does not end stays, so that the removal
    // can be tried again once it has.
    const std::optional<lua::KeptLuaState> live = liveLuaInstance(remove.instance, *driver, state);
    if (live && !issuedBy(run, remove.instance) && !endLuaCode(*live, removalWait)) {
      run.answers.sendAnswer(ErrorMessage{"cannot remove Lua instance " +
                                          std::to_string(remove.instance.unLuaId) +
                                          ": its script does not end"});
      return;
    }
    const auto notifications = state._notificationChannel;
    state = removeLuaInstance(*notifications, remove.instance, *driver, std::move(state));
    run.answers.sendAnswer(RespDone{});
  });
  setHandler<PluginList>(table, [](const CommandRun& run, const PluginList&, KernelState& state) {
    RespPlugins plugins;
    for (const auto& [name, plugin] : *state._activePlugins)
      plugins.active.push_back(name);
    for (const auto& [name, plugin] : *state._dormantPlugins)
      if (!state._activePlugins->contains(name))
        plugins.dormant.push_back(name);
    run.answers.sendAnswer(std::move(plugins));
  });
  setHandler<Activate>(
      table, [](const CommandRun& run, const Activate& activate, KernelState& state) {
        const lua::ContextProvider context = [&run](const KernelState& current) {
          return std::pair{run.control.currentCommandContext(current), current};
        };
        auto [outcome, next] =
            activatePlugin(run.env.config, context, activate.plugin, run.env.external, state);
        state = std::move(next);
        answerOutcome(run, outcome);
      });
  setHandler<Deactivate>(
      table, [](const CommandRun& run, const Deactivate& deactivate, KernelState& state) {
        auto [outcome, next] = deactivatePlugin(deactivate.plugin, state);
        state = std::move(next);
        answerOutcome(run, outcome);
      });
}

} // namespace vornale::debugger::kernel
