/*
 * Takes the kernel's answers one at a time and turns each into a state change, a signal, a call of
 * its own writer or a printed record. `miResponseLoop` fetches an answer and `handleResponse`
 * picks its route. A quit goes through `miExit`, which only asks the main thread to end the
 * program, so the loop runs on until its stop token is set.
 */
#include "debugger/terminal/mi_response_thread.hpp"

#include "common/io_failure.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/output_order.hpp"
#include "debugger/transaction.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

void setAccepting(StateCell& cState, bool accepting) {
  lockedUpdate(cState, [&](const CmdState& state) {
    CmdState next = state;
    next._accepting = accepting;
    return next;
  });
}

// The answer a quit gave: a console line's quit, which comes wrapped, ends
// the session as an MI line's does, with the exit record under its token,
// so that the end of input after it cannot win.
const Response* quitAnswer(const Response& response) {
  // Opens one wrapper only: a quit wrapped twice is not found here and goes to the outer wrapper's
  // writer.
  const Response* inner = &response;
  if (const auto* wrapped = std::get_if<WrapResp>(&response.response); wrapped && wrapped->response)
    inner = wrapped->response.get();
  return std::holds_alternative<RespExit>(inner->response) ? inner : nullptr;
}

void handleResponse(const MiResponseSetup& setup, const Token& token, const Response& response) {
  const auto* accepting = std::get_if<AcceptingCommands>(&response.response);
  // When nobody waits for the probe, its answer counts as an ordinary one and sets `_accepting`.
  const bool probe = accepting && token == inputLoopProbe && setup.probeAnswered != nullptr;
  if (accepting && !probe) {
    setAccepting(setup.answers.cState, accepting->accepting);
    return;
  }
  // Must come before the `WrapResp` branch, which would hand a console line's quit to its writer
  // and never request the exit.
  if (const Response* quit = quitAnswer(response)) {
    const std::lock_guard lock(setup.answers.consoleLock);
    miExit(setup, token, *quit, std::get<RespExit>(quit->response).status);
    return;
  }
  if (const auto* wrapped = std::get_if<WrapResp>(&response.response)) {
    if (wrapped->writer && wrapped->response)
      wrapped->writer({token, *wrapped->response});
    // Out at once: a stop's list writes console-stream records alone, which
    // nothing else may follow for long.
    if (std::fflush(stdout) != 0)
      throw common::IOFailure("<stdout>", "hFlush", errno);
    return;
  }
  if (probe) {
    // The signal is the arrival itself: `true` is written even if the answer says false, and
    // `_accepting` stays as it was.
    atomically([&](Transaction& tx) { setup.probeAnswered->write(tx, true); });
    return;
  }
  printResponseMI(setup.answers, token, response);
}

// Standard output has no reader any more: nothing the session prints can
// arrive.
bool outputGone(const std::exception& failure) {
  // Only a broken pipe counts: a full device (`ENOSPC`), say, is reported and the loop goes on.
  const auto* io = dynamic_cast<const common::IOFailure*>(&failure);
  return io != nullptr && io->error() == EPIPE;
}

} // namespace

const Token inputLoopProbe = numToken(-1);

void putAnswerRecord(const MIAnswerSetup& setup, const Token& token, const Response& response) {
  // An answer without a record under token 12 writes just `12`; with no token number either,
  // nothing is written.
  if (const auto record = interpreter::mi::responseMI(setup.registerText, setup.config, response))
    putTokenRecord(setup.cState, token, *record);
  else if (token.tokenNumber)
    putLogged(setup.cState, stdout, std::to_string(*token.tokenNumber));
}

void miExit(const MiResponseSetup& setup, const Token& token, const Response& response,
            std::int64_t status) {
  putAnswerRecord(setup.answers, token, response);
  // Set only once the record is written: if that write throws, `_exitShown` keeps its value.
  lockedUpdate(setup.answers.cState, [](const CmdState& state) {
    CmdState next = state;
    next._exitShown = true;
    return next;
  });
  // The program ends with `_Exit`, which flushes nothing.
  if (std::fflush(stdout) != 0)
    throw common::IOFailure("<stdout>", "hFlush", errno);
  setup.gate.requestExit(processStatus(status));
}

void miResponseLoop(const std::stop_token& stop, const MiResponseSetup& setup) {
  for (;;) {
    auto next = setup.order != nullptr
                    ? setup.order->takeAnswer(stop)
                    : atomically(stop, [&](Transaction& tx) { return setup.responses.read(tx); });
    if (!next)
      return;
    try {
      handleResponse(setup, next->first, next->second);
    } catch (const std::exception& failure) {
      // A failure once stop is requested ends the loop unreported.
      if (stop.stop_requested())
        return;
      reportThreadFailure(failure.what());
      if (outputGone(failure))
        setup.gate.requestExit(1);
    } catch (...) {
      if (stop.stop_requested())
        return;
      reportThreadFailure("unknown exception");
    }
    // Reached after a reported failure too, so each `takeAnswer` is matched unless the loop is
    // ending.
    if (setup.order != nullptr)
      setup.order->answerHandled();
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal
