/*
 * Checks that `makeCores` files cores by number, and that a core's command channel hands over
 * requests in the order their transactions commit. Cores are told apart by their channel pointers,
 * since two may share a number.
 */
#include "debugger/target/core.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

Core newCore(std::int64_t number) {
  return Core{CoreId{number}, std::make_shared<LockedCell<CoreState>>(CoreState{}),
              std::make_shared<TChan<CoreCommand>>(),
              std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
}

TEST(MakeCores, OfNoCoresIsEmpty) { EXPECT_TRUE(makeCores({}).empty()); }

TEST(MakeCores, KeepsTheLaterOfTwoCoresWithOneNumber) {
  const Core first = newCore(0);
  const Core second = newCore(0);
  const Core other = newCore(1);
  const Cores cores = makeCores({first, other, second});
  ASSERT_EQ(cores.size(), 2u);
  EXPECT_EQ(cores.at(CoreId{0}).coreExecutorChan, second.coreExecutorChan);
  EXPECT_EQ(cores.at(CoreId{1}).coreExecutorChan, other.coreExecutorChan);
}

TEST(CoreExecutorChan, RequestsOfTwoThreadsReachTheReaderInCommitOrder) {
  constexpr int requests = 200;
  const Core core = makeCores({newCore(0)}).at(CoreId{0});
  // Each request counts, in its execution count, the requests committed
  // before it; the strategy says which writer sent it.
  TVar<std::int64_t> committed{0};
  auto writer = [&](ExecutionStrategy strategy) {
    for (int i = 0; i < requests; ++i)
      atomically([&](Transaction& tx) {
        // The count is taken and the request sent in one transaction, so the number matches the
        // request's place in the channel. In separate transactions the other writer could come
        // between them.
        const std::int64_t count = committed.read(tx);
        committed.write(tx, count + 1);
        core.coreExecutorChan->write(
            tx, ExecuteCommand{ExecutionToken{kernel::interaction::noTokenPlus, count, strategy}});
      });
  };
  std::vector<ExecutionToken> received;
  std::jthread executor([&] {
    // Reads exactly as many requests as both writers send, so the thread ends by itself.
    for (int i = 0; i < 2 * requests; ++i) {
      const CoreCommand command =
          atomically([&](Transaction& tx) { return core.coreExecutorChan->read(tx); });
      received.push_back(std::get<ExecuteCommand>(command).executionToken);
    }
  });
  {
    // Both writers are joined where this block closes.
    std::jthread first(writer, Go{});
    std::jthread second(writer, SingleStep{});
  }
  // `received` has no lock, so the reader must have ended before it is examined.
  executor.join();

  ASSERT_EQ(received.size(), 2u * requests);
  int fromFirst = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].execCount, static_cast<std::int64_t>(i));
    fromFirst += std::holds_alternative<Go>(received[i].execStrategy) ? 1 : 0;
  }
  EXPECT_EQ(fromFirst, requests);
}

} // namespace
} // namespace vornale::debugger::target
