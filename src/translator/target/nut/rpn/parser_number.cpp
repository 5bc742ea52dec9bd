// Number entry steps and the decimal integer literal.

#include "common/parse_util.hpp"
#include "common/unicode.hpp"
#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

// The keys of a number entry as they are pressed.
using Keys = std::vector<std::uint8_t>;

constexpr std::uint8_t pointKey = 0x1A;
constexpr std::uint8_t eexKey = 0x1B;
constexpr std::uint8_t chsKey = 0x1C;

Keys joined(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Parser<std::uint8_t>& digitCode() {
  static const Parser<std::uint8_t> parser =
      map(digitChar(), [](char32_t c) { return static_cast<std::uint8_t>(c - 32); });
  return parser;
}

const Parser<Keys>& digitCodes() {
  static const Parser<Keys> parser = many(digitCode());
  return parser;
}

// A point or a comma (naming nothing when missing), then digits.
const Parser<Keys>& fractionPart() {
  static const Parser<Keys> parser =
      lift([](char32_t, const Keys& digits) { return joined({pointKey}, digits); },
           satisfy([](char32_t c) { return c == U'.' || c == U','; }), digitCodes());
  return parser;
}

// Digits and a fraction part, else digits alone.
const Parser<Keys>& unsignedMantissa() {
  static const Parser<Keys> parser =
      attempt(
          lift([](const Keys& digits, const Keys& fraction) { return joined(digits, fraction); },
               digitCodes(), fractionPart())) |
      some(digitCode());
  return parser;
}

const Parser<Keys>& signedMantissa() {
  static const Parser<Keys> parser =
      map(single('-') >> unsignedMantissa(), [](const Keys& m) { return joined({chsKey}, m); }) |
      unsignedMantissa();
  return parser;
}

const Parser<Keys>& exponentPart() {
  static const Parser<Keys> parser = lift(
      [](char32_t, const std::optional<char32_t>& minus, const Keys& digits) {
        return joined(minus ? Keys{eexKey, chsKey} : Keys{eexKey}, digits);
      },
      satisfy([](char32_t c) { return c == U'E' || c == U'e'; }), maybe(single('-')), digitCodes());
  return parser;
}

RpnInstr numberStep(const Keys& keys) {
  Bytes bytes;
  for (const std::uint8_t k : keys)
    bytes += static_cast<char>(k);
  return RpnNumber{std::move(bytes)};
}

} // namespace

const Parser<std::vector<RpnInstr>>& numberEntry() {
  static const Parser<std::vector<RpnInstr>> parser = [] {
    auto withExponent = lift(joined, signedMantissa() << single(' '), exponentPart());
    auto negativeExponent =
        map(single('-') >> exponentPart(), [](const Keys& e) { return joined({chsKey}, e); });
    auto forms = choice(attempt(withExponent), attempt(signedMantissa()), attempt(exponentPart()),
                        attempt(negativeExponent));
    // The calculator keeps a CHS pressed after the digits (5 CHS, 1.5 EEX 3
    // CHS) where it was pressed, after them: "5-", "1.5 E3-".
    auto trailingSignChanges = map(many(single('-')), [](const std::vector<char32_t>& minus) {
      return Keys(minus.size(), chsKey);
    });
    // The number must end here: at the end of the input or at white space,
    // which stays for the caller.
    auto ended = notFollowedBy(satisfy([](char32_t c) { return !isRpnWhiteSpace(c); }));
    return Parser<std::vector<RpnInstr>>(
        map(lift(joined, forms, trailingSignChanges) << ended,
            [](const Keys& keys) { return std::vector<RpnInstr>{numberStep(keys)}; }));
  }();
  return parser;
}

const Parser<common::Integer>& decimalInteger() {
  static const Parser<common::Integer> parser =
      label("integer", map(takeWhile1(common::isAsciiDigit, "digit"), [](const std::string& ds) {
              return common::decodeDec<common::Integer>(ds);
            }));
  return parser;
}

} // namespace vornale::translator::target::nut::rpn
