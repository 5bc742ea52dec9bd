#pragma once
// The target run loop: how a core's executor carries out one execution
// request of the kernel from start to stop. It decides from the thread's
// run state whether the request applies, marks the thread running and
// announces it, judges a breakpoint at the start, steps or runs the core,
// announces the end of a step command, and leaves the thread stopped or
// asleep. With the console, the command is answered whether the debugger
// accepts commands whenever the thread leaves or enters `Stopped`.
//
// Every access to the rendezvous is a transaction of its own; driver calls,
// the step function and the slice runner run outside transactions. A
// failure passes to the executor unchanged; after the thread went `Running`
// it stays so.

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/execution_strategy.hpp"
#include "debugger/target/expression_services.hpp"
#include "debugger/target/instruction_stepping.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/target/slice_run.hpp"
#include "debugger/types.hpp"

#include <functional>

namespace vornale::debugger::target {

// Carries out the request on the core, which stands at the location. A
// core without a thread, or whose thread is not known, drops the request;
// so does a thread whose run state the strategy does not apply to (a
// thread that a run is starting takes only a start from the beginning: a
// continue or step queued before the run was for the program it killed),
// and a start from the beginning with another one queued behind it for the
// core (every restart kills before it starts: a later start overtook this
// one, and starts the program itself). `Kill` never comes here: the
// executor handles it. A step calls `afterStep`, where given, after each
// instruction that leaves the core running (`SteppingContext::afterStep`).
void runTarget(const ExpressionServices& services, const DebuggerConfig& config,
               const Driver& driver, const Core& core, const ExecutionToken& token,
               const Location& location, const StateFunction& stepFunction,
               const SliceRunner& sliceRunner, const std::function<void()>& afterStep = nullptr);

// Gives the thread the run state, in one transaction. With the console the
// token is answered whether every thread is `Stopped` when the thread
// leaves or enters `Stopped` or leaves a program start, and also when the
// thread is not known.
void setThreadRunState(const Driver& driver, const kernel::interaction::TokenPlus& token,
                       RunState state, ThreadId thread);

// Announces that the thread runs, with the token of no command.
void notifyThreadRunning(const Driver& driver, ThreadId thread);

// The executor's record of the continue or step it takes, written in the
// transaction that takes it from the core's channel: until `runTarget`
// gives the thread its new run state or drops the request (or the executor
// drops it itself), the core counts as about to run, so that an interrupt
// that comes meanwhile waits for the run and stops it, and a probe does not
// find the debugger accepting commands.
void markRequestTaken(Transaction& tx, const Driver& driver, CoreId core);
void settleTakenRequest(Transaction& tx, const Driver& driver, CoreId core);

} // namespace vornale::debugger::target
