#pragma once
// What the tests that let the simulated calculator run share: a program
// with an address it passes again and again, and reading the kernel's
// answers up to a stop report or the end of a command.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/rendezvous.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vornale::e2e {

// LOOP is word 3 of the page, after the two header words and START; once
// there, the calculator stays in LOOP.
extern const char* const loopProgram;

// The answers taken from the channel until one passes the test or the time
// is up.
std::vector<debugger::kernel::interaction::Response>
answersUntil(debugger::target::ResponseChannel& channel,
             const std::function<bool(const debugger::kernel::interaction::Response&)>& last,
             std::chrono::milliseconds time);

// The marker that ends a command's answers: accepting commands again.
bool isAccepting(const debugger::kernel::interaction::Response& answer);

// A stop report.
bool isStopReport(const debugger::kernel::interaction::Response& answer);

// The stop report among the answers, if any.
std::optional<debugger::kernel::interaction::AsyncStopped>
stopIn(const std::vector<debugger::kernel::interaction::Response>& answers);

} // namespace vornale::e2e
