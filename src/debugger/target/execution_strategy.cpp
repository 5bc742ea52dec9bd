/*
 * Builds step-until strategies, reads fields out of a strategy, sorts strategies into classes and
 * writes them as text. The field readers go through one checked lookup and hand back references
 * instead of copies, so a caller must keep the owner alive. The predicates test which alternative
 * is held, and one of them also looks inside a StepUntil.
 */
#include "debugger/target/execution_strategy.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <string_view>

namespace vornale::debugger::target {

namespace {

// Picks the alternative that has the field. The call on a mismatch must not return, since the
// pointer is dereferenced right after it.
template <typename Alternative>
const Alternative& fieldOwner(const ExecutionStrategy& strategy, std::string_view field) {
  const auto* alternative = std::get_if<Alternative>(&strategy);
  if (!alternative)
    common::noMatchInRecordSelector(field);
  return *alternative;
}

} // namespace

// Each part moves into its own shared constant object, so copying the result copies three
// pointers. Holding the inner strategy by pointer also lets a strategy contain another one, as its
// type is still incomplete where StepUntil is defined.
StepUntil stepUntil(ExecutionStrategy inner, LocationCriterion criteria,
                    NextCriterion newCriteria) {
  return StepUntil{std::make_shared<const ExecutionStrategy>(std::move(inner)),
                   std::make_shared<const LocationCriterion>(std::move(criteria)),
                   std::make_shared<const NextCriterion>(std::move(newCriteria))};
}

const ExecutionStrategy& stepUntilStrategy(const ExecutionStrategy& strategy) {
  return *fieldOwner<StepUntil>(strategy, "stepUntilStrategy").stepUntilStrategy;
}

const LocationCriterion& stepUntilCriteria(const ExecutionStrategy& strategy) {
  return *fieldOwner<StepUntil>(strategy, "stepUntilCriteria").stepUntilCriteria;
}

const NextCriterion& stepUntilNewCriteria(const ExecutionStrategy& strategy) {
  return *fieldOwner<StepUntil>(strategy, "stepUntilNewCriteria").stepUntilNewCriteria;
}

// The list lies in the variant itself, not behind a shared pointer, so the reference ends with
// this very strategy, whatever copies exist.
const std::vector<std::string>& argumentLine(const ExecutionStrategy& strategy) {
  return fieldOwner<StartBeginning>(strategy, "argumentLine").argumentLine;
}

bool stepP(const ExecutionStrategy& strategy) {
  return std::holds_alternative<SingleStep>(strategy) ||
         std::holds_alternative<StepOver>(strategy) || std::holds_alternative<StepUntil>(strategy);
}

bool goesOnFromAStopP(const ExecutionStrategy& strategy) {
  return stepP(strategy) || std::holds_alternative<Go>(strategy);
}

// Looks one level deep: StepUntil over SingleStep gives true, but StepUntil over StepUntil over
// SingleStep gives false, because the inner alternative is then StepUntil.
bool instructionSteppingP(const ExecutionStrategy& strategy) {
  if (const auto* until = std::get_if<StepUntil>(&strategy))
    return std::holds_alternative<SingleStep>(*until->stepUntilStrategy);
  return std::holds_alternative<SingleStep>(strategy);
}

bool nudgeP(const ExecutionStrategy& strategy) { return std::holds_alternative<Nudge>(strategy); }

bool wakeP(const ExecutionStrategy& strategy) { return std::holds_alternative<Wake>(strategy); }

bool startBeginningP(const ExecutionStrategy& strategy) {
  return std::holds_alternative<StartBeginning>(strategy);
}

void showsPrec(std::string& out, int, const ExecutionStrategy& strategy) {
  // The visitor has no catch-all, so an alternative added to the variant does not compile until it
  // gets a text here.
  out += std::visit(common::overloaded{
                        [](const SingleStep&) { return "single step"; },
                        [](const StepOver&) { return "step over"; },
                        [](const Go&) { return "go"; },
                        [](const StepUntil&) { return "step until"; },
                        [](const Nudge&) { return "nudge"; },
                        [](const Wake&) { return "wake"; },
                        [](const StartBeginning&) { return "start from beginning"; },
                        [](const Kill&) { return "kill"; },
                    },
                    strategy);
}

// The strategy field is written by the overload above. The members runningTold, execThread and
// execGroup are left out of the text.
void showsPrec(std::string& out, int prec, const ExecutionToken& token) {
  common::showRecord(out, prec, "ExecutionToken",
                     common::field("execTokenPlus", token.execTokenPlus),
                     common::field("execCount", token.execCount),
                     common::field("execStrategy", token.execStrategy));
}

} // namespace vornale::debugger::target
