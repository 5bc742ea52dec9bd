// The semihosting handler on a program that gorvel assembles and morkin
// links with the C declarations of its requests: the simulated processor
// runs the program's own code, which lays out each request in data memory
// and calls `_DebugBreak`; at each stop there the handler serves the
// request, and the program runs on after the return.

#include "semihosted_program.hpp"
#include "simulator_session.hpp"

#include "common/symbol.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/semihosting_handler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace semihosting_program_test {
namespace {

namespace target = debugger::target;
namespace fixture = target::semihosting_fixture;
using Served = std::expected<target::SemiAction, std::string>;

// The two places for strings lie 0x10 units apart, so a string at `text` must stay shorter than
// that when both are in use. Requests can share a place because each writes its own strings just
// before its call.
constexpr std::uint64_t text = fixture::semiBufferAddress;
constexpr std::uint64_t otherText = fixture::semiBufferAddress + 0x10;

// Steps a simulated processor by hand, one request at a time. A test calls `load` once, checks
// `handler_`, and then calls `nextRequest` for each request in program order. It must look at
// `result` before the next call, since the following request is laid out in the same block.
class SemiHostedProgram : public ::testing::Test {
protected:
  // Builds and loads the program, and the handler over its debug
  // information, with pc at START.
  void load(const std::vector<SemiHostedRequest>& requests,
            const fixture::SemiHostedProgramShape& shape = {}) {
    linkSemiHostedProgram(dir_, requests, shape);
    auto loaded = loadLinkedProgram(driver_, dir_);
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->warning, std::nullopt);
    const auto& info = *loaded->debugInfo;
    const auto start = info._symbolAddress(common::intern("START"));
    const auto debugBreak = info._symbolAddress(common::intern("_DebugBreak"));
    ASSERT_TRUE(start && debugBreak);
    debugBreak_ = debugBreak->address._address._unAddress;
    // The root is a subdirectory of the scratch directory, so a file that left it by ".." would
    // turn up beside it, where a test can look.
    std::filesystem::create_directory(dir_ / "root");
    handler_ = target::newSemiHosting((dir_ / "root").string(), simulator_.config, driver_, info,
                                      debugger::basicLocation(debugBreak->address), cell_);
    // A refused handler is left in `handler_` for the test to judge, and pc is then not moved to
    // START.
    if (!handler_)
      return;
    core_.coreStateVar->modify([&](const target::CoreState& state) {
      target::CoreState at = state;
      at._pc = static_cast<std::uint16_t>(start->address._address._unAddress);
      return at;
    });
  }

  // Runs the program to its next call of `_DebugBreak` and serves the
  // request there; then executes the return.
  Served nextRequest() {
    bool stopped = false;
    // The bound keeps a program that never reaches the routine, for example one already looping in
    // DONE, from hanging the test.
    for (int steps = 0; steps < 100000 && !stopped; ++steps)
      stopped = core_.coreStateVar->modifyYielding([&](const target::CoreState& state) {
        target::CoreState after = state;
        // The address is compared before stepping, so the processor halts with the routine's
        // return still to be executed.
        if (after._pc == debugBreak_)
          return std::pair{std::move(after), true};
        target::nut::singleStep(after);
        return std::pair{std::move(after), false};
      });
    EXPECT_TRUE(stopped);
    const Served outcome = handler_->serve(core_);
    // The routine is a single `rtn`, so one step leaves it. Without this step pc would stay at
    // `_DebugBreak`, and the next call would serve the same request again. It is taken even when
    // serving failed.
    core_.coreStateVar->modify([](const target::CoreState& state) {
      target::CoreState after = state;
      target::nut::singleStep(after);
      return after;
    });
    return outcome;
  }

  std::int64_t result(std::uint64_t offset) const { return fixture::blockInt(core_, offset); }

  std::string hostFile(const std::string& name) const {
    // A file that is missing reads as an empty string, just as an empty file does.
    std::ifstream in(dir_ / "root" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The order of these members matters: the simulator is built from `dir_` and `core_`, and
  // `driver_` refers into the simulator.
  ScratchDirectory dir_{"vornale-semihosted-"};
  target::Core core_ = newNutCore();
  target::nut::Simulator simulator_ = target::nut::newSimulator(
      simulatorSetup(target::makeCores({core_}), (dir_ / "state.json").string()));
  const target::Driver& driver_ = simulator_.driver;
  std::vector<std::string> output_;
  std::shared_ptr<debugger::LockedCell<target::SemiHostingState>> cell_ =
      std::make_shared<debugger::LockedCell<target::SemiHostingState>>(target::newSemiHostingState(
          nullptr, [this](const std::string& written) { output_.push_back(written); },
          std::make_shared<platform::ReadInterrupt>()));
  // If an assertion ends `load` early, only `load` returns; this initial error then makes the
  // test's own check of `handler_` fail.
  std::expected<target::SemiHosting, std::string> handler_ = std::unexpected("not loaded");
  std::uint64_t debugBreak_ = 0;
};

TEST_F(SemiHostedProgram, ServesTheRequestsTheProgramMakes) {
  load({
      {7, {1, text, 5, 0}, {{text, "hello"}}},
      {3, {text, 2, 0, 0}, {{text, "out.txt"}}},
      {7, {2, otherText, 4, 0}, {{otherText, "data"}}},
      {4, {2, 0}, {}},
      {5, {7, 0, 3, 0}, {}},
      {15, {}, {}},
      {2, {11, 1234}, {}},
      {9, {text, 42}, {{text, "t\"c"}}},
      {8, {-1}, {}},
  });
  ASSERT_TRUE(handler_) << handler_.error();
  ASSERT_TRUE(nextRequest());
  // Offsets count units from the start of the block: an int takes 4 and a pointer 2. Here the
  // result follows two ints and a pointer, 4 + 2 + 4 = 10; after a single int it lies at 4, after
  // three at 12.
  EXPECT_EQ(result(10), 5);
  EXPECT_EQ(output_, std::vector<std::string>{"hello"});
  ASSERT_TRUE(nextRequest());
  // The later write and close have descriptor 2 fixed in their members, so they depend on this
  // open returning 2.
  EXPECT_EQ(result(10), 2);
  ASSERT_TRUE(nextRequest());
  EXPECT_EQ(result(10), 4);
  ASSERT_TRUE(nextRequest());
  EXPECT_EQ(result(4), 0);
  EXPECT_EQ(hostFile("out.txt"), "data");
  ASSERT_TRUE(nextRequest());
  // A failed operation still counts as served: the program learns of it from a negative result.
  EXPECT_EQ(result(12), -29);

  const Served unserved = nextRequest();
  ASSERT_FALSE(unserved);
  EXPECT_EQ(unserved.error(), "cannot handle semi-hosted action 15");
  const Served raised = nextRequest();
  ASSERT_TRUE(raised) << raised.error();
  EXPECT_EQ(std::get<target::RaiseSignal>(*raised).signal,
            debugger::kernel::Signal(debugger::kernel::SegmentationViolation{}));
  // The second member keeps the 1234 that the program put there, so raising the signal left it
  // alone.
  EXPECT_EQ(result(4), 1234);
  const Served asserted = nextRequest();
  ASSERT_TRUE(asserted) << asserted.error();
  const auto& info = std::get<target::Assert>(*asserted).assertInfo;
  ASSERT_NE(info, nullptr);
  // The name t"c comes back with a backslash before its quote, four characters from three.
  EXPECT_EQ(info->assertFilename, "t\\\"c");
  EXPECT_EQ(info->assertLine, 42);
  const Served exited = nextRequest();
  ASSERT_TRUE(exited) << exited.error();
  EXPECT_EQ(std::get<target::Exit>(*exited).exitCode, -1);
}

// The files that the program names are looked up under the root: one that
// leads out of it with ".." is made in the root itself.
TEST_F(SemiHostedProgram, ItsFilesStayUnderTheRoot) {
  load(rootFileRequests());
  ASSERT_TRUE(handler_) << handler_.error();
  // Where each request's result member lies in its block.
  const std::vector<std::uint64_t> resultAt{10, 10, 4, 10, 10, 4, 10, 10, 4};
  // Nine offsets go with ten requests, because the last one, the exit, has no result and is
  // checked on its own below.
  std::vector<std::int64_t> results;
  for (const std::uint64_t offset : resultAt) {
    const Served served = nextRequest();
    EXPECT_TRUE(served) << served.error();
    results.push_back(result(offset));
  }
  // Each open gives 2 again because the file before it was closed; the other values are the 4
  // characters written or read, the 1 written, and 0 for each close.
  EXPECT_EQ(results, (std::vector<std::int64_t>{2, 4, 0, 2, 4, 0, 2, 1, 0}));
  EXPECT_EQ(fixture::dataUnits(core_, rootFileBuffer, 4),
            (std::vector<std::uint64_t>{'d', 'a', 't', 'a'}));
  const Served exited = nextRequest();
  ASSERT_TRUE(exited) << exited.error();
  EXPECT_EQ(std::get<target::Exit>(*exited).exitCode, 0);
  EXPECT_EQ(hostFile("out.txt"), "data");
  EXPECT_EQ(hostFile("escape.txt"), "x");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escape.txt"));
}

TEST_F(SemiHostedProgram, WithoutTheActionVariableNoHandlerIsBuilt) {
  // The handler is refused while it is being built, so no request is needed.
  load({}, {.withAction = false});
  ASSERT_FALSE(handler_);
  EXPECT_TRUE(handler_.error().starts_with("semi-hosted problem: '")) << handler_.error();
  EXPECT_TRUE(handler_.error().ends_with("' (ensure you link with --debug)")) << handler_.error();
}

TEST_F(SemiHostedProgram, AStructureWhereANumberIsNeededEndsTheStop) {
  load({{7, {1, text, 1, 0}, {{text, "x"}}}}, {.writeFdAsStruct = true});
  ASSERT_TRUE(handler_) << handler_.error();
  const Served served = nextRequest();
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(),
            "semi-hosted argument is not a number: ((struct _Debug_write_arg*)arg)->fd");
  // The program's memory is laid out as usual and only the debug information calls `fd` a
  // structure; the request ends before its "x" reaches the output.
  EXPECT_TRUE(output_.empty());
}

} // namespace
} // namespace semihosting_program_test
} // namespace vornale::e2e
