#pragma once
// The debugger's web server for the calculator front end: plain GET
// requests are greeted, JSON-RPC calls posted to /rpc are answered, and a
// WebSocket upgrade becomes a front-end connection, whose messages go to the
// same dispatcher and whose link receives the display pushes.

#include "debugger/nut/ui.hpp"
#include "platform/http/http_server.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vornale::debugger::web {

// The reply to one decoded message; nothing when none is due. The message
// came on the WebSocket of the front-end link of that identity, or
// (`target::nut::noFrontEndLink`) was posted to /rpc.
using Dispatcher =
    std::function<std::optional<nlohmann::json>(const nlohmann::json&, std::uint64_t link)>;
// A front end has connected (its link), or a connection has ended.
using ConnectionEvent =
    std::variant<std::shared_ptr<target::nut::FrontEndLink>, target::nut::ConnectionEnded>;
using ConnectionHandler = std::function<void(const ConnectionEvent&)>;

// The handler of every request: the origin and host tests, then the
// WebSocket upgrade, the JSON-RPC route (415 for a body posted there as no
// JSON), the greeting, and 404 for the rest.
platform::http::Handler webApplication(Dispatcher dispatch, ConnectionHandler onConnection);

// Writes "tavrel: TEXT" on standard error for a failure other than the end
// of a connection.
void reportServerException(std::exception_ptr failure);

// Listens on the loopback addresses at `port` (0: a free port) or raises
// "cannot listen on port N: TEXT".
std::unique_ptr<platform::http::Server> bindWebServer(std::uint16_t port);

// Serves the bound server until it is stopped. From then on the process
// maps every block of 128 KiB and more alone (see
// platform::mapLargeBlocksAlone), so that what a long message took is given
// back once it is answered.
void webServer(platform::http::Server& server, Dispatcher dispatch, ConnectionHandler onConnection);

} // namespace vornale::debugger::web
