/*
 * Feeds JSON-RPC message texts to the dispatcher and checks what comes out: the reply, the key
 * events given to the key sink, the lines told about dropped keys, and the lines that `say`
 * prints. Most tests share a fixture whose interface records keys and told lines in vectors, with
 * one key code that its sink refuses. The `say` tests build their own interfaces, since the line
 * goes either to a sink or to standard output. The latter is caught by dispatching in a forked
 * child whose output is a pipe.
 */
#include "debugger/nut/rpc.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using nlohmann::json;
using simulator::KeyStatus;

using KeyCall = std::tuple<std::int64_t, KeyStatus, std::uint64_t>;

// GoogleTest makes a new fixture for each test, so each starts with no keys, nothing told and an
// interface that has not yet dropped a key. The handlers of `rpc` capture `this` and append to the
// two vectors, which are declared before it and so outlive it.
struct RemoteCalls : ::testing::Test {
  std::vector<KeyCall> keys;
  std::vector<std::string> told;
  // Takes every key but 99.
  InterfaceRPC rpc = newInterfaceRPC(
      [this](std::int64_t code, KeyStatus status, std::uint64_t time,
             std::uint64_t) -> std::expected<void, std::string> {
        if (code == 99)
          return std::unexpected(std::string("no key 99"));
        keys.emplace_back(code, status, time);
        return {};
      },
      [this](const std::string& line) { told.push_back(line); });

  // `json::parse` throws on text that is not JSON, so cases here must be well-formed JSON even
  // when they are invalid requests. An empty optional means that no reply is to be sent.
  std::optional<json> dispatch(const char* text) { return dispatchRPC(rpc, json::parse(text)); }
};

json errorReply(int code, const char* message, const json& id) {
  return {{"jsonrpc", "2.0"}, {"error", {{"code", code}, {"message", message}}}, {"id", id}};
}

// None of these messages has an id, so none gets a reply, whether its key is taken or dropped;
// only `keys` tells the two apart.
TEST_F(RemoteCalls, KeyNotificationsReachTheKeySinkOnlyWithValidParams) {
  struct Case {
    const char* message;
    std::vector<KeyCall> keys;
  };
  // The code must fit a signed and the timestamp an unsigned 64-bit integer, and the value counts,
  // not its spelling: 1e3 is taken as 1000, while 24.5 and 1.5 are dropped. The edges are pinned
  // from both sides: timestamp 2^64-1 passes and 2^64 is dropped, code 2^63-1 passes and 2^63 is
  // dropped. -9.223372036854775808e18 is exactly -2^63, the least code. Members may come in any
  // order, and an extra one is ignored.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24,"timestamp":1000}})",
       {{24, KeyStatus::KeyPressed, 1000}}},
      {R"({"jsonrpc":"2.0","method":"key_release","params":{"timestamp":3,"code":-5,"x":1}})",
       {{-5, KeyStatus::KeyReleased, 3}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":[24,1000]})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press"})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24.5,"timestamp":1}})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":"24","timestamp":1}})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24}})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24,"timestamp":18446744073709551615}})",
       {{24, KeyStatus::KeyPressed, 18446744073709551615U}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24,"timestamp":18446744073709551616}})",
       {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24,"timestamp":-1}})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":24,"timestamp":1e3}})",
       {{24, KeyStatus::KeyPressed, 1000}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":2.4e1,"timestamp":1.5}})", {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":9223372036854775807,"timestamp":0}})",
       {{9223372036854775807, KeyStatus::KeyPressed, 0}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":9223372036854775808,"timestamp":0}})",
       {}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":-9.223372036854775808e18,"timestamp":0}})",
       {{std::numeric_limits<std::int64_t>::min(), KeyStatus::KeyPressed, 0}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":1e300,"timestamp":0}})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The fixture lives through the whole loop, so keys of the case before would otherwise count
    // in this one.
    keys.clear();
    EXPECT_EQ(dispatch(c.message), std::nullopt);
    EXPECT_EQ(keys, c.keys);
  }
}

// A front end may send refused keys without end: the first is told, with
// its reason, and the others are dropped without a word.
TEST_F(RemoteCalls, TheFirstDroppedKeyNotificationIsToldOnce) {
  // Its params are valid, so this one gets as far as the sink, which refuses it with a reason.
  const std::string refused =
      R"({"jsonrpc":"2.0","method":"key_press","params":{"code":99,"timestamp":5}})";
  // Dropped for its params, before the sink is asked.
  const std::string negativeTime =
      R"({"jsonrpc":"2.0","method":"key_release","params":{"code":24,"timestamp":-1}})";
  EXPECT_EQ(dispatch(refused.c_str()), std::nullopt);
  EXPECT_EQ(dispatch(negativeTime.c_str()), std::nullopt);
  EXPECT_EQ(dispatch(refused.c_str()), std::nullopt);
  EXPECT_TRUE(keys.empty());
  // Three drops give one line, though the second has another method and another cause: the limit
  // holds for the interface as a whole, not per method or reason.
  EXPECT_EQ(told, (std::vector<std::string>{"the front end's key_press is dropped: no key 99; "
                                            "later dropped key notifications are not told"}));
}

TEST_F(RemoteCalls, ParamsThatAreNoKeyAreTold) {
  EXPECT_EQ(
      dispatch(R"({"jsonrpc":"2.0","method":"key_release","params":{"code":24,"timestamp":-1}})"),
      std::nullopt);
  EXPECT_EQ(told, (std::vector<std::string>{
                      "the front end's key_release is dropped: \"code\" and \"timestamp\" must "
                      "be integers, the timestamp from 0 up; later dropped key notifications are "
                      "not told"}));
}

TEST_F(RemoteCalls, MethodCallsGetReplies) {
  struct Case {
    const char* message;
    json reply;
  };
  // A key method sent with an id is answered as not found, and an explicit null id still makes a
  // request that is answered. An invalid request gets its own id back (4), but null when it lacks
  // the version member, even with id 1. In a batch a notification adds no entry to the reply, and
  // an empty array inside a batch is an invalid entry, not a batch of its own.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"foo","id":1})",
       {{"jsonrpc", "2.0"}, {"result", 42}, {"id", 1}}},
      {R"({"jsonrpc":"2.0","method":"foo","params":[1,2],"id":"a"})",
       {{"jsonrpc", "2.0"}, {"result", 42}, {"id", "a"}}},
      {R"({"jsonrpc":"2.0","method":"key_press","params":{"code":1,"timestamp":2},"id":7})",
       errorReply(-32601, "Method not found", 7)},
      {R"({"jsonrpc":"2.0","method":"bar","id":null})",
       errorReply(-32601, "Method not found", nullptr)},
      {R"([])", errorReply(-32600, "Invalid Request", nullptr)},
      {R"(1)", errorReply(-32600, "Invalid Request", nullptr)},
      {R"("x")", errorReply(-32600, "Invalid Request", nullptr)},
      {R"({"method":"foo","id":1})", errorReply(-32600, "Invalid Request", nullptr)},
      {R"({"jsonrpc":"2.0","method":3,"id":4})", errorReply(-32600, "Invalid Request", 4)},
      {R"({"jsonrpc":"2.0","method":"foo","params":5,"id":4})",
       errorReply(-32600, "Invalid Request", 4)},
      {R"([{"jsonrpc":"2.0","method":"foo","id":1},{"jsonrpc":"2.0","method":"say","params":[]}])",
       json::array({{{"jsonrpc", "2.0"}, {"result", 42}, {"id", 1}}})},
      {R"([1,[]])", json::array({errorReply(-32600, "Invalid Request", nullptr),
                                 errorReply(-32600, "Invalid Request", nullptr)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(dispatch(c.message), std::optional<json>(c.reply));
  }
  // The `key_press` with id 7 must not have pressed anything.
  EXPECT_TRUE(keys.empty());
}

TEST_F(RemoteCalls, BatchOfNotificationsGetsNoReply) {
  // The reply is absent rather than an empty array, and the unknown method does not keep the key
  // beside it from being delivered.
  EXPECT_EQ(dispatch(R"([{"jsonrpc":"2.0","method":"key_press","params":{"code":1,"timestamp":2}},
                         {"jsonrpc":"2.0","method":"nothing"}])"),
            std::nullopt);
  EXPECT_EQ(keys, (std::vector<KeyCall>{{1, KeyStatus::KeyPressed, 2}}));
}

TEST_F(RemoteCalls, BatchPastTheLimitIsRefusedWholeAndRunsNothing) {
  // `json(count, value)` makes an array of `count` copies of the value.
  const auto presses = [](std::size_t count) {
    return json(
        count,
        json::parse(R"({"jsonrpc":"2.0","method":"key_press","params":{"code":1,"timestamp":2}})"));
  };
  // With 257 entries the reply is a single error object, not an array of errors.
  EXPECT_EQ(dispatchRPC(rpc, presses(maxBatchSize + 1)),
            std::optional<json>(errorReply(-32600, "Invalid Request", nullptr)));
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(dispatchRPC(rpc, presses(maxBatchSize)), std::nullopt);
  EXPECT_EQ(keys.size(), maxBatchSize);
  EXPECT_EQ(invalidRequestReply(), errorReply(-32600, "Invalid Request", nullptr));
}

TEST(RemoteCallsParse, ParseErrorReply) {
  EXPECT_EQ(parseErrorReply(), errorReply(-32700, "Parse error", nullptr));
}

// What a child process writes on standard output while it dispatches
// `message`.
std::string stdoutOfDispatch(const std::string& message) {
  int fds[2];
  if (pipe(fds) != 0)
    return "pipe failed";
  const pid_t child = fork();
  if (child == 0) {
    // Only the child's standard output is redirected; the test's own report keeps its stream.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const InterfaceRPC rpc =
        newInterfaceRPC([](std::int64_t, KeyStatus, std::uint64_t,
                           std::uint64_t) -> std::expected<void, std::string> { return {}; },
                        [](const std::string&) {});
    dispatchRPC(rpc, json::parse(message));
    // `_exit` runs no exit handlers and flushes no stdio buffers, so the line must already be
    // written out when `dispatchRPC` returns.
    _exit(0);
  }
  // The read below meets the end of the pipe only when every write end is closed, this copy
  // included; left open, it would block for good.
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  // The child is reaped after the pipe is drained, so that it can never be stuck on a full pipe
  // while it is waited for.
  waitpid(child, nullptr, 0);
  return out;
}

TEST(RemoteCallsSay, WritesTheQuotedTextAndALineFeed) {
  struct Case {
    const char* message;
    std::string out;
  };
  // The text is printed as a JSON string: a quote, a backslash and a line feed within it come out
  // escaped, so one `say` stays on one line. Two params, or one that is no string, print nothing.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"say","params":["hi"]})", "\"hi\"\n"},
      {R"({"jsonrpc":"2.0","method":"say","params":["a\"b\\c\n"]})", "\"a\\\"b\\\\c\\n\"\n"},
      {R"({"jsonrpc":"2.0","method":"say","params":["hi","there"]})", ""},
      {R"({"jsonrpc":"2.0","method":"say","params":[1]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(stdoutOfDispatch(c.message), c.out);
  }
}

// A machine-interface session gives the line a sink of its own: the line
// goes there without its line end, and nothing else does.
TEST(RemoteCallsSay, GivesTheQuotedTextToTheLineSinkWhenThereIsOne) {
  struct Case {
    const char* message;
    std::vector<std::string> lines;
  };
  // Text that looks like a machine-interface record still begins with a quote once it is quoted,
  // not with `^`. A `say` that carries an id gives the sink nothing.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"say","params":["hi"]})", {"\"hi\""}},
      {R"({"jsonrpc":"2.0","method":"say","params":["^done,x=\"1\""]})", {"\"^done,x=\\\"1\\\"\""}},
      {R"({"jsonrpc":"2.0","method":"say","params":["hi","there"]})", {}},
      {R"({"jsonrpc":"2.0","method":"say","params":["hi"],"id":1})", {}},
      {R"({"jsonrpc":"2.0","method":"foo","id":1})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> lines;
    const InterfaceRPC rpc = newInterfaceRPC(
        [](std::int64_t, KeyStatus, std::uint64_t,
           std::uint64_t) -> std::expected<void, std::string> { return {}; },
        [](const std::string&) {}, [&](const std::string& line) { lines.push_back(line); });
    dispatchRPC(rpc, json::parse(c.message));
    EXPECT_EQ(lines, c.lines);
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
