/*
 * Starts a session's kernel thread, runs commands on it and ends it. `startKernel` attaches the
 * target and collects the first settings on the caller's thread, then moves everything into a new
 * thread that runs `runKernelThread`. That function builds the state, tries to load the start
 * executable, reports the outcome through a promise and enters the command loop, where each
 * successful command replaces the state. Failures become texts through `escapedFailureText` and go
 * out as answers or console output, so that neither a command's sender nor the start-up is left
 * waiting. `sessionEnd` stops the thread before the target.
 */
#include "debugger/kernel/kernel.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"
#include "common/top_level.hpp"
#include "debugger/expression/encoding.hpp"
#include "debugger/kernel/command_answers.hpp"
#include "debugger/kernel/kernel_thread.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/kernel/state_internal.hpp"
#include "debugger/kernel/stop_action_gate.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/transaction.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

using interaction::Notification;
using interaction::Stream;

// The current directory, or the empty text when the system cannot tell it.
std::string processDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

// $HOME when it names a directory, else the user's passwd entry, else the
// empty text (with which "~/" stays unexpanded).
std::string sessionHomeDirectory() {
  if (const std::optional<std::string> home = common::homeDirectory())
    return *home;
  // `sysconf` gives -1 when the system names no limit; the buffer then has 16384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error for `getpwuid_r`: it returns 0 and leaves `found` null, so
  // both are checked.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr)
    return {};
  // `pw_dir` points into `buffer`; the conversion to a string copies the text before the buffer
  // goes.
  return found->pw_dir;
}

void post(target::NotificationChannel& channel, Notification notification) {
  atomically([&](Transaction& tx) {
    channel.write(tx, {interaction::noToken, std::move(notification)});
  });
}

// Splits at white space, so that names differing only in their spacing, such as "my cmd" and " my
// cmd", compare equal.
std::vector<std::string> words(const std::string& name) {
  std::istringstream in(name);
  std::vector<std::string> split;
  for (std::string word; in >> word;)
    split.push_back(word);
  return split;
}

// Puts the new command in front and drops an older one whose name has the same words: adding "b"
// to "a", "b", "c" gives "b", "a", "c".
ExtraConsoleCommands withAddedCommand(const ExtraConsoleCommands& commands,
                                      interaction::AddedCommand command) {
  // Taken before the next line moves `command` away.
  const std::vector<std::string> name = words(command.name);
  ExtraConsoleCommands added{std::move(command)};
  std::copy_if(commands.begin(), commands.end(), std::back_inserter(added),
               [&](const interaction::AddedCommand& entry) { return words(entry.name) != name; });
  return added;
}

// Answers the command with the failure, so that the sender does not wait
// for ever; through the answer callback of a wrapped command, as its other
// answers go, so that the front end shows it in its own form.
void answerFailure(const std::string& text, const interaction::TokenCommand& command,
                   const KernelState& state) {
  const auto* wrap = std::get_if<interaction::WrapCommand>(&command.second.command);
  CommandAnswers(command.first, state._responseChannel, state._notificationChannel,
                 wrap ? wrapAnswersFor(wrap->responses) : AnswerWrapper(unwrappedAnswer))
      .sendAnswer(interaction::ErrorMessage{text});
}

// Reports a failure that escaped the executor as the command's answer.
void answerEscapedFailure(const std::exception_ptr& failure,
                          const interaction::TokenCommand& command, const KernelState& state) {
  answerFailure(escapedFailureText(failure), command, state);
}

// The functions hold copies of the state's handles to channels and cells, not a reference to
// `state`, which the command loop overwrites with each command's result.
interaction::ExternalInteraction externalInteraction(const KernelSetup& setup,
                                                     const KernelState& state) {
  // A script's next call looks the added command up, so the call returns
  // once the front end has put it in its lookups.
  auto addCommand =
      [commands = state._extraConsoleCommands, notifications = state._notificationChannel,
       handled = setup.notificationsHandled](lua::CallBackOwner owner, std::string name,
                                             std::optional<interaction::ArgKind> kind,
                                             interaction::CallBack callBack) {
        interaction::AddedCommand command{std::move(owner), std::move(name), std::move(kind),
                                          std::move(callBack)};
        // The list comes first, then the notification, then the wait: whoever handles the
        // notification finds the command listed, and waiting before the post would not cover this
        // command. The list gets a copy, since the notification still needs the command.
        commands->modify(
            [&](const ExtraConsoleCommands& added) { return withAddedCommand(added, command); });
        post(*notifications, interaction::NotifyNewCommand{std::move(command)});
        // The front end fills this cell, so it is read at each call and not when the function is
        // made; while it is empty there is no wait.
        if (const interaction::AwaitNotifications await = handled->read())
          await();
      };
  return interaction::ExternalInteraction{
      setup.commandLookup,
      setup.miCommandLookup,
      [channel = state._commandChannel](interaction::TokenCommand command) {
        channel->write(std::move(command));
      },
      std::move(addCommand),
      state._luaLogError,
      setup.scriptOutput,
      [handled = setup.notificationsHandled] {
        if (const interaction::AwaitNotifications await = handled->read())
          await();
      }};
}

// Tells the start-up what became of the start load, the first time only:
// a failure of the kernel thread before the load is the load's failure.
class StartLoadReport {
public:
  explicit StartLoadReport(std::promise<std::optional<std::string>> promise)
      : promise_(std::move(promise)) {}

  void tell(std::optional<std::string> failure) {
    // A promise takes its value once, and a second `set_value` would throw. The second call comes
    // when the command loop fails after the load was reported, and the handler in `startKernel`
    // tells that failure too.
    if (told_)
      return;
    told_ = true;
    promise_.set_value(std::move(failure));
  }

private:
  std::promise<std::optional<std::string>> promise_;
  bool told_ = false;
};

// Everything the kernel thread starts from.
struct KernelThreadInputs {
  KernelSetup setup;
  KernelChannels channels;
  DebuggerConfig config;
  target::Driver driver;
  CommandExecutor executor;
  KernelServices services;
  Parameters parameters;
};

// What is thrown outside the two inner handlers leaves this function for the one in `startKernel`.
// `startLoad` is a reference for that reason: the handler needs the same report, which knows
// whether the outcome was already told.
void runKernelThread(std::stop_token stop, KernelThreadInputs in, StartLoadReport& startLoad) {
  markKernelThread();
  std::string homeDir = sessionHomeDirectory();

  target::HostHandle terminal;
  if (const auto& path = in.setup.options._optTTY) {
    try {
      // The setting is made after the terminal has opened. If opening fails, `terminal` stays
      // null, the setting keeps its empty text, and the session goes on after a message.
      terminal = openTerminal(*path);
      in.parameters.insert_or_assign(parameterKey(InferiorTTY{}), InferiorTTY{*path});
    } catch (const common::IOFailure& failure) {
      post(
          *in.channels.notificationChannel,
          interaction::StreamOutput{Stream::ConsoleStream,
                                    std::string("unable to open inferior tty: ") + failure.what()});
    }
  }

  // Holds the driver by value, so that the sink can outlive this function's inputs. The text
  // belongs to no command and therefore goes out with `noTokenPlus`.
  TargetOutputSink targetOutput = [driver = in.driver](const std::string& text) {
    atomically([&](Transaction& tx) {
      target::notify(tx, driver, interaction::noTokenPlus,
                     interaction::StreamOutputOnlyText{Stream::TargetOutput, text});
    });
  };
  auto semiHostingState = std::make_shared<LockedCell<target::SemiHostingState>>(
      in.services.newSemiHostingState
          ? in.services.newSemiHostingState(terminal, std::move(targetOutput),
                                            in.driver.rendezvous->semiHostingInterrupt)
          : target::SemiHostingState{terminal, {}});

  // The parameters are moved into the state here, so a start setting such as the terminal above
  // must be in them by now.
  KernelState state = newKernelState(KernelStart{
      in.channels.commandChannel, in.driver, in.channels.responseChannel,
      in.channels.notificationChannel, std::move(in.parameters), terminal, std::move(homeDir),
      in.setup.plugins, in.setup.addressConversion, std::move(semiHostingState)});
  state._logFileRefusal = in.services.logFileRefusal;

  // Declared after the state, so that it is stopped and joined before the
  // state goes.
  std::jthread deliverer;
  // Runs before the executable is loaded, so the thread is already there for what the load posts.
  // Without the service `deliverer` holds no thread, and its destructor has nothing to join.
  if (in.services.startNotificationDeliverer)
    deliverer =
        in.services.startNotificationDeliverer(in.config, *state._driver, state._luaLogError);

  // Bound once, before the load. This is enough because `run` is given the current state with each
  // command, while the external interaction works through the handles taken from the first one.
  const CommandAction run = in.executor(
      in.config, in.services, externalInteraction(in.setup, state), in.channels.commandChannel,
      in.channels.responseChannel, in.channels.notificationChannel);

  std::optional<std::string> loadFailure;
  try {
    // `loaded` holds the warnings or the reason for the failure, and `next` is the state to go on
    // with in either case.
    auto [loaded, next] = executableFile(in.config, in.services.load, in.setup.options, state, true,
                                         in.setup.executable);
    if (!loaded)
      loadFailure = loaded.error();
    else
      for (const std::string& warning : *loaded)
        post(*state._notificationChannel,
             interaction::StreamOutput{Stream::ConsoleStream, "warning: " + warning});
    // Reached also when the load reported an error, so what it changed is kept. After an exception
    // the assignment is skipped and the state from before the load stays.
    state = std::move(next);
  } catch (...) {
    loadFailure = escapedFailureText(std::current_exception());
  }
  // The message is posted before the outcome is told, so it is in the channel by the time the
  // start-up wakes. It takes a copy of the text, which `tell` then moves away.
  if (loadFailure)
    post(*state._notificationChannel,
         interaction::StreamOutput{Stream::ConsoleStream, *loadFailure});
  startLoad.tell(std::move(loadFailure));

  StopActionGate gate(*state._driver, *state._commandChannel);
  // The loop ends when the gate gives no command; on return the deliverer is stopped and joined,
  // and then the state goes.
  while (const std::optional<interaction::TokenCommand> command = gate.next(stop)) {
    // A refused command is not run, but its sender still gets an answer, with the refusal as an
    // error message.
    if (const std::optional<std::string> refusal = refusalAfterInterrupt(command->first)) {
      // The gate is told before the answer goes out, here as in the handler below, so that a
      // sender acting on the answer finds the gate up to date.
      gate.answeredWithoutKilling();
      answerFailure(*refusal, *command, state);
    } else {
      try {
        // The assignment happens only if `run` returns. After an exception the loop goes on with
        // the state from before the command, and the failure is answered under the command's own
        // token.
        state = run(gate.asRun(*command), state);
      } catch (...) {
        gate.answeredWithoutKilling();
        answerEscapedFailure(std::current_exception(), *command, state);
      }
    }
    // Reached on all three paths: refused, run and failed. The second argument comes from the
    // state as it now stands; an absent list of running scripts counts as none running.
    gate.ran(*command, state._runningScripts && !state._runningScripts->empty());
  }
}

} // namespace

std::string escapedFailureText(const std::exception_ptr& failure) {
  try {
    // `failure` must hold an exception, as rethrowing a null pointer is undefined. The first
    // handler that matches wins, so the two specific types stay ahead of `std::exception`. A plain
    // `std::runtime_error("x")` gives "internal error: x".
    std::rethrow_exception(failure);
  } catch (const BadDebugInfo& e) {
    return e.what();
  } catch (const common::MyException& e) {
    if (std::holds_alternative<common::InternalError>(e.alternative()))
      return e.what();
    return std::string("internal error: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("internal error: ") + e.what();
  } catch (...) {
    return "internal error: unknown failure";
  }
}

KernelChannels newKernelChannels() {
  auto commandChannel = std::make_shared<CommandChannel>();
  std::string workingDirectory = processDirectory();
  auto responseChannel = std::make_shared<target::ResponseChannel>();
  auto notificationChannel = std::make_shared<target::NotificationChannel>();
  return {std::move(commandChannel), std::move(workingDirectory), std::move(responseChannel),
          std::move(notificationChannel)};
}

NotificationWriter notificationWriter(std::shared_ptr<target::NotificationChannel> channel) {
  // The writer shares ownership of the channel, so the channel lasts as long as any copy of the
  // writer does.
  return [channel = std::move(channel)](const Notification& notification) {
    post(*channel, notification);
  };
}

Parameters initialParameters(const common::ToolArch& tool, interaction::Interpreter interpreter,
                             std::string workingDirectory, const DebuggerConfig& config,
                             std::string prompt) {
  // The terminal starts as the empty text, which `runKernelThread` replaces once it has opened
  // one. Byte order comes from the target's configuration, the architecture and the log file's
  // name from `tool`.
  const std::vector<Parameter> entries{
      Interpreter{interpreter},
      WorkingDirectory{std::move(workingDirectory)},
      InferiorTTY{""},
      PageHeight{0},
      NonStop{false},
      Pagination{false},
      Prompt{std::move(prompt)},
      MIAsync{true},
      AutoSOLibAdd{true},
      Directories{basicSearchPath},
      SharedLibraryPaths{SearchPath{{"."}}},
      StopOnSOLibEvents{0},
      BreakpointPending{std::nullopt},
      PythonPrintStack{true},
      DetachOnFork{true},
      PrintObject{false},
      SevenbitStrings{false},
      Endian{Auto<translator::clang::Endian>{config.asConfig->endian}},
      HostCharset{Auto<expression::Encoding>{expression::encodingUTF8}},
      TargetCharset{Auto<expression::Encoding>{expression::encodingUTF8}},
      TargetWideCharset{Auto<expression::Encoding>{expression::encodingUTF32}},
      ParamLanguage{Auto<common::Language>{common::Language::C}},
      LuaErrors{Stream::ConsoleStream},
      Architecture{Auto<translator::clang::Arch>{tool.arch}},
      Logging{false},
      LoggingOverwrite{false},
      LoggingCommands{true},
      LogFile{common::defaultLoggingFile(tool)},
      StopLineCountBefore{4},
      StopLineCountAfter{5},
      StopLineMixedDisassembly{0},
  };
  return parameterMap(entries);
}

std::jthread startKernel(KernelSetup setup, const KernelChannels& channels,
                         const DebuggerConfig& config, const target::Driver& driver,
                         CommandExecutor executor, KernelServices services,
                         std::promise<std::optional<std::string>> startLoad) {
  // One transaction for all three steps, so that no other thread sees the target attached but its
  // unwinder not yet installed, and the prompt is read as it stands after attaching.
  std::string prompt = atomically([&](Transaction& tx) {
    target::attachToTarget(tx, driver, interaction::noTokenPlus);
    if (services.unwindStack)
      driver.rendezvous->unwindStack.write(tx, services.unwindStack);
    return driver.rendezvous->currentPrompt.read(tx);
  });
  // Must come before the thread is made, because `setup` and `prompt` are both moved away on the
  // way there.
  Parameters parameters = initialParameters(setup.tool, setup.interpreter,
                                            channels.workingDirectory, config, std::move(prompt));
  // `std::jthread` passes its own stop token as the first argument, which is how `request_stop` in
  // `sessionEnd` reaches the command loop. The other arguments are moved into the new thread.
  return std::jthread(
      [](std::stop_token stop, KernelThreadInputs in, StartLoadReport startLoad) {
        // Kept aside because `in` is moved into `runKernelThread`, and the handler still needs the
        // channel.
        const std::shared_ptr<target::NotificationChannel> notifications =
            in.channels.notificationChannel;
        try {
          runKernelThread(std::move(stop), std::move(in), startLoad);
        } catch (...) {
          // A failure before the first command, or of the command loop.
          const std::string text = escapedFailureText(std::current_exception());
          // Message first, then the outcome, as after a failed load. If the load was never
          // reached, `tell` gives the start-up this text; otherwise it does nothing. An exception
          // leaving the thread's function would end the process.
          post(*notifications, interaction::StreamOutput{Stream::ConsoleStream, text});
          startLoad.tell(text);
        }
      },
      KernelThreadInputs{std::move(setup), channels, config, driver, std::move(executor),
                         std::move(services), std::move(parameters)},
      StartLoadReport(std::move(startLoad)));
}

std::shared_ptr<SessionEnd> sessionEnd(std::jthread kernelThread,
                                       std::shared_ptr<SessionEnd> targetEnding) {
  // A `std::jthread` cannot be copied; behind a shared pointer it can be held by a closure that
  // can.
  auto thread = std::make_shared<std::jthread>(std::move(kernelThread));
  return std::make_shared<SessionEnd>([thread, targetEnding = std::move(targetEnding)] {
    // The request must come before the join, or the join would wait on a command loop that nobody
    // has told to stop.
    thread->request_stop();
    // Joining a thread a second time would throw; the check lets the function be called again
    // after the thread has ended.
    if (thread->joinable())
      thread->join();
    // Comes after the join, because the command still running on the kernel thread may need the
    // target's threads to finish.
    if (targetEnding)
      targetEnding->end();
  });
}

} // namespace vornale::debugger::kernel
