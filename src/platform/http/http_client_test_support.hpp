#pragma once
// A small HTTP and WebSocket client over Boost.Beast for the tests of the
// web server; only its .cpp sees Beast.

#include "platform/http/http_server.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::platform::http::testing {

struct Answer {
  Answer() = default;
  Answer(unsigned status, std::string contentType, std::string body,
         std::vector<Header> headers = {})
      : status(status), contentType(std::move(contentType)), body(std::move(body)),
        headers(std::move(headers)) {}

  unsigned status = 0;
  std::string contentType;
  std::string body;
  // Every header, in the order received.
  std::vector<Header> headers;
};

// Sends `request` as it stands on a new connection to 127.0.0.1:port and
// reads one answer; the answer to a HEAD request has no body.
Answer exchangeRaw(std::uint16_t port, const std::string& request, bool head = false);

// A request of `method` for `target` with the headers and body; the Host
// 127.0.0.1 with the port and the length are added.
std::string requestText(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::vector<Header>& headers, const std::string& body = {});

// A POST of `body` to /rpc as a JSON-RPC call.
Answer postRpc(std::uint16_t port, const std::string& body);

// A bare TCP connection to 127.0.0.1:port, one descriptor and no more, for
// bytes sent and read as they stand.
class RawConnection {
public:
  // Raises std::runtime_error when it cannot connect.
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(const std::string& bytes);
  // What arrives until the server ends the connection (closes or resets
  // it); nothing when it is still open after `patience`.
  std::optional<std::string> readToEnd(std::chrono::seconds patience);

private:
  int fd_ = -1;
};

// What a WebSocket client receives next.
struct Received {
  std::string text;
  // The server's close, once it has closed: code and reason.
  std::optional<std::pair<std::uint16_t, std::string>> closed;
  // An end of the connection without a close frame.
  bool dropped = false;
};

class WebSocketClient {
public:
  // Connects to ws://127.0.0.1:port/ with the extra handshake headers;
  // raises std::runtime_error when the handshake fails.
  explicit WebSocketClient(std::uint16_t port, const std::vector<Header>& headers = {});
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);
  Received receive();
  // The closing handshake.
  void close();
  // Closes the TCP connection without a closing handshake.
  void drop();

  struct State;

private:
  std::unique_ptr<State> state_;
};

} // namespace vornale::platform::http::testing
