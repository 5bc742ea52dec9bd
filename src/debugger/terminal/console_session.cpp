#include "debugger/terminal/console_session.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/lookups.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/stop_actions.hpp"
#include "debugger/terminal/submission.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// The line from its first character that is not white space (in Unicode's
// sense) on; the trailing white space stays.
std::string withoutLeadingWhiteSpace(std::string_view line) {
  for (std::size_t offset = 0; offset < line.size();) {
    const std::size_t start = offset;
    if (!common::isSpaceChar(common::decodeUtf8At(line, offset)))
      return std::string(line.substr(start));
  }
  return {};
}

// While the user types a line, the answers that come meanwhile are shown
// as they come, above the line being typed: those of the actions of a stop
// of a run that no line started (a script's, a key's, the web front end's
// run), which the kernel finishes before it takes any later command, the
// web front end's among them. One reader thread serves every line of a
// run of the loop; it takes answers only while a `Typing` of it lives.
class AnswersWhileTyping {
public:
  AnswersWhileTyping(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses)
      : reader_([this, &setup, &responses](const std::stop_token& stop) {
          while (const std::optional<TokenResponse> answer = takeWhileTyping(stop, responses)) {
            showAnswerOfNoLine(setup, responses, *answer);
            atomically([this](Transaction& tx) { showing_.write(tx, false); });
          }
        }) {}

  // The time a line is typed: once it ends, the reader has shown the
  // answers it took and takes no more.
  class Typing {
  public:
    explicit Typing(AnswersWhileTyping& answers) : answers_(answers) {
      atomically([this](Transaction& tx) { answers_.typing_.write(tx, true); });
    }
    Typing(const Typing&) = delete;
    Typing& operator=(const Typing&) = delete;
    ~Typing() {
      atomically([this](Transaction& tx) {
        if (answers_.showing_.read(tx))
          retry(tx);
        answers_.typing_.write(tx, false);
      });
    }

  private:
    AnswersWhileTyping& answers_;
  };

private:
  std::optional<TokenResponse> takeWhileTyping(const std::stop_token& stop,
                                               target::ResponseChannel& responses) {
    return atomically(stop, [&](Transaction& tx) {
      if (!typing_.read(tx))
        retry(tx);
      TokenResponse answer = responses.read(tx);
      showing_.write(tx, true);
      return answer;
    });
  }

  TVar<bool> typing_{false};
  // The reader shows an answer it took.
  TVar<bool> showing_{false};
  std::jthread reader_;
};

// Where a run of the console loop begins: at the session's start, or
// after a Ctrl-C that interrupted a command, ended the scripts or ended a
// stop's list (whose stop the wait for the stop's actions shows).
enum class LoopStart { AtStart, AfterCommandInterrupt, AfterScriptInterrupt, AfterListInterrupt };

// The loop of one run between two Ctrl-Cs; `token` is the current one.
class ConsoleLoop {
public:
  ConsoleLoop(const ConsoleSessionSetup& setup, LineSource& lines, Token& token,
              std::optional<std::string>& heldLine, LoopStart start)
      : setup_(setup), cState_(setup.answers.cState), lines_(lines), token_(token),
        heldLine_(heldLine), start_(start) {}

  [[noreturn]] void run() {
    awaitInterruptedScript();
    // After a Ctrl-C the command it interrupted ends, its stop shown, before
    // the next line runs, a start-up line as a typed one; at the start the
    // probe comes after the start-up lines.
    const bool afterInterrupt = start_ != LoopStart::AtStart;
    if (afterInterrupt && start_ != LoopStart::AfterListInterrupt)
      probeAccepting();
    runQueuedLines();
    if (setup_.batch)
      awaitScriptsEnd();
    if (!afterInterrupt)
      probeAccepting();
    for (;;) {
      // The actions of a stop that came while no line was waiting (a run
      // that a script or a key started) run before the next line is read;
      // while a list's resume runs the program, a line is read, but only an
      // interrupt runs before the program stops.
      awaitStopActions(setup_.answers, setup_.gate, setup_.responses, true);
      const bool listRuns = onlyAListsRunGoesOn(cState_);
      // A line that was read while a list ran the program, and whose wait
      // for the program's stop a Ctrl-C ended, runs now, read once; when it
      // resumes or restarts the program, the Ctrl-C, which came behind it,
      // stops that run too, so that no list runs the program on with the
      // lines typed after the Ctrl-C waiting.
      const bool behindCtrlC = heldLine_.has_value();
      std::optional<std::string> line = std::exchange(heldLine_, std::nullopt);
      const bool stopsItsRun =
          behindCtrlC && isRunLine(setup_.lineInterpreter, readInterpreterContext(cState_),
                                   Interpreter::Console, withoutLeadingWhiteSpace(*line));
      if (!line) {
        const AnswersWhileTyping::Typing typing(answers_);
        line = readTypedLine();
      }
      // Its script, too: a `source` starts it interrupted.
      const SourcesInterrupted interrupted(cState_, behindCtrlC);
      if (line && handleInputLine(*line, lines_, listRuns, behindCtrlC)) {
        // The interrupt follows the line under its token, as a Ctrl-C's
        // while a line runs: the run's stop, or the marker alone where
        // none goes on, answers the line's wait.
        if (stopsItsRun)
          submitCommand(cState_, setup_.lineInterpreter.commandChannel, token_,
                        Command{Interrupt{.all = true, .quietWhenStopped = true}});
        finishConsoleCommand(AcceptingWait::UntilAccepting, true);
      }
    }
  }

private:
  // Each start-up line is shown before it runs; after a line that went to
  // the kernel the wait leaves `_accepting` to the kernel's answers, and
  // the actions of the stops it brought run before the next line, as they
  // do before the next typed one.
  void runQueuedLines() {
    for (;;) {
      if (peekQueuedLine(cState_))
        awaitUnreadLoad();
      const std::optional<std::string> line = nextQueuedLine(cState_, setup_.batch);
      if (!line)
        return;
      showStartUpLine(*line);
      // A block command's block is the start-up lines after it, each shown
      // as it is read.
      StartUpLines blockLines(cState_, [this](const std::string& text) { showStartUpLine(text); });
      if (handleInputLine(adaptTo(Interpreter::Console, *line), blockLines))
        awaitAndAdvance();
    }
  }

  void showStartUpLine(const std::string& line) {
    putLoggedLn(cState_, stdout, line);
    std::fflush(stdout);
  }

  // A Ctrl-C that came while a line waited for the end of the script it
  // sourced has ended that script: the line is answered once it has ended
  // (its answer says it was interrupted), before anything else is read.
  // Once no script runs, no line waits for one: the probe that follows
  // under the line's token ends at a stop that no command asked for.
  void awaitInterruptedScript() {
    const bool held = lockedUpdateWithResult(cState_, [&](const CmdState& state) {
      CmdState next = state;
      if (state._scriptsStarted == 0)
        next._sourceToken.reset();
      const bool waits = state._scriptsStarted > 0 && state._sourceToken == token_.tokenNumber;
      return std::pair{std::move(next), waits};
    });
    if (held)
      awaitAndAdvance();
  }

  // A batch session whose start-up lines are done while a script it
  // started still runs reads no standard input: the end of its last script
  // quits, and the answers that come meanwhile are shown.
  [[noreturn]] void awaitScriptsEnd() {
    for (;;)
      awaitAccepting(setup_.answers, setup_.gate, setup_.responses, token_);
  }

  // A typed line; none when nothing is to be done. The end of input that
  // is no key at a terminal is the line "quit": nothing more can come.
  std::optional<std::string> readTypedLine() {
    const std::string prompt = setup_.prompt();
    if (std::optional<std::string> line = lines_.readLine(lines_.isTerminal() ? prompt : ""))
      return line;
    if (lines_.isTerminal())
      return std::nullopt;
    return std::string("quit");
  }

  // A line is read with the debug information of every load before it:
  // the wait for each line's answer and for the notifications posted by
  // then reads a load that the line made, and the probe before the first
  // typed line reads the start's load. A start-up line that no such wait
  // went before (the first) waits the same way first. The wait comes before
  // the line is taken, so that a Ctrl-C that breaks it loses no line.
  void awaitUnreadLoad() {
    if (!takeLoadUnread(cState_))
      return;
    submitCommand(cState_, setup_.lineInterpreter.commandChannel, token_,
                  Command{ProbeAccepting{}});
    finishConsoleCommand(AcceptingWait::UntilAnswered);
  }

  // The first probe only asks: a program that a start-up script left
  // running runs on while the user types. After a Ctrl-C that interrupted
  // a command the probe waits until that command has ended, so that its
  // stop is shown before the prompt. After one that ended the scripts, the
  // program that a script left running runs on too, as after a script that
  // ended by itself; only the stop that the Ctrl-C asked for, when the
  // scripts had already ended, is awaited.
  void probeAccepting() {
    const bool ofScripts = start_ == LoopStart::AfterScriptInterrupt;
    submitCommand(cState_, setup_.lineInterpreter.commandChannel, token_,
                  Command{ProbeAccepting{.takesStopOfNoOne = ofScripts}});
    finishConsoleCommand(start_ == LoopStart::AfterCommandInterrupt ? AcceptingWait::UntilAccepting
                                                                    : AcceptingWait::UntilAnswered);
  }

  // A typed line's wait (`untilOnlyAListRuns`) gives way to the next line
  // once only a list's resume runs the program: that line may interrupt it.
  void finishConsoleCommand(AcceptingWait wait = AcceptingWait::UntilAccepting,
                            bool untilOnlyAListRuns = false) {
    lockedUpdate(cState_, [](const CmdState& state) {
      CmdState next = state;
      next._accepting = false;
      return next;
    });
    awaitAndAdvance(wait, untilOnlyAListRuns);
  }

  void awaitAndAdvance(AcceptingWait wait = AcceptingWait::UntilAccepting,
                       bool untilOnlyAListRuns = false) {
    awaitAccepting(setup_.answers, setup_.gate, setup_.responses, token_, wait);
    if (setup_.awaitNotificationsShown)
      setup_.awaitNotificationsShown();
    awaitStopActions(setup_.answers, setup_.gate, setup_.responses, untilOnlyAListRuns);
    // Everything sent is answered and what came before is handled.
    takeLoadUnread(cState_);
    token_ = incToken(token_);
  }

  // Whether a stop's actions run, or the program for one of them.
  bool stopActionsHold() {
    return lockedRead(cState_, [](const CmdState& state) {
      return state._runningQueued || state._queuedRunning;
    });
  }

  // Logs, looks up and carries out one line, the lines of its block read
  // from `blockLines`; true when something went to the kernel. A failure's
  // text goes to standard error. A line read while a list's resume ran the
  // program (`listRuns`): an interrupt, however spelt ("interpreter-exec"
  // lines included), ends the list, as a Ctrl-C does; a line that sources
  // a script while the list's script runs goes at once too, its script may
  // be what ends the list; any other line runs once the program has
  // stopped and the stop's actions have run.
  bool handleInputLine(const std::string& line, LineSource& blockLines, bool listRuns = false,
                       bool logged = false) {
    if (!logged)
      logCommandLine(cState_, setup_.prompt(), line);
    const LookupContext context = readInterpreterContext(cState_);
    const std::string trimmed = withoutLeadingWhiteSpace(line);
    auto lookup = lookupCommandLine(cState_, context, trimmed);
    if (listRuns) {
      // An interrupt in any spelling, or an empty line that repeats one.
      if ((lookup && lookup->matchedCommand &&
           std::holds_alternative<Interrupt>(lookup->matchedCommand->command)) ||
          isInterruptLine(setup_.lineInterpreter, context, Interpreter::Console, trimmed)) {
        // Read at a hit whose list has not yet started: once it has, it
        // may resume the program.
        awaitStopActions(setup_.answers, setup_.gate, setup_.responses, true);
        if (stopActionsHold())
          throw UserInterrupt{};
      }
      if (!listScriptRuns(cState_) ||
          !isSourceLine(setup_.lineInterpreter, context, Interpreter::Console, trimmed)) {
        // A Ctrl-C during the wait keeps the line for the loop after it.
        heldLine_ = line;
        awaitStopActions(setup_.answers, setup_.gate, setup_.responses);
        heldLine_.reset();
      }
    }
    lockedUpdate(cState_, [](const CmdState& state) {
      CmdState next = state;
      next._lineRan = false;
      return next;
    });
    const std::expected<void, std::string> outcome = executeMatch(
        setup_.lineInterpreter, context, token_, std::move(lookup), trimmed, blockLines);
    if (outcome)
      return true;
    if (const std::string& failure = outcome.error(); !failure.empty()) {
      // An argument parser's message brings its own line end.
      if (failure.ends_with('\n'))
        putLogged(cState_, stderr, failure);
      else
        putLoggedLn(cState_, stderr, failure);
      std::fflush(stderr);
    }
    return false;
  }

  const ConsoleSessionSetup& setup_;
  StateCell& cState_;
  LineSource& lines_;
  Token& token_;
  std::optional<std::string>& heldLine_;
  const LoopStart start_;
  AnswersWhileTyping answers_{setup_.answers, setup_.responses};
};

} // namespace

void consoleSession(const ConsoleSessionSetup& setup, LineSource& lines) {
  takeAttachMarker(setup.answers.cState, setup.responses);
  Token token = numToken(1);
  std::optional<std::string> heldLine;
  LoopStart start = LoopStart::AtStart;
  for (;;) {
    try {
      ConsoleLoop(setup, lines, token, heldLine, start).run();
    } catch (const UserInterrupt&) {
      // The line whose wait the Ctrl-C ended keeps its token: its own
      // answers end the wait that follows, not those of another line. The
      // list of a hit just shown starts first: the Ctrl-C ends it.
      takeHandedOverActions(setup.answers, setup.responses);
      const TakenInterrupt taken = handleUserInterrupt(setup.interrupt, token);
      token = taken.token;
      start = taken.ofScripts ? LoopStart::AfterScriptInterrupt
              : taken.ofList  ? LoopStart::AfterListInterrupt
                              : LoopStart::AfterCommandInterrupt;
    }
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
