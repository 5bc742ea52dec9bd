#pragma once
// How the web server tells its requests apart and the fixed answers it
// gives. Every request passes the origin and host tests first: a page of
// another site in the user's browser must not drive the calculator. A page
// of an allowed origin is let read what /rpc answers (CORS).

#include "platform/http/http_server.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::web {

// `UnsupportedType`: a POST to /rpc whose body is declared no JSON.
// `Preflight`: the OPTIONS request a browser sends before a page's POST to
// /rpc.
enum class Route : std::uint8_t {
  Forbidden,
  WebSocket,
  JsonRpc,
  UnsupportedType,
  Preflight,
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
// 204 that lets a page post JSON-RPC: the method POST with a Content-Type.
const platform::http::Response& preflightResponse();

// The answer to a request to /rpc, with the CORS headers that let the page
// of the request's Origin (an allowed one) read it: Vary: Origin, and
// Access-Control-Allow-Origin naming that origin when there is one.
platform::http::Response forPageOfOrigin(const platform::http::RequestHead& head,
                                         platform::http::Response answer);

// The JSON type a call is posted with, and its answer carries: of the
// first Content-Type header that is "application/json-rpc" or
// "application/json" (any letter case; no parameter but charset=utf-8),
// that type in lower case; nothing when no header is.
std::optional<std::string> jsonRpcType(const std::vector<platform::http::Header>& headers);

} // namespace vornale::debugger::web
