#include "debugger/terminal/front_end.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"
#include "common/top_level.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/terminal/console_session.hpp"
#include "debugger/terminal/editor_line_source.hpp"
#include "debugger/terminal/editor_settings.hpp"
#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/lookups.hpp"
#include "debugger/terminal/mi_answers.hpp"
#include "debugger/terminal/mi_notifications.hpp"
#include "debugger/terminal/mi_session.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/output_order.hpp"
#include "debugger/terminal/stop_actions.hpp"
#include "debugger/terminal/submission.hpp"
#include "platform/line_editor/line_editor.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/stat.h>

namespace vornale::debugger::kernel::interaction::terminal {

namespace console = interpreter::console;

std::filesystem::path toolDataDirectory(const std::string& toolName) {
  const std::optional<std::string> home = common::homeDirectory();
  if (!home)
    common::fatalError(std::nullopt, "cannot find the home directory");
  std::filesystem::path directory = std::filesystem::path(*home) / ("." + toolName);
  // A relative HOME is taken from the directory the session starts in, so
  // that the history is written where it was read, whatever `cd` does.
  std::error_code error;
  if (std::filesystem::path absolute = std::filesystem::absolute(directory, error); !error)
    directory = std::move(absolute);
  // mkdir, not create_directories: a missing home stays missing.
  if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST)
    throw common::IOFailure(directory.string(), "createDirectory", errno);
  return directory;
}

namespace {

// Everything the session's parts are bound to; built in the order of the
// start-up, each part from those before it.
struct FrontEnd {
  FrontEnd(const FrontEndSetup& setup, std::shared_ptr<const ConsoleCommandTree> tree)
      : setup(setup), originalCommandTree(std::move(tree)),
        cState(newCmdState(originalCommandTree, setup.executeCommands)),
        decoder(std::make_shared<const interpreter::mi::MIDecoder>(setup.config)),
        places{cState, *setup.commandLookup, *setup.miCommandLookup, *setup.commandChannel,
               decoder},
        recordText(miRecordText(setup.config)) {}

  void printMessage(const std::string& text) {
    terminal::printMessage(setup.interpreter, cState, recordText, text);
  }
  MessagePrinter messagePrinter() {
    return [this](const std::string& text) { printMessage(text); };
  }

  ConsoleRendering rendering() const { return {&setup.options, setup.config}; }

  MINotificationSetup miNotificationSetup() {
    const MIAnswerSetup mi{cState,       consoleLock, setup.interpreter, setup.registers.name,
                           setup.config, recordText};
    return {notificationSetup(), consoleLock, recordText,
            consoleStreamAnswersMI(mi, consoleAnswerSetup()), &gate};
  }

  ConsoleNotificationSetup notificationSetup() {
    return {places, reconnects, originalCommandTree, rendering(),
            [] { return std::chrono::system_clock::now(); }, messagePrinter(),
            // A stop posted as a notification is a script's run's: its
            // list holds no line.
            [this](const Command& carried) { runConsoleStopActions(carried, false); }};
  }

  ConsoleAnswerSetup consoleAnswerSetup() {
    return {cState, *setup.commandChannel, setup.registers.name, rendering(),
            [this](const Command& carried, bool holdsLine) {
              runConsoleStopActions(carried, holdsLine);
            }};
  }

  // At the console a stop's actions run as they come, whichever thread
  // receives them: their answers reach the writers of the main thread's
  // waits, and the kernel holds every later command until they have run.
  // (An MI session's notification step takes them first.)
  // The list of a stop of a console line's own run, or of a run that such
  // a list resumed, holds the next line while its resume runs the program;
  // that of any other run (a script's, a key's, the web front end's) leaves
  // the console reading.
  void runConsoleStopActions(const Command& carried, bool holdsLine) {
    runStopActions(StopActionRunner{cState, *setup.commandChannel,
                                    stopActionAnswersConsole(consoleAnswerSetup(), holdsLine),
                                    [this](const TokenNotification& pair) {
                                      consoleNotificationHandler(notificationSetup(), pair.second);
                                    },
                                    &gate},
                   carried);
  }

  const FrontEndSetup& setup;
  const std::shared_ptr<const ConsoleCommandTree> originalCommandTree;
  StateCell cState;
  std::shared_ptr<const interpreter::mi::MIDecoder> decoder;
  CommandPlaces places;
  MIRecordText recordText;
  std::mutex consoleLock;
  ReconnectsCell reconnects{ReconnectTimes{}};
  MainThreadGate gate;
  // In an MI session, the turns of the response and notification threads.
  OutputOrder outputOrder{*setup.responseChannel, *setup.notificationChannel};
};

// The thread that prints the kernel's notifications in the session's form;
// in an MI session each in its turn among the answers.
std::jthread startNotificationThread(FrontEnd& frontEnd) {
  MINotificationSetup setup = frontEnd.miNotificationSetup();
  NotificationStep step = notificationStep(frontEnd.setup.interpreter, setup);
  OutputOrder* order =
      frontEnd.setup.interpreter == Interpreter::MI ? &frontEnd.outputOrder : nullptr;
  return std::jthread([&frontEnd, step = std::move(step), order](const std::stop_token& stop) {
    runGuarded(stop, [&] {
      notificationReader(
          stop, {*frontEnd.setup.notificationChannel, frontEnd.cState, frontEnd.gate, step, order});
    });
  });
}

// In an MI session a script's output goes out as console-stream records,
// posted as notifications so that each is printed whole and in its turn:
// after the answers of the lines before the one that ran the script, before
// that line's answer.
void routeScriptOutput(FrontEnd& frontEnd) {
  if (frontEnd.setup.interpreter != Interpreter::MI || !frontEnd.setup.scriptOutput)
    return;
  frontEnd.setup.scriptOutput->write(
      [&notifications = *frontEnd.setup.notificationChannel](std::string_view text) {
        // The text as it is: a piece without a newline stays one.
        const Notification output = StreamOutputOnlyText{Stream::ConsoleStream, std::string(text)};
        atomically([&](Transaction& tx) { notifications.write(tx, {noToken, output}); });
      });
}

// A command that a script adds is looked up by the script's next call: the
// kernel lets the call that adds it return once the notification reader has
// put it in the lookups.
void offerNotificationWait(FrontEnd& frontEnd) {
  if (!frontEnd.setup.notificationsHandled)
    return;
  frontEnd.setup.notificationsHandled->write(
      [&notifications = *frontEnd.setup.notificationChannel] {
        awaitNotificationsHandled(notifications);
      });
}

// The start-up lines: the tool's long name (unless silent), the MI prompt
// line, then the start of logging when asked. False when the log asked
// for could not start.
bool printStartUp(FrontEnd& frontEnd) {
  const translator::target::nut::NutOptions& options = frontEnd.setup.options;
  if (options._optVerbose != common::options::Verbosity::Silent)
    frontEnd.printMessage(common::toolNameLong(frontEnd.setup.toolArch));
  if (frontEnd.setup.interpreter == Interpreter::MI) {
    putLoggedLn(frontEnd.cState, stdout, interpreter::mi::responseTerminator);
    std::fflush(stdout);
  }
  bool logStarted = true;
  if (options._optLogging) {
    logStarted = enableLogging(
        frontEnd.cState, frontEnd.messagePrinter(),
        [&cState = frontEnd.cState,
         &channel = *frontEnd.setup.commandChannel](TokenCommand command) {
          submitCommand(cState, channel, command.first, std::move(command.second));
        },
        startUpLogging(options._optLoggingToFile, options._optLoggingOverwrite,
                       frontEnd.setup.toolArch),
        frontEnd.setup.sessionFiles);
  }
  std::fflush(stdout);
  return logStarted;
}

// The prompt of a command block's next line in an MI session, `~">"` as
// GDB's: the kernel echoes it, so that it comes after the answers to the
// lines before.
std::function<void()> blockPromptMI(StateCell& cState, CommandChannel& channel,
                                    const ResponseSink& streamAnswers) {
  return [&cState, &channel, streamAnswers] {
    submitCommand(
        cState, channel, noToken,
        WrapCommand{
            Interpreter::Console, streamAnswers, {}, std::make_shared<const Command>(Echo{">"})});
  };
}

// The session of the front end's interpreter, in the line editor.
[[noreturn]] void interactionLoop(FrontEnd& frontEnd, platform::line_editor::Session& editor) {
  const FrontEndSetup& setup = frontEnd.setup;
  const console::RegisterText registerText = setup.registers.name;
  const ConsoleAnswerSetup consoleAnswers = frontEnd.consoleAnswerSetup();
  const MIAnswerSetup miAnswers{frontEnd.cState, frontEnd.consoleLock, setup.interpreter,
                                registerText,    setup.config,         frontEnd.recordText};
  const MINotificationSetup miNotifications = frontEnd.miNotificationSetup();
  const LineInterpreter lineInterpreter{
      setup.interpreter,
      frontEnd.cState,
      *setup.commandChannel,
      frontEnd.decoder,
      registerText,
      {consoleResponseWrapper(miAnswers, consoleAnswers),
       printConsoleNotificationMI(miNotifications), responseCallbackMI(miAnswers, consoleAnswers),
       notificationCallbackMI(miNotifications)},
      stdout,
      blockPromptMI(frontEnd.cState, *setup.commandChannel, miNotifications.streamAnswers),
      {},
      setup.kernelBreakpoints,
      setup.unknownThread};
  const InterruptSetup interrupt{setup.interpreter,
                                 *setup.notificationChannel,
                                 frontEnd.cState,
                                 *setup.commandChannel,
                                 listInterruptAnswersConsole(consoleAnswers),
                                 &frontEnd.gate};
  const bool batch = setup.options._optBatch;
  if (setup.interpreter == Interpreter::MI) {
    FdLineSource input(0, stdout, &frontEnd.gate);
    miFrontEnd({miAnswers, lineInterpreter, *setup.responseChannel, *setup.notificationChannel,
                frontEnd.gate, setup.currentPrompt, batch, &frontEnd.outputOrder},
               input);
  }
  const ConsoleSessionSetup session{
      lineInterpreter,
      consoleAnswers,
      *setup.responseChannel,
      frontEnd.gate,
      interrupt,
      setup.currentPrompt,
      batch,
      [&notifications = *setup.notificationChannel, &gate = frontEnd.gate] {
        awaitNotificationsShown(notifications, gate);
      }};
  if (editor.isInteractive()) {
    EditorLineSource lines(editor, frontEnd.gate);
    consoleSession(session, lines);
  }
  FdLineSource lines(0, stdout, &frontEnd.gate);
  consoleSession(session, lines);
}

} // namespace

void commandHandler(const FrontEndSetup& setup) {
  const std::filesystem::path dataDirectory = toolDataDirectory(setup.toolArch.toolName);
  FrontEnd frontEnd(setup,
                    std::make_shared<const ConsoleCommandTree>(console::consoleCommands(
                        setup.registers, setup.config, setup.pluginSupport, setup.targetCommands)));
  // The lookups and the kernel's completer, over the start-up tree.
  bindLookups(frontEnd.places, readInterpreterContext(frontEnd.cState));
  routeScriptOutput(frontEnd);
  const InterruptWatcher interrupts(frontEnd.gate);
  const TerminationWatcher terminations(frontEnd.gate, setup.keepState);
  const std::jthread notifications = startNotificationThread(frontEnd);
  offerNotificationWait(frontEnd);
  const bool logStarted = printStartUp(frontEnd);
  platform::line_editor::Session editor(
      lineEditorSettings(frontEnd.cState, historyFilePath(dataDirectory, setup.toolArch.toolName)));
  const EndHooks hooks{{}, [&] {
                         if (const int error = editor.saveHistory())
                           throw common::IOFailure(
                               historyFilePath(dataDirectory, setup.toolArch.toolName),
                               "writeHistory", error);
                       }};
  // A batch session whose log cannot start runs none of its lines: it ends
  // as a failure, as one whose state file cannot be written does, with the
  // calculator's state kept as at every end.
  if (!logStarted && setup.options._optBatch) {
    if (setup.keepState)
      setup.keepState();
    endProgram(1, hooks);
  }
  try {
    interactionLoop(frontEnd, editor);
  } catch (const ExitRequest& exit) {
    // The log was closed when the kernel ended the session.
    endProgram(exit.status, hooks, exit.signal);
  } catch (const EndOfInput& end) {
    // The session ends here, as at an exit, with the front end still up: a
    // run and its breakpoint and notification functions, which print
    // through it, go on until the process ends, and none of its threads is
    // waited for. The calculator's state is kept first, as a quit keeps it.
    if (setup.keepState)
      setup.keepState();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", end.what());
    endProgram(1, hooks);
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
