#pragma once
// How the web server tells its requests apart, the fixed answers it gives,
// and the JSON texts of its messages. Every request passes the origin and
// host tests first: a page of another site in the user's browser must not
// drive the calculator.

#include "platform/http/http_server.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::web {

// The longest HTTP body or WebSocket message taken.
inline constexpr std::size_t maxMessageSize = std::size_t(1) << 20;
// The deepest nesting of arrays and objects a message may have: the JSON
// writer recurses once a level.
inline constexpr int maxJsonDepth = 128;

// `UnsupportedType`: a POST to /rpc whose body is declared no JSON.
enum class Route : std::uint8_t {
  Forbidden,
  WebSocket,
  JsonRpc,
  UnsupportedType,
  Greeting,
  NotFound
};

// The route of a request, from its head alone (its port the server's).
Route chooseRoute(const platform::http::RequestHead& head);

// The path of a request target as segments: the query cut off, one
// leading "/" dropped, split at every "/", each piece percent-decoded;
// "/" and "" give none. Nothing when an escape is bad or a segment is no
// UTF-8.
std::optional<std::vector<std::string>> pathSegments(std::string_view target);

// Whether every Origin header names a page served by this machine: http://
// with 127.0.0.1, localhost or [::1] and any port. "null" (a sandboxed
// frame, a data: document, a file) could be any site's. A request without
// one comes from no browser page.
bool originAllowed(const std::vector<platform::http::Header>& headers);

// Whether the request has a Host header and every one names this server:
// 127.0.0.1, localhost or [::1] with the server's `port` (no port for port
// 80). A page of another site whose name was made to resolve to loopback
// names its own host.
bool hostAllowed(const std::vector<platform::http::Header>& headers, std::uint16_t port);

const platform::http::Response& helloResponse();
const platform::http::Response& notFoundResponse();
const platform::http::Response& undecodableJsonResponse();
const platform::http::Response& tooLargeResponse();
const platform::http::Response& forbiddenResponse();
const platform::http::Response& unsupportedTypeResponse();

// The JSON type a call is posted with, and its answer carries: of the
// first Content-Type header that is "application/json-rpc" or
// "application/json" (any letter case; no parameter but charset=utf-8),
// that type in lower case; nothing when no header is.
std::optional<std::string> jsonRpcType(const std::vector<platform::http::Header>& headers);

// Exactly one JSON text, with white space around it; nothing for anything
// else, for text that is no UTF-8, and for nesting deeper than
// `maxJsonDepth`.
std::optional<nlohmann::json> decodeMessage(std::string_view bytes);

// Compact UTF-8 JSON.
std::string encodeMessage(const nlohmann::json& value);

} // namespace vornale::debugger::web
