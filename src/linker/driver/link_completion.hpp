#pragma once
// The last stage of a link: the placement warnings and errors reported,
// the output writers run in the order of the output plan, and the program
// ended. A link with placement errors stops before any writer unless
// `--force-output` is given; then the outputs are written all the same and
// the run succeeds when no writer fails. Writers stage their files in one
// set that is committed only when every writer has succeeded, so a failing
// writer never leaves a partial output or a mix of new and old ones: the
// run terminates, and every file that was there before it, an earlier
// run's outputs and the assembler's listing of the same name included,
// keeps its bytes.

#include "common/cli/run.hpp"
#include "common/file_io.hpp"
#include "common/top_level.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/output/output_plan.hpp"
#include "linker/output/writer_inputs.hpp"
#include "linker/shake/reachability_walk.hpp"

#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// Writes each line on standard error.
void writeErrorLines(const std::vector<std::string>& lines);

// The completion stage. `writerList` is asked for the plan's writers only
// when they are to run, so a failing plan is raised after the placement
// lines. Ends the program: with status 0 when every writer succeeded, else
// by terminating.
template <typename Inputs>
[[noreturn]] void completeLink(const PlacementState& state, bool forceOutput,
                               const std::function<const WriterList<Inputs>&()>& writerList,
                               const common::TerminationSupport& termination,
                               const Inputs& inputs) {
  writeErrorLines(placementStateLines(state));
  if (!state.ps_errors.empty() && !forceOutput)
    termination.terminateNow();
  common::StagedFiles outputs;
  std::vector<std::string> errors;
  for (const auto& entry : writerList())
    if (std::expected<void, std::string> written = entry.second(outputs, inputs); !written)
      errors.push_back(std::move(written.error()));
  if (!errors.empty()) {
    writeErrorLines(errors);
    termination.terminateNow();
  }
  outputs.commit();
  throw common::cli::ExitRequest{0};
}

// The completion stage of the driver (`LinkServices::finishLink`) for a
// target whose writers are `OutputWriter`s of `WriterInputs` and whose
// placement gives the link result with the placement state.
template <typename Types>
[[noreturn]] void finishLink(const LinkRun<Types>& run, const TreeShakeSelection& shaken,
                             typename Types::Outcome outcome) {
  using Inputs = LinkWriterInputs<Types>;
  const Inputs inputs = writerInputs<typename Types::Kind>(
      run.options, run.architecture, run.termination, shaken, std::move(outcome.first));
  completeLink<Inputs>(
      outcome.second, run.options._optForceOutput,
      [&run]() -> const WriterList<Inputs>& { return run.plan.get().writers; }, run.termination,
      inputs);
}

} // namespace vornale::translator::linker
