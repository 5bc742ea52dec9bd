// Number literals, machine integers and breakpoint numbers of command
// arguments.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "common/parse_util.hpp"
#include "common/unicode.hpp"

#include <limits>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction {

using namespace common::parse;

// Keeps the value at full size, so a literal past 64 bits still parses here and is bounded later
// by atMost. The static is built on the first call, and each call returns the same object.
const ArgParser<common::Integer>& natural() {
  static const ArgParser<common::Integer> parser = lexeme(common::naturalNumber());
  return parser;
}

namespace {

// n when it is at most `largest`, else the failure that names it.
ArgParser<std::int64_t> heldOrRefused(const common::Integer& n, const std::string& what,
                                      std::int64_t largest) {
  // The comparison uses the full-size number, so lowInt64 is reached when n fits and cannot cut
  // off high bits: 18446744073709551617 is refused, not read as 1.
  if (n <= largest)
    return pure(common::lowInt64(n));
  return fail<std::int64_t>(what + " " + common::integerText(n) + " is out of range (0 to " +
                            std::to_string(largest) + ")");
}

} // namespace

ArgParser<std::int64_t> atMost(const ArgParser<common::Integer>& number, std::string what,
                               std::int64_t largest) {
  return andThen(number, [what = std::move(what), largest](const common::Integer& n) {
    return heldOrRefused(n, what, largest);
  });
}

const ArgParser<std::int64_t>& decint() {
  static const ArgParser<std::int64_t> parser =
      atMost(natural(), "number", std::numeric_limits<std::int64_t>::max());
  return parser;
}

const ArgParser<std::int64_t>& parseInt() { return decint(); }

// Reads digits together with the identifier characters that touch them, so "0x10" splits into "0"
// and "x10" and is refused whole instead of giving 0 with "x10" left over.
ArgParser<std::int64_t> decimalNumber(std::string what) {
  return lexeme(label(
      "decimal integer",
      andThen(lift(
                  [](std::string digits, std::string rest) {
                    return std::pair{std::move(digits), std::move(rest)};
                  },
                  takeWhile1(common::isAsciiDigit, "digit"), takeWhile(common::isIdent)),
              [what = std::move(what)](
                  const std::pair<std::string, std::string>& written) -> ArgParser<std::int64_t> {
                const auto& [digits, rest] = written;
                if (!rest.empty())
                  return fail<std::int64_t>("invalid number \"" + digits + rest + "\"");
                // Leading zeros stay decimal here: "010" gives 10, where decint gives 8.
                return heldOrRefused(common::decodeDec<common::Integer>(digits), what,
                                     std::numeric_limits<std::int64_t>::max());
              })));
}

const ArgParser<std::int64_t>& lineNumber() {
  static const ArgParser<std::int64_t> parser = decimalNumber("line number");
  return parser;
}

const ArgParser<std::int64_t>& threadNumber() {
  static const ArgParser<std::int64_t> parser =
      label("thread number", decimalNumber("thread number"));
  return parser;
}

// Has no upper bound and stops at the first character that is no digit: "0x12" gives 0 and leaves
// "x12".
const ArgParser<common::Integer>& decimal() {
  static const ArgParser<common::Integer> parser =
      lexeme(label("decimal integer",
                   map(takeWhile1(common::isAsciiDigit, "digit"), [](const std::string& digits) {
                     return common::decodeDec<common::Integer>(digits);
                   })));
  return parser;
}

const ArgParser<BPId>& parseBPNo() {
  // The outer label replaces "decimal integer" in the error when no digit is found. A refused
  // number keeps its own message, since its digits are already consumed.
  static const ArgParser<BPId> parser =
      label("breakpoint number",
            map(decimalNumber("breakpoint number"), [](std::int64_t n) { return BPId{BPNo{n}}; }));
  return parser;
}

} // namespace vornale::debugger::kernel::interaction
