#pragma once
// The machine-interface session's second thread: it prints every answer of
// the kernel as it arrives, strictly one after another in channel order,
// whatever the input loop does meanwhile, and ends the program through the
// main thread when the kernel answers a quit.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/mi_answers.hpp"
#include "debugger/terminal/state.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <stop_token>

namespace vornale::debugger::kernel::interaction::terminal {

class OutputOrder;

struct MiResponseSetup {
  // The state cell, the console lock and the renderings; every answer but
  // the few below goes to `printResponseMI` with it.
  const MIAnswerSetup& answers;
  target::ResponseChannel& responses;
  // Reaches the main thread, which ends the program.
  MainThreadGate& gate;
  // Where the answer to `inputLoopProbe` is signalled; none when nobody
  // waits for it.
  TChan<bool>* probeAnswered = nullptr;
  // Takes each answer only once the notifications written before it have
  // been handled, so that an answer's record comes after the records of
  // what its command and the lines before caused; none when nothing prints
  // notifications.
  OutputOrder* order = nullptr;
};

// The token of the probe that the input loop sends when standard input
// ends, and before a line that waits for the scripts of the lines before
// it: the kernel answers it after every line sent before (once their
// scripts have ended), so its answer reaching the response thread means
// that their answers have been printed. No MI line carries a negative
// token.
extern const Token inputLoopProbe;

// The digits of the token's number, when it has one, and the answer's
// record as one line on standard output (the digits alone for an answer
// without a record). The caller holds the console lock.
void putAnswerRecord(const MIAnswerSetup& setup, const Token& token, const Response& response);

// The answer to a quit: the token's digits and the exit record as one line
// (no terminator line, and nothing written after it), standard output
// flushed, then the main thread is asked to end the program with
// `processStatus(status)`. The caller holds
// the console lock, not the state cell. A failed write raises before the
// request.
void miExit(const MiResponseSetup& setup, const Token& token, const Response& response,
            std::int64_t status);

// Handles the answers of `setup.responses` until `stop` is requested, each
// in its turn among the notifications (`setup.order`).
// `AcceptingCommands` sets `_accepting` only, except for the answer to
// `inputLoopProbe`, which is signalled; `RespExit`, also wrapped (a
// console line's quit), runs `miExit` under the console lock; any other
// `WrapResp` goes to its own writer; the breakpoint answers replace the
// cached table before they are printed; every other answer is printed. An
// answer whose handling fails is reported as
// "tavrel: TEXT" and the next one is still handled; once standard output
// is gone (a broken pipe) the program is asked to end with status 1.
void miResponseLoop(const std::stop_token& stop, const MiResponseSetup& setup);

} // namespace vornale::debugger::kernel::interaction::terminal
