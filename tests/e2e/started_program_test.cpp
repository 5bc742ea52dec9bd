// A started program runs as the calculator does after ON is pressed: from
// address 0 until a breakpoint, a stop request or its power-off. Asleep
// after POWOFF it waits for a key, and an interrupt stops it where it
// sleeps. On the real kernel and simulator, with programs linked at page 0
// (the loop program's LOOP is word 3).

#include "command_executor_session.hpp"
#include "simulator_session.hpp"

#include "debugger/cpu/cpu.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/run_state.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace started_program_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace target = debugger::target;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// Counts each power-on in A and powers off again at once.
const char* const powerOffProgram = R"(
        .section HEADER1
        .con    0               ; the calculator starts here at power-on
        .con    0               ; and runs on into START
        .section Code1
START:  a=a+1   x
        powoff
)";

std::string fixtureText(const std::string& name) {
  std::ifstream in(fixturePath("debugger/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StartedProgram : public CommandExecutor {
protected:
  // Builds prog.elf from the source on page 0 and starts the session's own
  // executor on it.
  void startProgram(const std::string& source) {
    dir_.write("prog.s", source);
    dir_.write("prog.scm", fixtureText("page.scm"));
    dir_.write("prog.moddesc", fixtureText("page.moddesc"));
    const Outcome assembled = dir_.run("gorvel", {"-g", "prog.s"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const Outcome linked = dir_.run("morkin", {"-g", "prog.o", "prog.scm", "prog.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    executable_ = (dir_ / "prog.elf").string();
    start(true, false);
  }

  std::uint64_t registerA() {
    return core_.coreStateVar->with(
        [](const debugger::target::nut::NutState& state) { return state._a; });
  }

  // Waits up to 10 s for A to hold the value; A's value then.
  std::uint64_t awaitRegisterA(std::uint64_t value) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (registerA() != value && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return registerA();
  }

  void awaitSleeping() {
    awaitRunState([](const target::RunState& state) {
      return state == target::RunState(target::RunStateKind::Sleeping);
    });
  }
};

TEST_F(StartedProgram, RunReachesABreakpointWithoutAKeyOrAnInterrupt) {
  startProgram(loopProgram);
  run(interaction::Break{{},
                         std::make_shared<const debugger::LocationDesc>(debugger::LocationDesc{
                             debugger::SymbolLocation{common::intern("LOOP")}}),
                         {}});
  send(interaction::Run{"", {}, false});
  EXPECT_EQ(awaitAnswers(4), (Strings{"Running", "NotAccepting", "Stopped", "Accepting"}));
  EXPECT_EQ(core_.coreStateVar->with(
                [](const debugger::target::nut::NutState& state) { return state._pc; }),
            0x003);
}

TEST_F(StartedProgram, APowerOffEndsTheRunAsleepAndAKeyRunsTheProgramAgain) {
  startProgram(powerOffProgram);
  send(interaction::Run{"", {}, false});
  EXPECT_EQ(awaitAnswers(2), (Strings{"Running", "NotAccepting"}));
  EXPECT_EQ(awaitRegisterA(1), 1u);
  awaitSleeping();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(registerA(), 1u) << "the calculator sleeps";

  kernel_->extra.wake();
  EXPECT_EQ(awaitRegisterA(2), 2u);
  awaitSleeping();
  send(interaction::ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"NotAccepting"}) << "asleep, the program has not stopped";
  EXPECT_EQ(takeAnswers(), Strings{});

  // An interrupt stops the sleeping calculator and answers through its own
  // token alone.
  const std::int64_t interrupt = lastToken_ + 1;
  send(interaction::Interrupt{true});
  EXPECT_EQ(awaitNumberedAnswers(3),
            (std::vector<std::pair<std::int64_t, std::string>>{
                {interrupt, "InterruptDone"}, {interrupt, "Stopped"}, {interrupt, "Accepting"}}));
  awaitRunState([](const target::RunState& state) {
    return state == target::RunState(target::RunStateKind::Stopped);
  });
}

} // namespace
} // namespace started_program_test
} // namespace vornale::e2e
