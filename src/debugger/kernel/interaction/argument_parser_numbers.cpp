// Number literals, machine integers and breakpoint numbers of command
// arguments.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/parse_util.hpp"
#include "common/unicode.hpp"

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

const ArgParser<common::Integer>& natural() {
  static const ArgParser<common::Integer> parser = lexeme(common::naturalNumber());
  return parser;
}

const ArgParser<std::int64_t>& decint() {
  static const ArgParser<std::int64_t> parser =
      map(natural(), [](const common::Integer& n) { return common::lowInt64(n); });
  return parser;
}

const ArgParser<std::int64_t>& parseInt() { return decint(); }

const ArgParser<common::Integer>& decimal() {
  static const ArgParser<common::Integer> parser =
      lexeme(label("decimal integer",
                   map(takeWhile1(common::isAsciiDigit, "digit"), [](const std::string& digits) {
                     return common::decodeDec<common::Integer>(digits);
                   })));
  return parser;
}

const ArgParser<BPId>& parseBPNo() {
  static const ArgParser<BPId> parser =
      label("breakpoint number", map(decint(), [](std::int64_t n) { return BPId{BPNo{n}}; }));
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
