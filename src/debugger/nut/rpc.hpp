#pragma once
// The remote calls a calculator front end posts as JSON-RPC 2.0: its key
// presses and releases, a line of text to print, and a test call.

#include "simulator/key.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>

namespace vornale::debugger::target::nut {

struct InterfaceRPC {
  std::function<void(std::int64_t code, simulator::KeyStatus status, std::uint64_t timestamp)>
      addKeyEvent;
};

InterfaceRPC
newInterfaceRPC(std::function<void(std::int64_t, simulator::KeyStatus, std::uint64_t)> addKeyEvent);

// The reply to one received message (a request, a notification or a
// batch); nothing when none is to be sent. Safe to call from several
// threads at once.
std::optional<nlohmann::json> dispatchRPC(const InterfaceRPC& interface,
                                          const nlohmann::json& message);

// The reply to a message that is no JSON text.
nlohmann::json parseErrorReply();

} // namespace vornale::debugger::target::nut
