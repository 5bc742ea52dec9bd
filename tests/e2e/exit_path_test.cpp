// The debugger's exit path: a requested exit ends the process with its
// status, output flushed, while other threads still run.

#include "run_program.hpp"

#include <gtest/gtest.h>

namespace vornale::e2e {
namespace {

TEST(ExitPath, RequestedExitEndsABusyProcessWithItsStatusAndFlushedOutput) {
  const Outcome outcome = run("exit_path_program", {});
  expectOutcome(outcome, "bye", "", 3);
}

} // namespace
} // namespace vornale::e2e
