#include "debugger/terminal/mi_session.hpp"

#include "common/io_failure.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/line_interpreter.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/mi_answers.hpp"
#include "debugger/terminal/mi_response_thread.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/stop_actions.hpp"
#include "debugger/terminal/submission.hpp"
#include "debugger/transaction.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

bool scriptsStartedRun(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) { return state._scriptsStarted > 0; });
}

// Whether the line goes at once, whatever runs: an interrupt, or a line
// that sources a script while a list's script runs (`listScriptRuns`).
bool goesAtOnce(const MiSessionSetup& setup, const LookupContext& context,
                const std::string& line) {
  return isInterruptLine(setup.lineInterpreter, context, Interpreter::MI, line) ||
         (listScriptRuns(setup.answers.cState) &&
          isSourceLine(setup.lineInterpreter, context, Interpreter::MI, line));
}

// A line runs once the line before it is answered, as GDB runs them: a
// `source` is answered when its script has ended, so while a script that
// the session started runs, the next line waits for its end (the probe's
// answer, which the kernel holds until then), at the gate, where a Ctrl-C
// that ends the script reaches it. Only an interrupt goes at once, it is
// what ends a script that runs on, and a source while a list's script runs
// (`goesAtOnce`). The probe is sent once, however often
// a Ctrl-C breaks the wait, so that no answer is left over for a later
// wait.
class LineOrder {
public:
  LineOrder(const MiSessionSetup& setup, TChan<bool>& probeAnswered)
      : setup_(setup), probeAnswered_(probeAnswered) {}

  void awaitTurn(const std::string& line) {
    if (!probeSent_) {
      if (!scriptsStartedRun(setup_.answers.cState) ||
          goesAtOnce(setup_, readInterpreterContext(setup_.answers.cState), line))
        return;
      submitCommand(setup_.answers.cState, setup_.lineInterpreter.commandChannel, inputLoopProbe,
                    ProbeAccepting{.afterScripts = true});
      probeSent_ = true;
    }
    setup_.gate.readChannel(probeAnswered_);
    probeSent_ = false;
  }

private:
  const MiSessionSetup& setup_;
  TChan<bool>& probeAnswered_;
  bool probeSent_ = false;
};

// A Ctrl-C that a wait of the session took.
void serveInterrupt(const MiSessionSetup& setup) {
  handleUserInterrupt({Interpreter::MI,
                       setup.notifications,
                       setup.answers.cState,
                       setup.lineInterpreter.commandChannel,
                       {},
                       &setup.gate});
}

// Waits until the kernel has answered every line sent so far and the
// answers are handled: the probe's answer comes behind theirs. A Ctrl-C at
// the wait is handled and the wait goes on, so that no answer of the probe
// is left for a later wait.
void awaitAnswersOfSentLines(const MiSessionSetup& setup, TChan<bool>& probeAnswered) {
  submitCommand(setup.answers.cState, setup.lineInterpreter.commandChannel, inputLoopProbe,
                ProbeAccepting{.afterScripts = true});
  for (;;)
    try {
      setup.gate.readChannel(probeAnswered);
      return;
    } catch (const UserInterrupt&) {
      serveInterrupt(setup);
    }
}

// The next line to carry out, once it is its turn: a start-up line first,
// then standard input. A start-up line stays queued while it waits, so that
// the end of a batch session's last script does not quit before it; a line
// read from standard input is kept while a Ctrl-C breaks its wait.
class LineFeed {
public:
  LineFeed(const MiSessionSetup& setup, LineSource& input, TChan<bool>& probeAnswered)
      : setup_(setup), input_(input), probeAnswered_(probeAnswered), order_(setup, probeAnswered) {}

  std::string next() {
    StateCell& cState = setup_.answers.cState;
    fromStartUp_ = false;
    if (std::optional<std::string> queued = peekQueuedLine(cState)) {
      const std::string line = adaptTo(Interpreter::MI, *queued);
      order_.awaitTurn(line);
      nextQueuedLine(cState, false);
      fromStartUp_ = true;
      return line;
    }
    // Batch mode quits once, when the start-up lines are done and no script
    // runs: asking again at each pass would submit quit after quit without
    // ever waiting, and so never meet the exit request at an input wait.
    // While a script that it started runs, the end of the last one quits.
    if (setup_.batch) {
      if (!quitSubmitted_)
        if (std::optional<std::string> quit = nextQueuedLine(cState, true)) {
          quitSubmitted_ = true;
          return adaptTo(Interpreter::MI, *quit);
        }
      awaitQuitsExit();
    }
    if (!typed_) {
      typed_ = input_.readLine("");
      if (!typed_) {
        // The lines read so far may still wait for their answers, a quit
        // among them, and a script that one of them sourced may still run:
        // the session ends only once those scripts have ended and the
        // answers are printed. The wait goes through the gate, so the exit
        // that a quit's answer requests ends it; the kernel may answer the
        // probe after the quit too, and the exit still wins.
        awaitAnswersOfSentLines(setup_, probeAnswered_);
        setup_.gate.checkPending();
        throw EndOfInput();
      }
      // The session keeps no history of its lines.
      input_.setHistory({});
    }
    order_.awaitTurn(*typed_);
    return *std::exchange(typed_, std::nullopt);
  }

  // Whether the line that `next` gave last was a start-up line: the lines
  // of its block are the start-up lines after it.
  bool fromStartUp() const { return fromStartUp_; }

private:
  // Once batch mode has quit, or waits for its scripts to end, standard
  // input is not read: its end, which may come before the quit's answer,
  // would end the session as a failure. The quit's exit request ends the
  // wait; no probe is sent, so no answer comes on the channel.
  [[noreturn]] void awaitQuitsExit() {
    for (;;)
      setup_.gate.readChannel(probeAnswered_);
  }

  const MiSessionSetup& setup_;
  LineSource& input_;
  TChan<bool>& probeAnswered_;
  LineOrder order_;
  bool quitSubmitted_ = false;
  bool fromStartUp_ = false;
  std::optional<std::string> typed_;
};

// A line that the front end refuses by itself is answered in its turn, as
// GDB answers in input order: the refusal goes through the kernel behind
// the lines before it, as a command that does nothing, and is printed in
// place of that command's answer.
void answerInTurn(const MiSessionSetup& setup, LineFailure failure) {
  const MIAnswerSetup* answers = &setup.answers;
  const ResponseSink printRefusal = [answers, failure](const TokenResponse&) {
    printLineAnswer(*answers, failure);
  };
  const Token token = failure.token;
  const std::vector<Token> enclosing = failure.enclosing;
  submitCommand(
      setup.answers.cState, setup.lineInterpreter.commandChannel, token,
      WrapCommand{
          Interpreter::MI, printRefusal, {}, std::make_shared<const Command>(NullCommand{})});
  // The lines around a nested one are answered after it, each under its
  // own token.
  for (const Token& outer : enclosing)
    submitCommand(setup.answers.cState, setup.lineInterpreter.commandChannel, outer, NullCommand{});
}

// A line is read with the debug information of every load before it: after
// one (the start's is one), the next line waits until the kernel has
// answered the lines sent before it, the load among them; the wait for the
// notifications that follows then finds the load's debug information and
// language stored. Only an interrupt goes at once: it reads no program. The
// line is decoded for that only when a load is unread: a decode costs what
// running the line does.
void awaitUnreadLoad(const MiSessionSetup& setup, TChan<bool>& probeAnswered,
                     const std::string& line) {
  StateCell& cState = setup.answers.cState;
  if (!lockedRead(cState, [](const CmdState& state) { return state._loadUnread; }) ||
      isInterruptLine(setup.lineInterpreter, readInterpreterContext(cState), Interpreter::MI,
                      line) ||
      !takeLoadUnread(cState))
    return;
  awaitAnswersOfSentLines(setup, probeAnswered);
}

// A line is looked up once the notifications posted before it are handled:
// a command that a script added before its line was answered is in the
// command tree then, as it is at the console. A Ctrl-C at the wait is
// handled and the line is still carried out, so that it gets its answer.
void awaitNotificationsBeforeLine(const MiSessionSetup& setup) {
  try {
    awaitNotificationsShown(setup.notifications, setup.gate);
  } catch (const UserInterrupt&) {
    serveInterrupt(setup);
  }
}

// A stop's command list runs before the next line, as GDB runs it: the
// line waits until the list's last command is answered, for the lists of
// the stops told before it alone. Each probe's answer comes once the
// command before it is answered, which sends the next. Only an interrupt
// goes at once, and a script's source while the list's script runs: either
// may be what ends the list.
void awaitQueuedCommands(const MiSessionSetup& setup, TChan<bool>& probeAnswered,
                         const std::string& line, const LookupContext& context) {
  const std::uint64_t before = listsReceived(setup.answers.cState);
  while (runningQueuedCommandsBefore(setup.answers.cState, before) &&
         !goesAtOnce(setup, context, line))
    awaitAnswersOfSentLines(setup, probeAnswered);
}

[[noreturn]] void miInputLoop(const MiSessionSetup& setup, LineSource& input,
                              TChan<bool>& probeAnswered) {
  LineFeed feed(setup, input, probeAnswered);
  LineInterpreter interpreter = setup.lineInterpreter;
  interpreter.awaitSentLines = [&] { awaitAnswersOfSentLines(setup, probeAnswered); };
  for (;;) {
    try {
      const std::string line = feed.next();
      // A Ctrl-C served while the line waits for its turn from here on (no
      // script runs then) comes after the line: it ends the line's script.
      const std::uint64_t ctrlCs = userInterruptsCome();
      awaitUnreadLoad(setup, probeAnswered, line);
      awaitNotificationsBeforeLine(setup);
      awaitQueuedCommands(setup, probeAnswered, line, readInterpreterContext(setup.answers.cState));
      const LookupContext context = readInterpreterContext(setup.answers.cState);
      logCommandLine(setup.answers.cState, setup.prompt(), line);
      StartUpLines startUpLines(setup.answers.cState);
      LineSource& blockLines = feed.fromStartUp() ? startUpLines : input;
      const SourcesInterrupted interrupted(setup.answers.cState, userInterruptsCome() != ctrlCs);
      const LineOutcome outcome = executeMILine(interpreter, blockLines, line, context);
      if (!outcome)
        answerInTurn(setup, outcome.error());
    } catch (const UserInterrupt&) {
      serveInterrupt(setup);
    }
  }
}

} // namespace

void printLineAnswer(const MIAnswerSetup& setup, const LineFailure& failure) {
  const std::lock_guard lock(setup.consoleLock);
  if (failure.interpreter == Interpreter::MI) {
    // Already a whole MI line: the decoder's error record behind its token.
    if (!failure.text.empty())
      putLoggedLn(setup.cState, stdout, failure.text);
    else
      putAnswerRecord(setup, failure.token, RespDone{});
  } else if (!failure.text.empty()) {
    printLogStreamMI(setup.cState, setup.recordText, failure.text);
    putAnswerRecord(setup, failure.token, ErrorMessage{failure.text});
  } else {
    // A console command's done record goes without its token's digits.
    putAnswerRecord(setup, noToken, RespDone{});
  }
  putLoggedLn(setup.cState, stdout, interpreter::mi::responseTerminator);
  if (std::fflush(stdout) != 0)
    throw common::IOFailure("<stdout>", "hFlush", errno);
}

void miFrontEnd(const MiSessionSetup& setup, LineSource& input) {
  TChan<bool> probeAnswered;
  const MiResponseSetup responses{setup.answers, setup.responses, setup.gate, &probeAnswered,
                                  setup.order};
  const std::jthread responder([&](const std::stop_token& stop) {
    runGuarded(stop, [&] { miResponseLoop(stop, responses); });
  });
  miInputLoop(setup, input, probeAnswered);
}

} // namespace vornale::debugger::kernel::interaction::terminal
