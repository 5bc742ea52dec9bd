/*
 * Runs FdLineSource over real pipes and checks the lines it returns, the prompts it shows and the
 * history it keeps. Most tests fill a pipe up front through PipedInput; the long line comes from a
 * second thread while the source is reading. No test passes a gate, so the waits and hang-ups of
 * the main thread are not covered here.
 */
#include "debugger/terminal/line_source.hpp"

#include "common/io_failure.hpp"
#include "debugger/terminal/line_source_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::terminal::line_source_test {
namespace {

struct PlainLines : testing::Terminal {
  // Every line of the input, "<end>" for each end of input read.
  std::vector<std::string> readAll(FdLineSource& lines, int ends) {
    std::vector<std::string> read;
    // Counts ends, not lines, so a caller can go on reading past the first end of input.
    while (ends > 0) {
      const std::optional<std::string> line = lines.readLine("> ");
      read.push_back(line ? *line : "<end>");
      ends -= line ? 0 : 1;
    }
    return read;
  }
};

TEST_F(PlainLines, SplitsTheInputAtLineEnds) {
  struct Row {
    std::string input;
    std::vector<std::string> lines;
  };
  // Only '\n' ends a line, so the '\r' of "a\r\nb" stays in the text. Empty and blank lines are
  // returned as they are.
  const std::vector<Row> rows = {
      {"", {"<end>", "<end>"}},
      {"one\ntwo\n", {"one", "two", "<end>", "<end>"}},
      {"no line end", {"no line end", "<end>", "<end>"}},
      {"\n\n  \n", {"", "", "  ", "<end>", "<end>"}},
      {"a\r\nb", {"a\r", "b", "<end>", "<end>"}},
  };
  for (const Row& row : rows) {
    const testing::PipedInput input(row.input);
    FdLineSource lines(input.fd(), screen);
    // Two ends are asked for, to show that the end of input repeats, also after a last line
    // without a line end.
    EXPECT_EQ(readAll(lines, 2), row.lines) << row.input;
  }
}

// With a buffer of 4096 bytes, 20000 bytes take at least five reads, so the line must be joined in
// pending_ before it is returned.
TEST_F(PlainLines, ReadsALineLongerThanOneRead) {
  const std::string longLine(20000, 'x');
  // Written from a thread of its own: the line does not fit into the pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::jthread writer([&] {
    const std::string text = longLine + "\nnext\n";
    for (std::size_t done = 0; done < text.size();)
      done += static_cast<std::size_t>(::write(fds[1], text.data() + done, text.size() - done));
    ::close(fds[1]);
  });
  FdLineSource lines(fds[0], screen);
  EXPECT_EQ(lines.readLine(""), longLine);
  EXPECT_EQ(lines.readLine(""), "next");
  // A pipe reports its end only when no write end is open, so this read waits for the writer's
  // close.
  EXPECT_EQ(lines.readLine(""), std::nullopt);
  writer.join();
  ::close(fds[0]);
}

TEST_F(PlainLines, ShowsThePromptBeforeEachRead) {
  const testing::PipedInput input("a\n");
  FdLineSource lines(input.fd(), screen);
  lines.readLine("(tavrel) ");
  // Meets the end of input, yet its prompt is shown as well.
  lines.readLine("> ");
  EXPECT_EQ(screenText(), "(tavrel) > ");
}

TEST_F(PlainLines, KeepsTheLinesThatAreNotBlankInItsHistory) {
  const testing::PipedInput input("first\n\n \t\nsecond\n");
  FdLineSource lines(input.fd(), screen);
  EXPECT_FALSE(lines.isTerminal());
  readAll(lines, 1);
  EXPECT_EQ(lines.history(), (LineHistory{"first", "second"}));
  lines.setHistory({"kept"});
  EXPECT_EQ(lines.history(), (LineHistory{"kept"}));
}

TEST_F(PlainLines, AFailedReadIsAnError) {
  // Descriptor -1 is never open, so the read fails with EBADF instead of giving an end of input.
  FdLineSource lines(-1, screen);
  EXPECT_THROW(lines.readLine("> "), common::IOFailure);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::line_source_test
