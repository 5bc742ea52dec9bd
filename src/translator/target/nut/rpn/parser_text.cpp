// Text literals and the text steps built from them.

#include "common/exception.hpp"
#include "common/parse_util.hpp"
#include "common/utf8.hpp"
#include "object/symbol.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

constexpr std::uint8_t appendMarker = 0x7F;

// The calculator code of a character, if it has one that fits a byte.
std::optional<std::uint8_t> calculatorCode(char32_t c) {
  const char32_t code = unicodeToChar41(c);
  if (code > 0xFF)
    return std::nullopt;
  return static_cast<std::uint8_t>(code);
}

std::string noCalculatorCode(char32_t c) {
  return fmt::format("character without a calculator code: U+{:04X}",
                     static_cast<std::uint32_t>(c));
}

Failed failureAt(const Position& pos, std::string message) {
  return Failed{true, Error{pos, {}, {}, {std::move(message)}}};
}

// One piece of quoted text where it starts: a character, or a backslash and
// the character it escapes.
using Piece = std::tuple<Position, std::string>;

// The characters written as themselves must be UTF-8 and have calculator
// codes; the first that does not is the error, at its position.
std::optional<Failed> pieceFault(const std::vector<Piece>& pieces) {
  for (const auto& [pos, text] : pieces) {
    if (text.front() == '\\')
      continue;
    if (common::firstIllFormedUtf8(text))
      return failureAt(pos, "invalid UTF-8 in text");
    const char32_t c = common::decodeUtf8(text).front();
    if (!calculatorCode(c))
      return failureAt(pos, noCalculatorCode(c));
  }
  return std::nullopt;
}

const Parser<Bytes>& quotedText() {
  static const Parser<Bytes> parser = [] {
    auto pieces = Parser<std::vector<Piece>>(many(seq(getPosition(), common::qstringChar(U'"'))));
    return Parser<Bytes>(primitive([pieces](const State& s) -> Reply<Bytes> {
      Steps steps(s);
      const auto written = steps(single('"')) ? steps(pieces) : std::nullopt;
      if (!written || !steps(single('"')))
        return steps.failure();
      // What the decoder rejects stands at the literal's end, not at the
      // next token, which may lie lines further on.
      const Position end = steps.state().pos;
      if (!steps(spaceConsumer()))
        return steps.failure();
      std::string content;
      for (const Piece& piece : *written)
        content += std::get<1>(piece);
      const auto decoded = walkQuotes(false, U'"', content);
      if (!decoded)
        return failureAt(end, decoded.error());
      if (auto fault = pieceFault(*written))
        return std::move(*fault);
      Bytes codes;
      for (const char32_t c : common::decodeUtf8(*decoded)) {
        // Escapes can still name characters beyond the calculator's set.
        const auto code = calculatorCode(c);
        if (!code)
          return failureAt(end, noCalculatorCode(c));
        codes += static_cast<char>(*code);
      }
      return steps.success(std::move(codes));
    }));
  }();
  return parser;
}

const Parser<Bytes>& bracketedByteList() {
  static const Parser<Bytes> parser = [] {
    auto code = byteValue(common::naturalNumber()) << spaceConsumer();
    return Parser<Bytes>(map(
        charToken(U'[') >> sepBy1(code, charToken(U',')) << charToken(U']'),
        [](const std::vector<std::uint8_t>& codes) { return Bytes(codes.begin(), codes.end()); }));
  }();
  return parser;
}

} // namespace

const Parser<Bytes>& textLiteral() {
  static const Parser<Bytes> parser = quotedText() | bracketedByteList();
  return parser;
}

const Parser<RpnInstr>& textStep() {
  static const Parser<RpnInstr> parser =
      map(textLiteral(), [](Bytes codes) { return RpnInstr(RpnAlpha{std::move(codes)}); });
  return parser;
}

const Parser<RpnInstr>& appendText() {
  static const Parser<RpnInstr> parser = single('>') >> map(textLiteral(), [](const Bytes& codes) {
                                           return prefixAlpha(appendMarker, RpnAlpha{codes});
                                         });
  return parser;
}

const Parser<RpnInstr>& byteStep() {
  static const Parser<RpnInstr> parser = single('@') >> map(bracketedByteList(), [](Bytes bytes) {
                                           const bool digitEntry =
                                               std::ranges::all_of(bytes, [](char b) {
                                                 const auto code = static_cast<std::uint8_t>(b);
                                                 return code >= 0x10 && code <= 0x1C;
                                               });
                                           if (digitEntry)
                                             return RpnInstr(RpnNumber{std::move(bytes)});
                                           return RpnInstr(RpnInstrBytes{std::move(bytes)});
                                         });
  return parser;
}

RpnInstr prefixAlpha(std::uint8_t code, const RpnInstr& step) {
  const auto* text = step.get<RpnAlpha>();
  if (!text)
    common::internalError("prefixAlpha: not a text step");
  return RpnAlpha{static_cast<char>(code) + text->bytes};
}

} // namespace vornale::translator::target::nut::rpn
