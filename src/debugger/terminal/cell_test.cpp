/*
 * Checks the locked operations on a cell: a failed function changes nothing, concurrent updates
 * add up, a read returns the same shared members, and a nested take is refused. The last test
 * orders three threads with latches to show that a Ctrl-C raised during an update waits for the
 * next input wait.
 */
#include "debugger/terminal/cell.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/terminal/main_thread.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

// Two numbers that updates can change separately, and a pointer whose address and use count show
// whether a value was kept or rebuilt.
struct Pair {
  int left = 0;
  int right = 0;
  std::shared_ptr<const std::string> shared;
};

TEST(Cell, FailingStateFunctionLeavesTheValueAndRethrowsTheSameException) {
  Cell<Pair> cell(Pair{1, 2, nullptr});
  const std::runtime_error failure("state function failed");
  try {
    lockedUpdate(cell, [&](const Pair&) -> Pair { throw failure; });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "state function failed");
  }
  // An int is no std::exception; the value comes back all the same, because the destructor of the
  // hold returns it during unwinding.
  EXPECT_THROW(lockedUpdateWithResult(cell, [](const Pair&) -> std::pair<Pair, int> { throw 7; }),
               int);
  const Pair after = lockedRead(cell, [](const Pair& p) { return p; });
  EXPECT_EQ(after.left, 1);
  EXPECT_EQ(after.right, 2);
}

TEST(Cell, UpdatesOfDifferentFieldsFromTwoThreadsAllSurvive) {
  Cell<Pair> cell(Pair{});
  constexpr int count = 10000;
  const auto bump = [&](int Pair::*field) {
    for (int i = 0; i < count; ++i)
      lockedUpdate(cell, [&](const Pair& p) {
        // The whole pair is copied and stored, so without the lock around both steps one thread
        // could write back an old value of the other's field.
        Pair next = p;
        ++(next.*field);
        return next;
      });
  };
  std::jthread left(bump, &Pair::left);
  std::jthread right(bump, &Pair::right);
  // Both threads must be done before the read; a jthread would otherwise join only at the end of
  // the scope.
  left.join();
  right.join();
  const auto [l, r] = lockedRead(cell, [](const Pair& p) { return std::pair{p.left, p.right}; });
  EXPECT_EQ(l, count);
  EXPECT_EQ(r, count);
}

TEST(Cell, UpdateWithResultStoresTheValueAndGivesTheResult) {
  Cell<Pair> cell(Pair{1, 2, nullptr});
  EXPECT_EQ(lockedUpdateWithResult(cell,
                                   [](const Pair& p) {
                                     // Swaps 1 and 2 and gives 9 as the result, so the stored
                                     // value and the returned one cannot be confused.
                                     return std::pair{Pair{p.right, p.left, nullptr}, 9};
                                   }),
            9);
  EXPECT_EQ(lockedRead(cell, [](const Pair& p) { return p.left; }), 2);
}

TEST(Cell, ReadPutsBackTheVeryValueWithItsSharedMembers) {
  const auto text = std::make_shared<const std::string>("kept");
  Cell<Pair> cell(Pair{0, 0, text});
  EXPECT_EQ(lockedRead(cell, [](const Pair& p) { return p.shared.get(); }), text.get());
  EXPECT_EQ(lockedRead(cell, [](const Pair& p) { return p.shared.get(); }), text.get());
  // One owner is `text` and the other the pair in the cell: the reads left no copy behind.
  EXPECT_EQ(text.use_count(), 2);
}

TEST(Cell, ReentrantTakeIsAnInternalError) {
  Cell<Pair> cell(Pair{3, 4, nullptr});
  // The inner read finds its own thread recorded as the holder and fails before it waits for a
  // value that this thread itself has out.
  const auto nested = internalErrorOf([&] {
    lockedRead(cell,
               [&](const Pair&) { return lockedRead(cell, [](const Pair& p) { return p.left; }); });
  });
  EXPECT_EQ(nested, "front-end cell taken twice by one thread");
  // The outer hold put the value back.
  EXPECT_EQ(lockedRead(cell, [](const Pair& p) { return p.right; }), 4);
}

TEST(Cell, CtrlCWhileWaitingForAHeldCellIsSeenAtTheNextInputWait) {
  Cell<Pair> cell(Pair{});
  MainThreadGate gate;
  std::latch held(1);
  std::latch raised(1);
  std::jthread holder([&] {
    lockedUpdate(cell, [&](const Pair& p) {
      held.count_down();
      raised.wait();
      Pair next = p;
      next.left = 1;
      return next;
    });
  });
  // From here the holder has the cell until the interrupt is raised. The update below needs the
  // cell after it, so the interrupt is already pending when that update returns, and 1 + 2 gives
  // the 3 expected.
  held.wait();
  std::jthread interrupter([&] {
    gate.raiseInterrupt();
    raised.count_down();
  });
  // The wait for the cell and the state function are no interruption
  // points: the update goes through.
  lockedUpdate(cell, [](const Pair& p) {
    Pair next = p;
    next.right = 2;
    return next;
  });
  EXPECT_EQ(lockedRead(cell, [](const Pair& p) { return p.left + p.right; }), 3);
  // Nothing is written to the pipe and its write end stays open, so the pending interrupt is what
  // ends the wait.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_THROW(gate.awaitReadable(pipeEnds[0]), UserInterrupt);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
