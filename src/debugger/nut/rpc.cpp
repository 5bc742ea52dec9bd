/*
 * Answers the JSON-RPC 2.0 messages of the front end, turning key notifications into key events
 * and "say" into output lines. dispatchRPC takes a batch apart and gives each message to
 * dispatchOne, which checks its form and then goes by the id: with one, the message is a call and
 * gets a reply; without one, it is a notification and its failure is swallowed. The handlers
 * report failure by throwing RpcFailure. A dropped key is the one failure told elsewhere, once per
 * interface, through keyDropped.
 */
#include "debugger/nut/rpc.hpp"

#include "common/show.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace vornale::debugger::target::nut {

using nlohmann::json;
using simulator::KeyStatus;

InterfaceRPC newInterfaceRPC(RpcKeyEvent addKeyEvent, std::function<void(const std::string&)> tell,
                             std::function<void(const std::string&)> sayLine) {
  // Held by a shared pointer because std::function needs a copyable callable and an atomic cannot
  // be copied. Copies of the interface thus share one flag, and the exchange lets just one of
  // several concurrent callers see false and tell.
  auto told = std::make_shared<std::atomic<bool>>(false);
  return InterfaceRPC{std::move(addKeyEvent),
                      [told, tell = std::move(tell)](const std::string& why) {
                        if (!told->exchange(true))
                          tell(why + "; later dropped key notifications are not told");
                      },
                      std::move(sayLine)};
}

namespace {

// The JSON-RPC 2.0 error codes.
enum class RpcError : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
};

const char* errorMessage(RpcError error) {
  switch (error) {
  case RpcError::ParseError: return "Parse error";
  case RpcError::InvalidRequest: return "Invalid Request";
  case RpcError::MethodNotFound: return "Method not found";
  case RpcError::InvalidParams: return "Invalid params";
  case RpcError::InternalError: break;
  }
  return "Internal error";
}

// Thrown by the checks and handlers below and caught in dispatchOne, so it does not leave
// dispatchRPC.
struct RpcFailure {
  RpcError error;
};

json errorReply(RpcError error, const json& id) {
  return {{"jsonrpc", "2.0"},
          {"error", {{"code", static_cast<int>(error)}, {"message", errorMessage(error)}}},
          {"id", id}};
}

// A JSON number with an integral value in [lo, hi]; lo and hi are exact
// doubles, the bounds of the 64-bit ranges.
std::optional<double> integralNumber(const json& value, double lo, double hiExclusive) {
  if (!value.is_number_float())
    return std::nullopt;
  // 65.0 passes and 65.5 does not. The upper bound itself is refused because 2^63 and 2^64 are one
  // more than the largest value of their integer type, and converting them would be undefined.
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d >= hiExclusive)
    return std::nullopt;
  return d;
}

std::int64_t keyCode(const json& params) {
  const auto found = params.find("code");
  if (found == params.end())
    throw RpcFailure{RpcError::InvalidParams};
  // True for signed and unsigned numbers alike. An unsigned one above the signed maximum is
  // refused first, since it would otherwise turn negative.
  if (found->is_number_integer()) {
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      throw RpcFailure{RpcError::InvalidParams};
    return found->get<std::int64_t>();
  }
  if (std::optional<double> d = integralNumber(*found, -0x1p63, 0x1p63))
    return static_cast<std::int64_t>(*d);
  throw RpcFailure{RpcError::InvalidParams};
}

std::uint64_t timestamp(const json& params) {
  const auto found = params.find("timestamp");
  if (found == params.end())
    throw RpcFailure{RpcError::InvalidParams};
  // nlohmann's parser stores an integer without a minus sign as unsigned. A negative one is
  // neither unsigned nor a float, so it falls through to the refusal.
  if (found->is_number_unsigned())
    return found->get<std::uint64_t>();
  if (std::optional<double> d = integralNumber(*found, 0.0, 0x1p64))
    return static_cast<std::uint64_t>(*d);
  throw RpcFailure{RpcError::InvalidParams};
}

// The text as a quoted line, to the interface's line sink when it has one;
// otherwise written in one call, so that lines from concurrent calls never
// interleave.
void say(const InterfaceRPC& interface, const std::string& text) {
  std::string line;
  common::showStringLiteral(line, text);
  // The sink gets the line without a newline; that is added just for standard output.
  if (interface.sayLine) {
    interface.sayLine(line);
    return;
  }
  line += '\n';
  std::string_view rest = line;
  // write may take fewer bytes than it was given, so the loop goes on with the remainder.
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0)
      throw RpcFailure{RpcError::InternalError};
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void notification(const InterfaceRPC& interface, const std::string& method, const json* params,
                  std::uint64_t link) {
  const bool objectParams = params && params->is_object();
  if ((method == "key_press" || method == "key_release") && objectParams) {
    // Tells the reason and then throws, so it does not return: the code after the catch block runs
    // only when both numbers were read.
    const auto dropped = [&](const std::string& why) {
      interface.keyDropped("the front end's " + method + " is dropped: " + why);
      throw RpcFailure{RpcError::InvalidParams};
    };
    std::int64_t code = 0;
    std::uint64_t time = 0;
    try {
      code = keyCode(*params);
      time = timestamp(*params);
    } catch (const RpcFailure&) {
      dropped("\"code\" and \"timestamp\" must be integers, the timestamp from 0 up");
    }
    if (const auto added = interface.addKeyEvent(
            code, method == "key_press" ? KeyStatus::KeyPressed : KeyStatus::KeyReleased, time,
            link);
        !added)
      dropped(added.error());
    return;
  }
  // Exactly one string in an array, such as ["hello"]. Other shapes, and key notifications without
  // object params, end as an unknown method.
  if (method == "say" && params && params->is_array() && params->size() == 1 &&
      (*params)[0].is_string()) {
    say(interface, (*params)[0].get_ref<const std::string&>());
    return;
  }
  throw RpcFailure{RpcError::MethodNotFound};
}

json methodCall(const std::string& method) {
  if (method == "foo")
    return 42;
  throw RpcFailure{RpcError::MethodNotFound};
}

// A string, a number or null; the web server's decoder gives a number as
// the binary value of its own text, which the answer writes back as it is.
bool validId(const json& id) {
  return id.is_string() || id.is_number() || id.is_binary() || id.is_null();
}

// The reply to one message that is not a batch.
std::optional<json> dispatchOne(const InterfaceRPC& interface, const json& message,
                                std::uint64_t link) {
  const auto jsonrpc = message.is_object() ? message.find("jsonrpc") : message.end();
  if (!message.is_object() || jsonrpc == message.end() || *jsonrpc != "2.0")
    return errorReply(RpcError::InvalidRequest, nullptr);
  const auto method = message.find("method");
  const auto params = message.find("params");
  const auto id = message.find("id");
  const bool validParams = params == message.end() || params->is_object() || params->is_array();
  // A malformed message is answered even without an id, as this test comes before the split into
  // calls and notifications. A usable id is echoed: a numeric method with id 7 is refused under id
  // 7.
  if (method == message.end() || !method->is_string() || !validParams ||
      (id != message.end() && !validId(*id)))
    return errorReply(RpcError::InvalidRequest,
                      id != message.end() && validId(*id) ? *id : json(nullptr));
  const std::string& name = method->get_ref<const std::string&>();
  // An explicit null id is present and therefore makes a call, answered with id null.
  if (id == message.end()) {
    // A notification's failure is dropped: the front end waits for nothing.
    try {
      notification(interface, name, params == message.end() ? nullptr : &*params, link);
    } catch (...) {
    }
    return std::nullopt;
  }
  try {
    return json{{"jsonrpc", "2.0"}, {"result", methodCall(name)}, {"id", *id}};
  } catch (const RpcFailure& failure) {
    return errorReply(failure.error, *id);
  } catch (...) {
    return errorReply(RpcError::InternalError, *id);
  }
}

} // namespace

std::optional<json> dispatchRPC(const InterfaceRPC& interface, const json& message,
                                std::uint64_t link) {
  if (!message.is_array())
    return dispatchOne(interface, message, link);
  // An empty or oversized batch gets one single reply and none of its messages is run.
  if (message.empty() || message.size() > maxBatchSize)
    return invalidRequestReply();
  // Replies keep the order of their messages. An array nested in a batch is not unpacked but
  // refused by dispatchOne, and a batch of well-formed notifications yields no reply at all.
  json replies = json::array();
  for (const json& element : message)
    if (std::optional<json> reply = dispatchOne(interface, element, link))
      replies.push_back(std::move(*reply));
  if (replies.empty())
    return std::nullopt;
  return replies;
}

json parseErrorReply() { return errorReply(RpcError::ParseError, nullptr); }

json invalidRequestReply() { return errorReply(RpcError::InvalidRequest, nullptr); }

} // namespace vornale::debugger::target::nut
