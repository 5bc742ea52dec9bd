#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vornale::e2e {

namespace {

// A socket bound to the port on 127.0.0.1 (any free one for 0); -1 when
// the port is taken.
int boundSocketAt(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A claim on the port among the test processes of this machine: an
// abstract local socket named after it, which no other process can bind
// while this one holds it and which goes with the process. -1 when another
// holds the claim.
int portClaim(std::uint16_t port) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("socket failed");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "vornale-e2e-port-" + std::to_string(port);
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A socket bound to a free port of 127.0.0.1; listening when asked.
int boundSocket(std::uint16_t& port, bool listening) {
  const int fd = boundSocketAt(0);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (fd < 0 || (listening && ::listen(fd, 1) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0)
      ::close(fd);
    throw std::runtime_error("cannot bind a loopback port");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Feeds `input` and reads both outputs until they end or the deadline
// passes; gives whether they ended in time.
bool exchange(int inFd, const TavrelRun& run, int outFd, int errFd, std::string& out,
              std::string& err, std::chrono::steady_clock::time_point deadline) {
  const std::string& input = run.input;
  std::size_t written = 0;
  const bool mayEnd = !run.holdInput;
  // How much of the input may be written now.
  const auto allowed = [&] {
    if (!run.linePerPrompt)
      return input.size();
    std::size_t prompts = 0;
    for (std::size_t at = out.find("(gdb) \n"); at != std::string::npos;
         at = out.find("(gdb) \n", at + 1))
      ++prompts;
    std::size_t end = 0;
    for (std::size_t line = 0; line < prompts && end < input.size(); ++line)
      end = input.find('\n', end) + 1;
    return end;
  };
  if (input.empty() && mayEnd) {
    ::close(inFd);
    inFd = -1;
  }
  pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
  std::string* sinks[2] = {&out, &err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
      throw std::runtime_error("poll failed");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    const std::size_t limit = allowed();
    if (fds[2].fd >= 0 && written < limit && fds[2].revents != 0) {
      const ssize_t n = (fds[2].revents & POLLOUT) != 0
                            ? ::write(fds[2].fd, input.data() + written, limit - written)
                            : -1;
      if (n <= 0)
        written = input.size();
      else
        written += static_cast<std::size_t>(n);
    }
    // Nothing to write now: only the outputs are waited for.
    fds[2].events = written < allowed() ? POLLOUT : 0;
    if (fds[2].fd >= 0 && written == input.size() && mayEnd) {
      ::close(fds[2].fd);
      fds[2].fd = -1;
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0)
      ::close(fd.fd);
  return std::chrono::steady_clock::now() < deadline;
}

bool sendAll(int fd, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the server answered the opening handshake with 101 within 10 s.
bool webSocketOpened(int fd, std::uint16_t port) {
  const std::string handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
  if (!sendAll(fd, handshake))
    return false;
  std::string answer;
  while (answer.find("\r\n\r\n") == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    char buffer[1024];
    if (::poll(&ready, 1, 10'000) <= 0)
      return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer.starts_with("HTTP/1.1 101 ");
}

// A text message as a client frames it: final, masked, shorter than 126.
std::string clientTextFrame(const std::string& text) {
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  std::string frame{static_cast<char>(0x81), static_cast<char>(0x80 | text.size())};
  frame.append(mask, sizeof mask);
  for (std::size_t i = 0; i < text.size(); ++i)
    frame.push_back(static_cast<char>(text[i] ^ mask[i % 4]));
  return frame;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

std::uint16_t freeLoopbackPort() {
  // Picked at random below the ports that the system gives to outgoing
  // connections and to binds of port 0: the sessions that run side by side
  // connect to their servers all the time, and such a connection could
  // take a port that the system gave out between its pick and the
  // session's listen, which then goes on without its web server. The test
  // processes side by side pick from the same ports: each port given out is
  // claimed for this process until many later picks have gone, so that no
  // other session, of this test or another, is given it meanwhile.
  static std::mutex picking;
  static std::mt19937 random{std::random_device{}()};
  static std::deque<int> claims;
  constexpr std::size_t claimsKept = 256;
  int lowestEphemeral = 32768;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> lowestEphemeral;
  const int lowest = lowestEphemeral - 12000;
  for (int attempt = 0; lowest >= 1024 && attempt < 100; ++attempt) {
    const std::lock_guard lock(picking);
    const auto port = static_cast<std::uint16_t>(lowest + static_cast<int>(random() % 12000));
    const int claim = portClaim(port);
    if (claim < 0)
      continue;
    if (const int fd = boundSocketAt(port); fd >= 0) {
      ::close(fd);
      claims.push_back(claim);
      if (claims.size() > claimsKept) {
        ::close(claims.front());
        claims.pop_front();
      }
      return port;
    }
    ::close(claim);
  }
  std::uint16_t port = 0;
  ::close(boundSocket(port, false));
  return port;
}

HeldPort::HeldPort() : socket_(boundSocket(port_, true)) {}

HeldPort::~HeldPort() { ::close(socket_); }

int loopbackConnection(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string keyMessage(const std::string& method, std::int64_t code, std::int64_t timestamp) {
  return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":{"code":)" +
         std::to_string(code) + R"(,"timestamp":)" + std::to_string(timestamp) + "}}";
}

std::int64_t frontEndNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void sendFrontEndKeys(std::uint16_t port, FrontEndWay way, FrontEndStamps stamps,
                      const std::vector<FrontEndTransition>& keys) {
  const auto opening = std::chrono::steady_clock::now();
  for (int fd = -1; fd < 0 && std::chrono::steady_clock::now() < opening + std::chrono::seconds(10);
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if ((fd = loopbackConnection(port)) >= 0)
      ::close(fd);
  std::shared_ptr<FrontEndSocket> socket;
  if (way == FrontEndWay::WebSocket && !(socket = std::make_shared<FrontEndSocket>(port))->opened())
    return;
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t origin = frontEndNow();
  for (const FrontEndTransition& key : keys) {
    std::this_thread::sleep_until(start + key.at);
    const std::string message =
        keyMessage(key.pressed ? "key_press" : "key_release", key.code,
                   stamps == FrontEndStamps::Zero ? 0 : origin + key.at.count());
    if (socket)
      socket->send(message);
    else
      postRpc(port, message);
  }
  if (socket)
    keepOpen(std::move(socket));
}

FrontEndSocket::FrontEndSocket(std::uint16_t port) : fd_(loopbackConnection(port)) {
  if (fd_ >= 0 && !webSocketOpened(fd_, port)) {
    ::close(fd_);
    fd_ = -1;
  }
}

FrontEndSocket::~FrontEndSocket() {
  if (fd_ >= 0)
    ::close(fd_);
}

void keepOpen(std::shared_ptr<FrontEndSocket> socket) {
  static std::mutex keeping;
  static std::vector<std::shared_ptr<FrontEndSocket>> kept;
  const std::lock_guard lock(keeping);
  kept.push_back(std::move(socket));
}

bool FrontEndSocket::press(std::int64_t code, std::chrono::milliseconds hold) {
  const std::int64_t pressed = frontEndNow();
  if (fd_ < 0 || !sendAll(fd_, clientTextFrame(keyMessage("key_press", code, pressed))))
    return false;
  std::this_thread::sleep_for(hold);
  return sendAll(fd_, clientTextFrame(keyMessage("key_release", code, pressed + hold.count())));
}

bool FrontEndSocket::send(const std::string& message) {
  return fd_ >= 0 && sendAll(fd_, clientTextFrame(message));
}

bool pressFrontEndKey(std::uint16_t port, std::int64_t code, std::chrono::milliseconds hold) {
  FrontEndSocket socket(port);
  return socket.opened() && socket.press(code, hold);
}

std::string postRpc(std::uint16_t port, const std::string& message) {
  const int fd = loopbackConnection(port);
  std::string answer;
  if (fd < 0)
    return answer;
  const std::string request =
      "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(message.size()) +
      "\r\nConnection: close\r\n\r\n" + message;
  if (sendAll(fd, request)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      pollfd ready{fd, POLLIN, 0};
      char buffer[4096];
      if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
        break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0)
        break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

TavrelRun tavrelRun(std::vector<std::string> args, std::string input) {
  TavrelRun run;
  run.args = std::move(args);
  run.input = std::move(input);
  return run;
}

TavrelRun consoleRun(bool batch, const std::vector<std::string>& lines,
                     const std::string& program) {
  std::vector<std::string> args{"--nx", "--disable-web-server"};
  std::string input;
  if (batch) {
    args.push_back("--batch");
    for (const std::string& line : lines)
      args.insert(args.end(), {"-e", line});
  } else {
    for (const std::string& line : lines)
      input += line + "\n";
  }
  args.push_back(program);
  return tavrelRun(std::move(args), std::move(input));
}

PipedTavrel startPipedTavrel(const std::filesystem::path& directory,
                             const std::vector<std::string>& args,
                             const EnvironmentChanges& environment, const std::string& program) {
  // Closed on exec, so that sessions started side by side hold no end of
  // each other's pipes: a session's input ends when its own writer closes.
  int inPipe[2], outPipe[2], errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  for (const int fd : {inPipe[1], outPipe[0], errPipe[0]})
    posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

  const std::string path = program.empty() ? programDirectory() + "/tavrel" : program;
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  // A reader gone early must not end the test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  int pid = 0;
  try {
    pid = spawnProgram(path, std::move(argv), environment, actions);
  } catch (...) {
    for (const int fd : {inPipe[0], outPipe[1], errPipe[1], inPipe[1], outPipe[0], errPipe[0]})
      ::close(fd);
    throw;
  }
  for (const int fd : {inPipe[0], outPipe[1], errPipe[1]})
    ::close(fd);
  return {pid, inPipe[1], outPipe[0], errPipe[0]};
}

int reapTavrel(int pid, bool ended) {
  if (!ended)
    ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome TavrelHome::run(const TavrelRun& run) const {
  EnvironmentChanges environment = run.environment;
  environment.try_emplace("HOME", home_.path().string());
  const PipedTavrel tavrel = startPipedTavrel(home_.path(), run.args, environment);
  Outcome outcome{{}, {}, -1};
  const bool ended = exchange(tavrel.input, run, tavrel.output, tavrel.errors, outcome.out,
                              outcome.err, std::chrono::steady_clock::now() + run.limit);
  outcome.status = reapTavrel(tavrel.pid, ended);
  return outcome;
}

std::string linkDemoLayoutProgram(const ScratchDirectory& dir, const std::string& name,
                                  const std::string& source) {
  const std::string examples = std::string(VORNALE_SOURCE_DIR) + "/examples/tavrel/";
  dir.write("demo.scm", fileText(examples + "demo.scm"));
  dir.write("demo.moddesc", fileText(examples + "demo.moddesc"));
  dir.write(name + ".s", source);
  const Outcome assembled = dir.run("gorvel", {"-g", name + ".s"});
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked =
      dir.run("morkin", {"-g", "-o", name + ".mod", name + ".o", "demo.scm", "demo.moddesc"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  return (dir / (name + ".elf")).string();
}

} // namespace vornale::e2e
