#pragma once
// What the tests of the MI command rows share: a decoded line as one text
// (the command described, with the frame and thread contexts of its
// token, or the line's error), and tables of such lines.

#include "common/show.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/line.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::test {

// The decoder of an empty target configuration.
inline const MIDecoder& plainDecoder() {
  static const DebuggerConfig config{};
  static const MIDecoder decoder(config);
  return decoder;
}

// "Step 3", "Step 3 | frame 1 | thread id 2", or "error: " and the text,
// for "-" and the line.
inline std::string decodedLine(const MIDecoder& decoder, const console::ConsoleCommandTree& tree,
                               std::string_view line) {
  const MIDecoded result =
      parseMI(decoder, nullptr, common::Language::C, tree, "-" + std::string(line));
  if (const auto* error = std::get_if<std::string>(&result.result))
    return "error: " + *error;
  std::string out = testing::describe(std::get<Command>(result.result));
  if (result.token.tokenFrame)
    out += " | frame " + common::show(result.token.tokenFrame->value());
  for (const ThreadContext& context : result.token.tokenThreadContext)
    out += " | " + common::show(context);
  return out;
}

struct DecodedRow {
  std::string line; // after the "-"
  std::string expected;
};

inline void expectDecoded(const MIDecoder& decoder, const console::ConsoleCommandTree& tree,
                          const std::vector<DecodedRow>& rows) {
  for (const DecodedRow& row : rows) {
    SCOPED_TRACE("line \"-" + row.line + "\"");
    EXPECT_EQ(decodedLine(decoder, tree, row.line), row.expected);
  }
}

// The decoder of the Nut target, whose expression readers know its
// address syntax, and lines decoded by it without console commands.
inline const MIDecoder& nutDecoder() {
  static const MIDecoder decoder(console::testing::nutConfig());
  return decoder;
}

inline std::string decodedNut(std::string_view line) {
  static const console::ConsoleCommandTree noConsoleCommands{};
  return decodedLine(nutDecoder(), noConsoleCommands, line);
}

inline void expectDecodedNut(const std::vector<DecodedRow>& rows) {
  for (const DecodedRow& row : rows) {
    SCOPED_TRACE("line \"-" + row.line + "\"");
    EXPECT_EQ(decodedNut(row.line), row.expected);
  }
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi::test
