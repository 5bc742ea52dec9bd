#include "platform/http/http_server.hpp"

#include "platform/http/http_client_test_support.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace vornale::platform::http {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;
using testing::requestText;

TEST(ParseRequestHead, GivesMethodTargetAndHeadersInOrder) {
  const std::optional<RequestHead> head = parseRequestHead(
      "POST /rpc?x=1 HTTP/1.1\r\nHost: a\r\ncontent-type: x\r\nContent-Type: y\r\n\r\nbody");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->method, "POST");
  EXPECT_EQ(head->target, "/rpc?x=1");
  ASSERT_EQ(head->headers.size(), 3U);
  EXPECT_EQ(head->headers[1].name, "content-type");
  EXPECT_EQ(head->headers[1].value, "x");
  EXPECT_EQ(head->headers[2].value, "y");
}

TEST(ParseRequestHead, RefusesWhatIsNoCompleteHead) {
  for (const std::string_view bytes : {"", "GET / HTTP/1.1\r\nHost: a\r\n", "GET /\r\n\r\n",
                                       "GET / HTTP/1.1\r\nBad Header\r\n\r\n", "\r\n\r\n"})
    EXPECT_FALSE(parseRequestHead(bytes)) << bytes;
}

TEST(ParseRequestHead, TakesADeclaredBodyOfAnyLength) {
  EXPECT_TRUE(parseRequestHead("POST / HTTP/1.1\r\nContent-Length: 9999999999\r\n\r\n"));
}

// A server with the given limits that answers every GET 200 "ok", a POST
// with a body of at most 4 bytes 200 and a longer one 413, serves a
// WebSocket upgrade until its connection ends, and records what it reports
// and how many WebSockets ended. It listens from its construction on and
// serves from then on, or with `Start::later` once `serve` is called.
class LimitedServer {
public:
  enum class Start : std::uint8_t { now, later };

  explicit LimitedServer(Limits limits, Start start = Start::now) : server_(0, limits) {
    if (start == Start::now)
      serve();
  }
  ~LimitedServer() {
    server_.stop();
    if (serving_.joinable())
      serving_.join();
  }

  void serve() {
    serving_ = std::thread([this] {
      server_.serve(
          [this](Exchange& exchange) -> std::optional<Response> {
            if (exchange.head().method == "POST")
              return exchange.readBody(4) ? Response{200, "text/plain", "ok"}
                                          : Response{413, "text/plain", "too large"};
            if (exchange.head().method != "GET")
              return Response{404, "text/plain", "no"};
            for (const Header& header : exchange.head().headers)
              if (header.name == "Upgrade")
                return serveWebSocket(exchange);
            return Response{200, "text/plain", "ok"};
          },
          [this](std::exception_ptr failure) {
            std::string text;
            try {
              std::rethrow_exception(failure);
            } catch (const std::exception& e) {
              text = e.what();
            }
            std::lock_guard lock(mutex_);
            reports_.push_back(text);
            changed_.notify_all();
          });
    });
  }

  std::uint16_t port() const { return server_.port(); }
  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  bool awaitReport() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return !reports_.empty(); });
  }
  bool awaitWebSocketEnd() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return webSocketsEnded_ > 0; });
  }

private:
  std::optional<Response> serveWebSocket(Exchange& exchange) {
    const std::shared_ptr<WebSocket> socket = exchange.acceptWebSocket(1024);
    try {
      for (;;)
        socket->receive();
    } catch (const ConnectionFailure&) {
    }
    std::lock_guard lock(mutex_);
    ++webSocketsEnded_;
    changed_.notify_all();
    return std::nullopt;
  }

  Server server_;
  std::thread serving_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
  int webSocketsEnded_ = 0;
};

std::string closingGet(std::uint16_t port) {
  return requestText(port, "GET", "/", {{"Connection", "close"}});
}

bool answeredOk(const std::optional<std::string>& answer) {
  return answer && answer->starts_with("HTTP/1.1 200 OK\r\n") && answer->ends_with("\r\n\r\nok");
}

// The process's descriptor table filled with /dev/null under a lowered
// limit; emptied and the limit restored on `free` or at the end.
class FullDescriptorTable {
public:
  FullDescriptorTable() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur / 2, 256);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
      fillers_.push_back(fd);
  }
  ~FullDescriptorTable() { free(); }
  // Gives one descriptor back for the caller's next open.
  void spare() {
    ::close(fillers_.back());
    fillers_.pop_back();
  }
  // The limit goes back up first, in one step, past the filled table: a
  // thread that opens while the fillers close never meets a table that is
  // full again.
  void free() {
    ::setrlimit(RLIMIT_NOFILE, &saved_);
    for (const int fd : fillers_)
      ::close(fd);
    fillers_.clear();
  }

private:
  rlimit saved_{};
  std::vector<int> fillers_;
};

TEST(HttpServer, AcceptingOutlivesAFullDescriptorTable) {
  // The server starts serving once the table is full: the descriptors it
  // takes as it starts cannot then leave room in the table, nor take the
  // one that the stranded connection needs.
  LimitedServer server({}, LimitedServer::Start::later);
  std::optional<RawConnection> stranded;
  {
    FullDescriptorTable table;
    table.spare();
    stranded.emplace(server.port());
    stranded->send(closingGet(server.port()));
    // The server meets the full table when it sets out to accept the
    // connection.
    server.serve();
    ASSERT_TRUE(server.awaitReport());
    stranded.reset();
  }
  RawConnection client(server.port());
  client.send(closingGet(server.port()));
  EXPECT_TRUE(answeredOk(client.readToEnd(30s)));
  const std::vector<std::string> reports = server.reports();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_NE(reports[0].find("Too many open files"), std::string::npos) << reports[0];
}

TEST(HttpServer, SilentConnectionIsClosedAtItsLimit) {
  LimitedServer server({.request = 200ms, .idle = 300ms});
  const std::string keptAlive = requestText(server.port(), "GET", "/", {});
  struct Case {
    std::string name;
    std::string sent;
    // What comes before the end: nothing, or one answer.
    bool answered;
  };
  const std::vector<Case> cases = {
      {"nothing sent", "", false},
      {"a head begun", "GET / HTTP/1.1\r\nHost: 127", false},
      {"one request kept alive", keptAlive, true},
  };
  for (const Case& c : cases) {
    RawConnection client(server.port());
    client.send(c.sent);
    const std::optional<std::string> arrived = client.readToEnd(30s);
    ASSERT_TRUE(arrived) << c.name << ": still open";
    if (c.answered)
      EXPECT_TRUE(answeredOk(arrived)) << c.name << ": " << *arrived;
    else
      EXPECT_EQ(*arrived, "") << c.name;
  }
}

TEST(HttpServer, SilentWebSocketIsClosedAtTheIdleLimit) {
  LimitedServer server({.idle = 300ms});
  // The client answers no ping: it reads nothing until the server gave up.
  testing::WebSocketClient client(server.port());
  ASSERT_TRUE(server.awaitWebSocketEnd());
  EXPECT_TRUE(client.receive().dropped);
}

TEST(HttpServer, ConnectionPastTheCapIsRefusedAndTheEarlierOnesWork) {
  LimitedServer server({.connections = 2});
  RawConnection first(server.port());
  RawConnection second(server.port());
  RawConnection refused(server.port());
  EXPECT_EQ(refused.readToEnd(30s), std::optional<std::string>(""));
  for (RawConnection* held : {&first, &second}) {
    held->send(closingGet(server.port()));
    EXPECT_TRUE(answeredOk(held->readToEnd(30s)));
  }
}

TEST(HttpServer, HeadOver8KiBIsAnswered431AndTheConnectionClosed) {
  LimitedServer server({});
  struct Case {
    std::size_t padding;
    std::string answerStart;
  };
  for (const Case& c : {Case{7000, "HTTP/1.1 200 OK\r\n"}, Case{9000, "HTTP/1.1 431 "}}) {
    RawConnection client(server.port());
    client.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Padding: " +
                std::string(c.padding, 'p') + "\r\n\r\n");
    const std::optional<std::string> answer = client.readToEnd(30s);
    ASSERT_TRUE(answer) << c.padding << ": still open";
    EXPECT_TRUE(answer->starts_with(c.answerStart)) << c.padding << ": " << *answer;
  }
}

// A head sent whole that is no request is answered 400 and the connection
// closed; a well-formed one beside them is answered.
TEST(HttpServer, AMalformedHeadIsAnswered400AndTheConnectionClosed) {
  LimitedServer server({});
  struct Case {
    std::string name;
    std::string head;
    std::string answerStart;
  };
  const std::vector<Case> cases = {
      {"a negative length", "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
       "HTTP/1.1 400 "},
      {"a length that is no number", "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: ten\r\n\r\n",
       "HTTP/1.1 400 "},
      {"two lengths that differ",
       "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       "HTTP/1.1 400 "},
      {"no version", "GET /\r\nHost: x\r\n\r\n", "HTTP/1.1 400 "},
      {"a field without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400 "},
      {"a well-formed head", "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\n"},
  };
  for (const Case& c : cases) {
    RawConnection client(server.port());
    client.send(c.head);
    const std::optional<std::string> answer = client.readToEnd(30s);
    ASSERT_TRUE(answer) << c.name << ": still open";
    EXPECT_TRUE(answer->starts_with(c.answerStart)) << c.name << ": " << *answer;
  }
}

// The rest of a refused body sent a byte at a time, more often than the
// pause that ends the draining: the connection closes at the lingering limit
// all the same.
TEST(HttpServer, ATricklingClientAfterA413IsClosedAtTheLingeringLimit) {
  const auto lingering = 1s;
  LimitedServer server({.lingering = lingering});
  RawConnection client(server.port());
  client.send("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\nbody begun");
  // The server stops sending after its answer.
  const std::optional<std::string> answer = client.readToEnd(30s);
  ASSERT_TRUE(answer) << "no answer";
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 413 ")) << *answer;
  const auto answered = std::chrono::steady_clock::now();
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() - answered < 30s) {
    try {
      client.send("x");
      std::this_thread::sleep_for(100ms);
    } catch (const std::runtime_error&) {
      closed = true;
    }
  }
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - answered, 2 * lingering);
}

} // namespace
} // namespace vornale::platform::http
