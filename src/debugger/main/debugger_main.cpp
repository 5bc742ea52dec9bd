#include "debugger/main/debugger_main.hpp"

#include "common/configuration.hpp"
#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "common/file_lock.hpp"
#include "common/io_failure.hpp"
#include "common/tool.hpp"
#include "common/top_level.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/main/services.hpp"
#include "debugger/main/session_start.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/nut/options.hpp"
#include "debugger/terminal/front_end.hpp"
#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "object/nut/options.hpp"
#include "platform/host_file.hpp"
#include "simulator/util.hpp"
#include "translator/target/nut/tools.hpp"

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vornale::debugger::main {
namespace {

using translator::target::nut::CPU;
using translator::target::nut::NutOptions;
namespace terminal = kernel::interaction::terminal;

// A peer that goes away (a front end, an MI client's pipe) fails the write
// instead of ending the debugger; Ctrl-C, SIGTERM and SIGHUP are blocked
// in every thread, the threads started later included, and reach the
// session only through the threads that wait for them.
void prepareSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  terminal::blockInterruptSignal();
  terminal::blockTerminationSignals();
}

// The state file in the tool's directory in the home directory; without a
// home directory the program cannot run.
std::string defaultStateFile(const common::ToolArch& tool) {
  const auto directory = simulator::appdirPath(tool);
  if (!directory)
    throw std::runtime_error("tavrel: " + directory.error());
  return (*directory / "hp41.state").string();
}

// The state file as the session keeps it: a relative name is taken from
// the directory the session starts in, so that every save writes the file
// named at the start, whatever `cd` does later. A start directory that
// cannot be read (deeper than a path may be) leaves the name as given.
std::string stateFileFromStart(const std::string& file) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  return error ? file : absolute.string();
}

// Refuses a log written from the start that names a file the session reads
// or keeps: the program, a module file or the state file. The log opens in
// the front end, after the kernel has read them; this runs before anything
// is written, so that the refused run leaves the file as it was.
void refuseLogOverSessionFiles(const NutOptions& options, const common::ToolArch& tool) {
  if (!options._optLogging)
    return;
  const std::string log = options._optLoggingToFile.value_or(common::defaultLoggingFile(tool));
  if (const auto refusal = terminal::logOverSessionFile(terminal::optionFiles(options), log))
    common::fatalError(std::nullopt, *refusal);
}

// A batch session does nothing of use without its program and its modules:
// one that cannot be opened ends the run as a failure, with the reason on
// standard error, before the session starts (one that opens and cannot be
// loaded ends it once the load has failed). Opened without blocking, so
// that a FIFO without a writer is no wait.
void refuseUnopenableBatchInputs(const NutOptions& options) {
  if (!options._optBatch)
    return;
  std::vector<std::string> inputs = options._fileArguments;
  inputs.insert(inputs.end(), options._optModules.begin(), options._optModules.end());
  for (const std::string& file : inputs) {
    try {
      platform::HostFile::open(file, O_RDONLY | O_NONBLOCK);
    } catch (const common::IOFailure& failure) {
      throw std::runtime_error(std::string("tavrel: ") + failure.what());
    }
  }
}

// A warning of the start, before the front end runs: on standard error,
// and in an MI session also as a log-stream record, which a client shows
// in its console where it never shows standard error.
void warnAtStart(const NutOptions& options, const std::string& text) {
  common::reportDiagnostic(text);
  if (options._optInterpreter != common::options::Interpreter::MI)
    return;
  namespace mi = kernel::interaction::interpreter::mi;
  const std::string record = mi::show(
      mi::MiOutput{mi::MiOutputStream{kernel::interaction::Stream::LogStream, text + "\n"}});
  std::fprintf(stdout, "%s\n", record.c_str());
  std::fflush(stdout);
}

// Whether the path names a file (links followed) that is no regular file.
bool namesNonRegularFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// A state file that cannot be written is told before the session starts,
// where the session would otherwise lose the calculator's state only at its
// end: a batch session ends then, any other goes on with the warning. One
// that is no regular file (a device, a FIFO, a directory) is no place for a
// calculator's state, and nothing may be made beside it, its lock file
// included: any session but a batch keeps no state then, and says so.
void refuseUnwritableStateFile(NutOptions& options) {
  if (options._optStorageFile.empty())
    return;
  const std::optional<std::string> refusal =
      target::nut::unwritableStateFile(options._optStorageFile);
  if (!refusal)
    return;
  if (options._optBatch)
    throw std::runtime_error("tavrel: " + *refusal);
  if (!namesNonRegularFile(options._optStorageFile)) {
    warnAtStart(options, "tavrel: " + *refusal);
    return;
  }
  warnAtStart(options, "tavrel: " + *refusal +
                           ": this session starts from a new calculator and saves no state");
  options._optStorageFile.clear();
}

// One session at a time keeps a state file. A session that finds it in use
// by another that runs says so and keeps no state: it starts from a new
// calculator and saves nothing, so that it neither reads the other's
// calculator as its own nor replaces the other's save. The lock is kept
// until the process ends, past every save of its end.
void lockStateFile(NutOptions& options, std::optional<common::FileLock>& lock) {
  if (options._optStorageFile.empty())
    return;
  lock.emplace(options._optStorageFile);
  if (lock->state() != common::LockState::InUse)
    return;
  warnAtStart(options, "tavrel: the state file " + options._optStorageFile +
                           " is in use by another session: this session starts from a new "
                           "calculator and saves no state");
  options._optStorageFile.clear();
}

// The terminal front end on the started session, which runs `startUpLines`
// first; it ends the program.
void runFrontEnd(const SessionStart& session, const std::vector<std::string>& startUpLines) {
  const kernel::Kernel<target::nut::FrontEndActions>& kernel = session.kernel;
  const auto unknownThread = [&kernel](const kernel::interaction::Token& token) {
    return debugger::kernel::unknownThread(token, &kernel.driver);
  };
  terminal::commandHandler(terminal::FrontEndSetup{
      expression::nutRegisterDescription(),
      session.options,
      session.tool,
      kernel.config,
      session.prompt,
      kernel.commandChannel,
      kernel.responseChannel,
      kernel.notificationChannel,
      session.options._optInterpreter,
      startUpLines,
      session.consoleLookup,
      session.miLookup,
      kernel.hasPlugins,
      session.targetCommands,
      [&session] { return sessionFiles(session); },
      session.scriptOutput,
      kernel.driver.keepState,
      session.notificationsHandled,
      [&kernel] { return debugger::kernel::breakpoints(kernel.driver).second; },
      unknownThread});
}

// Steps from the command line to the front end. The help and version
// requests end in the option parser, before anything is created; the
// tool's directory is created once the command line is known to run.
// The state file's lock goes into `stateLock`.
void runDebugger(std::optional<common::FileLock>& stateLock) {
  const auto configuration =
      common::plainConfiguration<CPU>(translator::target::nut::toolsNut().debuggerTool);
  NutOptions defaults = translator::target::nut::defaultOptionsNut();
  defaults._optStorageFile = defaultStateFile(configuration.toolArch);
  auto [parsed, files] = common::handleOptions<CPU>(configuration.toolArch, defaults,
                                                    target::nut::optionsNut(defaults),
                                                    common::atMostOneFileArgument<CPU>());
  if (const auto created = simulator::appdir(configuration.toolArch); !created)
    throw std::runtime_error("tavrel: " + created.error());
  const std::string home = *common::homeDirectory();
  NutOptions options = common::expandDirectories(home, std::move(parsed));
  options._optStorageFile = stateFileFromStart(options._optStorageFile);
  const common::ToolArch tool = configuration.updateConfiguration(options, configuration).toolArch;
  refuseLogOverSessionFiles(options, tool);
  refuseUnopenableBatchInputs(options);
  refuseUnwritableStateFile(options);
  lockStateFile(options, stateLock);
  // The `-e` lines go to the front end alone: the copies of the options
  // that the session keeps (each command's state holds one) carry none, so
  // that a line costs the same however many are given.
  const std::vector<std::string> startUpLines = std::exchange(options._optExecute, {});
  const std::unique_ptr<SessionStart> session =
      startSession(options, tool, home, debuggerServices());
  runFrontEnd(*session, startUpLines);
}

} // namespace

void debuggerMain() {
  prepareSignals();
  std::optional<common::FileLock> stateLock;
  const int status = common::runProgramEntry([&stateLock] {
    try {
      runDebugger(stateLock);
      return 0;
    } catch (const terminal::ExitRequest& request) {
      return request.status;
    }
  });
  terminal::endProgram(status, terminal::EndHooks{});
}

} // namespace vornale::debugger::main
