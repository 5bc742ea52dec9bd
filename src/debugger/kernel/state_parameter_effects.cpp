// The settings whose change reaches beyond the stored settings: the
// program's terminal (shared with the semihosting service), the session log
// (started and stopped by the front end), the Lua error log and the
// stop-location displays of the target, the source search path (applied to
// the loaded program at once).

#include "common/io_failure.hpp"
#include "common/overloaded.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/state_internal.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/err_no.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"
#include "platform/host_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <fstream>
#include <ios>
#include <memory>
#include <tuple>
#include <utility>

namespace vornale::debugger::kernel {

target::HostHandle openTerminal(const std::string& path) {
  // The program's terminal never becomes the debugger's controlling one.
  return platform::HostFile::open(path, O_RDWR | O_NOCTTY);
}

namespace {

using common::overloaded;

// The semihosting service's terminal becomes `terminal` (null: none); the
// cell keeps its old content when the replacement fails.
void handToSemihosting(const KernelState& state, target::HostHandle terminal) {
  state._semiHostingState->modify([&](const target::SemiHostingState& semihosting) {
    target::SemiHostingState changed = semihosting;
    changed.mTty = terminal;
    return changed;
  });
}

// The descriptor is released also when the system reports a failure,
// which leaves nothing to do.
void closeTerminal(const target::HostHandle& terminal) {
  if (terminal && terminal->isOpen())
    (void)target::tryHostIO([&] { terminal->close(); });
}

void post(const KernelState& state, interaction::Notification notification) {
  atomically([&](Transaction& tx) {
    state._notificationChannel->write(tx, {interaction::noToken, std::move(notification)});
  });
}

} // namespace

interaction::OpenLogFile logFileOpener(std::string path, bool overwrite) {
  return [path = std::move(path), overwrite]() -> std::shared_ptr<std::ostream> {
    errno = 0;
    auto log = std::make_shared<std::ofstream>(path, overwrite ? std::ios::out | std::ios::trunc
                                                               : std::ios::out | std::ios::app);
    if (!log->is_open())
      throw common::IOFailure(path, "openFile", errno != 0 ? errno : EIO);
    return log;
  };
}

SetParameterResult setInferiorTTY(const InferiorTTY& terminal, KernelState state) {
  if (terminal.value.empty()) {
    closeTerminal(state._inferiorTTY);
    state._inferiorTTY = nullptr;
    handToSemihosting(state, nullptr);
    return storeParameter(terminal, std::move(state));
  }
  target::HostHandle opened;
  try {
    opened = openTerminal(terminal.value);
  } catch (const common::IOFailure& failure) {
    return {std::unexpected(std::string(failure.what())), std::move(state)};
  }
  handToSemihosting(state, opened);
  closeTerminal(state._inferiorTTY);
  state._inferiorTTY = std::move(opened);
  return storeParameter(terminal, std::move(state));
}

// The log is refused or opened here, before the command is answered, so
// that a log that cannot start is the command's error and logging stays
// off for every command after it; the front end takes the open file.
SetParameterResult setLogging(const Logging& logging, KernelState state) {
  const bool current = requiredSetting<Logging>(state, "setLogging").value;
  if (logging.value && !current) {
    const std::string path = requiredSetting<LogFile>(state, "setLogging").value;
    const bool overwrite = requiredSetting<LoggingOverwrite>(state, "setLogging").value;
    const bool commands = requiredSetting<LoggingCommands>(state, "setLogging").value;
    const auto failed = [&](const std::string& reason) -> SetParameterResult {
      return {std::unexpected("failed to start logging: " + reason), std::move(state)};
    };
    if (state._logFileRefusal)
      if (const std::optional<std::string> refusal = state._logFileRefusal(*state._driver, path))
        return failed(*refusal);
    std::shared_ptr<std::ostream> log;
    try {
      log = logFileOpener(path, overwrite)();
    } catch (const common::IOFailure& failure) {
      return failed(failure.what());
    }
    post(state, interaction::NotifyStartLogging{path, commands, [log] { return log; }});
  } else if (!logging.value && current) {
    post(state, interaction::NotifyStopLogging{});
  }
  return storeParameter(logging, std::move(state));
}

SetParameterResult setLuaErrors(const LuaErrors& errors, KernelState state) {
  state._luaLogError->write(luaErrorLogger(state._notificationChannel, errors.value));
  return storeParameter(errors, std::move(state));
}

SetParameterResult setStopLineCount(const DebuggerConfig& config,
                                    const StopDisassembly& disassembly, const Parameter& count,
                                    KernelState state) {
  if (state._debugInfo && *state._debugInfo->_sourceLineInfo) {
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int64_t mixed = 0;
    std::tie(before, after, mixed) = sourceLineCounts(state);
    std::visit(
        overloaded{
            [&](const StopLineCountBefore& p) { before = p.value; },
            [&](const StopLineCountAfter& p) { after = p.value; },
            [&](const StopLineMixedDisassembly& p) { mixed = p.value; },
            [](const auto&) { common::internalError("setStopLineCount: not a stop-line setting"); },
        },
        count);
    installStopLocationUpgrades(*state._driver, disassembly, config, state._debugInfo,
                                {before, after, mixed});
  }
  return storeParameter(count, std::move(state));
}

namespace {

// The thread with its location and its frames' locations in the files that
// the table finds now.
Thread relocatedThread(const Thread& thread, const info::SourceFiles& files, std::int64_t before,
                       std::int64_t after) {
  Thread relocated = thread;
  if (thread.threadLocation)
    relocated.threadLocation = std::make_shared<const Location>(
        info::relocatedLocation(*thread.threadLocation, files, before, after));
  if (relocated._frameContext)
    for (auto& [id, frame] : relocated._frameContext->_frames)
      frame.frameLocation = info::relocatedLocation(frame.frameLocation, files, before, after);
  return relocated;
}

} // namespace

SetParameterResult setDirectories(const DebuggerConfig& config, const StopDisassembly& disassembly,
                                  const Directories& directories, KernelState state) {
  const Directories normalized{normalizeSearchPath(directories.value)};
  if (!state._debugInfo || !*state._debugInfo->_sourceLineInfo)
    return storeParameter(normalized, std::move(state));
  const ProgramDebugInfo& loaded = *state._debugInfo;
  const auto files = std::make_shared<const info::SourceFiles>(info::relocateSourceFiles(
      normalized.value, environmentDirectories(state), *loaded._sourceFiles));
  auto relocated = std::make_shared<ProgramDebugInfo>(loaded);
  relocated->_sourceFiles = files;
  relocated->_sourceLineInfo = std::make_shared<const std::optional<info::SourceLineInfo>>(
      info::relocatedSourceLineInfo(**loaded._sourceLineInfo, *files));
  const std::shared_ptr<const ProgramDebugInfo> debugInfo = relocated;
  std::int64_t before = 0;
  std::int64_t after = 0;
  std::int64_t mixed = 0;
  std::tie(before, after, mixed) = sourceLineCounts(state);
  installStopLocationUpgrades(*state._driver, disassembly, config, debugInfo,
                              {before, after, mixed});
  const target::Driver& driver = *state._driver;
  atomically([&](Transaction& tx) {
    target::setRendezvousDebugInfo(tx, driver, debugInfo);
    for (const auto& [id, thread] : driver.rendezvous->threadMap.read(tx))
      target::updateThread(tx, driver, id, [&](const Thread& current) {
        return relocatedThread(current, *files, before, after);
      });
  });
  state._debugInfo = debugInfo;
  return storeParameter(normalized, std::move(state));
}

KernelState closeInferiorTTY(KernelState state) {
  if (!state._inferiorTTY)
    return state;
  handToSemihosting(state, nullptr);
  if (state._inferiorTTY->isOpen())
    state._inferiorTTY->close();
  state._inferiorTTY = nullptr;
  return state;
}

KernelState setLatestRegisterValues(KernelState state, RegisterValues values) {
  return withField<&KernelState::_latestRegisterValues>(std::move(state), std::move(values));
}

} // namespace vornale::debugger::kernel
