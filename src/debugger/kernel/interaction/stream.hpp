#pragma once
// The three output streams on which the debugger shows text: its messages
// for the user, its log, and the output of the program under test.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction {

enum class Stream : std::uint8_t { ConsoleStream, LogStream, TargetOutput };

// "console stream", "log stream" or "target output stream".
std::string_view streamText(Stream stream);

// The character that the machine interface puts in front of a stream
// record: '~', '&' or '@'.
char streamIndicator(Stream stream);

void showsPrec(std::string& out, int prec, Stream stream);

} // namespace vornale::debugger::kernel::interaction

namespace vornale::common {

template <> struct EnumInfo<debugger::kernel::interaction::Stream> {
  static constexpr std::string_view typeName = "Stream";
  static constexpr std::array<std::string_view, 3> names = {"ConsoleStream", "LogStream",
                                                            "TargetOutput"};
  // The text form is the stream's phrase (streamText), not its name.
  static constexpr bool textForm = false;
};

} // namespace vornale::common
