#pragma once
// What a request that makes a core move asks of the core's executor: how to
// proceed (`ExecutionStrategy`), how many times, and on whose behalf
// (`ExecutionToken`), with the predicates by which the run loop classifies a
// strategy.

#include "common/enum.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/location.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::target {

struct ExecutionStrategy;

// Whether the location reached ends the current unit of a step.
using LocationCriterion = std::function<bool(const Location&)>;
// Given where a unit ended, the criterion of the next unit.
using NextCriterion = std::function<LocationCriterion(const Location&)>;

// One instruction per unit of the count.
struct SingleStep {};
// One instruction per unit, a subroutine call run to its return.
struct StepOver {};
// Run until something stops the core.
struct Go {};
// Steps with the inner strategy until the criterion holds at the location
// reached; one such success is one unit. The inner strategy and the
// criteria are shared by every copy, never null, and never change.
struct StepUntil {
  std::shared_ptr<const ExecutionStrategy> stepUntilStrategy;
  std::shared_ptr<const LocationCriterion> stepUntilCriteria;
  std::shared_ptr<const NextCriterion> stepUntilNewCriteria;
};
// Sent by a stop request to a sleeping core, so that the request reaches it.
struct Nudge {};
// Wakes a sleeping core.
struct Wake {};
// Restarts the program from its beginning with this argument list.
struct StartBeginning {
  std::vector<std::string> argumentLine;
};
// Kills the program.
struct Kill {};

// The alternatives in their fixed order; their indices are the strategy
// numbers.
struct ExecutionStrategy
    : std::variant<SingleStep, StepOver, Go, StepUntil, Nudge, Wake, StartBeginning, Kill> {
  using variant::variant;
};

StepUntil stepUntil(ExecutionStrategy inner, LocationCriterion criteria, NextCriterion newCriteria);

// The fields of `StepUntil` and `StartBeginning`; asking another
// alternative is an internal error that names the field.
const ExecutionStrategy& stepUntilStrategy(const ExecutionStrategy& strategy);
const LocationCriterion& stepUntilCriteria(const ExecutionStrategy& strategy);
const NextCriterion& stepUntilNewCriteria(const ExecutionStrategy& strategy);
const std::vector<std::string>& argumentLine(const ExecutionStrategy& strategy);

// The three step strategies (`StepUntil` whatever its inner strategy).
bool stepP(const ExecutionStrategy& strategy);
// `SingleStep`, and `StepUntil` directly over `SingleStep`.
bool instructionSteppingP(const ExecutionStrategy& strategy);
// `Go` and the step strategies: what a continue or a step posts for a
// stopped thread.
bool goesOnFromAStopP(const ExecutionStrategy& strategy);
bool nudgeP(const ExecutionStrategy& strategy);
bool wakeP(const ExecutionStrategy& strategy);
bool startBeginningP(const ExecutionStrategy& strategy);

// "single step", "step over", "go", "step until", "nudge", "wake", "start
// from beginning" or "kill": no fields, never in parentheses.
void showsPrec(std::string& out, int prec, const ExecutionStrategy& strategy);

struct ExecutionToken {
  kernel::interaction::TokenPlus execTokenPlus;
  std::int64_t execCount = 0;
  ExecutionStrategy execStrategy;
  // The command that posted the request has told the run already, with its
  // answer: the executor tells it no more.
  bool runningTold = false;
  // The thread the request was posted for, none for whichever thread the
  // core holds when it is taken, and that thread's group. A request for a
  // thread that the core no longer holds was left by the run that a kill or
  // a restart ended: it serves no other, not even the new program's thread
  // that the restart gave its number (in a group of its own).
  std::optional<ThreadId> execThread = std::nullopt;
  std::optional<ThreadGroupId> execGroup = std::nullopt;
};

// "ExecutionToken {execTokenPlus = ..., execCount = 3, execStrategy = go}",
// in parentheses at precedence 11 and above.
void showsPrec(std::string& out, int prec, const ExecutionToken& token);

} // namespace vornale::debugger::target
