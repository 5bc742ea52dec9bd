#include "debugger/target/step_state.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/target/rendezvous.hpp"

#include <variant>

namespace vornale::debugger::target {

namespace {

// One unit less; the counter is a machine integer and wraps at its bottom.
std::int64_t oneLess(std::int64_t counter) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(counter) - 1);
}

} // namespace

StepState newStepState(std::int64_t count, ExecutionStrategy strategy,
                       const Rendezvous& rendezvous) {
  return StepState{count, std::move(strategy), atomically([&](Transaction& tx) {
                     return rendezvous.upgradeLocationSource.read(tx);
                   })};
}

namespace {

// The update of a step with the given strategy; `returned` says whether the
// step returned from the function of a line step's unit.
std::pair<bool, StepState> update(const StepOutcome& outcome, const StepState& state,
                                  bool returned) {
  const std::int64_t counter = state._stepCounter;
  // The test is on the counter before the unit is taken off.
  const bool finished = counter <= 1;
  if (std::holds_alternative<SingleStep>(state._stepStrategy) ||
      std::holds_alternative<StepOver>(state._stepStrategy))
    return {finished, StepState{oneLess(counter), state._stepStrategy, state._stepLocation}};

  const auto* until = std::get_if<StepUntil>(&state._stepStrategy);
  if (!until)
    common::internalError("stepUpdate: " + common::show(state._stepStrategy) +
                          " is no step strategy");
  const Location reached = state._stepLocation(outcome.location);
  const bool unitEnds =
      (returned && !locationHasStepPoint(reached)) || (*until->stepUntilCriteria)(reached);
  if (!unitEnds)
    return {false, state};
  // The next unit's criterion starts from where this one ended.
  return {finished, StepState{oneLess(counter),
                              StepUntil{until->stepUntilStrategy,
                                        std::make_shared<const LocationCriterion>(
                                            (*until->stepUntilNewCriteria)(reached)),
                                        until->stepUntilNewCriteria},
                              state._stepLocation}};
}

} // namespace

std::pair<bool, StepState> stepUpdate(const StepOutcome& outcome, const StepState& state) {
  return update(outcome, state, false);
}

std::pair<bool, StepState> stepUpdateAfterReturn(const StepOutcome& outcome,
                                                 const StepState& state) {
  return update(outcome, state, true);
}

} // namespace vornale::debugger::target
