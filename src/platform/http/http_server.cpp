#include "platform/http/http_server.hpp"

// Asio's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>
#include <future>
#include <limits>
#include <list>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <utility>

namespace vornale::platform::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

constexpr const char* serverName = "tavrel";

using RequestParser = bhttp::request_parser<bhttp::string_body>;

// Whether a failure is the end of the connection: the peer's doing, a
// broken transport, or bytes that are no HTTP or WebSocket protocol.
bool endsConnection(const error_code& ec) {
  static const auto& websocketErrors =
      websocket::make_error_code(websocket::error::closed).category();
  static const auto& httpErrors = bhttp::make_error_code(bhttp::error::end_of_stream).category();
  return ec.category() == websocketErrors || ec.category() == httpErrors ||
         ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::connection_aborted || ec == asio::error::broken_pipe ||
         ec == asio::error::operation_aborted || ec == asio::error::shut_down ||
         ec == asio::error::not_connected || ec == asio::error::bad_descriptor ||
         ec == asio::error::timed_out;
}

std::exception_ptr failureOf(const error_code& ec) {
  if (endsConnection(ec))
    return std::make_exception_ptr(ConnectionFailure(ec.message()));
  return std::make_exception_ptr(std::runtime_error(ec.message()));
}

// A connection's socket as `Server::stop` sees it: shut down from the
// stopping thread, which ends the connection's blocking reads. The number
// is given up before the socket is closed, so that a reused number is
// never shut down.
struct Slot {
  explicit Slot(int fd) : fd(fd) {}

  void shutDown() {
    std::lock_guard lock(mutex);
    if (fd >= 0)
      ::shutdown(fd, SHUT_RDWR);
  }
  void release() {
    std::lock_guard lock(mutex);
    fd = -1;
  }

  std::mutex mutex;
  int fd;
};

void closeSocket(tcp::socket& socket, Slot& slot) {
  slot.release();
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Runs one asynchronous operation of a connection on its context, which no
// other thread runs before the connection is taken over as a WebSocket, and
// gives its outcome; one not done within `limit` is cancelled and gives
// `timed_out`.
template <typename Start>
error_code runWithin(asio::io_context& context, tcp::socket& socket,
                     std::chrono::milliseconds limit, Start start) {
  error_code outcome;
  bool done = false;
  bool expired = false;
  asio::steady_timer timer(context, limit);
  timer.async_wait([&](error_code ec) {
    if (ec || done)
      return;
    expired = true;
    error_code ignored;
    socket.cancel(ignored);
  });
  start([&](error_code ec, auto&&...) {
    done = true;
    outcome = ec;
    timer.cancel();
  });
  context.restart();
  context.run();
  return expired ? error_code(asio::error::timed_out) : outcome;
}

// The stream is touched only by its I/O thread, which runs the
// connection's context: receives, sends and closes are posted there, and
// sends, pings and closes go out one at a time from one queue. A peer that
// sends nothing, not even the pong to a ping, for the idle limit is cut off.
class WebSocketConnection final : public WebSocket {
public:
  WebSocketConnection(std::shared_ptr<asio::io_context> context, tcp::socket socket,
                      std::shared_ptr<Slot> slot, std::chrono::milliseconds idleLimit)
      : context_(std::move(context)), stream_(std::move(socket)),
        work_(asio::make_work_guard(*context_)), slot_(std::move(slot)), idleLimit_(idleLimit),
        idleTimer_(*context_) {}

  ~WebSocketConnection() override { finish(); }

  // The handshake, on the connection's thread, before the I/O thread runs.
  void accept(const RequestParser::value_type& request, std::size_t messageLimit) {
    stream_.read_message_max(messageLimit);
    stream_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(bhttp::field::server, serverName);
    }));
    // Every frame the peer sends, a pong included, shows that it is there.
    stream_.control_callback([this](websocket::frame_type, beast::string_view) { heard_ = true; });
    error_code ec;
    stream_.accept(request, ec);
    if (ec)
      std::rethrow_exception(failureOf(ec));
    asio::post(*context_, [this] { watchIdle(); });
    // The exchanges before the upgrade ran the context out of work.
    context_->restart();
    io_ = std::thread([context = context_] { context->run(); });
  }

  std::string receive() override {
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    postUnlessEnded([this, done] {
      stream_.async_read(received_, [this, done](error_code ec, std::size_t) {
        heard_ = true;
        if (ec)
          done->set_exception(failureOf(ec));
        else
          done->set_value(beast::buffers_to_string(received_.data()));
        // A long message's room is not held until the next one.
        received_.clear();
        received_.shrink_to_fit();
      });
    });
    return awaited(result);
  }

  void send(const std::string& text, std::chrono::milliseconds limit) override {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> result = done->get_future();
    postUnlessEnded([this, item = Outgoing{text, std::nullopt, false, done}]() mutable {
      queue_.push_back(std::move(item));
      writeNext();
    });
    if (result.wait_for(limit) != std::future_status::ready) {
      abort();
      throw ConnectionFailure("the peer took no message within the send limit");
    }
    awaited(result);
  }

  void close(std::uint16_t code, const std::string& reason) override {
    std::lock_guard lock(mutex_);
    if (ended_)
      return;
    websocket::close_reason closing;
    closing.code = code;
    // A close frame carries at most 123 bytes of reason.
    closing.reason.assign(reason.data(), std::min(reason.size(), closing.reason.max_size()));
    asio::post(*context_, [this, item = Outgoing{{}, closing, false, nullptr}]() mutable {
      queue_.push_back(std::move(item));
      writeNext();
    });
  }

  // Ends the connection: what is outstanding fails, later calls fail at
  // once, and the I/O thread ends.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (ended_)
        return;
      ended_ = true;
      if (io_.joinable()) {
        asio::post(*context_, [this] {
          idleTimer_.cancel();
          closeSocket(stream_.next_layer(), *slot_);
        });
      } else {
        closeSocket(stream_.next_layer(), *slot_);
      }
    }
    work_.reset();
    if (io_.joinable())
      io_.join();
  }

private:
  // A text message, a close, or a ping.
  struct Outgoing {
    std::string text;
    std::optional<websocket::close_reason> closing;
    bool ping = false;
    std::shared_ptr<std::promise<void>> done;
  };

  template <typename F> void postUnlessEnded(F&& f) {
    std::lock_guard lock(mutex_);
    if (ended_)
      throw ConnectionFailure("the connection is closed");
    asio::post(*context_, std::forward<F>(f));
  }

  template <typename T> static T awaited(std::future<T>& result) {
    try {
      return result.get();
    } catch (const std::future_error&) {
      throw ConnectionFailure("the connection is closed");
    }
  }

  // Breaks the connection off: a send that is not taken ends it.
  void abort() {
    std::lock_guard lock(mutex_);
    if (!ended_)
      asio::post(*context_, [this] { closeSocket(stream_.next_layer(), *slot_); });
  }

  // Every half of the idle limit: a peer heard from since is fine; one
  // that was not is pinged; one that did not answer the ping is cut off.
  void watchIdle() {
    idleTimer_.expires_after(idleLimit_ / 2);
    idleTimer_.async_wait([this](error_code ec) {
      if (ec)
        return;
      if (heard_) {
        heard_ = false;
        pinged_ = false;
      } else if (!pinged_) {
        pinged_ = true;
        queue_.push_back(Outgoing{{}, std::nullopt, true, nullptr});
        writeNext();
      } else {
        closeSocket(stream_.next_layer(), *slot_);
        return;
      }
      watchIdle();
    });
  }

  void writeNext() {
    if (writing_ || queue_.empty())
      return;
    writing_ = true;
    Outgoing& next = queue_.front();
    if (next.closing) {
      stream_.async_close(*next.closing, [this](error_code ec) { written(ec); });
    } else if (next.ping) {
      stream_.async_ping({}, [this](error_code ec) { written(ec); });
    } else {
      stream_.text(true);
      stream_.async_write(asio::buffer(next.text),
                          [this](error_code ec, std::size_t) { written(ec); });
    }
  }

  void written(const error_code& ec) {
    Outgoing item = std::move(queue_.front());
    queue_.pop_front();
    writing_ = false;
    if (item.done) {
      if (ec)
        item.done->set_exception(failureOf(ec));
      else
        item.done->set_value();
    }
    writeNext();
  }

  std::shared_ptr<asio::io_context> context_;
  websocket::stream<tcp::socket> stream_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::shared_ptr<Slot> slot_;
  std::chrono::milliseconds idleLimit_;
  std::thread io_;
  std::mutex mutex_;
  bool ended_ = false;
  // Touched by the I/O thread only.
  asio::steady_timer idleTimer_;
  bool heard_ = false;
  bool pinged_ = false;
  beast::flat_buffer received_;
  std::deque<Outgoing> queue_;
  bool writing_ = false;
};

RequestHead headOf(const RequestParser::value_type& request) {
  RequestHead head{std::string(request.method_string()), std::string(request.target()), {}};
  for (const auto& field : request)
    head.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  return head;
}

// Leaves every body limit to the body's reader: a body's length is looked
// at only once the request's route wants the body. (Beast 1.74 compares a
// length with a limit of boost::none as over it: the largest limit stands
// for none.)
void leaveBodyLimitToReader(RequestParser& parser) {
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

// One connection before it is taken over as a WebSocket: its socket, its
// context (run by the connection's thread alone) and its limits.
struct Link {
  std::shared_ptr<asio::io_context> context;
  tcp::socket& socket;
  std::shared_ptr<Slot> slot;
  Limits limits;
};

class HttpExchange final : public Exchange {
public:
  HttpExchange(Link& link, beast::flat_buffer& buffer, RequestParser& parser)
      : link_(link), buffer_(buffer), parser_(parser), head_(headOf(parser.get())) {
    error_code ignored;
    head_.port = link.socket.local_endpoint(ignored).port();
  }

  const RequestHead& head() const override { return head_; }

  std::optional<std::string> readBody(std::size_t limit) override {
    if (!parser_.is_done()) {
      if (const auto length = parser_.content_length(); length && *length > limit)
        return std::nullopt;
      parser_.body_limit(limit);
      const error_code ec =
          runWithin(*link_.context, link_.socket, link_.limits.request,
                    [&](auto done) { bhttp::async_read(link_.socket, buffer_, parser_, done); });
      if (ec == bhttp::error::body_limit)
        return std::nullopt;
      if (ec)
        std::rethrow_exception(failureOf(ec));
    }
    return std::move(parser_.get().body());
  }

  std::shared_ptr<WebSocket> acceptWebSocket(std::size_t messageLimit) override {
    // The upgrade is taken whatever the method: the handshake is checked
    // as the GET that RFC 6455 names.
    RequestParser::value_type request = parser_.get();
    request.method(bhttp::verb::get);
    upgraded_ = std::make_shared<WebSocketConnection>(link_.context, std::move(link_.socket),
                                                      link_.slot, link_.limits.idle);
    upgraded_->accept(request, messageLimit);
    return upgraded_;
  }

  const std::shared_ptr<WebSocketConnection>& upgraded() const { return upgraded_; }

private:
  Link& link_;
  beast::flat_buffer& buffer_;
  RequestParser& parser_;
  RequestHead head_;
  std::shared_ptr<WebSocketConnection> upgraded_;
};

std::string httpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, n);
}

// What the answer is for: the request's HTTP version, and whether it asked
// for the head alone.
struct Answering {
  unsigned version = 11;
  bool headOnly = false;
};

Answering answeringOf(const RequestParser::value_type& request) {
  return Answering{request.version(), request.method() == bhttp::verb::head};
}

// Writes one answer within the request limit; the body of an answer to
// HEAD is left out, its length kept. False when the connection failed.
bool writeResponse(Link& link, const Response& answer, Answering answering, bool keepAlive) {
  bhttp::response<bhttp::string_body> response{static_cast<bhttp::status>(answer.status),
                                               answering.version};
  response.set(bhttp::field::server, serverName);
  response.set(bhttp::field::date, httpDate());
  if (!answer.contentType.empty())
    response.set(bhttp::field::content_type, answer.contentType);
  for (const Header& header : answer.headers)
    response.insert(header.name, header.value);
  response.body() = answer.body;
  response.keep_alive(keepAlive);
  response.prepare_payload();
  bhttp::response_serializer<bhttp::string_body> serializer{response};
  const error_code ec = runWithin(*link.context, link.socket, link.limits.request, [&](auto done) {
    if (answering.headOnly)
      bhttp::async_write_header(link.socket, serializer, done);
    else
      bhttp::async_write(link.socket, serializer, done);
  });
  return !ec;
}

const Response failedResponse{500, "text/plain; charset=utf-8", "Something went wrong"};
const Response headTooLargeResponse{431, "text/plain", "request head too large"};
const Response badRequestResponse{400, "text/plain", "bad request"};

// A head that the client sent whole but that is no HTTP request (a request
// line, a field or a Content-Length that does not parse), where an end of
// the connection or of the time allowed is no answer's business.
bool malformedHead(const error_code& ec) {
  if (ec.category() != bhttp::make_error_code(bhttp::error::bad_method).category())
    return false;
  switch (static_cast<bhttp::error>(ec.value())) {
  case bhttp::error::bad_line_ending:
  case bhttp::error::bad_method:
  case bhttp::error::bad_target:
  case bhttp::error::bad_version:
  case bhttp::error::bad_field:
  case bhttp::error::bad_value:
  case bhttp::error::bad_content_length:
  case bhttp::error::bad_transfer_encoding:
  case bhttp::error::bad_obs_fold: return true;
  default: return false;
  }
}

// After an answer to a request that was left unread in part: no more is
// sent, and what the client still sends is read and dropped, for a pause of
// at most a second between its bytes and for the lingering limit in all, so
// that closing does not reset the connection before the client has read
// the answer, and a client that trickles bytes cannot hold it open.
void closeLingering(Link& link) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t drainLimit = std::size_t(64) << 20;
  constexpr std::chrono::milliseconds pause{1000};
  tcp::socket& socket = link.socket;
  const Clock::time_point deadline = Clock::now() + link.limits.lingering;
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  // The asynchronous exchanges left the descriptor non-blocking.
  socket.native_non_blocking(false, ec);
  char dropped[65536];
  for (std::size_t drained = 0; drained < drainLimit;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return;
    const auto wait = std::min<std::chrono::microseconds>(left, pause);
    const timeval timeout{static_cast<time_t>(wait.count() / 1000000),
                          static_cast<suseconds_t>(wait.count() % 1000000)};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const ssize_t n = ::recv(socket.native_handle(), dropped, sizeof dropped, 0);
    if (n <= 0)
      return;
    drained += static_cast<std::size_t>(n);
  }
}

struct Callbacks {
  Handler handler;
  ExceptionReport report;
};

// Reads the head of the next request: the first within the request limit;
// a later one (the connection kept alive) once it starts, within the idle
// limit, and then within the request limit.
error_code readHead(Link& link, beast::flat_buffer& buffer, RequestParser& parser, bool first) {
  if (!first && buffer.size() == 0) {
    const error_code ec = runWithin(*link.context, link.socket, link.limits.idle, [&](auto done) {
      link.socket.async_wait(tcp::socket::wait_read, done);
    });
    if (ec)
      return ec;
  }
  return runWithin(*link.context, link.socket, link.limits.request,
                   [&](auto done) { bhttp::async_read_header(link.socket, buffer, parser, done); });
}

// Serves the requests of one connection, one after the other, until one
// ends it. A request whose body is left unread ends it after its answer.
void serveConnection(Link& link, const Callbacks& callbacks) {
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    RequestParser parser;
    leaveBodyLimitToReader(parser);
    const error_code ec = readHead(link, buffer, parser, first);
    if (ec == bhttp::error::header_limit || malformedHead(ec)) {
      const Response& answer =
          ec == bhttp::error::header_limit ? headTooLargeResponse : badRequestResponse;
      if (writeResponse(link, answer, Answering{}, false))
        closeLingering(link);
      return;
    }
    if (ec)
      return;
    HttpExchange exchange(link, buffer, parser);
    std::optional<Response> response;
    bool failed = false;
    try {
      response = callbacks.handler(exchange);
    } catch (...) {
      callbacks.report(std::current_exception());
      failed = true;
    }
    if (exchange.upgraded()) {
      exchange.upgraded()->finish();
      return;
    }
    const Answering answering = answeringOf(parser.get());
    if (failed) {
      if (writeResponse(link, failedResponse, answering, false) && !parser.is_done())
        closeLingering(link);
      return;
    }
    if (!response)
      return;
    const bool keepAlive = parser.is_done() && parser.get().keep_alive();
    if (!writeResponse(link, *response, answering, keepAlive))
      return;
    if (!parser.is_done())
      closeLingering(link);
    if (!keepAlive)
      return;
  }
}

struct Connection {
  std::shared_ptr<Slot> slot;
  std::shared_ptr<std::atomic<bool>> done;
  std::thread thread;
};

tcp::acceptor listening(asio::io_context& context, const tcp::endpoint& endpoint) {
  tcp::acceptor acceptor(context);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  if (endpoint.protocol() == tcp::v6())
    acceptor.set_option(asio::ip::v6_only(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  return acceptor;
}

// How long accepting rests after a failure before it tries again.
constexpr std::chrono::milliseconds acceptRetryPause{100};

} // namespace

struct Server::State {
  explicit State(Limits limits) : limits(limits) {}

  Limits limits;
  asio::io_context accepting;
  std::vector<tcp::acceptor> acceptors;
  std::mutex mutex;
  bool stopped = false;
  std::list<Connection> connections;
  // Since the last failure to accept, nothing was accepted; touched by the
  // accepting thread only.
  bool failing = false;

  void start(std::shared_ptr<asio::io_context> context, tcp::socket socket,
             std::shared_ptr<const Callbacks> callbacks) {
    std::lock_guard lock(mutex);
    if (stopped)
      return;
    reapEnded();
    // Over the limit: the socket closes as it goes.
    if (connections.size() >= limits.connections)
      return;
    auto slot = std::make_shared<Slot>(socket.native_handle());
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread(
        [context, socket = std::move(socket), slot, callbacks, done, limits = limits]() mutable {
          Link link{context, socket, slot, limits};
          try {
            serveConnection(link, *callbacks);
          } catch (...) {
            callbacks->report(std::current_exception());
          }
          closeSocket(socket, *slot);
          *done = true;
        });
    connections.push_back({std::move(slot), std::move(done), std::move(thread)});
  }

  void reapEnded() {
    for (auto it = connections.begin(); it != connections.end();) {
      if (*it->done) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Each accepted connection gets a context of its own, built before the
  // accept: so a lack of descriptors for its reactor (epoll, eventfd,
  // timerfd) is met here, where it can be caught, and not as the accept
  // completes.
  void acceptNext(tcp::acceptor& acceptor, std::shared_ptr<const Callbacks> callbacks) {
    try {
      auto context = std::make_shared<asio::io_context>();
      tcp::socket reactorOfContext(*context);
      acceptor.async_accept(
          *context, [this, &acceptor, callbacks, context](error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted)
              return;
            if (ec) {
              acceptFailed(acceptor, callbacks, ec.message());
              return;
            }
            try {
              start(context, std::move(socket), callbacks);
            } catch (const std::exception& e) {
              acceptFailed(acceptor, callbacks, e.what());
              return;
            }
            failing = false;
            acceptNext(acceptor, callbacks);
          });
    } catch (const std::exception& e) {
      acceptFailed(acceptor, callbacks, e.what());
    }
  }

  // Out of descriptors, threads or the like: told once, and tried again a
  // little later rather than in a spin.
  void acceptFailed(tcp::acceptor& acceptor, std::shared_ptr<const Callbacks> callbacks,
                    const std::string& text) {
    if (!failing) {
      failing = true;
      callbacks->report(std::make_exception_ptr(
          std::runtime_error("cannot accept a connection: " + text + "; trying again")));
    }
    auto pause = std::make_shared<asio::steady_timer>(accepting, acceptRetryPause);
    pause->async_wait(
        [this, &acceptor, callbacks, pause](error_code) { acceptNext(acceptor, callbacks); });
  }
};

Server::Server(std::uint16_t port, Limits limits) : state_(std::make_unique<State>(limits)) {
  try {
    state_->acceptors.push_back(
        listening(state_->accepting, tcp::endpoint(asio::ip::address_v4::loopback(), port)));
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": " +
                             e.code().message());
  }
  // IPv6 where the machine has it, on the port that IPv4 got.
  try {
    state_->acceptors.push_back(listening(
        state_->accepting, tcp::endpoint(asio::ip::address_v6::loopback(), this->port())));
  } catch (const boost::system::system_error&) {
  }
}

Server::~Server() { stop(); }

std::uint16_t Server::port() const { return state_->acceptors.front().local_endpoint().port(); }

void Server::serve(Handler handler, ExceptionReport report) {
  auto callbacks =
      std::make_shared<const Callbacks>(Callbacks{std::move(handler), std::move(report)});
  for (tcp::acceptor& acceptor : state_->acceptors)
    state_->acceptNext(acceptor, callbacks);
  state_->accepting.run();
}

void Server::stop() {
  std::list<Connection> ending;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
      return;
    state_->stopped = true;
    for (Connection& connection : state_->connections)
      connection.slot->shutDown();
    ending.swap(state_->connections);
  }
  state_->accepting.stop();
  for (Connection& connection : ending)
    connection.thread.join();
}

std::optional<RequestHead> parseRequestHead(std::string_view bytes) {
  RequestParser parser;
  leaveBodyLimitToReader(parser);
  parser.eager(false);
  error_code ec;
  while (!parser.is_header_done()) {
    const std::size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec || used == 0)
      return std::nullopt;
    bytes.remove_prefix(used);
  }
  return headOf(parser.get());
}

} // namespace vornale::platform::http
