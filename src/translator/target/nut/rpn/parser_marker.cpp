// Preprocessor line markers: where the following text came from.

#include "common/parse_util.hpp"
#include "common/utf8.hpp"
#include "object/expr/parser.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <any>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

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

// The line feeds that move on to a line in the numbering that a marker
// starts at `from`: each one followed by more text, up to the line of the
// next marker (a line that starts with "# ") or the end of the text.
std::uint64_t lineFeedsNumbered(std::string_view text, std::size_t from) {
  std::uint64_t count = 0;
  for (std::size_t at = text.find('\n', from); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('\n', at + 1)) {
    ++count;
    if (text.substr(at + 1).starts_with("# "))
      break;
  }
  return count;
}

constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();

std::string outOfRange(const common::Integer& number) {
  return "line number out of range in line marker: " + common::integerText(number);
}

// The place the input lends the marker that starts at `start` when the
// marker comes of a line directive (the input may lend none).
const DirectivePlace* directivePlace(const State& start) {
  const ParseLends* const* lends = std::any_cast<const ParseLends*>(&start.input->environment);
  if (!lends || !*lends || !(*lends)->directives)
    return nullptr;
  const auto place = (*lends)->directives->find(start.pos.offset);
  return place == (*lends)->directives->end() ? nullptr : &place->second;
}

// Where the refusal of the marker that starts at `start` stands: at the
// line its directive starts on when the input lends that place (the
// directive may run on over lines and stand after lines the text leaves
// out), else at its number.
Position refusalAt(const State& start, const DirectivePlace* place, const Position& numberAt) {
  if (!place)
    return numberAt;
  // At the number's offset still, which is where the parse stopped.
  return Position{numberAt.offset, place->line, 1, start.input->sourceNumber(place->file)};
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
    if (!steps(chunk("# ")) || !steps(spaceWithoutMarkers()))
      return steps.failure();
    const Position numberAt = steps.state().pos;
    const auto number = steps(decimalInteger());
    if (!number)
      return steps.failure();
    const DirectivePlace* const place = directivePlace(s);
    const auto line = markerLine(*number);
    if (!line)
      return Failed{true, Error{refusalAt(s, place, numberAt), {}, {}, {outOfRange(*number)}}};
    const auto file = steps(spaceWithoutMarkers()) ? steps(quotedFileName()) : std::nullopt;
    if (!file || !steps(blanks()) || !steps(skipMany(decimalInteger() >> blanks())))
      return steps.failure();
    const std::size_t endAt = steps.state().pos.offset;
    if (!steps(end))
      return steps.failure();
    // After a line feed the next line starts here; otherwise the line feed
    // still to come (taken by the space consumer) moves to line N.
    const Position at = steps.state().pos;
    const bool tookLineFeed = at.offset > endAt && s.input->text[at.offset - 1] == '\n';
    // The lines it numbers must all have a number that a position holds:
    // a directive's, to the end of its file; the text's else, up to the
    // next marker.
    const std::uint64_t first = tookLineFeed ? *line : *line - 1;
    const bool passes = place ? place->linesAfter != 0 && place->linesAfter - 1 > largest - *line
                              : lineFeedsNumbered(s.input->text, at.offset) > largest - first;
    if (passes)
      return Failed{true, Error{refusalAt(s, place, numberAt),
                                {},
                                {},
                                {outOfRange(*number) + ": the lines after it pass line " +
                                 std::to_string(largest)}}};
    const auto moved =
        tookLineFeed ? setSourcePos(*file, *line, 1) : setSourcePos(*file, *line - 1, at.column);
    if (!steps(moved) || !steps(spaceWithoutMarkers()))
      return steps.failure();
    return steps.success(Unit{});
  });
}

} // namespace vornale::translator::target::nut::rpn
