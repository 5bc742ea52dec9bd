/*
 * Checks that the ending given to a SessionEnd runs exactly once, whether requested twice or left
 * to the destruction of the last shared owner.
 */
#include "debugger/session_end.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace vornale::debugger {
namespace {

TEST(SessionEnd, EndsOnceWhenAskedTwice) {
  int ended = 0;
  SessionEnd end([&] { ++ended; });
  end.end();
  end.end();
  EXPECT_EQ(ended, 1);
}

TEST(SessionEnd, EndsWhenTheLastOwnerLetsGo) {
  int ended = 0;
  auto end = std::make_shared<SessionEnd>([&] { ++ended; });
  auto other = end;
  end.reset();
  // One owner remains, so the destructor has not run yet.
  EXPECT_EQ(ended, 0);
  other.reset();
  EXPECT_EQ(ended, 1);
}

} // namespace
} // namespace vornale::debugger
