/*
 * Sorts a request by its head alone and builds the fixed answers. chooseRoute runs its tests in a
 * set order, origin and host before the WebSocket upgrade, and that before path and method, so a
 * request the first two refuse reaches nothing later. The origin and host tests both rest on
 * portOfLoopback, which strips a loopback name and leaves the caller to judge what follows it.
 * Nothing is kept between calls but the constant responses.
 */
#include "debugger/web/routes.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cctype>

namespace vornale::debugger::web {

using platform::http::Header;
using platform::http::RequestHead;
using platform::http::Response;

namespace {

// std::tolower is defined only for EOF and values an unsigned char can hold, so a negative char
// must be converted first.
char lowered(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowered(x) == lowered(y);
         });
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  // Lowering first lets one range serve both cases: 'F' becomes 'f', 5 past 'a', and gives 15.
  c = lowered(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

std::optional<std::string> percentDecoded(std::string_view piece) {
  std::string decoded;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '%') {
      decoded += piece[i];
      continue;
    }
    // Both digits must lie within the piece: "%4" has size 2, and 0 + 2 >= 2 refuses it before the
    // reads below.
    if (i + 2 >= piece.size())
      return std::nullopt;
    const int high = hexDigit(piece[i + 1]);
    const int low = hexDigit(piece[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    // Steps over the digits while the loop steps over the '%', so decoded text is not decoded
    // again: "%2541" gives "%41".
    i += 2;
  }
  // Tested on the whole piece, since one character may take several escapes, as "%C3%A9" does.
  if (common::firstIllFormedUtf8(decoded))
    return std::nullopt;
  return decoded;
}

// What follows "127.0.0.1", "localhost" or "[::1]" in the authority: ""
// or ":PORT"; nothing for another host.
std::optional<std::string_view> portOfLoopback(std::string_view authority) {
  // Only the start is matched: "localhost.example" gives ".example", which the callers must
  // refuse. The view returned points into `authority`.
  for (std::string_view host : {"127.0.0.1", "localhost", "[::1]"})
    if (authority.size() >= host.size() &&
        equalsIgnoringCase(authority.substr(0, host.size()), host))
      return authority.substr(host.size());
  return std::nullopt;
}

// "127.0.0.1", "localhost" or "[::1]", with an optional ":PORT".
bool loopbackAuthority(std::string_view authority) {
  const std::optional<std::string_view> rest = portOfLoopback(authority);
  // No loopback name gives false, a bare one true. Past this line the rest has at least one
  // character, which substr(1) and [0] rely on.
  if (!rest || rest->empty())
    return rest.has_value();
  const std::string_view port = rest->substr(1);
  return (*rest)[0] == ':' && !port.empty() && port.size() <= 5 &&
         std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool allowedOrigin(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  return origin.size() > scheme.size() &&
         equalsIgnoringCase(origin.substr(0, scheme.size()), scheme) &&
         loopbackAuthority(origin.substr(scheme.size()));
}

// The first header of the name, in any letter case; none when it is absent.
const Header* findHeader(const std::vector<Header>& headers, std::string_view name) {
  const auto found = std::find_if(headers.begin(), headers.end(), [&](const Header& h) {
    return equalsIgnoringCase(h.name, name);
  });
  // The pointer is into `headers` and holds only while that vector is alive and unchanged.
  return found == headers.end() ? nullptr : &*found;
}

bool isWebSocketUpgrade(const std::vector<Header>& headers) {
  const Header* upgrade = findHeader(headers, "Upgrade");
  // The whole value of the first Upgrade header must match; a list such as "websocket, h2c" does
  // not.
  return upgrade != nullptr && equalsIgnoringCase(upgrade->value, "websocket");
}

bool isRpc(const std::vector<std::string>& path) { return path == std::vector<std::string>{"rpc"}; }

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  // A non-blank character exists here, so the backward search finds one too: " a b " has first 1
  // and last 3, a length of 3.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether a media type parameter ("name=value", the value maybe quoted) is
// charset=utf-8, the one encoding of JSON.
bool isUtf8Charset(std::string_view parameter) {
  const std::size_t equals = parameter.find('=');
  if (equals == std::string_view::npos ||
      !equalsIgnoringCase(trimmed(parameter.substr(0, equals)), "charset"))
    return false;
  std::string_view value = trimmed(parameter.substr(equals + 1));
  // The size test keeps a lone quote from counting as both ends, which would make size() - 2 wrap
  // around.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return equalsIgnoringCase(value, "utf-8");
}

// "application/json-rpc" or "application/json" for a Content-Type value
// of that type; nothing for any other.
std::optional<std::string> jsonMediaType(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  const std::string_view type = trimmed(value.substr(0, semicolon));
  if (semicolon != std::string_view::npos)
    for (std::string_view rest = value.substr(semicolon + 1);;) {
      const std::size_t next = rest.find(';');
      // One parameter that fails refuses the whole value, and so does the empty one after a
      // trailing ';'.
      if (!isUtf8Charset(rest.substr(0, next)))
        return std::nullopt;
      if (next == std::string_view::npos)
        break;
      rest.remove_prefix(next + 1);
    }
  for (const char* json : {"application/json-rpc", "application/json"})
    if (equalsIgnoringCase(type, json))
      return json;
  return std::nullopt;
}

Response textResponse(unsigned status, std::string body) {
  return Response{status, "text/plain", std::move(body)};
}

} // namespace

std::optional<std::vector<std::string>> pathSegments(std::string_view target) {
  std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path == "/")
    return std::vector<std::string>{};
  // Just one slash goes, so "//a" keeps an empty first segment.
  if (path.front() == '/')
    path.remove_prefix(1);
  std::vector<std::string> segments;
  for (;;) {
    const std::size_t slash = path.find('/');
    // Split before decoding, so an escaped slash stays inside its segment: "/a%2Fb" is the one
    // segment "a/b".
    std::optional<std::string> segment = percentDecoded(path.substr(0, slash));
    if (!segment)
      return std::nullopt;
    segments.push_back(std::move(*segment));
    if (slash == std::string_view::npos)
      return segments;
    path.remove_prefix(slash + 1);
  }
}

bool originAllowed(const std::vector<Header>& headers) {
  return std::all_of(headers.begin(), headers.end(), [](const Header& h) {
    return !equalsIgnoringCase(h.name, "Origin") || allowedOrigin(h.value);
  });
}

std::optional<std::string> jsonRpcType(const std::vector<Header>& headers) {
  // A Content-Type that does not qualify is passed over, not final: "text/plain" followed by
  // "application/json" gives the latter.
  for (const Header& h : headers)
    if (equalsIgnoringCase(h.name, "Content-Type"))
      if (std::optional<std::string> type = jsonMediaType(h.value))
        return type;
  return std::nullopt;
}

bool hostAllowed(const std::vector<Header>& headers, std::uint16_t port) {
  // A Host without a port names HTTP's own, 80.
  constexpr std::uint16_t httpPort = 80;
  const std::string ownPort = ":" + std::to_string(port);
  bool named = false;
  for (const Header& h : headers) {
    if (!equalsIgnoringCase(h.name, "Host"))
      continue;
    const std::optional<std::string_view> rest = portOfLoopback(h.value);
    // The port is compared as text, so ":08080" does not match 8080. One bad Host refuses the
    // request even after a good one.
    if (!rest || (*rest != ownPort && !(rest->empty() && port == httpPort)))
      return false;
    named = true;
  }
  return named;
}

Route chooseRoute(const RequestHead& head) {
  if (!originAllowed(head.headers) || !hostAllowed(head.headers, head.port))
    return Route::Forbidden;
  // Comes before the target is parsed, so an upgrade is taken with any method and path, even one
  // with a bad escape.
  if (isWebSocketUpgrade(head.headers))
    return Route::WebSocket;
  const std::optional<std::vector<std::string>> path = pathSegments(head.target);
  if (!path)
    return Route::NotFound;
  if (head.method == "POST" && isRpc(*path))
    return jsonRpcType(head.headers) ? Route::JsonRpc : Route::UnsupportedType;
  if (head.method == "OPTIONS" && isRpc(*path))
    return Route::Preflight;
  // Any path that decodes is greeted, "/rpc" included.
  if (head.method == "GET")
    return Route::Greeting;
  return Route::NotFound;
}

const Response& helloResponse() {
  // Built on the first call and kept until the program ends, so the reference may be held; the
  // other fixed answers work the same way.
  static const Response response = textResponse(200, "Hello, Web!");
  return response;
}

const Response& notFoundResponse() {
  static const Response response = textResponse(404, "404 - Not found");
  return response;
}

const Response& undecodableJsonResponse() {
  static const Response response = textResponse(404, "unable to decode json");
  return response;
}

const Response& tooLargeResponse() {
  static const Response response = textResponse(413, "request body too large");
  return response;
}

const Response& forbiddenResponse() {
  static const Response response = textResponse(403, "origin not allowed");
  return response;
}

const Response& unsupportedTypeResponse() {
  static const Response response = textResponse(415, "unsupported content type");
  return response;
}

const Response& preflightResponse() {
  // Shared by all requests, so it names no origin; forPageOfOrigin takes its answer by value and
  // can add one to a copy.
  static const Response response{
      204,
      "",
      "",
      {{"Access-Control-Allow-Methods", "POST"}, {"Access-Control-Allow-Headers", "Content-Type"}}};
  return response;
}

Response forPageOfOrigin(const RequestHead& head, Response answer) {
  // Added even without an Origin, so that a cache does not reuse an answer stored for one origin,
  // or for none, for another.
  answer.headers.push_back({"Vary", "Origin"});
  // The value is echoed untested, so the head must already have passed originAllowed.
  if (const Header* origin = findHeader(head.headers, "Origin"))
    answer.headers.push_back({"Access-Control-Allow-Origin", origin->value});
  return answer;
}

} // namespace vornale::debugger::web
