#pragma once
// A small HTTP/1.1 server with WebSocket upgrade over Boost.Beast and Asio
// (only http_server.cpp sees their headers). It listens on loopback only,
// serves each TCP connection in a thread of its own, and hands the head of
// every request to one handler, which answers it, reads its body first, or
// takes the connection over as a WebSocket. What a client may hold is
// bounded: the connections served at once, the time a request may take to
// arrive, the time a connection may stay silent, and the time an unread
// request is drained after its answer.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::platform::http {

struct Header {
  std::string name;
  std::string value;
};

// What a handler reads of a request before its body.
struct RequestHead {
  std::string method;
  // As sent: the path with its query string.
  std::string target;
  // In the order received.
  std::vector<Header> headers;
  // The server's port that the request reached; 0 for a head parsed apart
  // from a connection.
  std::uint16_t port = 0;
};

struct Response {
  Response() = default;
  Response(unsigned status, std::string contentType, std::string body,
           std::vector<Header> headers = {})
      : status(status), contentType(std::move(contentType)), body(std::move(body)),
        headers(std::move(headers)) {}

  unsigned status = 200;
  // None sent when empty.
  std::string contentType;
  std::string body;
  // Sent after Content-Type, beside the server's own.
  std::vector<Header> headers;
};

// The end of a connection: the peer closed it, dropped or reset it, the
// bytes it sent are no HTTP request or WebSocket frames, a WebSocket message
// went over its size limit, a send was not taken within its limit, or the
// connection stayed silent past the idle limit.
struct ConnectionFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One accepted WebSocket connection. One thread receives; any thread sends
// and closes. Every send and close goes out whole, one after the other.
class WebSocket {
public:
  virtual ~WebSocket() = default;
  // The payload of the next data message, text or binary; raises
  // `ConnectionFailure` when the connection has ended.
  virtual std::string receive() = 0;
  // Sends one text message and waits until it is written; raises
  // `ConnectionFailure` when the connection has ended, or when the message
  // is not written within `limit`, which ends the connection.
  virtual void send(const std::string& text, std::chrono::milliseconds limit) = 0;
  // Starts the closing handshake with a close code and reason.
  virtual void close(std::uint16_t code, const std::string& reason) = 0;
};

// One request as its handler sees it.
class Exchange {
public:
  virtual ~Exchange() = default;
  virtual const RequestHead& head() const = 0;
  // The whole body, handed over to the caller (the exchange keeps no
  // copy, and a second call gives it empty); nothing when it is longer than
  // `limit` bytes, which is then left unread.
  virtual std::optional<std::string> readBody(std::size_t limit) = 0;
  // Answers the WebSocket handshake and takes the connection over; a
  // message longer than `messageLimit` ends it with close 1009. Raises
  // `ConnectionFailure` when the handshake fails. The connection ends
  // when the handler returns.
  virtual std::shared_ptr<WebSocket> acceptWebSocket(std::size_t messageLimit) = 0;
};

// Answers one request; nothing for a request taken over as a WebSocket.
using Handler = std::function<std::optional<Response>(Exchange&)>;
// Told of every exception that ends the handling of a request or a
// connection. The request then gets status 500, "text/plain;
// charset=utf-8", "Something went wrong" when it has no answer yet.
using ExceptionReport = std::function<void(std::exception_ptr)>;

// What one client may hold of the server.
struct Limits {
  // The time a request's head may take to arrive whole, and its body and
  // its answer each once the exchange gets to them; the connection is
  // closed at the limit.
  std::chrono::milliseconds request{std::chrono::seconds(10)};
  // How long a kept-alive connection waits for its next request, and how
  // long a WebSocket may send nothing: it is pinged at half the limit and
  // closed at the limit when not even a pong came.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
  // The connections served at once; one more is closed as it is accepted.
  std::size_t connections = 16;
  // After an answer that leaves the request unread in part (413, 431,
  // 500), how long what the client still sends is read and dropped before
  // the connection closes, however it trickles in.
  std::chrono::milliseconds lingering{std::chrono::seconds(10)};
};

class Server {
public:
  // Listens on 127.0.0.1, and on ::1 where there is IPv6, at `port` (0: a
  // free port). Raises std::runtime_error "cannot listen on port N: TEXT".
  explicit Server(std::uint16_t port, Limits limits = {});
  // Stops.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // Accepts connections until `stop`, each served in a thread of its own
  // with the server name "tavrel". A failed accept (no descriptor left, no
  // thread) is reported once, and accepting goes on a little later until it
  // succeeds again. A request head over 8 KiB is answered 431 and ends its
  // connection.
  void serve(Handler handler, ExceptionReport report);
  // Ends `serve`, ends every open connection and waits for their threads.
  void stop();

  struct State;

private:
  std::unique_ptr<State> state_;
};

// The head of a request from its bytes, parsed as the server parses it;
// nothing when the bytes hold no complete, valid head.
std::optional<RequestHead> parseRequestHead(std::string_view bytes);

} // namespace vornale::platform::http
