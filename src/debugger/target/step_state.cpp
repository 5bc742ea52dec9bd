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

// The function of a place on no line row; none on a line row.
std::optional<info::FunctionInfo> functionWithoutLines(const Location& place) {
  if (locationHasStepPoint(place))
    return std::nullopt;
  return place.locFunction;
}

} // namespace

StepState newStepState(std::int64_t count, ExecutionStrategy strategy, const Location& start,
                       const Rendezvous& rendezvous) {
  StepState state{count, std::move(strategy), atomically([&](Transaction& tx) {
                    return rendezvous.upgradeLocationSource.read(tx);
                  })};
  if (std::holds_alternative<StepUntil>(state._stepStrategy))
    state._stepUnitFunction = functionWithoutLines(state._stepLocation(start));
  return state;
}

std::pair<bool, StepState> stepUpdate(const StepOutcome& outcome, const StepState& state,
                                      StepActivation activation) {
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
  const bool returned = activation == StepActivation::Returned;
  const bool leftFunction = activation == StepActivation::Own && state._stepUnitFunction &&
                            reached.locFunction != state._stepUnitFunction;
  const bool leftItsCode = (returned && !locationHasStepPoint(reached)) || leftFunction;
  if (!leftItsCode && !(*until->stepUntilCriteria)(reached))
    return {false, state};
  const bool nowhere = leftItsCode && !locationHasStepPoint(reached) && !reached.locFunction;
  // The next unit's criterion starts from where this one ended.
  return {finished || nowhere, StepState{oneLess(counter),
                                         StepUntil{until->stepUntilStrategy,
                                                   std::make_shared<const LocationCriterion>(
                                                       (*until->stepUntilNewCriteria)(reached)),
                                                   until->stepUntilNewCriteria},
                                         state._stepLocation, functionWithoutLines(reached)}};
}

} // namespace vornale::debugger::target
