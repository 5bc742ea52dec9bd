// Preprocessor line markers: where the following text came from.

#include "common/parse_util.hpp"
#include "common/utf8.hpp"
#include "object/expr/parser.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <limits>

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

// The name up to the closing `quote`, which is consumed.
Parser<std::string> quotedWith(char32_t quote) {
  auto piece = choice(map(single(quote), [](char32_t) { return std::optional<char32_t>(); }),
                      map(expr::literalChar(), [](char32_t c) { return std::optional(c); }));
  return primitive([quote, piece](const State& s) -> Reply<std::string> {
    Steps steps(s);
    if (!steps(single(quote)))
      return steps.failure();
    std::u32string name;
    for (;;) {
      const auto next = steps(piece);
      if (!next)
        return steps.failure();
      if (!*next)
        return steps.success(common::encodeUtf8(name));
      name += **next;
    }
  });
}

// The line number of a marker as a line of the position: 0 (also modulo
// 2^64) names no line, and no position holds one beyond 2^32 - 1.
std::optional<std::uint32_t> markerLine(const common::Integer& n) {
  static const common::Integer modulus = common::Integer(1) << 64;
  const common::Integer line = n % modulus;
  if (line == 0 || line > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(line.get_ui());
}

} // namespace

const Parser<Unit>& blanks() {
  static const Parser<Unit> parser = hidden(skipMany(single(U' ')));
  return parser;
}

const Parser<char32_t>& lineFeed() {
  static const Parser<char32_t> parser = single(U'\n');
  return parser;
}

const Parser<std::string>& quotedFileName() {
  static const Parser<std::string> parser = choice(quotedWith(U'"'), quotedWith(U'\''));
  return parser;
}

Parser<Unit> lineMarker(Parser<Unit> end) {
  return primitive([end = std::move(end)](const State& s) -> Reply<Unit> {
    Steps steps(s);
    if (!steps(chunk("# ")) || !steps(spaceConsumer()))
      return steps.failure();
    const Position numberAt = steps.state().pos;
    const auto number = steps(decimalInteger());
    if (!number)
      return steps.failure();
    const auto line = markerLine(*number);
    if (!line)
      return Failed{true, Error{numberAt,
                                {},
                                {},
                                {"line number out of range in line marker: " +
                                 common::integerText(*number)}}};
    const auto file = steps(spaceConsumer()) ? steps(quotedFileName()) : std::nullopt;
    if (!file || !steps(blanks()) || !steps(skipMany(decimalInteger() >> blanks())))
      return steps.failure();
    const std::size_t endAt = steps.state().pos.offset;
    if (!steps(end))
      return steps.failure();
    // After a line feed the next line starts here; otherwise the line feed
    // still to come (taken by the space consumer) moves to line N.
    const Position at = steps.state().pos;
    const bool tookLineFeed = at.offset > endAt && s.input->text[at.offset - 1] == '\n';
    const auto moved =
        tookLineFeed ? setSourcePos(*file, *line, 1) : setSourcePos(*file, *line - 1, at.column);
    if (!steps(moved) || !steps(spaceConsumer()))
      return steps.failure();
    return steps.success(Unit{});
  });
}

} // namespace vornale::translator::target::nut::rpn
