// A semihosted program that opens a host file again and again without
// closing it, in a tavrel session with its web server: the open past the
// cap stores minus EMFILE ("too many open files"), tavrel holds no more
// descriptors on the file than the cap, and the web server still answers.

#include "semihosted_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include "debugger/target/semihosting_open_close.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::e2e {
namespace semihosted_file_cap_test {
namespace {

namespace fixture = debugger::target::semihosting_fixture;
using Clock = std::chrono::steady_clock;

enum class Read : std::uint8_t { Some, End, Late };

// Appends what the descriptor gives next to `arrived`.
Read readSome(int fd, std::string& arrived, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0)
    return Read::Late;
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
    return Read::Some;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0)
    return Read::End;
  arrived.append(buffer, static_cast<std::size_t>(n));
  return Read::Some;
}

// Reads until `enough` holds of what arrived; false when the descriptor
// ends or the deadline passes first.
bool readUntil(int fd, std::string& arrived, const std::function<bool(const std::string&)>& enough,
               Clock::time_point deadline) {
  while (!enough(arrived))
    if (readSome(fd, arrived, deadline) != Read::Some)
      return false;
  return true;
}

// Reads until the descriptor ends; false when the deadline passes first.
bool readToEnd(int fd, std::string& arrived, Clock::time_point deadline) {
  for (;;)
    switch (readSome(fd, arrived, deadline)) {
    case Read::Some: break;
    case Read::End: return true;
    case Read::Late: return false;
    }
}

std::function<bool(const std::string&)> holds(const std::string& text) {
  return [text](const std::string& arrived) { return arrived.find(text) != std::string::npos; };
}

void writeAll(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// How many of the process's descriptors are open on the file.
std::size_t descriptorsOn(int pid, const std::filesystem::path& file) {
  const std::filesystem::path wanted = std::filesystem::canonical(file);
  std::size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec) == wanted)
      ++count;
  }
  return count;
}

// The whole answer of the web server at the port to a GET of /.
std::string getGreeting(std::uint16_t port) {
  const int fd = loopbackConnection(port);
  std::string answer;
  if (fd >= 0) {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size()))
      readToEnd(fd, answer, Clock::now() + std::chrono::seconds(30));
    ::close(fd);
  }
  return answer;
}

TEST(SemihostedFileCap, AnOpenPastTheCapFailsWithTooManyFilesAndTheWebServerAnswers) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory home("tavrel-cap-");
  const std::uint64_t name = fixture::semiBufferAddress;
  const std::vector<SemiHostedRequest> opens(debugger::target::maxHostFiles + 1,
                                             {3, {name, 2, 0, 0}, {{name, "held.txt"}}});
  linkSemiHostedProgram(home, opens);
  const std::uint16_t port = freeLoopbackPort();
  const PipedTavrel tavrel = startPipedTavrel(
      home.path(), {"--nx", "-p", std::to_string(port), (home / "prog.elf").string()},
      {{"HOME", home.path().string()}});
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  std::string out;
  writeAll(tavrel.input, "break DONE\nrun\nprint ((struct _Debug_open_arg*)arg)->result\n");
  const bool answered =
      readUntil(tavrel.output, out, holds("listening for user interface connections"), deadline) &&
      readUntil(
          tavrel.output, out,
          [](const std::string& arrived) {
            const std::size_t value = arrived.find("$1 = ");
            return value != std::string::npos && arrived.find('\n', value) != std::string::npos;
          },
          deadline);
  EXPECT_TRUE(answered) << out;
  EXPECT_NE(out.find("program hit breakpoint 1"), std::string::npos) << out;
  EXPECT_NE(out.find("(int) $1 = -24\n"), std::string::npos) << out;
  EXPECT_EQ(descriptorsOn(tavrel.pid, home / "held.txt"), debugger::target::maxHostFiles);

  const std::string greeting = getGreeting(port);
  EXPECT_TRUE(greeting.starts_with("HTTP/1.1 200 OK\r\n")) << greeting;
  EXPECT_TRUE(greeting.ends_with("\r\n\r\nHello, Web!")) << greeting;

  writeAll(tavrel.input, "quit\n");
  ::close(tavrel.input);
  const bool ended = readToEnd(tavrel.output, out, deadline);
  ::close(tavrel.output);
  ::close(tavrel.errors);
  EXPECT_EQ(reapTavrel(tavrel.pid, ended), 0) << out;
}

} // namespace
} // namespace semihosted_file_cap_test
} // namespace vornale::e2e
