/*
 * Checks that the operations of a core access can be filled with plain lambdas over simple state
 * types.
 */
#include "debugger/gdb_remote/data.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::driver::gdb_server {
namespace {

// The count of -5 must come back as it is, neither clamped nor refused. The lambda drops the
// state, which noFetchMemoryHint does not take.
TEST(CoreAccess, CoreWithoutReadAdjustmentPassesRequestsOn) {
  const FullAddress address{Address{0x3F}, MemoryKind::Data, Bank{2}};
  EXPECT_EQ(noFetchMemoryHint(address, -5), (MemoryRequest{address, -5}));
  CoreAccess<int, int> access;
  access.fetchMemoryHint = [](const FullAddress& start, std::int64_t count, int) {
    return noFetchMemoryHint(start, count);
  };
  access.nextLocation = [](int, const FullAddress&, int state) -> NextLocationResult<int> {
    return StepBySimulation<int>{state + 1};
  };
  EXPECT_EQ(access.fetchMemoryHint(address, 16, 0), (MemoryRequest{address, 16}));
  EXPECT_EQ(std::get<StepBySimulation<int>>(access.nextLocation(0, address, 4)).state, 5);
}

} // namespace
} // namespace vornale::debugger::driver::gdb_server
