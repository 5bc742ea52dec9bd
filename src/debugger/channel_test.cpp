#include "debugger/channel.hpp"

#include <gtest/gtest.h>

#include <optional>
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

TEST(Channel, ElementsPutInFrontComeBeforeThoseWaiting) {
  Channel<std::string> channel;
  channel.write("c");
  channel.writeFront({"a", "b"});
  channel.writeFront({});
  EXPECT_EQ(channel.read(), "a");
  EXPECT_EQ(channel.read(), "b");
  EXPECT_EQ(channel.read(), "c");
}

TEST(Channel, AReaderWaitsForTheWriter) {
  Channel<int> channel;
  int received = 0;
  std::jthread reader([&] { received = channel.read(); });
  channel.write(7);
  reader.join();
  EXPECT_EQ(received, 7);
}

TEST(Channel, AStopReleasesAWaitingReaderWithNothing) {
  Channel<int> channel;
  std::optional<int> received = 1;
  std::jthread reader([&](std::stop_token stop) { received = channel.read(stop); });
  reader.request_stop();
  reader.join();
  EXPECT_EQ(received, std::nullopt);
}

TEST(Channel, AStoppedReaderLeavesWhatIsQueued) {
  Channel<int> channel;
  channel.write(3);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(channel.read(stop.get_token()), std::nullopt);
  EXPECT_EQ(channel.read(), 3);
}

TEST(Channel, AskingWhetherAnElementWaitsTakesNone) {
  Channel<int> channel;
  const auto isEven = [](int n) { return n % 2 == 0; };
  EXPECT_FALSE(channel.holdsAny(isEven));
  channel.write(1);
  EXPECT_FALSE(channel.holdsAny(isEven));
  channel.write(4);
  EXPECT_TRUE(channel.holdsAny(isEven));
  EXPECT_EQ(channel.read(), 1);
  EXPECT_EQ(channel.read(), 4);
  EXPECT_FALSE(channel.holdsAny(isEven));
}

} // namespace
} // namespace vornale::debugger
