/*
 * Runs the server on a real loopback port and checks what raw HTTP requests and WebSocket clients
 * get back, what reaches the dispatcher and what becomes of the front-end state. The fixture binds
 * the port while it is constructed, serves on a thread of its own and stops and joins that thread
 * in TearDown. Keys, their senders and the connection events are recorded on the server's side and
 * read by the test, so one mutex guards all three. Many tests rely on a connection's messages
 * being handled in order: once a later call is answered, the notification sent before it has been
 * handled, and whatever it should not have sent would have arrived first.
 */
#include "debugger/web/web_server.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/nut/rpc.hpp"
#include "debugger/web/json_message.hpp"
#include "debugger/web/routes.hpp"
#include "platform/http/http_client_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace vornale::debugger::web {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::http::Header;
using platform::http::testing::Answer;
using platform::http::testing::exchangeRaw;
using platform::http::testing::postRpc;
using platform::http::testing::Received;
using platform::http::testing::requestText;
using platform::http::testing::WebSocketClient;
using target::nut::ConnectionEnded;
using target::nut::CPUStateCell;
using target::nut::FrontEndLink;
using target::nut::UICell;

// Kept as a parsed value, so that comparisons with it ignore the order of the members. Tests that
// care about the exact text compare strings instead.
const json parseError =
    json::parse(R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null})");
const json invalidRequest = json::parse(
    R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null})");

// A request with an id, so an answer is due; the real dispatcher answers "foo" with 42. fooCall(7)
// gives an answer with "id":7 and "result":42.
std::string fooCall(int id) {
  return R"({"jsonrpc":"2.0","method":"foo","id":)" + std::to_string(id) + "}";
}
// It has no id, which makes it a notification: it gets no answer, and its only trace is the code
// 18 in `keys`.
const std::string keyPress =
    R"({"jsonrpc":"2.0","method":"key_press","params":{"code":18,"timestamp":5}})";

// The web server on a free loopback port with the real dispatcher and the
// real front-end state; the key events that reach the simulator are
// recorded.
struct WebServer : ::testing::Test {
  // The same two cells serve every connection of a test, which is how a second front end meets the
  // first one's link.
  std::shared_ptr<UICell> uiCell = std::make_shared<UICell>(target::nut::newUI(simulator::newLCD));
  std::shared_ptr<CPUStateCell> cpuCell =
      std::make_shared<CPUStateCell>(target::nut::testing::newState());
  // Guards `keys`, `senders` and `events`; hold it for any direct read of them while the server
  // may still be running.
  std::mutex mutex;
  // Notified for `events` only. A test that waits for a key sends a call after it and waits for
  // the answer.
  std::condition_variable changed;
  std::vector<std::int64_t> keys;
  // The senders of the keys, in the same order.
  std::vector<std::uint64_t> senders;
  std::vector<std::string> events;
  // The recorder stands where the simulator would take the key. It stores code and sender under
  // one lock, so that the two lists stay in step, and returns an empty `expected`, which means
  // success.
  target::nut::InterfaceRPC rpc = target::nut::newInterfaceRPC(
      [this](std::int64_t code, simulator::KeyStatus, std::uint64_t,
             std::uint64_t link) -> std::expected<void, std::string> {
        std::lock_guard lock(mutex);
        keys.push_back(code);
        senders.push_back(link);
        return {};
      },
      [](const std::string&) {});
  // Reads `rpc` through `this` at each call, so the fixture has to outlive the serving thread; the
  // join in TearDown sees to that.
  Dispatcher dispatch = [this](const json& message, std::uint64_t link) {
    return target::nut::dispatchRPC(rpc, message, link);
  };
  // Port 0 asks for a free port. As the socket already listens when the fixture is built, port()
  // is valid before the serving thread runs and a client need not wait for that thread.
  std::unique_ptr<platform::http::Server> server = bindWebServer(0);
  std::thread serving;

  void SetUp() override { serve(dispatch); }
  // The order matters: webServer() returns only once the server is stopped, so joining first would
  // wait forever. A test may have stopped the server already, so stop() is also called a second
  // time here.
  void TearDown() override {
    server->stop();
    serving.join();
  }

  // Called once for each test, from SetUp; assigning to `serving` while it still holds a running
  // thread would terminate the process.
  void serve(Dispatcher dispatcher) {
    serving = std::thread([this, dispatcher] {
      webServer(*server, dispatcher, [this](const ConnectionEvent& event) {
        const target::nut::Notify notify = [](const auto&) {};
        // The state is updated before the event is recorded. A test that has waited for "end" can
        // therefore look at connected() at once and see the result of that end.
        std::visit([&](const auto& e) { target::nut::addConnection(notify, *uiCell, *cpuCell, e); },
                   event);
        std::lock_guard lock(mutex);
        // The variant has two alternatives, so whatever is not a ConnectionEnded is a new link.
        events.push_back(std::holds_alternative<ConnectionEnded>(event) ? "end" : "link");
        changed.notify_all();
      });
    });
  }

  std::uint16_t port() const { return server->port(); }
  // Hands out a shared pointer of its own, so a test can keep a link and use it after its front
  // end has gone. Null when no front end is registered.
  std::shared_ptr<FrontEndLink> connected() {
    return uiCell->with([](const target::nut::UI& ui) { return ui._connection; });
  }
  std::vector<std::int64_t> keysSeen() {
    std::lock_guard lock(mutex);
    return keys;
  }
  bool waitForEvents(std::vector<std::string> expected) {
    std::unique_lock lock(mutex);
    // Compares the whole list, not its end: an event too many makes the wait fail as surely as a
    // missing one. After 5 seconds it gives false instead of hanging.
    return changed.wait_for(lock, 5s, [&] { return events == expected; });
  }
  // A front end that has received the display pushed on its registration.
  std::unique_ptr<WebSocketClient> frontEnd(const std::vector<Header>& headers = {}) {
    auto client = std::make_unique<WebSocketClient>(port(), headers);
    // Waits for the first push, which makes it reasonable to ask for connected() next, and takes
    // it off the stream, so that the next message a test receives is one it caused.
    const json first = json::parse(client->receive().text);
    EXPECT_EQ(first["method"], "lcd-update");
    return client;
  }
};

// A WebSocket handshake written out, its Host 127.0.0.1:port unless one is
// given and its Upgrade header last unless one is given.
std::string upgradeRequest(std::uint16_t port, const std::string& method, const std::string& target,
                           std::vector<Header> headers) {
  // Names are compared with their case, so an override must be spelled "Host" or "Upgrade"
  // exactly; "host" would be sent in addition to the default.
  const auto given = [&](const std::string& name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const Header& h) { return h.name == name; });
  };
  if (!given("Host"))
    headers.insert(headers.begin(), {"Host", "127.0.0.1:" + std::to_string(port)});
  if (!given("Upgrade"))
    headers.push_back({"Upgrade", "websocket"});
  // Connection, key and version are present in every such request, so that a refusal comes from
  // the origin, the host or the route and not from an incomplete handshake.
  std::string text = method + " " + target +
                     " HTTP/1.1\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  for (const Header& header : headers)
    text += header.name + ": " + header.value + "\r\n";
  return text + "\r\n";
}

// Takes the next message received as the answer, so it suits only a moment when no push is on its
// way. A closed connection shows as a JSON parse exception, since the text is then empty.
json replyTo(WebSocketClient& client, const std::string& message) {
  client.sendText(message);
  return json::parse(client.receive().text);
}

// The value of the first header named `name`; nothing when none is.
std::optional<std::string> headerOf(const Answer& answer, const std::string& name) {
  // Matches the name with its case, as the tests expect the server to spell it.
  for (const Header& header : answer.headers)
    if (header.name == name)
      return header.value;
  return std::nullopt;
}

// The peak of this process's resident memory, in kB, since it was last
// set back to the present resident memory.
long peakResidentKilobytes() {
  // Linux only. The line reads like "VmHWM:   12345 kB": substr(6) skips the label, and stol skips
  // the blanks and stops before the unit. Without such a line the result is -1.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:"))
      return std::stol(line.substr(6));
  return -1;
}

// On Linux, writing 5 here sets the peak back to the present resident size. Without it, a higher
// peak from an earlier test would hide any growth. The temporary stream is flushed and closed at
// the end of the statement.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A batch of `count` copies of `entry`.
std::string batchOf(std::size_t count, const std::string& entry) {
  // Three copies of "1" give "[1,1,1]", so a one-byte entry makes a text of 2 * count + 1 bytes. A
  // count of 0 gives "[]".
  std::string batch = "[";
  for (std::size_t i = 0; i < count; ++i)
    batch += (i == 0 ? "" : ",") + entry;
  return batch + "]";
}

// ---------------------------------------------------------------------------
// HTTP routes

TEST_F(WebServer, AnswersEachRouteWithItsStatusTypeAndBody) {
  const Header rpcType{"Content-Type", "application/json-rpc"};
  const std::string hello = "Hello, Web!";
  const std::string notFound = "404 - Not found";
  const std::string undecodable = "unable to decode json";
  const std::string unsupported = "unsupported content type";
  struct Case {
    std::string request;
    Answer answer;
  };
  // Method and path are matched with their case ("post" and "/RPC" get 404), but the path is
  // percent-decoded first and loses its query: "/%72pc" and "/rpc?x=1" both reach the JSON-RPC
  // route, while "/%zz" cannot be decoded. The content type is matched without regard to case or
  // parameters, and the answer carries the bare type in lower case. Answers are compared as text,
  // with members in the alphabetical order in which nlohmann::json writes them.
  const std::vector<Case> cases = {
      {requestText(port(), "GET", "/", {}), {200, "text/plain", hello}},
      {requestText(port(), "GET", "/rpc", {}), {200, "text/plain", hello}},
      {requestText(port(), "GET", "/index.html?x=1", {}), {200, "text/plain", hello}},
      {requestText(port(), "GET", "/%zz", {}), {404, "text/plain", notFound}},
      {requestText(port(), "PUT", "/rpc", {rpcType}, fooCall(1)), {404, "text/plain", notFound}},
      {requestText(port(), "OPTIONS", "/", {}), {404, "text/plain", notFound}},
      {requestText(port(), "post", "/rpc", {rpcType}, fooCall(1)), {404, "text/plain", notFound}},
      {requestText(port(), "POST", "/rpc/", {rpcType}, fooCall(1)), {404, "text/plain", notFound}},
      {requestText(port(), "POST", "/RPC", {rpcType}, fooCall(1)), {404, "text/plain", notFound}},
      {requestText(port(), "POST", "/api/rpc", {rpcType}, fooCall(1)),
       {404, "text/plain", notFound}},
      {requestText(port(), "POST", "/rpc", {{"Content-Type", "text/plain"}}, fooCall(1)),
       {415, "text/plain", unsupported}},
      {requestText(port(), "POST", "/rpc", {}, fooCall(1)), {415, "text/plain", unsupported}},
      {requestText(port(), "POST", "/rpc", {{"Content-Type", "application/json"}}, fooCall(6)),
       {200, "application/json", R"({"id":6,"jsonrpc":"2.0","result":42})"}},
      {requestText(port(), "POST", "/rpc", {{"Content-Type", "application/json; charset=utf-8"}},
                   fooCall(7)),
       {200, "application/json", R"({"id":7,"jsonrpc":"2.0","result":42})"}},
      {requestText(port(), "POST", "/rpc", {{"Content-Type", "Application/JSON-RPC"}}, fooCall(8)),
       {200, "application/json-rpc", R"({"id":8,"jsonrpc":"2.0","result":42})"}},
      {requestText(port(), "POST", "/rpc", {rpcType}, ""), {404, "text/plain", undecodable}},
      {requestText(port(), "POST", "/rpc", {rpcType}, "{} {}"), {404, "text/plain", undecodable}},
      {requestText(port(), "POST", "/rpc", {rpcType}, fooCall(1) + "x"),
       {404, "text/plain", undecodable}},
      {requestText(port(), "POST", "/rpc", {rpcType}, keyPress), {200, "application/json-rpc", ""}},
      {requestText(port(), "POST", "/rpc",
                   {{"Content-Type", "text/plain"}, {"CONTENT-TYPE", "application/json-rpc"}},
                   fooCall(3)),
       {200, "application/json-rpc", R"({"id":3,"jsonrpc":"2.0","result":42})"}},
      {requestText(port(), "POST", "/rpc?x=1", {rpcType}, " \n" + fooCall(4) + "\r\n"),
       {200, "application/json-rpc", R"({"id":4,"jsonrpc":"2.0","result":42})"}},
      {requestText(port(), "POST", "/%72pc", {rpcType}, fooCall(5)),
       {200, "application/json-rpc", R"({"id":5,"jsonrpc":"2.0","result":42})"}},
  };
  for (const Case& c : cases) {
    // The whole request is given with each failed check, since the line number alone would not
    // tell which case it was.
    const Answer answer = exchangeRaw(port(), c.request);
    EXPECT_EQ(answer.status, c.answer.status) << c.request;
    EXPECT_EQ(answer.contentType, c.answer.contentType) << c.request;
    EXPECT_EQ(answer.body, c.answer.body) << c.request;
  }
  // Only the notification posted to /rpc pressed a key.
  EXPECT_EQ(keysSeen(), std::vector<std::int64_t>{18});
}

// HEAD is not served as a GET without its body: "/" greets a GET but gives 404 here.
TEST_F(WebServer, HeadGetsNotFoundWithoutBody) {
  const Answer answer = exchangeRaw(port(), requestText(port(), "HEAD", "/", {}), true);
  EXPECT_EQ(answer.status, 404U);
  EXPECT_EQ(answer.contentType, "text/plain");
  EXPECT_EQ(answer.body, "");
}

TEST_F(WebServer, ValueThatIsNoRequestGetsTheDispatchersErrorWithStatus200) {
  // Both are valid JSON, so they get past decoding and it is the dispatcher that refuses them.
  // Text that is no JSON gets 404 on the same route.
  for (const std::string body : {"5", "[]"}) {
    const Answer answer = postRpc(port(), body);
    EXPECT_EQ(answer.status, 200U);
    EXPECT_EQ(answer.contentType, "application/json-rpc");
    EXPECT_EQ(json::parse(answer.body), invalidRequest) << body;
  }
}

// Exactly as the JSON-RPC answer's text holds them: a string, null or
// number id is given back as the client wrote it, every number in its own
// text (a page's Math.random() ids among them); any other id is refused.
TEST_F(WebServer, IdsComeBackAsWrittenOrTheRequestIsRefused) {
  const std::string refused =
      R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";
  // The id goes in as raw text: answered("2.50") expects "id":2.50, which an answer that had
  // passed through a double would give as 2.5.
  const auto answered = [](const std::string& id) {
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":42})";
  };
  struct Case {
    std::string id;
    std::string answer;
  };
  // The long integers lie on both sides of what 64 bits hold: 18446744073709551615 is the largest
  // unsigned value and -9223372036854775808 the smallest signed one. 18446744073709551616 and
  // ...617 round to the same double, so only keeping the text tells them apart.
  const std::vector<Case> cases = {
      {"1", answered("1")},
      {"\"a\"", answered("\"a\"")},
      {"null", answered("null")},
      {"18446744073709551615", answered("18446744073709551615")},
      {"-9223372036854775808", answered("-9223372036854775808")},
      {"1.5", answered("1.5")},
      {"1e3", answered("1e3")},
      {"2.50", answered("2.50")},
      {"18446744073709551616", answered("18446744073709551616")},
      {"18446744073709551617", answered("18446744073709551617")},
      {"-9223372036854775809", answered("-9223372036854775809")},
      {"123456789012345678901234567890", answered("123456789012345678901234567890")},
      {"0.1", answered("0.1")},
      {"0.8444218515250481", answered("0.8444218515250481")},
      {"1e300", answered("1e300")},
      {"-0", answered("-0")},
      {"-0.0", answered("-0.0")},
      {"true", refused},
      {"[1]", refused},
      {"{\"a\":1}", refused},
  };
  auto client = frontEnd();
  // Each id goes three ways: posted alone, over the WebSocket and as a batch of one, whose answer
  // is an array of one.
  for (const Case& c : cases) {
    const std::string call = R"({"jsonrpc":"2.0","method":"foo","id":)" + c.id + "}";
    EXPECT_EQ(postRpc(port(), call).body, c.answer) << c.id;
    client->sendText(call);
    EXPECT_EQ(client->receive().text, c.answer) << c.id;
    EXPECT_EQ(postRpc(port(), "[" + call + "]").body, "[" + c.answer + "]") << c.id;
  }
}

TEST_F(WebServer, KeyNumbersAreTakenAsSentOrTheKeyIsDropped) {
  // Both numbers are given as text, so that the request holds exactly the digits written and no
  // C++ literal rounds them first.
  const auto keyPressAt = [](const std::string& code, const std::string& timestamp) {
    return R"({"jsonrpc":"2.0","method":"key_press","params":{"code":)" + code +
           R"(,"timestamp":)" + timestamp + "}}";
  };
  // Each has one number that cannot be taken exactly: two codes below the smallest signed 64-bit
  // value, a timestamp above the largest unsigned one, and two that are not whole. 1e-400 would
  // become 0 as a double and pass for whole. The status is still 200, because a notification is
  // not told of its failure.
  for (const std::string& dropped :
       {keyPressAt("-9223372036854776000", "1"), keyPressAt("-9223372036854775809", "1"),
        keyPressAt("1", "18446744073709551617"), keyPressAt("1", "1000.0000000000001"),
        keyPressAt("1", "1e-400")})
    EXPECT_EQ(postRpc(port(), dropped).status, 200U) << dropped;
  EXPECT_TRUE(keysSeen().empty());
  // Exponent form is no reason to drop a key: these two are exactly -9223372036854775808 and
  // 18446744073709551615, the ends of the two ranges.
  EXPECT_EQ(
      postRpc(port(), keyPressAt("-9.223372036854775808e18", "1.8446744073709551615e19")).status,
      200U);
  EXPECT_EQ(keysSeen(), std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()});
}

// The batch of ones that fills 1 MiB: 524,287 entries. Decoding stops at
// the value limit and the one answer is the request refused whole, over
// HTTP and over the WebSocket, while this process's peak memory stays
// within a few MB.
TEST_F(WebServer, BatchThatFillsAMessageGetsOneErrorAndLittleMemory) {
  // With a limit of 1048576 bytes, (1048576 - 1) / 2 = 524287 entries make 2 * 524287 + 1 =
  // 1048575 bytes, one short of the limit. The size check therefore lets the message through and
  // the value limit has to stop it.
  const std::string batch = batchOf((maxMessageSize - 1) / 2, "1");
  ASSERT_EQ(batch.size(), maxMessageSize - 1);
  // Built before the peak is reset, so that the request's own megabyte belongs to the starting
  // figure.
  const std::string request =
      requestText(port(), "POST", "/rpc", {{"Content-Type", "application/json-rpc"}}, batch);
  auto client = frontEnd();
  // In kB, as /proc gives it: 8 MB. Client and server share this process, so the allowance covers
  // what both of them hold.
  constexpr long fewMegabytes = 8 * 1024;
  resetPeakResident();
  const long start = peakResidentKilobytes();
  const Answer answer = exchangeRaw(port(), request);
  EXPECT_EQ(answer.status, 200U);
  EXPECT_EQ(json::parse(answer.body), invalidRequest);
  EXPECT_LT(peakResidentKilobytes() - start, fewMegabytes);
  // Measured against the same start, so the bound holds for both exchanges together.
  EXPECT_EQ(replyTo(*client, batch), invalidRequest);
  EXPECT_LT(peakResidentKilobytes() - start, fewMegabytes);
}

TEST_F(WebServer, BatchPastItsLimitGetsOneErrorAndRunsNothing) {
  const std::string entry = R"({"jsonrpc":"2.0","method":"foo","id":1})";
  auto client = frontEnd();
  // A batch of exactly the limit is still answered entry by entry.
  const std::string full = batchOf(target::nut::maxBatchSize, entry);
  const Answer answer = postRpc(port(), full);
  EXPECT_EQ(json::parse(answer.body).size(), target::nut::maxBatchSize);
  // No answer is longer than its message and 100 bytes an entry.
  EXPECT_LE(answer.body.size(), full.size() + 100 * target::nut::maxBatchSize);
  EXPECT_EQ(replyTo(*client, full).size(), target::nut::maxBatchSize);

  // One entry too many, made of key presses so that any entry run before the refusal would leave a
  // key behind.
  const std::string over = batchOf(target::nut::maxBatchSize + 1, keyPress);
  EXPECT_EQ(json::parse(postRpc(port(), over).body), invalidRequest);
  EXPECT_EQ(replyTo(*client, over), invalidRequest);
  EXPECT_TRUE(keysSeen().empty());
}

// What a browser sends before a page's POST of JSON to /rpc, and what it
// looks for in the answers.
TEST_F(WebServer, PagesOfAllowedOriginsMayPostJsonRpc) {
  // The port is not the server's own: a page served from another loopback port is still an allowed
  // origin.
  const std::string page = "http://127.0.0.1:8000";
  const std::vector<Header> preflight = {{"Origin", page},
                                         {"Access-Control-Request-Method", "POST"},
                                         {"Access-Control-Request-Headers", "content-type"}};
  const Answer allowed = exchangeRaw(port(), requestText(port(), "OPTIONS", "/rpc", preflight));
  EXPECT_EQ(allowed.status, 204U);
  EXPECT_EQ(allowed.body, "");
  EXPECT_EQ(headerOf(allowed, "Access-Control-Allow-Origin"), page);
  EXPECT_EQ(headerOf(allowed, "Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(headerOf(allowed, "Access-Control-Allow-Headers"), "Content-Type");
  // The allowed origin differs from page to page, so a cache must not give one page's answer to
  // another.
  EXPECT_EQ(headerOf(allowed, "Vary"), "Origin");

  const Answer posted = exchangeRaw(
      port(), requestText(port(), "POST", "/rpc",
                          {{"Origin", page}, {"Content-Type", "application/json"}}, fooCall(1)));
  EXPECT_EQ(posted.body, R"({"id":1,"jsonrpc":"2.0","result":42})");
  EXPECT_EQ(headerOf(posted, "Access-Control-Allow-Origin"), page);
  // The refusal carries the origin header too; without it the browser would hide the 415 from the
  // page.
  const Answer plainText = exchangeRaw(
      port(), requestText(port(), "POST", "/rpc",
                          {{"Origin", page}, {"Content-Type", "text/plain"}}, fooCall(1)));
  EXPECT_EQ(plainText.status, 415U);
  EXPECT_EQ(headerOf(plainText, "Access-Control-Allow-Origin"), page);

  // Another site's page is refused, and told nothing it could read.
  const Answer foreign = exchangeRaw(
      port(),
      requestText(port(), "OPTIONS", "/rpc",
                  {{"Origin", "http://evil.test"}, {"Access-Control-Request-Method", "POST"}}));
  EXPECT_EQ(foreign.status, 403U);
  EXPECT_EQ(headerOf(foreign, "Access-Control-Allow-Origin"), std::nullopt);
  // A program names no origin and is allowed none.
  EXPECT_EQ(headerOf(postRpc(port(), fooCall(2)), "Access-Control-Allow-Origin"), std::nullopt);
}

TEST_F(WebServer, BodyOverOneMebibyteGets413AndIsNotDispatched) {
  // Spaces after a JSON value are valid, so this would press a key if it were read: size alone is
  // what refuses it.
  const std::string padding(2 << 20, ' ');
  const Answer answer = postRpc(port(), keyPress + padding);
  EXPECT_EQ(answer.status, 413U);
  EXPECT_EQ(answer.contentType, "text/plain");
  EXPECT_EQ(answer.body, "request body too large");
  EXPECT_TRUE(keysSeen().empty());
  // A body of exactly the limit is still read.
  EXPECT_EQ(postRpc(port(), keyPress + std::string((1 << 20) - keyPress.size(), ' ')).status, 200U);
}

// A chunked body announces no length, so the limit has to be applied while the body is read. Each
// chunk is 0x40000 = 262144 bytes, and five of them make 1.25 MiB.
TEST_F(WebServer, ChunkedBodyOverOneMebibyteGets413) {
  std::string request = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                        "\r\nContent-Type: application/json-rpc\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n";
  const std::string chunk(1 << 18, ' ');
  for (int i = 0; i < 5; ++i)
    request += "40000\r\n" + chunk + "\r\n";
  request += "0\r\n\r\n";
  const Answer answer = exchangeRaw(port(), request);
  EXPECT_EQ(answer.status, 413U);
  EXPECT_EQ(answer.body, "request body too large");
}

TEST_F(WebServer, ForeignOriginOrHostIsRefusedAndTheFrontEndStays) {
  // An allowed front end connects first, so that the test can show that the refusals leave it in
  // place.
  auto client = frontEnd({{"Origin", "http://127.0.0.1:1"}});
  const std::shared_ptr<FrontEndLink> link = connected();

  const Header rpcType{"Content-Type", "application/json-rpc"};
  const std::string foreignHost = "calculator.example:" + std::to_string(port());
  const std::vector<std::string> refused = {
      requestText(port(), "POST", "/rpc", {rpcType, {"Origin", "http://evil.test"}}, keyPress),
      requestText(port(), "POST", "/rpc", {rpcType, {"Origin", "null"}}, keyPress),
      upgradeRequest(port(), "GET", "/", {{"Origin", "http://evil.test:8080"}}),
      upgradeRequest(port(), "GET", "/", {{"Origin", "null"}}),
      upgradeRequest(port(), "GET", "/", {{"Host", foreignHost}}),
      upgradeRequest(port(), "GET", "/", {{"Host", "127.0.0.1:1"}}),
      "POST /rpc HTTP/1.1\r\nHost: " + foreignHost +
          "\r\nContent-Type: application/json-rpc\r\nContent-Length: " +
          std::to_string(keyPress.size()) + "\r\n\r\n" + keyPress,
  };
  for (const std::string& request : refused) {
    const Answer answer = exchangeRaw(port(), request);
    EXPECT_EQ(answer.status, 403U) << request;
    EXPECT_EQ(answer.contentType, "text/plain") << request;
    EXPECT_EQ(answer.body, "origin not allowed") << request;
  }

  EXPECT_TRUE(keysSeen().empty());
  // The same link object, so no refused upgrade replaced the front end even for a moment that
  // ended in a new link.
  EXPECT_EQ(connected(), link);
  EXPECT_EQ(replyTo(*client, fooCall(1))["result"], 42);
}

TEST_F(WebServer, SecondServerOnTheSamePortFailsToBind) {
  try {
    // The fixture's server holds the port. The text after the number is the system's own for the
    // failure.
    bindWebServer(port());
    ADD_FAILURE() << "bound a taken port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot listen on port " + std::to_string(port()) + ": Address already in use");
  }
}

TEST_F(WebServer, UpgradeOnAPostToRpcBecomesAFrontEnd) {
  // This request would also fit the JSON-RPC route, so the 101 shows that the upgrade is tested
  // first. "WebSocket" is accepted in this spelling as well as in lower case.
  const std::string handshake = upgradeRequest(
      port(), "POST", "/rpc", {{"Content-Type", "application/json-rpc"}, {"Upgrade", "WebSocket"}});
  EXPECT_EQ(exchangeRaw(port(), handshake, true).status, 101U);
  // The client leaves after the handshake, which ends the connection it has just opened.
  EXPECT_TRUE(waitForEvents({"link", "end"}));
}

// Replaces SetUp without calling the base's, as that would start a second serving thread.
// Connections are still registered as usual; only the handling of a message throws.
struct ThrowingDispatcher : WebServer {
  void SetUp() override {
    serve([](const json&, std::uint64_t) -> std::optional<json> {
      throw std::runtime_error("dispatcher broke");
    });
  }
};

TEST_F(ThrowingDispatcher, HttpCallGets500AndOneReportLine) {
  ::testing::internal::CaptureStderr();
  // Client and server share the process, so the capture also holds what the server's thread
  // writes.
  const Answer answer = postRpc(port(), fooCall(1));
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer.status, 500U);
  EXPECT_EQ(answer.contentType, "text/plain; charset=utf-8");
  EXPECT_EQ(answer.body, "Something went wrong");
  EXPECT_EQ(reported, "tavrel: dispatcher broke\n");
}

TEST_F(ThrowingDispatcher, FrontEndIsClosedUntoldAndTheFailureReported) {
  ::testing::internal::CaptureStderr();
  auto client = frontEnd();
  client->sendText(fooCall(1));
  // Empty text means that no answer came: the exception passed out of the message loop before
  // anything was sent.
  EXPECT_TRUE(client->receive().text.empty());
  // Stops the server before the capture is read, so that the report of the connection's thread is
  // in it.
  server->stop();
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(reported, "tavrel: dispatcher broke\n");
  std::lock_guard lock(mutex);
  // No "end": serveFrontEnd turns only a ConnectionFailure into a ConnectionEnded, and this is
  // another exception.
  EXPECT_EQ(events, std::vector<std::string>{"link"});
}

// ---------------------------------------------------------------------------
// WebSocket front ends

TEST_F(WebServer, NewFrontEndIsShownThePresentDisplayAtOnce) {
  // Changes the state before anyone connects, so the display in the first push can only come from
  // the present state and not from a later update.
  cpuCell->modify([](const target::nut::NutState& s) {
    target::nut::NutState next = s;
    next._pers._lcd._lcdOn = true;
    next._pers._lcd._annunciators = 0x0800;
    return next;
  });
  // A bare client, because frontEnd() would take the very push that is checked here.
  WebSocketClient client(port());
  EXPECT_EQ(
      json::parse(client.receive().text),
      json::parse(
          R"({"jsonrpc":"2.0","method":"lcd-update","params":{"lcd":"            ","ann":"BAT                                 "}})"));
}

TEST_F(WebServer, UndecodableMessagesGetOneParseErrorEach) {
  auto client = frontEnd();
  EXPECT_EQ(replyTo(*client, ""), parseError);
  EXPECT_EQ(replyTo(*client, "{}{}"), parseError);
  // Nesting one level past the limit counts as a parse error, unlike too many values, which get
  // Invalid Request.
  EXPECT_EQ(replyTo(*client, std::string(maxJsonDepth + 1, '[')), parseError);
  // Nothing else was sent before the answer to the next call.
  EXPECT_EQ(replyTo(*client, fooCall(2)), json::parse(R"({"jsonrpc":"2.0","result":42,"id":2})"));
  EXPECT_TRUE(keysSeen().empty());
}

TEST_F(WebServer, CallsAreAnsweredNotificationsNotAndBinaryIsLikeText) {
  auto client = frontEnd();
  // If the key press were answered, that answer would arrive before the one with id 7 and fail the
  // next check.
  client->sendText(keyPress);
  client->sendBinary(fooCall(7));
  EXPECT_EQ(json::parse(client->receive().text),
            json::parse(R"({"jsonrpc":"2.0","result":42,"id":7})"));
  // key_press exists only as a notification. Given an id it is an unknown method, and the single
  // 18 in the list below shows that it pressed nothing.
  EXPECT_EQ(
      replyTo(
          *client,
          R"({"jsonrpc":"2.0","method":"key_press","params":{"code":18,"timestamp":6},"id":8})"),
      json::parse(
          R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"},"id":8})"));
  EXPECT_EQ(keysSeen(), std::vector<std::int64_t>{18});
}

TEST_F(WebServer, PushesFromAnotherThreadAndAnswersArriveWhole) {
  auto client = frontEnd();
  const std::shared_ptr<FrontEndLink> link = connected();
  constexpr int count = 50;
  // Long enough that a push and an answer interleaved on the wire would
  // break a frame.
  const std::string padding(20000, 'x');
  // Captures the link and the padding by reference, so the thread must be joined before they go
  // out of scope.
  std::thread pusher([&] {
    for (int i = 0; i < count; ++i)
      link->push(json{{"jsonrpc", "2.0"},
                      {"method", "lcd-update"},
                      {"params", {{"lcd", padding}, {"ann", std::to_string(i)}}}}
                     .dump());
  });
  int pushes = 0;
  std::vector<int> answers;
  // Receives one message and sorts it: a push has a "method", an answer does not. The number in
  // "ann" must equal the pushes seen so far, which checks their order as well as their wholeness.
  const auto take = [&] {
    const json message = json::parse(client->receive().text);
    if (message.contains("method")) {
      EXPECT_EQ(message["params"]["ann"], std::to_string(pushes));
      EXPECT_EQ(message["params"]["lcd"], padding);
      ++pushes;
    } else {
      answers.push_back(message["id"].get<int>());
    }
  };
  // Sends one call at a time and reads until its answer is there, taking along however many pushes
  // arrive in between.
  for (int i = 1; i <= count; ++i) {
    client->sendText(fooCall(i));
    while (answers.size() < static_cast<std::size_t>(i))
      take();
  }
  pusher.join();
  // The answers may all have come before the last pushes, so the rest is read here.
  while (pushes < count)
    take();
  std::vector<int> expected(count);
  for (int i = 0; i < count; ++i)
    expected[i] = i + 1;
  EXPECT_EQ(answers, expected);
}

// A key on a front end's WebSocket comes from its link, one posted to /rpc
// from no link, so that a front end that goes takes only its own keys.
TEST_F(WebServer, KeysAreDispatchedWithTheLinkOfTheirWebSocket) {
  auto client = frontEnd();
  // Identities are counted from 1 and are new for each connection.
  const std::uint64_t link = connected()->identity();
  EXPECT_NE(link, target::nut::noFrontEndLink);
  client->sendText(keyPress);
  // The answer shows that the key sent before it has been dispatched, so the WebSocket's sender is
  // recorded before the posted one.
  EXPECT_EQ(replyTo(*client, fooCall(1))["result"], 42);
  EXPECT_EQ(postRpc(port(), keyPress).status, 200U);
  std::lock_guard lock(mutex);
  EXPECT_EQ(senders, (std::vector<std::uint64_t>{link, target::nut::noFrontEndLink}));
}

TEST_F(WebServer, SecondFrontEndClosesTheFirstWith1000) {
  auto first = frontEnd();
  auto second = frontEnd();
  // The first client has already taken its display, so the next thing it receives is the close.
  const Received closed = first->receive();
  ASSERT_TRUE(closed.closed);
  EXPECT_EQ(*closed.closed, (std::pair<std::uint16_t, std::string>{
                                1000, "closed, switching to another front end"}));
  EXPECT_EQ(replyTo(*second, fooCall(1))["result"], 42);
}

TEST_F(WebServer, PushAfterThePeerHasGoneRaisesFrontEndGone) {
  auto client = frontEnd();
  // Held past the end of the connection, so that there is still a link to push to once the state
  // has dropped its own.
  const std::shared_ptr<FrontEndLink> link = connected();
  client->close();
  // Without this wait the push could come before the server has noticed the close, and would then
  // be sent.
  ASSERT_TRUE(waitForEvents({"link", "end"}));
  EXPECT_EQ(connected(), nullptr);
  EXPECT_THROW(link->push(target::nut::lcdUpdateMessage(simulator::newLCD)),
               target::nut::FrontEndGone);
}

TEST_F(WebServer, PushedCallIsAnInternalErrorAndSendsNothing) {
  auto client = frontEnd();
  const std::shared_ptr<FrontEndLink> link = connected();
  // A call is found alone and inside a batch, and both are refused before the socket is touched.
  for (const std::string& call : {fooCall(9), "[" + fooCall(9) + "]"})
    EXPECT_TRUE(internalErrorOf([&] { link->push(call); })) << call;
  // Had either call gone out, the client would receive id 9 here.
  EXPECT_EQ(replyTo(*client, fooCall(1))["id"], 1);
}

TEST_F(WebServer, DroppedFrontEndLeavesNoConnectionAndNoReport) {
  ::testing::internal::CaptureStderr();
  auto client = frontEnd();
  client->drop();
  // The failed read is turned into an "end" within serveFrontEnd, so no exception is left for the
  // server to report.
  const bool ended = waitForEvents({"link", "end"});
  const std::string reported = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  EXPECT_EQ(connected(), nullptr);
  EXPECT_EQ(reported, "");
}

TEST_F(WebServer, MessageOverOneMebibyteEndsTheConnectionWith1009) {
  auto client = frontEnd();
  // One byte past the limit. Code 1009 is the WebSocket protocol's own for a message that is too
  // big.
  client->sendText(std::string((1 << 20) + 1, ' '));
  const Received closed = client->receive();
  ASSERT_TRUE(closed.closed);
  EXPECT_EQ(closed.closed->first, 1009);
  EXPECT_TRUE(waitForEvents({"link", "end"}));
}

TEST_F(WebServer, RefusedHandshakeIsOnlyAnEnd) {
  // Sec-WebSocket-Key is missing, so the handshake fails before a link is made. The handler hears
  // of the end of an identity it was never given, and has to accept that.
  const std::string handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
                                "\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n";
  EXPECT_EQ(exchangeRaw(port(), handshake).status, 400U);
  EXPECT_TRUE(waitForEvents({"end"}));
}

} // namespace
} // namespace vornale::debugger::web
