/*
 * Combines small parsers from common::parse into those for MI command arguments. Parsers without
 * parameters are built once and returned by reference; the others are built on each call and own
 * what they capture.
 */
#include "debugger/kernel/interaction/interpreter/mi/arguments.hpp"

#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

const ArgParser<std::int64_t>& threadNumber() {
  static const ArgParser<std::int64_t> parser = label("thread number", decint());
  return parser;
}

ArgParser<Command> parseStepCount(std::function<Command(std::int64_t)> make) {
  return parseOptCount(1, std::move(make));
}

const ArgParser<FrameRange>& parseFrameRange() {
  static const ArgParser<FrameRange> parser =
      lift([](std::int64_t low, std::int64_t high) { return FrameRange{low, high}; }, decint(),
           decint());
  return parser;
}

ArgParser<Command> parseUpdateRange(std::string name) {
  return lift(
      [name = std::move(name)](std::int64_t from, std::int64_t to) {
        // The name is copied, not moved out, so the parser can be run again.
        return Command(VarSetUpdateRange{name, from, to});
      },
      decint(), decint());
}

// Excludes the colon so that it is left for lineSuffix to read.
const ArgParser<char32_t>& fileNameChar() {
  static const ArgParser<char32_t> parser = anySingleBut(U':');
  return parser;
}

ArgParser<LocationDesc> lineSuffix(std::string fileName) {
  return map(single(U':') >> decint(), [fileName = std::move(fileName)](std::int64_t line) {
    return LocationDesc{FileLocation{fileName, line}};
  });
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
