#include "debugger/web/web_server.hpp"

#include "common/exception.hpp"
#include "debugger/nut/rpc.hpp"
#include "debugger/web/json_message.hpp"
#include "debugger/web/routes.hpp"
#include "platform/heap.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <expected>
#include <string>
#include <utility>

namespace vornale::debugger::web {

using platform::http::ConnectionFailure;
using platform::http::Exchange;
using platform::http::Response;
using platform::http::WebSocket;
using target::nut::frontEndPushLimit;

namespace {

// Whether a message expects an answer: a request with an "id", alone or in
// a batch.
bool isCall(const std::string& message) {
  const std::expected<nlohmann::json, Undecodable> value = decodeMessage(message);
  if (!value)
    return false;
  const auto call = [](const nlohmann::json& v) { return v.is_object() && v.contains("id"); };
  return call(*value) || (value->is_array() && std::any_of(value->begin(), value->end(), call));
}

class WebFrontEndLink final : public target::nut::FrontEndLink {
public:
  WebFrontEndLink(std::shared_ptr<WebSocket> socket, std::uint64_t identity)
      : socket_(std::move(socket)), identity_(identity) {}

  void push(const std::string& message) override {
    if (isCall(message))
      common::internalError("pushToFrontEnd: a front end answers no calls");
    try {
      socket_->send(message, frontEndPushLimit);
    } catch (const ConnectionFailure& failure) {
      throw target::nut::FrontEndGone(failure.what());
    }
  }

  void close(std::uint16_t code, const std::string& reason) override {
    socket_->close(code, reason);
  }

  std::uint64_t identity() const override { return identity_; }

private:
  std::shared_ptr<WebSocket> socket_;
  std::uint64_t identity_;
};

std::uint64_t newLinkIdentity() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

const std::string& parseErrorText() {
  static const std::string text = encodeMessage(target::nut::parseErrorReply());
  return text;
}

const std::string& invalidRequestText() {
  static const std::string text = encodeMessage(target::nut::invalidRequestReply());
  return text;
}

// The JSON-RPC answer to a message that gives no JSON value: a parse error
// for one that is no JSON text, the request refused whole for one that
// holds too many values.
const std::string& undecodableAnswer(Undecodable why) {
  return why == Undecodable::TooManyValues ? invalidRequestText() : parseErrorText();
}

// One received message: at most one answer, written before the next
// message is read.
void handleFrontEndMessage(WebSocket& socket, const Dispatcher& dispatch, std::uint64_t link,
                           const std::string& payload) {
  const std::expected<nlohmann::json, Undecodable> message = decodeMessage(payload);
  if (!message) {
    socket.send(undecodableAnswer(message.error()), frontEndPushLimit);
    return;
  }
  if (const std::optional<nlohmann::json> reply = dispatch(*message, link))
    socket.send(encodeMessage(*reply), frontEndPushLimit);
}

// One front-end connection, from its handshake to its end. The end of the
// connection, a refused handshake included, is the one event after the
// link; any other failure leaves the handler untold and reaches the
// server's report.
void serveFrontEnd(Exchange& exchange, const Dispatcher& dispatch,
                   const ConnectionHandler& onConnection) {
  const std::uint64_t identity = newLinkIdentity();
  try {
    const std::shared_ptr<WebSocket> socket = exchange.acceptWebSocket(maxMessageSize);
    onConnection(std::make_shared<WebFrontEndLink>(socket, identity));
    for (;;)
      handleFrontEndMessage(*socket, dispatch, identity, socket->receive());
  } catch (const ConnectionFailure&) {
    onConnection(target::nut::ConnectionEnded{identity});
  }
}

Response answerJsonRpc(Exchange& exchange, const Dispatcher& dispatch) {
  std::optional<std::string> body = exchange.readBody(maxMessageSize);
  if (!body)
    return tooLargeResponse();
  const std::expected<nlohmann::json, Undecodable> message = decodeMessage(*body);
  // The body is not held while the answer is built.
  body.reset();
  const std::string type = *jsonRpcType(exchange.head().headers);
  if (!message)
    return message.error() == Undecodable::TooManyValues ? Response{200, type, invalidRequestText()}
                                                         : undecodableJsonResponse();
  const std::optional<nlohmann::json> reply = dispatch(*message, target::nut::noFrontEndLink);
  return Response{200, type, reply ? encodeMessage(*reply) : std::string()};
}

} // namespace

platform::http::Handler webApplication(Dispatcher dispatch, ConnectionHandler onConnection) {
  return [dispatch = std::move(dispatch),
          onConnection = std::move(onConnection)](Exchange& exchange) -> std::optional<Response> {
    switch (chooseRoute(exchange.head())) {
    case Route::Forbidden: return forbiddenResponse();
    case Route::WebSocket: serveFrontEnd(exchange, dispatch, onConnection); return std::nullopt;
    case Route::JsonRpc: return forPageOfOrigin(exchange.head(), answerJsonRpc(exchange, dispatch));
    case Route::UnsupportedType: return forPageOfOrigin(exchange.head(), unsupportedTypeResponse());
    case Route::Preflight: return forPageOfOrigin(exchange.head(), preflightResponse());
    case Route::Greeting: return helloResponse();
    case Route::NotFound: break;
    }
    return notFoundResponse();
  };
}

void reportServerException(std::exception_ptr failure) {
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const ConnectionFailure&) {
    return;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown exception";
  }
  const std::string line = "tavrel: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::unique_ptr<platform::http::Server> bindWebServer(std::uint16_t port) {
  return std::make_unique<platform::http::Server>(port);
}

void webServer(platform::http::Server& server, Dispatcher dispatch,
               ConnectionHandler onConnection) {
  // A message's body, its copies and its answer go back to the system once
  // answered, instead of staying in the heaps of the connections' threads.
  platform::mapLargeBlocksAlone();
  server.serve(webApplication(std::move(dispatch), std::move(onConnection)), reportServerException);
}

} // namespace vornale::debugger::web
