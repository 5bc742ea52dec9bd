/*
 * Maps each stream to its phrase and its record character by using the enumerator's value as an
 * array index, so both tables must follow the order in which `Stream` declares its enumerators.
 */
#include "debugger/kernel/interaction/stream.hpp"

namespace vornale::debugger::kernel::interaction {

std::string_view streamText(Stream stream) {
  static constexpr std::array<std::string_view, 3> texts = {"console stream", "log stream",
                                                            "target output stream"};
  return texts[static_cast<std::size_t>(stream)];
}

char streamIndicator(Stream stream) {
  static constexpr std::array<char, 3> indicators = {'~', '&', '@'};
  return indicators[static_cast<std::size_t>(stream)];
}

// The precedence goes unused: the phrase gets no parentheses inside another value.
void showsPrec(std::string& out, int, Stream stream) { out += streamText(stream); }

} // namespace vornale::debugger::kernel::interaction
