/*
 * Checks how a request's target, Origin, Host and Content-Type are judged, how those judgements
 * combine into a route, and which headers an answer to /rpc gains. Most tests walk a table and
 * print the input of a row that fails, so a new rule usually means one more row. The origin and
 * host tables try those checks alone; the route table then shows which check wins when several
 * apply. Heads are built by hand, so no server has to run.
 */
#include "debugger/web/routes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vornale::debugger::web {
namespace {

using platform::http::Header;
using platform::http::RequestHead;
using platform::http::Response;
using Segments = std::vector<std::string>;

TEST(PathSegments, SplitDecodeAndRefuseBadEscapesOrUtf8) {
  struct Case {
    std::string target;
    // An empty list and no value differ: "/" has no segments, while a refused target has no list
    // at all.
    std::optional<Segments> segments;
  };
  // The refusals have two causes. "%zz", "%4" and "a%" are not a '%' with two hex digits; "%FF"
  // and "%C3" are proper escapes whose bytes are not well-formed UTF-8. "/rpc/" and "//a" show
  // that empty segments are kept, which is why neither equals a path without the extra slash.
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

TEST(Origin, OnlyPagesServedByThisMachineOrNoPageAreAllowed) {
  struct Case {
    std::vector<Header> headers;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{}, true},
      {{{"Origin", "null"}}, false},
      {{{"Origin", "NULL"}}, false},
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
      {{{"Origin", "http://127.0.0.1:1"}, {"Origin", "http://evil.test"}}, false},
  };
  // back() must not be called on an empty vector, so the row without headers prints an empty text.
  for (const Case& c : cases)
    EXPECT_EQ(originAllowed(c.headers), c.allowed)
        << (c.headers.empty() ? "" : c.headers.back().value);
}

TEST(Host, OnlyThisServersLoopbackNamesWithItsPortAreAllowed) {
  struct Case {
    std::vector<Header> headers;
    std::uint16_t port;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {{{"Host", "127.0.0.1:8080"}}, 8080, true},
      {{{"host", "LOCALHOST:8080"}}, 8080, true},
      {{{"Host", "[::1]:8080"}}, 8080, true},
      {{{"Host", "localhost"}}, 80, true},
      {{{"Host", "localhost:80"}}, 80, true},
      {{}, 8080, false},
      {{{"Host", ""}}, 8080, false},
      {{{"Host", "127.0.0.1"}}, 8080, false},
      {{{"Host", "127.0.0.1:8081"}}, 8080, false},
      {{{"Host", "127.0.0.1:08080"}}, 8080, false},
      {{{"Host", "calculator.example:8080"}}, 8080, false},
      {{{"Host", "localhost.example:8080"}}, 8080, false},
      {{{"Host", "127.0.0.1:8080"}, {"Host", "evil.test:8080"}}, 8080, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hostAllowed(c.headers, c.port), c.allowed)
        << (c.headers.empty() ? "" : c.headers.back().value) << " on " << c.port;
}

// A head that reached port 8080 with a Host naming it, after `headers`.
RequestHead head(std::string method, std::string target, std::vector<Header> headers) {
  // Lets a row state only the headers it is about, since without a matching Host it would end as
  // Forbidden. A row about a foreign or absent Host has to build its RequestHead directly, as the
  // last two do.
  headers.push_back({"Host", "127.0.0.1:8080"});
  return RequestHead{std::move(method), std::move(target), std::move(headers), 8080};
}

TEST(Route, FirstTestThatHoldsDecides) {
  const Header jsonRpc{"Content-Type", "application/json-rpc"};
  struct Case {
    RequestHead head;
    Route route;
  };
  // Rows that meet several tests fix their order: an upgrade from a foreign origin is Forbidden,
  // and an upgrade that is also a proper POST to /rpc is WebSocket. Methods and paths match by
  // exact case ("post" and "/RPC" are NotFound), while header names and the value "websocket"
  // match in any case. The two "h2c" rows fall through to Greeting because only the whole value of
  // the first Upgrade header counts.
  const std::vector<Case> cases = {
      {head("GET", "/", {}), Route::Greeting},
      {head("GET", "/index.html?x=1", {}), Route::Greeting},
      {head("GET", "/%zz", {}), Route::NotFound},
      {head("POST", "/rpc", {jsonRpc}), Route::JsonRpc},
      {head("POST", "/rpc", {{"content-type", "application/json-rpc"}}), Route::JsonRpc},
      {head("POST", "/rpc", {{"Content-Type", "application/json"}}), Route::JsonRpc},
      {head("POST", "/rpc", {{"Content-Type", "text/plain"}, jsonRpc}), Route::JsonRpc},
      {head("POST", "/rpc", {{"Content-Type", "text/plain"}}), Route::UnsupportedType},
      {head("POST", "/rpc", {}), Route::UnsupportedType},
      {head("post", "/rpc", {jsonRpc}), Route::NotFound},
      {head("PUT", "/rpc", {jsonRpc}), Route::NotFound},
      {head("POST", "/RPC", {jsonRpc}), Route::NotFound},
      {head("OPTIONS", "/rpc", {{"Origin", "http://localhost:8000"}}), Route::Preflight},
      {head("OPTIONS", "/rpc?x=1", {}), Route::Preflight},
      {head("OPTIONS", "/", {}), Route::NotFound},
      {head("OPTIONS", "/rpc/", {}), Route::NotFound},
      {head("options", "/rpc", {}), Route::NotFound},
      {head("OPTIONS", "/rpc", {{"Origin", "http://evil.test"}}), Route::Forbidden},
      {head("POST", "/rpc", {{"Upgrade", "WebSocket"}, jsonRpc}), Route::WebSocket},
      {head("PUT", "/x", {{"upgrade", "websocket"}}), Route::WebSocket},
      {head("GET", "/", {{"Upgrade", "websocket, h2c"}}), Route::Greeting},
      {head("GET", "/", {{"Upgrade", "h2c"}, {"Upgrade", "websocket"}}), Route::Greeting},
      {head("GET", "/", {{"Origin", "http://evil.test"}}), Route::Forbidden},
      {head("GET", "/", {{"Upgrade", "websocket"}, {"Origin", "http://evil.test"}}),
       Route::Forbidden},
      {head("GET", "/", {{"Upgrade", "websocket"}, {"Origin", "null"}}), Route::Forbidden},
      {RequestHead{"GET", "/", {{"Upgrade", "websocket"}, {"Host", "evil.test:8080"}}, 8080},
       Route::Forbidden},
      {RequestHead{"GET", "/", {}, 8080}, Route::Forbidden},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chooseRoute(c.head), c.route) << c.head.method << " " << c.head.target;
}

TEST(JsonRpcType, TakesBothJsonTypesInAnyCaseWithAtMostAUtf8Charset) {
  struct Case {
    std::string contentType;
    std::optional<std::string> type;
  };
  // The expected types are in lower case whatever the row's spelling, since the function returns
  // its own text and not the client's.
  const std::optional<std::string> rpc = "application/json-rpc";
  const std::optional<std::string> json = "application/json";
  // "application/jsonx" and "application/json-rpcx" fail because the type is compared whole, not
  // by its start. The row ending in ';' fails because an empty parameter is not a charset.
  const std::vector<Case> cases = {
      {"application/json-rpc", rpc},
      {"application/json", json},
      {"Application/JSON-RPC", rpc},
      {" application/json ", json},
      {"application/json; charset=utf-8", json},
      {"application/json-rpc;charset=\"UTF-8\"", rpc},
      {"application/json; charset=latin1", std::nullopt},
      {"application/json; version=2", std::nullopt},
      {"application/json;", std::nullopt},
      {"application/jsonx", std::nullopt},
      {"application/json-rpcx", std::nullopt},
      {"text/json", std::nullopt},
      {"text/plain", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jsonRpcType({{"Content-Type", c.contentType}}), c.type) << c.contentType;
  EXPECT_EQ(jsonRpcType({}), std::nullopt);
  // The first header does not qualify and must not end the search; the two spellings of the name
  // must both be recognised.
  EXPECT_EQ(jsonRpcType({{"content-type", "text/plain"}, {"CONTENT-TYPE", "application/json"}}),
            json);
}

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Pairs compare by name and value, and the vector keeps their order, so the checks below also fix
// the order of the headers.
NamedValues namedValues(const std::vector<Header>& headers) {
  NamedValues pairs;
  for (const Header& h : headers)
    pairs.emplace_back(h.name, h.value);
  return pairs;
}

TEST(ForPageOfOrigin, NamesTheRequestsOriginAndVariesByIt) {
  // Starts with a header of its own, to show that the new ones are added after it and replace
  // nothing.
  const Response answer{200, "application/json", "{}", {{"X", "1"}}};
  const Response withCors =
      forPageOfOrigin(head("POST", "/rpc", {{"Origin", "http://[::1]:8000"}}), answer);
  // Status, type and body must come through unchanged.
  EXPECT_EQ(withCors.status, 200U);
  EXPECT_EQ(withCors.contentType, "application/json");
  EXPECT_EQ(withCors.body, "{}");
  EXPECT_EQ(namedValues(withCors.headers),
            (NamedValues{{"X", "1"},
                         {"Vary", "Origin"},
                         {"Access-Control-Allow-Origin", "http://[::1]:8000"}}));
  // A program's request names no origin, and none is allowed.
  EXPECT_EQ(namedValues(forPageOfOrigin(head("POST", "/rpc", {}), answer).headers),
            (NamedValues{{"X", "1"}, {"Vary", "Origin"}}));
}

} // namespace
} // namespace vornale::debugger::web
