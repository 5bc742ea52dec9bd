#pragma once
// What the tests that let the simulated calculator run share: reading the
// kernel's answers up to a stop report or the end of a command. The program
// they run is simulator_session.hpp's `loopProgram`.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/rendezvous.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vornale::e2e {

// The marker that ends a command's answers: accepting commands again.
bool isAccepting(const debugger::kernel::interaction::Response& answer);

// A stop report.
bool isStopReport(const debugger::kernel::interaction::Response& answer);

// The stop report among the answers, if any.
std::optional<debugger::kernel::interaction::AsyncStopped>
stopIn(const std::vector<debugger::kernel::interaction::Response>& answers);

} // namespace vornale::e2e
