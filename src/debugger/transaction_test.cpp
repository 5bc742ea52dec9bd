#include "debugger/transaction.hpp"

#include "debugger/internal_error_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger {
namespace {

TEST(Atomically, ReturnsTheBodysResultAndKeepsItsWrites) {
  TVar<int> count{1};
  TChan<std::string> names;
  const int seen = atomically([&](Transaction& tx) {
    count.modify(tx, [](int n) { return n + 1; });
    names.write(tx, "a");
    return count.read(tx);
  });
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(atomically([&](Transaction& tx) { return count.read(tx); }), 2);
  EXPECT_EQ(atomically([&](Transaction& tx) { return names.read(tx); }), "a");
}

TEST(Atomically, ABodyThatThrowsLeavesNoTrace) {
  TVar<int> number{1};
  TVar<std::vector<int>> list{{1, 2}};
  TChan<int> channel;
  atomically([&](Transaction& tx) { channel.write(tx, 10); });

  EXPECT_THROW(atomically([&](Transaction& tx) {
                 number.write(tx, 2);
                 number.write(tx, 3);
                 list.modify(tx, [](std::vector<int> v) {
                   v.push_back(3);
                   return v;
                 });
                 channel.write(tx, 20);
                 EXPECT_EQ(channel.read(tx), 10);
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);

  atomically([&](Transaction& tx) {
    EXPECT_EQ(number.read(tx), 1);
    EXPECT_EQ(list.read(tx), (std::vector<int>{1, 2}));
    EXPECT_EQ(channel.read(tx), 10);
    channel.write(tx, 30); // the abandoned 20 must not stand before it
    EXPECT_EQ(channel.read(tx), 30);
  });
}

// What is derived from a value holds while its change count stays: every
// write counts, and so does a write taken back, which may have been seen
// by the abandoned body; a read counts nothing.
TEST(TVarChanges, CountEveryWriteAndEveryWriteTakenBack) {
  TVar<int> number{1};
  const auto changes = [&] {
    return atomically([&](Transaction& tx) { return number.changes(tx); });
  };
  const std::uint64_t first = changes();
  atomically([&](Transaction& tx) { (void)number.read(tx); });
  EXPECT_EQ(changes(), first);
  atomically([&](Transaction& tx) {
    number.write(tx, 2);
    number.modify(tx, [](int n) { return n + 1; });
  });
  EXPECT_EQ(changes(), first + 2);
  std::uint64_t seenInside = 0;
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 number.write(tx, 9);
                 seenInside = number.changes(tx);
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  EXPECT_EQ(atomically([&](Transaction& tx) { return number.read(tx); }), 3);
  EXPECT_EQ(seenInside, first + 3);
  EXPECT_GT(changes(), seenInside);
}

// A change made where the value lies counts as a write, is seen by the
// rest of its transaction and by the next, and is taken back, with its
// count, when its transaction fails, after the writes of the transaction
// that came later in it.
TEST(TVarAmend, ChangesInPlaceCountsAsAWriteAndIsTakenBack) {
  TVar<std::vector<int>> list{{1, 2, 3}};
  const auto changes = [&] {
    return atomically([&](Transaction& tx) { return list.changes(tx); });
  };
  const auto second = [](int by) {
    return [by](std::vector<int>& value) {
      value[1] += by;
      return [by](std::vector<int>& back) { back[1] -= by; };
    };
  };
  const std::uint64_t first = changes();
  atomically([&](Transaction& tx) {
    list.amend(tx, second(10));
    EXPECT_EQ(list.look(tx), (std::vector<int>{1, 12, 3}));
  });
  EXPECT_EQ(changes(), first + 1);
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 list.amend(tx, second(100));
                 list.modify(tx, [](std::vector<int> value) {
                   value.push_back(4);
                   return value;
                 });
                 list.amend(tx, second(1000));
                 EXPECT_EQ(list.read(tx), (std::vector<int>{1, 1112, 3, 4}));
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  EXPECT_EQ(atomically([&](Transaction& tx) { return list.read(tx); }),
            (std::vector<int>{1, 12, 3}));
  EXPECT_GT(changes(), first + 4);
}

TEST(Atomically, AVariableCreatedInAFailedTransactionCanBeDropped) {
  EXPECT_THROW(atomically([](Transaction& tx) {
                 TVar<std::string> local{"first"};
                 local.write(tx, "second");
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
}

TEST(Atomically, RaisesTheInternalErrorWhenNested) {
  TVar<int> number{1};
  const auto message = internalErrorOf([&] {
    atomically([&](Transaction& tx) {
      number.write(tx, 2);
      atomically([](Transaction&) {});
    });
  });
  EXPECT_EQ(message, "atomically: a transaction cannot run inside another transaction");
  EXPECT_EQ(atomically([&](Transaction& tx) { return number.read(tx); }), 1);
}

TEST(Retry, WaitsUntilAnotherThreadCommitsAChange) {
  TVar<bool> ready{false};
  TVar<int> value{0};
  std::atomic<int> attempts = 0;
  int seen = 0;
  std::jthread reader([&] {
    seen = atomically([&](Transaction& tx) {
      ++attempts;
      if (!ready.read(tx))
        retry(tx);
      return value.read(tx);
    });
  });
  while (attempts == 0)
    std::this_thread::yield();
  atomically([&](Transaction& tx) {
    value.write(tx, 42);
    ready.write(tx, true);
  });
  reader.join();
  EXPECT_EQ(seen, 42);
  EXPECT_GE(attempts, 2);
}

// A waiting body runs again only once a commit changes a variable or
// channel that it read: commits of anything else leave it waiting.
TEST(Retry, WakesOnlyForACommitThatChangesWhatTheBodyRead) {
  TVar<int> awaited{0};
  TVar<int> other{0};
  TChan<int> awaitedChannel;
  TChan<int> otherChannel;
  std::atomic<int> runs = 0;
  int seen = 0;
  std::jthread reader([&] {
    seen = atomically([&](Transaction& tx) {
      ++runs;
      if (awaited.read(tx) == 0)
        retry(tx);
      return awaitedChannel.read(tx);
    });
  });
  while (runs == 0)
    std::this_thread::yield();
  // The first commit comes once the reader waits.
  atomically([&](Transaction& tx) { other.write(tx, -1); });
  const int waiting = runs;
  for (int i = 0; i < 5; ++i) {
    atomically([&](Transaction& tx) {
      other.write(tx, i);
      otherChannel.write(tx, i);
    });
    // Time for a woken reader to run.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(runs, waiting);
  atomically([&](Transaction& tx) { awaited.write(tx, 1); });
  while (runs == waiting)
    std::this_thread::yield();
  atomically([&](Transaction& tx) { awaitedChannel.write(tx, 7); });
  reader.join();
  EXPECT_EQ(seen, 7);
}

// A channel's element taken is a change of it: a body that waits for
// another channel's front to go (as readers that keep two channels' order
// do) runs again.
TEST(Retry, ATakeFromAChannelWakesTheBodiesThatReadIt) {
  TChan<int> channel;
  atomically([&](Transaction& tx) { channel.write(tx, 1); });
  std::atomic<bool> began = false;
  std::jthread watcher([&] {
    atomically([&](Transaction& tx) {
      began = true;
      if (channel.frontWriteOrder(tx))
        retry(tx);
    });
  });
  while (!began)
    std::this_thread::yield();
  EXPECT_EQ(atomically([&](Transaction& tx) { return channel.read(tx); }), 1);
  watcher.join();
}

// A flag outside the variables, which no commit changes, is seen once the
// waiters are woken.
TEST(WakeEveryWaiter, AWaitingBodyLooksAgainAtAFlagOutsideTheVariables) {
  TVar<int> answer{0};
  std::atomic<bool> stop = false;
  std::atomic<int> runs = 0;
  std::optional<int> seen = -1;
  std::jthread reader([&] {
    seen = atomically([&](Transaction& tx) -> std::optional<int> {
      ++runs;
      if (stop)
        return std::nullopt;
      if (answer.read(tx) == 0)
        retry(tx);
      return answer.read(tx);
    });
  });
  while (runs == 0)
    std::this_thread::yield();
  // Once this commit is in, the reader waits.
  atomically([&](Transaction& tx) { (void)answer.read(tx); });
  stop = true;
  wakeEveryWaiter();
  reader.join();
  EXPECT_EQ(seen, std::nullopt);
}

// A body that retries having read nothing could never be woken.
TEST(Retry, RaisesTheInternalErrorWhenTheBodyReadNothing) {
  const auto message = internalErrorOf([] { atomically([](Transaction& tx) { retry(tx); }); });
  EXPECT_EQ(message, "retry: the transaction read no variable or channel to wait on");
}

TEST(StoppableAtomically, AStopEndsAWaitInRetryWithNothing) {
  TChan<int> channel;
  std::stop_source stop;
  std::atomic<int> attempts = 0;
  std::optional<std::optional<int>> outcome;
  std::jthread reader([&] {
    outcome = atomically(stop.get_token(), [&](Transaction& tx) {
      ++attempts;
      return channel.read(tx);
    });
  });
  while (attempts == 0)
    std::this_thread::yield();
  stop.request_stop();
  reader.join();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::nullopt);
  // The element written afterwards is still there for the next reader.
  atomically([&](Transaction& tx) { channel.write(tx, 7); });
  EXPECT_EQ(atomically(std::stop_token{}, [&](Transaction& tx) { return channel.read(tx); }), 7);
}

TEST(StoppableAtomically, RunsNothingOnceStopped) {
  std::jthread stopped([] {});
  stopped.request_stop();
  bool ran = false;
  EXPECT_EQ(atomically(stopped.get_stop_token(), [&](Transaction&) { return ran = true; }),
            std::nullopt);
  EXPECT_FALSE(ran);
}

TEST(Retry, TakesBackTheWritesOfTheAttempt) {
  TVar<int> gate{0};
  TVar<int> writes{0};
  std::atomic<bool> waiting = false;
  std::jthread reader([&] {
    atomically([&](Transaction& tx) {
      writes.modify(tx, [](int n) { return n + 1; });
      waiting = true;
      if (gate.read(tx) == 0)
        retry(tx);
    });
  });
  while (!waiting)
    std::this_thread::yield();
  // The waiting attempt's write is not visible, and each attempt starts
  // from the committed value.
  atomically([&](Transaction& tx) {
    EXPECT_EQ(writes.read(tx), 0);
    gate.write(tx, 1);
  });
  reader.join();
  EXPECT_EQ(atomically([&](Transaction& tx) { return writes.read(tx); }), 1);
}

TEST(TChan, ElementsComeOutInCommitOrderWithEachTransactionsTogether) {
  constexpr int transactions = 1000;
  constexpr int perTransaction = 3;
  // Each element carries its writer and its place in commit order: the
  // number of transactions committed before its own, times three, plus its
  // place within its transaction.
  TVar<int> committed{0};
  TChan<std::pair<int, int>> channel;
  auto writer = [&](int id) {
    for (int t = 0; t < transactions; ++t)
      atomically([&](Transaction& tx) {
        const int before = committed.read(tx);
        committed.write(tx, before + 1);
        for (int k = 0; k < perTransaction; ++k)
          channel.write(tx, {id, before * perTransaction + k});
      });
  };
  std::vector<std::pair<int, int>> received;
  std::jthread reader([&] {
    for (int i = 0; i < 2 * transactions * perTransaction; ++i)
      received.push_back(atomically([&](Transaction& tx) { return channel.read(tx); }));
  });
  {
    std::jthread first(writer, 0);
    std::jthread second(writer, 1);
  }
  reader.join();

  ASSERT_EQ(received.size(), 2u * transactions * perTransaction);
  int fromFirst = 0;
  for (std::size_t i = 0; i < received.size(); ++i) {
    ASSERT_EQ(received[i].second, static_cast<int>(i));
    ASSERT_EQ(received[i].first, received[i - i % perTransaction].first) << "at " << i;
    fromFirst += received[i].first == 0 ? 1 : 0;
  }
  EXPECT_EQ(fromFirst, transactions * perTransaction);
}

// Two channels written by two threads: the write orders of their elements
// rise in the order in which the writes were committed, across channels,
// so that a reader of both can tell which element came first.
TEST(TChan, WriteOrdersRiseAcrossChannelsInCommitOrder) {
  constexpr int transactions = 500;
  TVar<int> committed{0};
  TChan<int> first;
  TChan<int> second;
  auto writer = [&](TChan<int>& channel) {
    for (int t = 0; t < transactions; ++t)
      atomically([&](Transaction& tx) {
        const int before = committed.read(tx);
        committed.write(tx, before + 1);
        channel.write(tx, before);
      });
  };
  {
    std::jthread one(writer, std::ref(first));
    std::jthread two(writer, std::ref(second));
  }
  // Merged by write order, the elements are the commit numbers in order.
  std::vector<int> merged;
  atomically([&](Transaction& tx) {
    for (;;) {
      const std::optional<std::uint64_t> a = first.frontWriteOrder(tx);
      const std::optional<std::uint64_t> b = second.frontWriteOrder(tx);
      if (!a && !b)
        return;
      merged.push_back(a && (!b || *a < *b) ? first.read(tx) : second.read(tx));
    }
  });
  ASSERT_EQ(merged.size(), 2u * transactions);
  for (std::size_t i = 0; i < merged.size(); ++i)
    ASSERT_EQ(merged[i], static_cast<int>(i));
  EXPECT_EQ(atomically([&](Transaction& tx) { return first.frontWriteOrder(tx); }), std::nullopt);
}

} // namespace
} // namespace vornale::debugger
