#include "debugger/nut/simulator.hpp"

#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/session_end.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/ram.hpp"
#include "simulator/storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

class SimulatorState : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vornale-simulator-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

// The driver keeps the calculator's state as a power-off does: the file
// holds the registers of the moment, and a second keep replaces it.
TEST_F(SimulatorState, KeepingTheStateWritesTheRegistersOfTheMoment) {
  const std::string path = (dir_ / "hp41.state").string();
  const Core core = testing::newNutCore();
  const Simulator simulator = newSimulator(testing::simulatorSetup(makeCores({core}), path));
  const auto storeCount = [&](std::uint64_t value) {
    core.coreStateVar->update([&](NutState& state) {
      state._ram = simulator::putRamContents(state._ram, {{0x0C0, value}});
    });
  };
  const auto savedCount = [&]() -> std::uint64_t {
    const auto registers = simulator::readState(path).registers;
    const auto count = std::ranges::find(registers, std::uint16_t{0x0C0},
                                         &std::pair<std::uint16_t, std::uint64_t>::first);
    return count == registers.end() ? ~std::uint64_t{0} : count->second;
  };
  storeCount(77);
  EXPECT_TRUE(simulator.driver.keepState());
  EXPECT_EQ(savedCount(), 77u);
  storeCount(5);
  EXPECT_TRUE(simulator.driver.keepState());
  EXPECT_EQ(savedCount(), 5u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
  simulator.ending->end();
}

// An empty path names no state file (the tests' console host runs so).
TEST_F(SimulatorState, AnEmptyStatePathKeepsNothing) {
  const Simulator simulator =
      newSimulator(testing::simulatorSetup(makeCores({testing::newNutCore()}), ""));
  EXPECT_FALSE(simulator.driver.keepState);
  simulator.ending->end();
}

// The view of a sleeping calculator reads its registers while it sleeps on
// and refuses them, reads and writes alike, once it has woken or a key
// waits to wake it; its memory reads on.
TEST(AsleepView, TheRegistersStandWhileTheCoreSleepsOn) {
  const Core core = testing::newNutCore();
  const frame::ViewRegisterArgument pc{translator::target::nut::Reg::PC, std::nullopt};
  const frame::ViewValue value = *targetViewNut(core).registerValue(pc);
  const struct {
    const char* what;
    bool asleep;
    bool keyWaits;
    bool readable;
  } rows[] = {
      {"asleep", true, false, true},
      {"woken", false, false, false},
      {"asleep with a key to take", true, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    core.coreStateVar->update([&](NutState& state) {
      state._asleep = row.asleep;
      state._pers = simulator::keyQueue(
          state._pers, row.keyWaits ? simulator::KeyQueue{{0x36, simulator::KeyStatus::KeyPressed,
                                                           state._cycles}}
                                    : simulator::KeyQueue{});
    });
    const frame::TargetView view = asleepViewNut(core, "WOKEN");
    const std::expected<void, std::string> refused = std::unexpected(std::string("WOKEN"));
    EXPECT_EQ(view.registerValue(pc).has_value(), row.readable);
    EXPECT_EQ(view.registerValues().has_value(), row.readable);
    EXPECT_EQ(view.registerArrays().has_value(), row.readable);
    if (!row.readable) {
      EXPECT_EQ(view.registerValue(pc).error(), "WOKEN");
      EXPECT_EQ(view.setRegisterValue(pc, value), refused);
    }
    EXPECT_TRUE(view.readMemory(FullAddress{}, 1).has_value());
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
