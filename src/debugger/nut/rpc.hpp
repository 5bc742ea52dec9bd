#pragma once
// The remote calls a calculator front end posts as JSON-RPC 2.0: its key
// presses and releases, a line of text to print, and a test call.

#include "simulator/key.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::target::nut {

// The key entry of the front end: a refused transition yields the reason.
// `link` is the front end whose WebSocket carried it (its
// `FrontEndLink::identity`), 0 for a post to /rpc.
using RpcKeyEvent = std::function<std::expected<void, std::string>(
    std::int64_t code, simulator::KeyStatus status, std::uint64_t timestamp, std::uint64_t link)>;

struct InterfaceRPC {
  RpcKeyEvent addKeyEvent;
  // Told of a key notification that is dropped, with the method and why.
  std::function<void(const std::string&)> keyDropped;
  // Where the line of a `say` goes, without its line end; with none, it is
  // written on standard output.
  std::function<void(const std::string&)> sayLine;
};

// The interface whose key notifications go to `addKeyEvent`. The first key
// notification that is dropped (params that are no code and timestamp, a
// code that the entry refuses) is told through `tell`, with a line that
// says so; later ones are dropped without a word, since a front end may
// send them without end. A `say` line goes to `sayLine` when one is given.
InterfaceRPC newInterfaceRPC(RpcKeyEvent addKeyEvent, std::function<void(const std::string&)> tell,
                             std::function<void(const std::string&)> sayLine = {});

// The most entries of a batch that is answered entry by entry; a longer
// one is answered with one `invalidRequestReply`, and none of it is run.
inline constexpr std::size_t maxBatchSize = 256;

// The reply to one received message (a request, a notification or a
// batch) from the front end `link` (as `RpcKeyEvent`'s); nothing when none
// is to be sent. Safe to call from several threads at once.
std::optional<nlohmann::json> dispatchRPC(const InterfaceRPC& interface,
                                          const nlohmann::json& message, std::uint64_t link = 0);

// The reply to a message that is no JSON text.
nlohmann::json parseErrorReply();

// The reply to a message refused whole, that is no request or batch that is
// taken: the error -32600 "Invalid Request" with the id null.
nlohmann::json invalidRequestReply();

} // namespace vornale::debugger::target::nut
