/*
 * Exercises the ways a value can leave a LockedCell and come back, and the one-step operations of
 * SharedCell. Reading the cell again with take or with waits for a full slot, so an operation that
 * left the value lent or missing would show as a hang, not as a failed comparison. Tests with a
 * second thread observe the waiting itself.
 */
#include "debugger/locked_cell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace vornale::debugger {
namespace {

TEST(LockedCell, ModifyReplacesTheValue) {
  LockedCell<std::string> cell{"a"};
  cell.modify([](const std::string& s) { return s + "b"; });
  EXPECT_EQ(cell.with([](const std::string& s) { return s; }), "ab");
}

TEST(LockedCell, AThrowingModifyPutsTheOldValueBack) {
  LockedCell<int> cell{7};
  // The exception leaves before the assignment to the slot, and the Lent guard gives the value
  // back on the way out, so the take below finds 7 instead of waiting.
  EXPECT_THROW(cell.modify([](int) -> int { throw std::runtime_error("fails"); }),
               std::runtime_error);
  EXPECT_EQ(cell.take(), 7);
}

TEST(LockedCell, ModifyYieldingReplacesTheValueAndYieldsTheResult) {
  LockedCell<int> cell{7};
  EXPECT_EQ(cell.modifyYielding([](int n) {
    return std::pair{n + 1, std::string("moved")};
  }),
            "moved");
  EXPECT_EQ(cell.take(), 8);
}

TEST(LockedCell, AThrowingWithPutsTheValueBack) {
  LockedCell<int> cell{7};
  EXPECT_THROW(cell.with([](int) -> int { throw std::runtime_error("fails"); }),
               std::runtime_error);
  EXPECT_EQ(cell.take(), 7);
}

TEST(LockedCell, TakeWaitsUntilTheValueIsPutBack) {
  LockedCell<int> cell{1};
  const int held = cell.take();
  std::atomic<bool> taken = false;
  int seen = 0;
  std::jthread other([&] {
    seen = cell.take();
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // This cannot fail on a slow machine, since the slot stays empty until the put below; the pause
  // only gives a wrong early take time to show.
  EXPECT_FALSE(taken);
  cell.put(held + 1);
  other.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(seen, 2);
}

TEST(LockedCell, UpdateChangesTheValueInPlaceAndYieldsTheResult) {
  LockedCell<std::string> cell{"a"};
  EXPECT_EQ(cell.update([](std::string& s) {
    s += "b";
    return s.size();
  }),
            2U);
  EXPECT_EQ(cell.take(), "ab");
}

TEST(LockedCell, AThrowingUpdateKeepsWhatItChangedAndLetsOthersIn) {
  LockedCell<int> cell{7};
  EXPECT_THROW(cell.update([](int& n) -> int {
    n = 8;
    throw std::runtime_error("fails");
  }),
               std::runtime_error);
  EXPECT_EQ(cell.take(), 8);
}

// Counts the copies and moves made of it.
struct Counted {
  Counted() = default;
  // The counts travel with the value: the new object takes over the source's totals and adds one,
  // so the object in the slot tells its whole history.
  Counted(const Counted& other) : copies(other.copies + 1), moves(other.moves) {}
  Counted(Counted&& other) noexcept : copies(other.copies), moves(other.moves + 1) {}
  Counted& operator=(const Counted& other) {
    copies = other.copies + 1;
    moves = other.moves;
    return *this;
  }
  Counted& operator=(Counted&& other) noexcept {
    copies = other.copies;
    moves = other.moves + 1;
    return *this;
  }
  int copies = 0;
  int moves = 0;
};

TEST(LockedCell, UpdateAndWithNeitherCopyNorMoveTheValue) {
  LockedCell<Counted> cell{Counted{}};
  const auto counts = [](const Counted& c) { return std::pair{c.copies, c.moves}; };
  // The cell's constructor already moved the value into the slot once, so later counts are
  // compared with this reading and not with zero.
  const std::pair<int, int> before = cell.with(counts);
  cell.update([](Counted&) {});
  cell.with([](const Counted&) {});
  EXPECT_EQ(cell.with(counts), before);
}

TEST(LockedCell, TakeWaitsUntilALentValueIsGivenBack) {
  LockedCell<int> cell{1};
  std::atomic<bool> lent = false;
  std::atomic<bool> taken = false;
  int seen = 0;
  std::jthread borrower([&] {
    cell.update([&](int& n) {
      lent = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(taken);
      n = 2;
    });
  });
  // Without this wait the main thread could take the value first, and the borrower would then wait
  // forever for a value that nobody puts back.
  while (!lent)
    std::this_thread::yield();
  seen = cell.take();
  taken = true;
  borrower.join();
  EXPECT_EQ(seen, 2);
}

TEST(SharedCell, ConcurrentModificationsLoseNoUpdate) {
  SharedCell<int> cell{0};
  constexpr int perThread = 2000;
  {
    std::jthread a([&] {
      for (int i = 0; i < perThread; ++i)
        cell.modify([](int n) { return n + 1; });
    });
    std::jthread b([&] {
      for (int i = 0; i < perThread; ++i)
        cell.modify([](int n) { return n + 1; });
    });
  }
  // The block above ends by joining both threads, so the 2 * 2000 increments are complete.
  EXPECT_EQ(cell.read(), 2 * perThread);
}

TEST(SharedCell, AThrowingModifyKeepsTheValue) {
  SharedCell<std::string> cell{"a"};
  EXPECT_THROW(
      cell.modify([](const std::string&) -> std::string { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_EQ(cell.read(), "a");
  cell.write("b");
  EXPECT_EQ(cell.read(), "b");
}

} // namespace
} // namespace vornale::debugger
