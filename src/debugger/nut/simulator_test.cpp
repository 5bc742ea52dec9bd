#include "debugger/nut/simulator.hpp"

#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/session_end.hpp"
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

} // namespace
} // namespace vornale::debugger::target::nut
