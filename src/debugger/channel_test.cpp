#include "debugger/channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace vornale::debugger {
namespace {

TEST(Channel, ReadsInTheOrderWritten) {
  Channel<std::string> channel;
  channel.write("a");
  channel.write("b");
  EXPECT_EQ(channel.read(), "a");
  EXPECT_EQ(channel.read(), "b");
}

TEST(Channel, AReaderWaitsForTheWriter) {
  Channel<int> channel;
  int received = 0;
  std::jthread reader([&] { received = channel.read(); });
  channel.write(7);
  reader.join();
  EXPECT_EQ(received, 7);
}

} // namespace
} // namespace vornale::debugger
