/*
 * Shows that an operation taking the caller's transaction leaves no trace when that transaction is
 * abandoned. A stub driver posts a request to a core's channel, once in a transaction that throws
 * and once in one that commits, and the channel is then read back.
 */
#include "debugger/target/driver.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <variant>

namespace vornale::debugger::target {
namespace driver_test {
namespace {

// Makes new shared cells on each call, with an empty command channel and no thread set.
Core newCore() {
  return Core{CoreId{0}, std::make_shared<LockedCell<CoreState>>(CoreState{}),
              std::make_shared<TChan<CoreCommand>>(),
              std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
}

// A driver whose transaction action posts a kill request to the core.
Driver postingDriver() {
  Driver driver;
  driver.interruptExecution = [](Transaction& tx, const Core& core) {
    core.coreExecutorChan->write(
        tx, ExecuteCommand{ExecutionToken{kernel::interaction::noTokenPlus, 1, Kill{}}});
  };
  return driver;
}

TEST(DriverTransactionAction, TakesEffectOnlyWhenTheCallersTransactionCommits) {
  const Driver driver = postingDriver();
  const Core core = newCore();
  // The request is written before the throw, so only the rollback can keep it out of the channel.
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 driver.interruptExecution(tx, core);
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  atomically([&](Transaction& tx) {
    driver.interruptExecution(tx, core);
    // Set beside the request, to check that the caller's own write commits with it.
    core.coreThread->write(tx, ThreadId{1});
  });

  // The committed request, then a marker written behind it: an abandoned
  // request would stand before the marker.
  const auto [command, markerNext, thread] = atomically([&](Transaction& tx) {
    const CoreCommand first = core.coreExecutorChan->read(tx);
    // The marker's default token is told apart by its count of 0, against 1 in a posted request. A
    // leftover request would be read second and make markerNext false.
    core.coreExecutorChan->write(tx, ExecuteCommand{ExecutionToken{}});
    const CoreCommand second = core.coreExecutorChan->read(tx);
    return std::tuple{first, std::get<ExecuteCommand>(second).executionToken.execCount == 0,
                      core.coreThread->read(tx)};
  });
  const ExecutionToken& token = std::get<ExecuteCommand>(command).executionToken;
  EXPECT_EQ(token.execCount, 1);
  EXPECT_TRUE(std::holds_alternative<Kill>(token.execStrategy));
  EXPECT_TRUE(markerNext);
  EXPECT_EQ(thread, ThreadId{1});
}

} // namespace
} // namespace driver_test
} // namespace vornale::debugger::target
