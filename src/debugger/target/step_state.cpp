#include "debugger/target/step_state.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous.hpp"

#include <variant>

namespace vornale::debugger::target {

namespace {

// One unit less; the counter is a machine integer and wraps at its bottom.
std::int64_t oneLess(std::int64_t counter) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(counter) - 1);
}

// The code of the function of a place on no line row; none on a line row.
std::optional<FullAddressRange> codeWithoutLines(const StepState& state, const Location& place) {
  if (locationHasStepPoint(place) || !state._stepDebugInfo || !state._stepDebugInfo->_functionCode)
    return std::nullopt;
  return state._stepDebugInfo->_functionCode(place.locAdr);
}

} // namespace

StepState newStepState(std::int64_t count, ExecutionStrategy strategy, const Location& start,
                       const Rendezvous& rendezvous) {
  auto [completion, debugInfo] = atomically([&](Transaction& tx) {
    return std::pair{rendezvous.upgradeLocationSource.read(tx), rendezvous.debugInfo.read(tx)};
  });
  StepState state{count, std::move(strategy), std::move(completion), std::nullopt,
                  std::move(debugInfo)};
  if (std::holds_alternative<StepUntil>(state._stepStrategy)) {
    const Location completed = state._stepLocation(start);
    state._stepUnitCode = codeWithoutLines(state, completed);
    state._stepUnitOnLine = locationHasStepPoint(completed);
  }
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
  const bool onLine = locationHasStepPoint(reached);
  const bool returned = activation == StepActivation::Returned;
  const bool own = activation == StepActivation::Own;
  const bool leftFunction =
      own && state._stepUnitCode && !addressInRange(*state._stepUnitCode, reached.locAdr);
  const bool leftTheRows = own && state._stepUnitOnLine && !onLine;
  // A deeper activation's return into the function's own code stays in it.
  const bool backInItsCode =
      state._stepUnitCode && addressInRange(*state._stepUnitCode, reached.locAdr);
  const bool leftItsCode = (returned && !onLine && !backInItsCode) || leftFunction || leftTheRows;
  if (!leftItsCode && !(*until->stepUntilCriteria)(reached))
    return {false, state};
  const bool nowhere = leftItsCode && !onLine && !reached.locFunction;
  // The next unit's criterion starts from where this one ended.
  StepState next{
      oneLess(counter),
      StepUntil{until->stepUntilStrategy,
                std::make_shared<const LocationCriterion>((*until->stepUntilNewCriteria)(reached)),
                until->stepUntilNewCriteria},
      state._stepLocation,
      codeWithoutLines(state, reached),
      state._stepDebugInfo,
      onLine};
  return {finished || nowhere, std::move(next)};
}

} // namespace vornale::debugger::target
