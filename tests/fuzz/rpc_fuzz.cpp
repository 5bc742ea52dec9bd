// Remote calls of a calculator front end: bytes parsed as JSON and
// dispatched, key events going to a recording sink.

#include "debugger/nut/rpc.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vornale::debugger::target::nut;
  const nlohmann::json message = nlohmann::json::parse(data, data + size, nullptr, false);
  if (message.is_discarded())
    return 0;
  std::vector<std::int64_t> keys;
  const InterfaceRPC rpc = newInterfaceRPC(
      [&](std::int64_t code, vornale::simulator::KeyStatus, std::uint64_t,
          std::uint64_t) -> std::expected<void, std::string> {
        keys.push_back(code);
        return {};
      },
      [](const std::string&) {});
  if (std::optional<nlohmann::json> reply = dispatchRPC(rpc, message))
    (void)reply->dump();
  return 0;
}
