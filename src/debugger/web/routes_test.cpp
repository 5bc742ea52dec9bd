#include "debugger/web/routes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vornale::debugger::web {
namespace {

using platform::http::Header;
using platform::http::RequestHead;
using Segments = std::vector<std::string>;

TEST(PathSegments, SplitDecodeAndRefuseBadEscapesOrUtf8) {
  struct Case {
    std::string target;
    std::optional<Segments> segments;
  };
  const std::vector<Case> cases = {
      {"/", Segments{}},
      {"", Segments{}},
      {"/?x=1", Segments{}},
      {"/rpc", Segments{"rpc"}},
      {"/rpc?x=1", Segments{"rpc"}},
      {"/%72pc", Segments{"rpc"}},
      {"/rpc/", Segments{"rpc", ""}},
      {"/api/rpc", Segments{"api", "rpc"}},
      {"//a", Segments{"", "a"}},
      {"/a%2Fb", Segments{"a/b"}},
      {"/%C3%A9", Segments{"\xC3\xA9"}},
      {"/%zz", std::nullopt},
      {"/%4", std::nullopt},
      {"/a%", std::nullopt},
      {"/%FF", std::nullopt},
      {"/%C3", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathSegments(c.target), c.segments) << c.target;
}

TEST(Origin, OnlyPagesOfThisMachineOrNoPageAreAllowed) {
  struct Case {
    std::vector<Header> headers;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{{"Origin", "null"}}, true},
      {{{"Origin", "http://127.0.0.1:8080"}}, true},
      {{{"origin", "http://localhost:3000"}}, true},
      {{{"Origin", "http://[::1]:8080"}}, true},
      {{{"Origin", "http://localhost"}}, true},
      {{{"Origin", "https://127.0.0.1:8080"}}, false},
      {{{"Origin", "http://example.com"}}, false},
      {{{"Origin", "http://localhost.example.com:8080"}}, false},
      {{{"Origin", "http://127.0.0.1.example.com"}}, false},
      {{{"Origin", "http://127.0.0.1:"}}, false},
      {{{"Origin", "http://127.0.0.1:80x"}}, false},
      {{{"Origin", ""}}, false},
      {{{"Origin", "null"}, {"Origin", "http://evil.test"}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(originAllowed(c.headers), c.allowed)
        << (c.headers.empty() ? "" : c.headers.back().value);
}

TEST(Route, FirstTestThatHoldsDecides) {
  const Header jsonRpc{"Content-Type", "application/json-rpc"};
  struct Case {
    RequestHead head;
    Route route;
  };
  const std::vector<Case> cases = {
      {{"GET", "/", {}}, Route::Greeting},
      {{"GET", "/index.html?x=1", {}}, Route::Greeting},
      {{"GET", "/%zz", {}}, Route::NotFound},
      {{"POST", "/rpc", {jsonRpc}}, Route::JsonRpc},
      {{"POST", "/rpc", {{"content-type", "application/json-rpc"}}}, Route::JsonRpc},
      {{"POST", "/rpc", {{"Content-Type", "application/json"}, jsonRpc}}, Route::JsonRpc},
      {{"POST", "/rpc", {{"Content-Type", "application/json-rpc; charset=utf-8"}}},
       Route::NotFound},
      {{"POST", "/rpc", {{"Content-Type", "Application/JSON-RPC"}}}, Route::NotFound},
      {{"POST", "/rpc", {}}, Route::NotFound},
      {{"post", "/rpc", {jsonRpc}}, Route::NotFound},
      {{"PUT", "/rpc", {jsonRpc}}, Route::NotFound},
      {{"POST", "/RPC", {jsonRpc}}, Route::NotFound},
      {{"POST", "/rpc", {{"Upgrade", "WebSocket"}, jsonRpc}}, Route::WebSocket},
      {{"PUT", "/x", {{"upgrade", "websocket"}}}, Route::WebSocket},
      {{"GET", "/", {{"Upgrade", "websocket, h2c"}}}, Route::Greeting},
      {{"GET", "/", {{"Upgrade", "h2c"}, {"Upgrade", "websocket"}}}, Route::Greeting},
      {{"GET", "/", {{"Origin", "http://evil.test"}}}, Route::Forbidden},
      {{"GET", "/", {{"Upgrade", "websocket"}, {"Origin", "http://evil.test"}}}, Route::Forbidden},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseRoute(c.head), c.route) << c.head.method << " " << c.head.target;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(DecodeMessage, TakesExactlyOneJsonTextOfBoundedDepth) {
  struct Case {
    std::string bytes;
    bool decoded;
  };
  const std::vector<Case> cases = {
      {"", false},
      {" \t\r\n", false},
      {"{}{}", false},
      {"{} x", false},
      {"{\"a\":", false},
      {" \n{\"a\":1}\t ", true},
      {"5", true},
      {"\"text\"", true},
      {"null", true},
      {"\"\xFF\"", false},
      {nested(maxJsonDepth), true},
      {nested(maxJsonDepth + 1), false},
      {"[\"" + std::string(200, '[') + "\"]", true},
      {"[\"\\\"" + std::string(200, '[') + "\"]", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decodeMessage(c.bytes).has_value(), c.decoded) << c.bytes.substr(0, 40);
}

TEST(EncodeMessage, IsCompact) {
  EXPECT_EQ(encodeMessage(nlohmann::json::parse(R"( { "a" : [ 1 , "x" ] } )")), R"({"a":[1,"x"]})");
}

} // namespace
} // namespace vornale::debugger::web
