#pragma once
// For the terminal front end's tests: a state cell, a scratch directory and
// an in-memory terminal handle.

#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/kernel/interaction/terminal/main_thread.hpp"
#include "debugger/kernel/interaction/terminal/state.hpp"
#include "debugger/kernel/state.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::testing {

inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The commands written to `channel`, described, up to a marker written now.
inline std::vector<std::string> sentCommands(CommandChannel& channel) {
  using interaction::testing::describe;
  channel.write({noToken, Echo{"marker"}});
  std::vector<std::string> commands;
  for (auto pair = channel.read(); describe(pair.second) != describe(Echo{"marker"});
       pair = channel.read())
    commands.push_back(describe(pair.second));
  return commands;
}

inline Token numbered(std::int64_t number) {
  Token token;
  token.tokenNumber = number;
  return token;
}

// A table of plain breakpoints with these numbers.
inline BreakpointTable tableOf(const std::vector<std::int64_t>& numbers) {
  BreakpointTable table;
  for (const std::int64_t number : numbers) {
    Breakpoint breakpoint;
    breakpoint.bpId = BPNo{number};
    table.emplace(BPNo{number}, breakpoint);
  }
  return table;
}

// Waits on a pipe that nothing is written to, so that only what the gate
// raises ends the wait.
inline void awaitOnlyTheGate(MainThreadGate& gate) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  try {
    gate.awaitReadable(pipeEnds[0]);
  } catch (...) {
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    throw;
  }
}

struct Terminal : ::testing::Test {
  StateCell cell{newCmdState(std::make_shared<const ConsoleCommandTree>(), {})};
  std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("terminal_" + std::to_string(::getpid()) + "_" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Stands for the terminal: a file that the test reads back.
  std::FILE* screen = std::tmpfile();

  // A test may work in the scratch directory; the next starts where this
  // one did.
  std::filesystem::path startDirectory = std::filesystem::current_path();

  void SetUp() override { std::filesystem::create_directories(directory); }
  void TearDown() override {
    std::filesystem::current_path(startDirectory);
    std::fclose(screen);
    std::filesystem::remove_all(directory);
  }

  std::string screenText() {
    std::fflush(screen);
    std::rewind(screen);
    std::string text;
    for (int c; (c = std::fgetc(screen)) != EOF;)
      text += static_cast<char>(c);
    return text;
  }
  std::string path(const std::string& name) const { return (directory / name).string(); }
  // Logging on to `name` in the scratch directory.
  std::shared_ptr<TerminalLog> logTo(const std::string& file, bool commands = true) {
    const std::string name = file.starts_with("/") ? file : path(file);
    auto log = std::make_shared<TerminalLog>(name, logFileOpener(name, true)());
    lockedUpdate(cell, [&](const CmdState& s) {
      CmdState next = s;
      next._logHandle = log;
      next._logCommands = commands;
      return next;
    });
    return log;
  }
  CmdState state() {
    return lockedRead(cell, [](const CmdState& s) { return s; });
  }
};

} // namespace vornale::debugger::kernel::interaction::terminal::testing
