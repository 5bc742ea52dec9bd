/*
 * Gives the web server's tests blocking clients at three levels: whole HTTP exchanges, a bare
 * socket, and a WebSocket. The HTTP helpers build on each other, from request text to one exchange
 * on a fresh connection. The bare socket bypasses Beast, so a test can send incomplete or
 * malformed bytes and see how the connection ends. The WebSocket client keeps its Beast objects in
 * a state of its own and turns the end of a connection into a result rather than an exception when
 * receiving.
 */
#include "platform/http/http_client_test_support.hpp"

// Asio's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cerrno>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vornale::platform::http::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::address_v4::loopback(), port}; }

} // namespace

Answer exchangeRaw(std::uint16_t port, const std::string& request, bool head) {
  asio::io_context context;
  tcp::socket socket(context);
  socket.connect(loopback(port));
  asio::write(socket, asio::buffer(request));
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  // Beast limits a response body by default; a larger answer would fail the read.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // An answer to HEAD may state a length with no body after it; the parser would otherwise wait
  // for those bytes.
  parser.skip(head);
  bhttp::read(socket, buffer, parser);
  const auto& response = parser.get();
  Answer answer{response.result_int(),
                std::string(response[bhttp::field::content_type]),
                response.body(),
                {}};
  // Repeated headers stay separate entries.
  for (const auto& field : response)
    answer.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  return answer;
}

// The given headers are appended unchecked, so a Host or Content-Length among them appears twice.
// An empty body still gets "Content-Length: 0".
std::string requestText(std::uint16_t port, const std::string& method, const std::string& target,
                        const std::vector<Header>& headers, const std::string& body) {
  std::string text =
      method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const Header& header : headers)
    text += header.name + ": " + header.value + "\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return text;
}

Answer postRpc(std::uint16_t port, const std::string& body) {
  return exchangeRaw(
      port, requestText(port, "POST", "/rpc", {{"Content-Type", "application/json-rpc"}}, body));
}

RawConnection::RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

RawConnection::~RawConnection() {
  if (fd_ >= 0)
    ::close(fd_);
}

void RawConnection::send(const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // The system may take only part of the bytes, hence the loop. `MSG_NOSIGNAL` turns a
    // connection closed by the peer into an error instead of a SIGPIPE that would end the test
    // process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0)
      throw std::runtime_error("send failed");
    sent += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> RawConnection::readToEnd(std::chrono::seconds patience) {
  std::string arrived;
  // One deadline covers the whole call, so a server that trickles bytes does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd ready{fd_, POLLIN, 0};
    const int got = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (got < 0)
      continue;
    if (got == 0)
      return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero is an orderly close and a negative result a reset or other failure; both give what
    // arrived, possibly an empty string, which differs from the nothing of a timeout.
    if (n <= 0)
      return arrived;
    arrived.append(buffer, static_cast<std::size_t>(n));
  }
}

// The context comes first because the stream is built on it and must be destroyed before it.
struct WebSocketClient::State {
  asio::io_context context;
  websocket::stream<tcp::socket> stream{context};
  beast::flat_buffer buffer;
};

WebSocketClient::WebSocketClient(std::uint16_t port, const std::vector<Header>& headers)
    : state_(std::make_unique<State>()) {
  state_->stream.next_layer().connect(loopback(port));
  // Set before the handshake, whose request it alters. The headers are captured by value because
  // the stream keeps the decorator; of two with the same name the last wins.
  state_->stream.set_option(
      websocket::stream_base::decorator([headers](websocket::request_type& request) {
        for (const Header& header : headers)
          request.set(header.name, header.value);
      }));
  websocket::response_type response;
  beast::error_code ec;
  state_->stream.handshake(response, "127.0.0.1:" + std::to_string(port), "/", ec);
  if (ec)
    throw std::runtime_error("handshake refused: " + ec.message());
}

// Defined here because `unique_ptr` needs the complete `State` to delete it.
WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::sendText(const std::string& text) {
  // The message type stays set on the stream, so each send chooses its own.
  state_->stream.text(true);
  state_->stream.write(asio::buffer(text));
}

void WebSocketClient::sendBinary(const std::string& bytes) {
  state_->stream.binary(true);
  state_->stream.write(asio::buffer(bytes));
}

Received WebSocketClient::receive() {
  // A read appends to the buffer, so the previous message would otherwise precede this one.
  state_->buffer.clear();
  beast::error_code ec;
  state_->stream.read(state_->buffer, ec);
  if (ec == websocket::error::closed) {
    const websocket::close_reason& reason = state_->stream.reason();
    return Received{{},
                    std::pair{static_cast<std::uint16_t>(reason.code),
                              std::string(reason.reason.data(), reason.reason.size())}};
  }
  // Any failure other than a completed close counts as dropped, a protocol error included.
  if (ec)
    return Received{{}, std::nullopt, true};
  return Received{beast::buffers_to_string(state_->buffer.data()), std::nullopt, false};
}

void WebSocketClient::close() { state_->stream.close(websocket::close_code::normal); }

void WebSocketClient::drop() {
  beast::error_code ignored;
  // Closes the socket beneath the WebSocket layer, so no close frame goes out.
  state_->stream.next_layer().close(ignored);
}

} // namespace vornale::platform::http::testing
