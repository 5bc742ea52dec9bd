// The simulator driver on the real run control, CPU core and executor, with
// a program that gorvel assembles and morkin links.

#include "simulator_session.hpp"

#include "common/exception.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/nut/core.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/transaction.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace simulator_driver_test {
namespace {

namespace nut = debugger::target::nut;
namespace target = debugger::target;
using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;

// Drives the simulator driver end to end: it starts and terminates programs, kills them, loads a
// linked program, sets breakpoints, and reads and writes registers. The fixture links a one-page
// program into a scratch directory and makes that directory the working directory, so tests can
// load it by bare file name. The driver and the test's own core share one state variable, which
// lets a test change something through the driver and then look at the processor state directly.
// Tests that need other cores or a damaged program file build their own simulator instead.
const char* const programSource = R"(
        .public START
        .section HEADER1
        .con    7
        .con    0
        .section Code1
START:  rtn
)";

FullAddress code(std::uint64_t address) { return {Address{address}, MemoryKind::Code, {}}; }

// Member order matters here: the simulator is built from the scratch directory and the core, and
// the driver reference binds into the simulator. Destruction runs in reverse, so the directory
// outlives the simulator whose state file path lies in it.
class SimulatorDriver : public ::testing::Test {
protected:
  // A failed assertion inside the link helper returns only from that helper, so the next line
  // still runs; googletest then skips the test body because set-up recorded a fatal failure.
  void SetUp() override {
    linkOnePageProgram(dir_, programSource);
    environment_.cwd = dir_.path().string();
  }

  // The strategies waiting on the executor channel, in order, up to and
  // including the marker `Wake` sent last.
  std::vector<std::string> pendingStrategies() {
    // The loop ends on this marker instead of testing for an empty channel, so the marker has to
    // be queued before the first read.
    simulator_.frontEnd.wake();
    std::vector<std::string> strategies;
    while (strategies.empty() || strategies.back() != "Wake") {
      // Each command is taken in a transaction of its own. A command that is not an ExecuteCommand
      // makes std::get throw, which fails the test.
      const target::CoreCommand command = debugger::atomically(
          [&](debugger::Transaction& tx) { return core_.coreExecutorChan->read(tx); });
      const auto& strategy = std::get<target::ExecuteCommand>(command).executionToken.execStrategy;
      // Unexpected strategies are kept as "other", so they show up in the comparison instead of
      // disappearing.
      strategies.push_back(std::holds_alternative<target::Kill>(strategy)   ? "Kill"
                           : std::holds_alternative<target::Wake>(strategy) ? "Wake"
                                                                            : "other");
    }
    return strategies;
  }

  ScratchDirectory dir_{"vornale-simulator-"};
  debugger::kernel::EnvironmentDirectories environment_;
  target::Core core_ = newNutCore();
  nut::Simulator simulator_ =
      nut::newSimulator(simulatorSetup(target::makeCores({core_}), (dir_ / "state.json").string()));
  const target::Driver& driver_ = simulator_.driver;
};

TEST_F(SimulatorDriver, PromptsWithTheDebuggersNameAndFindsTheOnlyCore) {
  EXPECT_EQ(target::getCurrentPrompt(driver_), "(tavrel) ");
  // Equality of the state variable itself, not of its contents: the driver found this very core.
  EXPECT_EQ(nut::getNutCPU(driver_), core_.coreStateVar);
  EXPECT_EQ(simulator_.config.softBreakpointOpcode, 0x080u);
  EXPECT_FALSE(driver_.remoteTarget);
  // No program has run yet, and the exit code already reads as 0.
  EXPECT_EQ(driver_.readExitCode(core_), 0);
  EXPECT_FALSE(simulator_.frontEnd.currentThread());
}

// Both sides of the limit are tried: no core at all, then two cores. The second core gets id 1 so
// that the two differ in id.
TEST(SimulatorCores, AMapWithoutExactlyOneCoreIsAnInternalError) {
  EXPECT_THROW(nut::newSimulator(simulatorSetup({}, "s.json")), common::MyException);
  EXPECT_THROW(nut::newSimulator(simulatorSetup(target::makeCores({newNutCore(),
                                                                   [] {
                                                                     target::Core other =
                                                                         newNutCore();
                                                                     other.coreId =
                                                                         debugger::CoreId{1};
                                                                     return other;
                                                                   }()}),
                                                "s.json")),
               common::MyException);
}

// A started program runs at once, as the calculator does when ON is pressed:
// its thread waits for that start (which run control posts) from the first.
TEST_F(SimulatorDriver, EachProgramStartAddsAStartingThreadAndOneExecutorRuns) {
  // The first start passes no handle and gets a new one. The second passes that handle and must
  // get it back, which shows that the running executor is reused.
  const target::ExecutionHandle first = driver_.runProcess("", {}, false, std::nullopt);
  ASSERT_TRUE(first);
  const target::ExecutionHandle second = driver_.runProcess("", {}, false, first);
  EXPECT_EQ(second, first);

  const target::ThreadInfo info = target::threadInfo(driver_);
  ASSERT_EQ(info.threads.size(), 2u);
  // Thread ids count up from 1 in start order, and both threads belong to core 0.
  for (const debugger::ThreadId id : {debugger::ThreadId{1}, debugger::ThreadId{2}}) {
    const auto& thread = info.threads.at(id);
    EXPECT_EQ(*thread.threadRunState, target::Starting(target::RunStateKind::Running));
    EXPECT_EQ(thread.threadCore, debugger::CoreId{0});
  }
  ASSERT_EQ(info.groups.size(), 2u);
  for (const auto& [id, group] : info.groups)
    EXPECT_EQ(group.threadGroupDescription, "HP-41 Nut");
  // The program started last becomes the current one, both in the thread table and in the front
  // end's view.
  EXPECT_EQ(info.current, debugger::ThreadId{2});
  EXPECT_EQ(simulator_.frontEnd.currentThread()->threadId, debugger::ThreadId{2});

  // The thread table is a map while terminateThreads takes a vector, so the values are copied out
  // first.
  std::vector<debugger::kernel::Thread> threads;
  for (const auto& [id, thread] : info.threads)
    threads.push_back(thread);
  // Bounds the time that termination may take: an executor that does not react to the request
  // promptly would fail here.
  const auto started = std::chrono::steady_clock::now();
  driver_.terminateThreads(first, threads);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(first->joinable());
  // The earlier snapshot is a copy and still lists two threads, so the table has to be fetched
  // again.
  const target::ThreadInfo after = target::threadInfo(driver_);
  EXPECT_TRUE(after.threads.empty());
  EXPECT_TRUE(after.groups.empty());
}

// The marker makes the count exact: two kills would give Kill, Kill, Wake, and none would give
// Wake alone.
TEST_F(SimulatorDriver, KillSendsExactlyOneKill) {
  driver_.killProcess(debugger::kernel::ThreadGroup{});
  EXPECT_EQ(pendingStrategies(), (std::vector<std::string>{"Kill", "Wake"}));
}

TEST_F(SimulatorDriver, LoadsTheProgramAndReachesItsWords) {
  // The bare file name is resolved through the working directory that the fixture set.
  const auto loaded = driver_.loadExecutable(std::nullopt, "prog.elf", {}, environment_);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->warning, std::nullopt);
  const auto& handle = loaded->handle;
  ASSERT_EQ(handle._attachedPages.size(), 1u);
  // A page holds 0x1000 words, so its number shifted left by 12 is its first address: page 8 would
  // start at 0x8000.
  const std::uint64_t page = static_cast<std::uint64_t>(handle._attachedPages.front()) << 12;

  const auto header = driver_.targetView(core_).readMemory(code(page), 1);
  ASSERT_TRUE(header) << header.error();
  // The first word of HEADER1 is the 7 from the source, placed at offset 0 of the page.
  EXPECT_EQ(*header, (std::vector<std::uint64_t>{7}));

  // HEADER1 takes two words, so START lies at offset 2; on page 8 that is 0x8002.
  const FullAddress start = code(page + 2);
  const auto word = driver_.targetView(core_).readMemory(start, 1);
  ASSERT_TRUE(word) << word.error();
  // Setting a breakpoint returns the words it overwrote. Those are the only means resetBreakpoints
  // is given to restore the program, so a caller must keep them.
  const target::AddressWords replaced = driver_.setBreakpoints(core_, {{start, 0x080}});
  EXPECT_EQ(replaced, (target::AddressWords{{start, word->front()}}));
  EXPECT_EQ(*driver_.targetView(core_).readMemory(start, 1), (std::vector<std::uint64_t>{0x080}));
  driver_.resetBreakpoints(core_, replaced);
  EXPECT_EQ(*driver_.targetView(core_).readMemory(start, 1), *word);

  // Done after the original word is back, so START holds rtn again. That is one instruction of one
  // word, hence one line and a next address of offset 3.
  const auto [next, lines] = driver_.disassemble(
      core_, {}, debugger::kernel::disassembler::DisassembleStyle::DisassembleInstr, start);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(next, code(page + 3));

  // Unloading takes the handle from the load and must leave no module attached to the core's
  // memory.
  driver_.unloadExecutable(handle);
  EXPECT_TRUE(core_.coreStateVar->with(
      [](const nut::NutState& state) { return state._mem._attachedPlugins.empty(); }));
}

TEST_F(SimulatorDriver, TargetViewReadsAndWritesTheCoresRegisters) {
  using Reg = translator::target::nut::Reg;
  using Integer = debugger::expression::IntegralValue<Reg, debugger::expression::DQT>;
  const debugger::frame::TargetView view = driver_.targetView(core_);
  // The value is wider than the register on purpose: only the low eight bits stay, so 0x1234 is
  // stored as 0x34.
  ASSERT_TRUE(view.setRegisterValue(
      {Reg::Reg_G, std::nullopt}, Integer{std::nullopt, debugger::expression::voidType(), 0x1234}));
  EXPECT_EQ(core_.coreStateVar->with([](const nut::NutState& state) { return state._g; }), 0x34);
  const auto read = view.registerValue({Reg::Reg_G, std::nullopt});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::get<Integer>(*read).integer, 0x34);
  // This register is an array, so reading it without an index gives an error and not a value.
  EXPECT_EQ(view.registerValue({Reg::Reg_SP, std::nullopt}).error(),
            "missing subscript on register $stk");
  // Fixed totals: a register added to or dropped from the view changes them.
  EXPECT_EQ(view.registerValues()->size(), 19u);
  EXPECT_EQ(view.registerArrays()->size(), 2u);
}

// A program whose .debug_info cannot be read (its unit's length runs past
// the section) still loads: its module is in the ROM, its symbols and line
// table serve, and the load warns, naming the section.
TEST(SimulatorDriverLoad, AnUnreadableDebugSectionLoadsTheProgramWithAWarning) {
  const ScratchDirectory dir("vornale-simulator-bad-info-");
  linkOnePageProgram(dir, programSource, DebugInformation::With);
  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  // The intact file is read first, to learn where .debug_info lies in it; the damaged length goes
  // to that file offset.
  const auto program = file::elf::readProgram(config, (dir / "prog.elf").string());
  ASSERT_TRUE(program) << program.error();
  const auto& info = program->debugSections.at(".debug_info");
  // With a single contribution, the section's first bytes are the length field of the unit at
  // offset 0.
  ASSERT_EQ(info.size(), 1u);
  // Four bytes replace four bytes, so everything else in the file keeps its offset.
  std::string bytes = dir.read("prog.elf");
  // The unit_length, big-endian, made 0x7fffffff.
  bytes.replace(info.front().sh_offset, 4, std::string("\x7f\xff\xff\xff", 4));
  dir.write("prog.elf", bytes);

  debugger::kernel::EnvironmentDirectories environment;
  environment.cwd = dir.path().string();
  target::Core core = newNutCore();
  nut::Simulator simulator =
      nut::newSimulator(simulatorSetup(target::makeCores({core}), (dir / "state.json").string()));
  const auto addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  const auto loaded =
      simulator.driver.loadExecutable(std::nullopt, "prog.elf", addFile, environment);
  ASSERT_TRUE(loaded) << loaded.error();
  // Below 0xfffffff0, so DWARF still takes it as a 32-bit length and not as the escape to the
  // 64-bit format.
  const std::uint64_t unitLength = 0x7fffffff;
  // The section holds 4 length bytes and 8 more header bytes before the unit's contents, hence the
  // 12 subtracted below. For a 100-byte section the overrun would be 2147483639 - 88 = 2147483551.
  const std::uint64_t rest = unitLength - 8; // the version-5 header after the length
  ASSERT_TRUE(loaded->warning);
  // The warning spells the path with symbolic links resolved, so the expected text must do the
  // same.
  const std::string path = std::filesystem::canonical(dir / "prog.elf").string();
  EXPECT_EQ(*loaded->warning, "cannot read debug info for " + path +
                                  ": in .debug_info: the unit at offset 0 of .debug_info runs " +
                                  std::to_string(rest - (info.front().sh_data.size() - 12)) +
                                  " bytes past the end of the section");
  ASSERT_EQ(loaded->handle._attachedPages.size(), 1u);
  EXPECT_TRUE(core.coreStateVar->with(
      [](const nut::NutState& state) { return state._mem._attachedPlugins.size() == 1; }));
  EXPECT_TRUE(loaded->debugInfo->_symbolAddress(translator::mkSymbol("START")));
  EXPECT_TRUE(*loaded->debugInfo->_sourceLineInfo);
}

} // namespace
} // namespace simulator_driver_test
} // namespace vornale::e2e
