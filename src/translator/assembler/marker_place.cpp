#include "translator/assembler/marker_place.hpp"

#include "common/read_integer.hpp"
#include "common/unicode.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

namespace {

// The text is one line: no line end comes in it.
bool isBlank(char c) { return common::isAsciiSpace(c); }
bool isDigit(char c) { return common::isAsciiDigit(static_cast<unsigned char>(c)); }
bool isWordChar(char c) {
  return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i]))
    ++i;
  return text.substr(i);
}

// One source line as the preprocessor's lexer reads it.
struct LineShape {
  enum class Kind : std::uint8_t { Empty, Directive, Code };
  // Empty: nothing but white space and comments.
  Kind kind = Kind::Empty;
  // The text after a directive's '#'.
  std::string_view directive{};
  // Whether a block comment runs on past the line's end.
  bool endsInComment = false;
};

// Past the quoted literal that starts at `at`, closed on the same line; a
// quote that no other closes is a character of its own, as the
// preprocessor reads assembly.
std::size_t pastLiteral(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == text[at])
      return i + 1;
  }
  return at + 1;
}

// The line's shape, `inComment` telling whether it starts inside a block
// comment. A '#' is a directive only as the line's first token: after a
// comment that began on an earlier line it is not.
LineShape shapeOf(std::string_view text, bool inComment) {
  LineShape shape;
  const bool startsInComment = inComment;
  std::size_t i = 0;
  while (i < text.size()) {
    if (inComment) {
      const std::size_t end = text.find("*/", i);
      if (end == std::string_view::npos)
        break;
      inComment = false;
      i = end + 2;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (isBlank(rest.front())) {
      ++i;
      continue;
    }
    if (rest.starts_with("//"))
      break;
    if (rest.starts_with("/*")) {
      inComment = true;
      i += 2;
      continue;
    }
    if (shape.kind == LineShape::Kind::Empty) {
      shape.kind = rest.front() == '#' && !startsInComment ? LineShape::Kind::Directive
                                                           : LineShape::Kind::Code;
      if (shape.kind == LineShape::Kind::Directive)
        shape.directive = rest.substr(1);
    }
    i = rest.front() == '"' || rest.front() == '\'' ? pastLiteral(text, i) : i + 1;
  }
  shape.endsInComment = inComment;
  return shape;
}

// A directive's name and the text after it.
std::pair<std::string_view, std::string_view> directiveWord(std::string_view directive) {
  directive = skipBlanks(directive);
  std::size_t n = 0;
  while (n < directive.size() && isWordChar(directive[n]))
    ++n;
  return {directive.substr(0, n), directive.substr(n)};
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, isDigit);
}

// Whether a conditional's expression is the literal 0, which leaves its
// group out whatever the macros are.
bool isZero(std::string_view expression) {
  expression = skipBlanks(expression);
  if (!expression.starts_with('0'))
    return false;
  const std::string_view rest = skipBlanks(expression.substr(1));
  return rest.empty() || rest.starts_with("//") || rest.starts_with("/*");
}

// Whether a line directive may be the one the marker comes of: the number
// it writes, when it writes one, is the marker's; a macro may give any.
bool mayGive(std::string_view number, std::int64_t markerLine) {
  number = skipBlanks(number);
  std::size_t n = 0;
  while (n < number.size() && isDigit(number[n]))
    ++n;
  if (n == 0)
    return true;
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(number.data(), number.data() + n, value);
  return failure == std::errc{} && markerLine >= 0 &&
         value == static_cast<std::uint64_t>(markerLine);
}

// Whether a conditional group's lines are written: the group of the last
// line written is; one the search opens may be; one that holds a line of
// code (which would have been written before the marker) or follows the
// branch that was written is left out.
enum class Group : std::uint8_t { Written, Unknown, LeftOut };

} // namespace

MarkerPlace placeMainFileMarker(const PendingLines& lines, const MarkerContext& context) {
  using Kind = LineShape::Kind;
  // A block comment that the last written line opens ends at the line the
  // preprocessor has reached; what follows it there was written with it.
  bool inComment = shapeOf(context.lastWritten, false).endsInComment;
  std::size_t i = 0;
  for (; inComment && i < lines.count; ++i)
    inComment = shapeOf(lines.text(i), true).endsInComment;
  const std::size_t reached = i;
  // A skip of up to eight lines is written as blank lines, not as a marker.
  const bool skipMarked = context.target && *context.target >= reached + 8;

  Group outer = Group::Written;
  std::vector<Group> groups; // the conditionals opened since, innermost last
  bool targetWritten = false;
  for (; i < lines.count; ++i) {
    const LineShape shape = shapeOf(lines.text(i), inComment);
    inComment = shape.endsInComment;
    Group& group = groups.empty() ? outer : groups.back();
    const Group around = groups.size() > 1 ? groups[groups.size() - 2] : outer;
    if (context.target == i && shape.kind == Kind::Code && group != Group::LeftOut) {
      if (skipMarked)
        return {MarkerPlace::Kind::Skip, i};
      targetWritten = true;
    }
    if (shape.kind == Kind::Code && group == Group::Unknown)
      group = Group::LeftOut;
    if (shape.kind != Kind::Directive)
      continue;
    const auto [word, operand] = directiveWord(shape.directive);
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      groups.push_back(group == Group::LeftOut || (word == "if" && isZero(operand))
                           ? Group::LeftOut
                           : Group::Unknown);
    } else if (word == "elif" || word == "else") {
      // A branch after the one that was written is left out.
      if (groups.empty())
        outer = Group::LeftOut;
      else
        group = around == Group::LeftOut || (word == "elif" && isZero(operand)) ? Group::LeftOut
                                                                                : Group::Unknown;
    } else if (word == "endif") {
      // Leaving the group of the last written line: the one around it is
      // written too.
      if (groups.empty())
        outer = Group::Written;
      else
        groups.pop_back();
    } else if (group != Group::LeftOut && (word == "line" || allDigits(word)) &&
               mayGive(word == "line" ? operand : word, context.markerLine)) {
      return {MarkerPlace::Kind::Directive, i};
    }
  }
  if (targetWritten)
    return {MarkerPlace::Kind::Skip, *context.target};
  return {MarkerPlace::Kind::Unplaced};
}

} // namespace vornale::translator::assembler
