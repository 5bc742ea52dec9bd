/*
 * Runs the simulator commands through doCommand against a real state cell and real files in a
 * temporary directory. The fixture collects the hardware reports, so a test can check the state
 * after a command as well as what was reported. Successful attach, detach, reset and save with
 * load come first; then a table of failures checks that the state and the reports stay untouched.
 * The last test holds the state itself while another thread runs a command, to show that a bad
 * module file is refused without the cell.
 */
#include "debugger/nut/command.hpp"

#include "common/file_io.hpp"
#include "common/show.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/module_test_support.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/ram.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using testing::newState;

FullAddress data(std::uint64_t n) {
  return FullAddress{Address{n}, MemoryKind::Data, std::nullopt};
}

// A one-page module for page 8 declaring the timer chip and one
// extended-memory block: its attachment shows on the ROM, the RAM and the
// bus.
common::Bytes timerModule() {
  return testing::onePageModule("Timer", 8, simulator::Hardware::HW_TIMER, 1);
}

// What a command can change, in a form that compares: the registers and
// display, the ROM with its modules and the RAM cells.
struct Observed {
  // The shown text of the state stands for the registers and display; a difference that the text
  // leaves out would go unnoticed here.
  std::string registers;
  simulator::ROM rom;
  std::vector<std::pair<std::uint16_t, std::uint64_t>> ram;
  friend bool operator==(const Observed&, const Observed&) = default;
};

// GoogleTest builds a new fixture for each test, so the cell, the reports and the directory are
// not shared between tests.
class SimulatorCommand : public ::testing::Test {
protected:
  void SetUp() override {
    // A local array, because mkdtemp writes the chosen name over the X characters in place.
    char pattern[] = "/tmp/vornale-command-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Returns the path of the written file, so that a call can stand directly inside a command.
  std::string file(const std::string& name, const common::Bytes& bytes) const {
    common::replaceFile(path(name), bytes);
    return path(name);
  }

  std::expected<void, std::string> run(const Command& command) {
    return doCommand([this](const simulator::Notification& n) { reports.push_back(n); }, cell,
                     command);
  }

  // Hands out a copy made while the cell is held; the checks then work on it with the cell free
  // again.
  NutState state() {
    return cell.with([](const NutState& s) { return s; });
  }
  Observed observed() {
    const NutState s = state();
    return Observed{common::show(s), s._mem, simulator::ramContents(s._ram)};
  }

  std::filesystem::path dir_;
  LockedCell<NutState> cell{newState()};
  std::vector<simulator::Notification> reports;
};

TEST_F(SimulatorCommand, ModuleAttachInsertsTheModuleAndRefreshesTheRamAndTheBus) {
  // Counted before the attach, because the module's extended-memory block is expected to add cells
  // to the RAM.
  const std::size_t registersBefore = simulator::ramContents(state()._ram).size();
  ASSERT_TRUE(run(ModuleAttach{file("timer.mod", timerModule())}));
  const NutState s = state();
  // Stops the test here if the count is wrong, since the next line indexes the first module.
  ASSERT_EQ(s._mem._attachedPlugins.size(), 1u);
  EXPECT_EQ(s._mem._attachedPlugins[0]._attachedPages, std::vector<std::int64_t>{8});
  // 0x8000 is the first address of page 8, where the module was inserted.
  EXPECT_EQ(simulator::fetchActive(s._mem, 0x8000), 0x155);
  EXPECT_GT(simulator::ramContents(s._ram).size(), registersBefore);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0],
            simulator::Notification(simulator::NotifyHardware{{simulator::Hardware::HW_TIMER}}));
}

TEST_F(SimulatorCommand, ModuleDetachRemovesTheModuleOfThePageAndRefusesAnEmptyPageOrNoPage) {
  ASSERT_TRUE(run(ModuleAttach{file("timer.mod", timerModule())}));
  const simulator::ROM attached = state()._mem;
  // Page 9 exists but is empty, while 16 and -1 lie just outside the range on either side. The ROM
  // is compared after the three refusals.
  EXPECT_EQ(run(ModuleDetach{9}).error(), "no module in page 9");
  EXPECT_EQ(run(ModuleDetach{16}).error(), "page 16 is not a page (0 to 15)");
  EXPECT_EQ(run(ModuleDetach{-1}).error(), "page -1 is not a page (0 to 15)");
  EXPECT_EQ(state()._mem, attached);
  EXPECT_TRUE(run(ModuleDetach{8}));
  EXPECT_TRUE(state()._mem._attachedPlugins.empty());
  // The emptied page must read as it does in a new state, so no word of the module is left behind.
  EXPECT_EQ(simulator::fetchActive(state()._mem, 0x8000),
            simulator::fetchActive(newState()._mem, 0x8000));
}

TEST_F(SimulatorCommand, ResetCpuSwitchesOffAtAddressZeroAndKeepsTheRam) {
  // Sets the program counter, mode and display to values other than those expected after the
  // reset, so that a reset that did nothing would fail. The RAM cell gets a value that must
  // survive.
  cell.modify([](const NutState& before) {
    NutState s = before;
    s._pc = 0x1234;
    s._cpuMode = CpuMode::Safe;
    s._pers._lcd._lcdOn = true;
    simulator::writeExplicit(s._ram, data(0x0C0), 0x42);
    return s;
  });
  ASSERT_TRUE(run(ResetCPU{}));
  const NutState s = state();
  EXPECT_FALSE(s._pers._lcd._lcdOn);
  EXPECT_EQ(s._pc, 0);
  EXPECT_EQ(s._cpuMode, CpuMode::Off);
  EXPECT_EQ(simulator::readExplicit(s._ram, data(0x0C0)), 0x42u);
}

TEST_F(SimulatorCommand, LoadStateBringsBackTheSavedRam) {
  const std::string saved = path("saved.state");
  cell.with([](const NutState& s) { simulator::writeExplicit(s._ram, data(0x0C0), 0x42); });
  ASSERT_TRUE(run(SaveState{saved}));
  // Overwrites the cell between save and load; 0x42 can then come back only from the file. The
  // write reaches the RAM through a const state, so no modify is needed.
  cell.with([](const NutState& s) { simulator::writeExplicit(s._ram, data(0x0C0), 0x17); });
  ASSERT_TRUE(run(LoadState{saved}));
  EXPECT_EQ(simulator::readExplicit(state()._ram, data(0x0C0)), 0x42u);
}

TEST_F(SimulatorCommand, FailingCommandsGiveTheirTextAndLeaveTheState) {
  ASSERT_TRUE(run(ModuleAttach{file("timer.mod", timerModule())}));
  const std::string missing = path("absent.mod");
  const std::string junk = file("junk.mod", "JUNK");
  const std::string fifo = path("fifo.mod");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    Command command;
    std::string error;
  };
  // The expected text for the junk module comes from the decoder itself, so its wording can change
  // without breaking this row. The FIFO and the directory share one text because both fail the
  // regular-file check.
  const Case cases[] = {
      {ModuleAttach{missing}, missing + ": openFile: does not exist (No such file or directory)"},
      {ModuleAttach{junk}, file::nut::decodeModuleFile(junk, "JUNK").error()},
      {ModuleAttach{fifo}, fifo + ": openFile: not a regular file"},
      {ModuleAttach{dir_.string()}, dir_.string() + ": openFile: not a regular file"},
      // Page 8, the only one the module takes, holds it already.
      {ModuleAttach{path("timer.mod")}, "no room to load plugin module: Timer"},
      {LoadState{junk}, junk + ": cannot read saved state: "},
      {SaveState{path("absent/saved.state")},
       "cannot save the state to " + path("absent/saved.state") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a change is blamed on the command that made it.
    const Observed before = observed();
    // The attach at the start of the test has left a report, which must not count against the
    // first case.
    reports.clear();
    const auto result = run(c.command);
    ASSERT_FALSE(result) << c.error;
    // Compares a prefix only: an expected text such as the one for the junk state ends where the
    // detail of the failure begins.
    EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    EXPECT_EQ(observed(), before) << c.error;
    EXPECT_TRUE(reports.empty()) << c.error;
  }
}

TEST_F(SimulatorCommand, ModuleAttachOfAFifoAnswersWithoutTakingTheCell) {
  const std::string fifo = path("fifo.mod");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The state is out of the cell from here until the put at the end. A command that went for the
  // cell before checking the file would wait and leave the flag unset.
  NutState held = cell.take();
  std::atomic<bool> answered = false;
  std::jthread caller([&] {
    EXPECT_FALSE(run(ModuleAttach{fifo}));
    answered = true;
  });
  // Polls for up to 500 times 10 ms, about five seconds, so a stuck command shows as a failed
  // check.
  for (int i = 0; i < 500 && !answered; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(answered);
  // Must come before the end of the scope, where the jthread joins: a caller still waiting for the
  // cell can then finish.
  cell.put(std::move(held));
}

} // namespace
} // namespace vornale::debugger::target::nut
