/*
 * Builds small argument readers by combining simpler parsers, and runs none of them here. Readers
 * that need no argument are built once, on first use, as function-local statics and returned by
 * reference; those that capture a name or a callback are built anew and returned by value. Escape
 * decoding feeds the C string reader, which in turn feeds the string argument, and the host
 * address reader is the first choice of the remote target. Where a value can be read but not
 * represented, a second step after the read picks between a result and an error.
 */
#include "debugger/mi/arguments.hpp"

#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

ArgParser<Command> parseStepCount(std::function<Command(std::int64_t)> make) {
  return parseOptCount(1, std::move(make));
}

const ArgParser<FrameRange>& parseFrameRange() {
  // The two numbers are read left to right, so "2 5" gives low 2 and high 5.
  static const ArgParser<FrameRange> parser = lift(
      [](std::int64_t low, std::int64_t high) {
        return FrameRange{low, high};
      },
      decimalNumber("frame number"), decimalNumber("frame number"));
  return parser;
}

ArgParser<Command> parseUpdateRange(std::string name) {
  return lift(
      [name = std::move(name)](std::int64_t from, std::int64_t to) {
        // The captured name is copied, not moved, into each result, because the same parser may
        // run more than once.
        return Command(VarSetUpdateRange{name, from, to});
      },
      decimalNumber("child number"), decimalNumber("child number"));
}

const ArgParser<char32_t>& fileNameChar() {
  static const ArgParser<char32_t> parser = anySingleBut(U':');
  return parser;
}

ArgParser<LocationDesc> lineSuffix(std::string fileName) {
  // Nothing skips white space between the colon and the number, so ": 5" fails at the space.
  return map(single(U':') >> lineNumber(), [fileName = std::move(fileName)](std::int64_t line) {
    return LocationDesc{FileLocation{fileName, line}};
  });
}

const ArgParser<DisplayFormatter>& formatLetter() {
  static constexpr std::string_view letters = "xotdrN";
  static const ArgParser<DisplayFormatter> parser =
      lexeme(map(label("format character, one of \"xotdrN\"", satisfy([](char32_t c) {
                         // The range test must come before the narrowing cast: U+0178 cut to one
                         // byte is 0x78, which would pass as 'x'.
                         return c < 0x80 && letters.find(char(c)) != letters.npos;
                       })),
                 [](char32_t letter) {
                   // formatf knows every one of these letters.
                   return *formatf(Interpreter::MI, std::string(1, static_cast<char>(letter)));
                 }));
  return parser;
}

const ArgParser<std::int64_t>& signedInteger() {
  using Limits = std::numeric_limits<std::int64_t>;
  // The sign is applied before the value is narrowed to 64 bits. That is why -9223372036854775808
  // reads although its digits alone are one past the largest positive value. With no sign the
  // optional is empty, compares unequal to '-', and the number stays as it is.
  static const ArgParser<std::int64_t> parser =
      andThen(lift([](std::optional<char32_t> sign,
                      const common::Integer& n) { return sign == U'-' ? common::Integer(-n) : n; },
                   maybe(lexeme(oneOf(U"+-"))), natural()),
              [](const common::Integer& n) -> ArgParser<std::int64_t> {
                if (const std::optional<std::int64_t> held = common::toInt64(n))
                  return pure(*held);
                return fail<std::int64_t>("number " + common::integerText(n) +
                                          " is out of range (" + std::to_string(Limits::min()) +
                                          " to " + std::to_string(Limits::max()) + ")");
              });
  return parser;
}

namespace {

bool isControlChar(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// Leaving ':' out makes the host end at the first colon, so "::1:80" has no host and fails at
// once.
bool hostCharacter(char32_t c) { return c != U':' && !common::isSpaceChar(c) && !isControlChar(c); }

const ArgParser<RemoteAddress>& hostAddress() {
  static const ArgParser<RemoteAddress> parser = lift(
      [](const std::string& host, std::int64_t port) -> RemoteAddress {
        return RemoteHostAddress{std::nullopt, host, port};
      },
      takeWhile1(hostCharacter) << single(U':'), decint());
  return parser;
}

} // namespace

namespace {

// The character of a one-letter escape, as C reads it.
std::optional<char> letterEscape(char32_t letter) {
  // An escape without a case here, such as \x or \?, gives no character and escapeSequence turns
  // that into an error. The digits 8 and 9 end up here too, since they are not octal.
  switch (letter) {
  case U'a': return '\a';
  case U'b': return '\b';
  case U'f': return '\f';
  case U'n': return '\n';
  case U'r': return '\r';
  case U't': return '\t';
  case U'v': return '\v';
  case U'"': return '"';
  case U'\\': return '\\';
  case U'\'': return '\'';
  default: return std::nullopt;
  }
}

// The most significant digit comes first: 1, 0, 1 goes through 1 and 8 to 65, the letter A. Three
// digits at most are passed in, so the value stays within 511.
std::uint32_t octalValue(const std::vector<char32_t>& digits) {
  std::uint32_t value = 0;
  for (const char32_t digit : digits)
    value = value * 8 + static_cast<std::uint32_t>(digit - U'0');
  return value;
}

// What follows a backslash: one to three octal digits or an escape letter.
const ArgParser<std::string>& escapeSequence() {
  static const ArgParser<std::string> parser = [] {
    // Takes as many octal digits as stand there, up to three: \1012 is the byte 65 followed by a
    // plain 2.
    const auto octal = andThen(
        lift(
            [](char32_t first, std::optional<char32_t> second, std::optional<char32_t> third) {
              std::vector<char32_t> digits{first};
              for (const auto& more : {second, third})
                if (more)
                  digits.push_back(*more);
              return digits;
            },
            octDigitChar(), maybe(octDigitChar()), maybe(octDigitChar())),
        [](const std::vector<char32_t>& digits) {
          const std::uint32_t value = octalValue(digits);
          // Three digits can reach 0777, but a byte ends at 0377 (255), so \400 is refused instead
          // of being cut to 0.
          if (value > 0377)
            return ArgParser<std::string>(
                fail<std::string>("octal escape out of range: \\" +
                                  common::encodeUtf8({digits.begin(), digits.end()})));
          // The value becomes one raw byte, not an encoded code point, so a client can spell a
          // UTF-8 character byte by byte: \303\251 yields the two bytes of é.
          return ArgParser<std::string>(pure(std::string(1, static_cast<char>(value))));
        });
    const auto letter = andThen(label("escape character", anySingle()), [](char32_t c) {
      if (const std::optional<char> escaped = letterEscape(c))
        return ArgParser<std::string>(pure(std::string(1, *escaped)));
      return ArgParser<std::string>(fail<std::string>("unknown escape sequence: \\" +
                                                      common::encodeUtf8(std::u32string(1, c))));
    });
    // Octal goes first and gives way only when the first character is no octal digit. Once a digit
    // is read its failure is final, so \400 is not tried again as a letter.
    return ArgParser<std::string>(choice(octal, letter));
  }();
  return parser;
}

} // namespace

const ArgParser<std::string>& cString() {
  static const ArgParser<std::string> parser = [] {
    // The quote is left out so that the repetition stops at the closing one, and the backslash so
    // that it can be read only as the start of an escape.
    const auto plain = map(satisfy([](char32_t c) { return c != U'"' && c != U'\\'; }),
                           [](char32_t c) { return common::encodeUtf8(std::u32string(1, c)); });
    const auto piece = choice(single(U'\\') >> escapeSequence(), plain);
    // Zero pieces are accepted, so "" reads as an empty string. Without the closing quote the
    // reader fails with input consumed.
    return ArgParser<std::string>(single(U'"') >>
                                  map(many(piece), [](const std::vector<std::string>& pieces) {
                                    std::string text;
                                    for (const std::string& part : pieces)
                                      text += part;
                                    return text;
                                  }) << single(U'"'));
  }();
  return parser;
}

const ArgParser<std::string>& stringArgument() {
  // cString leaves the white space after it, hence the lexeme around it. An opening quote commits
  // to the C string: a bad escape or a missing end quote is reported, not read again as a word.
  static const ArgParser<std::string> parser = lexeme(cString()) | word();
  return parser;
}

const ArgParser<std::string>& bareWord() {
  // Quotes and backslashes are ordinary characters here, so a"b c reads as a"b.
  static const ArgParser<std::string> parser =
      takeWhile1([](char32_t c) { return !common::isSpaceChar(c); });
  return parser;
}

const ArgParser<std::string>& wordOrQuoted() {
  static const ArgParser<std::string> parser = [] {
    const auto quotedChar = [](char32_t c) { return common::isPrintable(c) && c != U'"'; };
    const auto wordChar = [](char32_t c) {
      return common::isPrintable(c) && !common::isSpaceChar(c) && c != U'"';
    };
    // No backtracking is needed, because a bare word cannot start with a quote. A quote also ends
    // a bare word: ab"c reads ab and leaves "c.
    return ArgParser<std::string>(
        choice(single(U'"') >> (takeWhile1(quotedChar) << single(U'"')), takeWhile1(wordChar)));
  }();
  return parser;
}

const ArgParser<Format>& formatSpecification() {
  static const ArgParser<Format> parser = [] {
    // The spellings come from miFormatShow, so reading and writing a format name cannot drift
    // apart. A format missing from this list has no name here, as with FormatRaw, which only
    // formatLetter yields.
    std::vector<ArgParser<Format>> names;
    for (const Format format :
         {Format::FormatBinary, Format::FormatSigned, Format::FormatHexadecimal,
          Format::FormatOctal, Format::FormatNatural, Format::FormatZeroHexadecimal})
      names.emplace_back(withValue(symbol(miFormatShow(format)), format));
    return ArgParser<Format>(label("format specification", choice(std::move(names))));
  }();
  return parser;
}

const ArgParser<RemoteAddress>& remoteTarget() {
  // A device path such as /dev/ttyS0 is read as a host until the colon turns out to be missing;
  // attempt gives those characters back so that filepath can start over. The address form wins
  // when both would fit.
  static const ArgParser<RemoteAddress> parser =
      choice(attempt(hostAddress()), map(filepath(), [](std::string device) -> RemoteAddress {
               return RemoteDevice{std::move(device)};
             }));
  return parser;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
