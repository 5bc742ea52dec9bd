// Requests and messages of the calculator's web server: bytes parsed as a
// request head and routed, and decoded as a JSON-RPC message and written
// back.

#include "debugger/web/json_message.hpp"
#include "debugger/web/routes.hpp"
#include "platform/http/http_server.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vornale;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto head = platform::http::parseRequestHead(bytes)) {
    (void)debugger::web::chooseRoute(*head);
    (void)debugger::web::pathSegments(head->target);
  }
  if (const auto message = debugger::web::decodeMessage(bytes))
    (void)debugger::web::encodeMessage(*message);
  return 0;
}
