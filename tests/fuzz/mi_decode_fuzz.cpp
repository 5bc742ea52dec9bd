// Fuzz target of the machine-interface line decoder, on any bytes as the
// line, with the console's whole command table as the debugger builds it
// (the plug-in commands and the simulator target's module commands
// included) and the Nut target description.
//
// Every line decodes or gives a non-empty error text, and raises nothing.
// A line that begins (after blanks) with a complete number literal keeps
// that number as its token, decoded or not.

#include "common/language.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/mi/line.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace interaction = vornale::debugger::kernel::interaction;
namespace console = interaction::interpreter::console;
namespace mi = interaction::interpreter::mi;

using console::testing::nutConfig;

const console::ConsoleCommandTree& consoleCommands() {
  static const console::ConsoleCommandTree tree =
      console::consoleCommands(vornale::debugger::expression::nutRegisterDescription(), nutConfig(),
                               true, console::testing::targetCommands(nutConfig()));
  return tree;
}

const mi::MIDecoder& decoder() {
  static const mi::MIDecoder built(nutConfig());
  return built;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 99;
}

// The number literal after the line's spaces and tabs: "0x" or "0b" and at
// least one digit of that base, "0" and octal digits, or decimal digits.
// Absent when the line begins otherwise or the literal is cut off after its
// prefix; a present nothing when its value passes the largest 64-bit
// integer, which no token takes.
std::optional<std::optional<std::int64_t>> leadingLiteral(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos || line[at] < '0' || line[at] > '9')
    return std::nullopt;
  unsigned base = 10;
  if (line[at] == '0') {
    ++at;
    base = 8;
    if (at < line.size() && (line[at] == 'x' || line[at] == 'X'))
      base = 16;
    else if (at < line.size() && (line[at] == 'b' || line[at] == 'B'))
      base = 2;
    if (base != 8 && (++at >= line.size() || digitValue(line[at]) >= static_cast<int>(base)))
      return std::nullopt;
  }
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t value = 0;
  for (; at < line.size() && digitValue(line[at]) < static_cast<int>(base); ++at) {
    const auto digit = static_cast<std::uint64_t>(digitValue(line[at]));
    if (value > (largest - digit) / base)
      return std::optional<std::int64_t>();
    value = value * base + digit;
  }
  return std::optional<std::int64_t>(static_cast<std::int64_t>(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const mi::MIDecoded decoded =
      mi::parseMI(decoder(), nullptr, vornale::common::Language::C, consoleCommands(), line);
  if (const auto* error = std::get_if<std::string>(&decoded.result))
    check(!error->empty());
  if (const auto literal = leadingLiteral(line))
    check(decoded.token.tokenNumber == *literal);
  return 0;
}
