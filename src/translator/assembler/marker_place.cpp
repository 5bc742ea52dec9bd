#include "translator/assembler/marker_place.hpp"

#include "common/read_integer.hpp"
#include "common/unicode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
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

// What the lexer carries from one physical line to the next.
struct Carry {
  bool blockComment = false; // inside a block comment
  bool lineComment = false;  // inside a // comment that a backslash carries on
  bool spliced = false;      // the line before ended in a backslash
  bool tokenSeen = false;    // the logical line has had its first token
};

// Whether the next physical line goes on with the logical line (the
// preprocessor's line, which ends at a line end outside comments and
// splices).
bool goesOn(const Carry& carry) { return carry.blockComment || carry.spliced; }

enum class FirstToken : std::uint8_t { Directive, Code };

struct LexedLine {
  // The kind of the logical line's first token, when it stands on this
  // line, and its place.
  std::optional<FirstToken> first;
  std::size_t firstAt = 0;
  Carry carry;
};

// The line without the backslash that splices it to the next (white space
// may follow it), and whether there is one.
std::pair<std::string_view, bool> splice(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && isBlank(text[end - 1]))
    --end;
  if (end > 0 && text[end - 1] == '\\')
    return {text.substr(0, end - 1), true};
  return {text, false};
}

// Past the quoted literal that starts at `at`: a quote that the line does
// not close takes the rest of the line.
std::size_t pastLiteral(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == text[at])
      return i + 1;
  }
  return text.size();
}

// One physical line as the preprocessor's lexer reads it after `carry`;
// `cleaned`, when given, receives its text with each comment as a blank
// and without the splice.
LexedLine lexLine(std::string_view text, Carry carry, std::string* cleaned = nullptr) {
  if (!goesOn(carry))
    carry = Carry{};
  const auto [body, splices] = splice(text);
  LexedLine lexed;
  const auto keep = [&](std::string_view piece) {
    if (cleaned)
      *cleaned += piece;
  };
  std::size_t i = 0;
  if (carry.lineComment)
    i = body.size();
  carry.lineComment = false;
  while (i < body.size()) {
    if (carry.blockComment) {
      const std::size_t end = body.find("*/", i);
      if (end == std::string_view::npos)
        break;
      carry.blockComment = false;
      keep(" ");
      i = end + 2;
      continue;
    }
    const std::string_view rest = body.substr(i);
    if (isBlank(rest.front())) {
      keep(rest.substr(0, 1));
      ++i;
      continue;
    }
    if (rest.starts_with("//")) {
      carry.lineComment = splices;
      break;
    }
    if (rest.starts_with("/*")) {
      carry.blockComment = true;
      i += 2;
      continue;
    }
    if (!carry.tokenSeen) {
      carry.tokenSeen = true;
      lexed.first = rest.front() == '#' ? FirstToken::Directive : FirstToken::Code;
      lexed.firstAt = cleaned ? cleaned->size() : i;
    }
    const std::size_t next =
        rest.front() == '"' || rest.front() == '\'' ? pastLiteral(body, i) : i + 1;
    keep(body.substr(i, next - i));
    i = next;
  }
  carry.spliced = splices;
  lexed.carry = carry;
  return lexed;
}

// A directive with the physical lines it stands on.
struct Directive {
  std::string_view name;
  std::string_view operand;
  std::size_t last;       // its last physical line
  std::size_t numberLine; // the physical line its operand's first token starts on
};

// The directives after which the preprocessor writes nothing of their
// line; it writes any other as a line of text (a #pragma, an unknown name)
// or writes the lines of the file it enters (an #include), marking that
// line first.
bool writesNothing(std::string_view name) {
  static constexpr std::array<std::string_view, 14> silent = {
      "",       "if",    "ifdef", "ifndef", "elif",    "else",   "endif",
      "define", "undef", "line",  "error",  "warning", "assert", "unassert"};
  return std::ranges::find(silent, name) != silent.end() || std::ranges::all_of(name, isDigit);
}

// The directive whose '#' the line at `at` holds, read to the end of its
// logical line; `carry` and `next` are moved past it.
class DirectiveReader {
public:
  // `before` is the carry before the line at `at`.
  Directive read(const PendingLines& lines, std::size_t at, const Carry& before, Carry& carry,
                 std::size_t& next) {
    text_.clear();
    pieces_.clear();
    // The line again, from its '#' on, cleaned.
    const LexedLine lexed = lexLine(lines.text(at), before, &text_);
    text_.erase(0, lexed.firstAt + 1);
    pieces_.push_back({0, at, false});
    carry = lexed.carry;
    std::size_t last = at;
    while (goesOn(carry) && next < lines.count) {
      pieces_.push_back({text_.size(), next, carry.spliced});
      carry = lexLine(lines.text(next), carry, &text_).carry;
      last = next++;
    }
    const std::string_view text = text_;
    const std::string_view afterHash = skipBlanks(text);
    std::size_t n = 0;
    while (n < afterHash.size() && isWordChar(afterHash[n]))
      ++n;
    const std::string_view name = afterHash.substr(0, n);
    const bool digits = n > 0 && std::ranges::all_of(name, isDigit);
    const std::string_view operand = afterHash.substr(n);
    const std::size_t numberAt = digits ? static_cast<std::size_t>(afterHash.data() - text.data())
                                        : text.size() - skipBlanks(operand).size();
    return {name, operand, last, lineAt(numberAt, last)};
  }

private:
  struct Piece {
    std::size_t start; // in text_
    std::size_t line;
    bool spliced; // joined to the line before by a backslash
  };

  // The physical line of the text at `offset`: a token that starts right
  // after a splice stands, for the preprocessor, at the backslash.
  std::size_t lineAt(std::size_t offset, std::size_t last) const {
    if (offset >= text_.size())
      return last;
    auto piece = std::ranges::upper_bound(pieces_, offset, {}, &Piece::start) - 1;
    if (piece->start == offset && piece->spliced && piece != pieces_.begin())
      --piece;
    return piece->line;
  }

  std::string text_;
  std::vector<Piece> pieces_;
};

bool allDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, isDigit);
}

// Whether a conditional's expression is the literal 0, which leaves its
// group out whatever the macros are (comments are blanks by now).
bool isZero(std::string_view expression) {
  expression = skipBlanks(expression);
  return expression.starts_with('0') && skipBlanks(expression.substr(1)).empty();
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
// line written is; one the search opens may be; one that follows the
// branch that was written, or lies in a group left out, is left out.
enum class Group : std::uint8_t { Written, Unknown, LeftOut };

struct OpenGroup {
  Group group;
  // The lines of code that stood in it before the marker: the group was
  // left out, unless each of them wrote nothing (a macro that expands to
  // nothing).
  std::size_t heldCode = 0;
};

// The first word of a line: up to the first blank.
std::string_view firstWord(std::string_view text) {
  text = skipBlanks(text);
  return text.substr(0, std::ranges::find_if(text, isBlank) - text.begin());
}

// Whether the source line at `at` (none past the end) does not fit the line
// the preprocessor wrote after the marker, if it wrote it there: a line of
// code writes text that starts as it does (unless a macro changed it), any
// other line an empty line. 0 or 1.
std::size_t misfit(const PendingLines& lines, std::size_t at,
                   std::optional<std::string_view> following) {
  if (!following)
    return 0;
  if (at >= lines.count)
    return 1;
  std::string cleaned;
  const LexedLine line = lexLine(lines.text(at), Carry{}, &cleaned);
  const std::string_view written = firstWord(*following);
  if (line.first != FirstToken::Code)
    return written.empty() ? 0 : 1;
  return firstWord(cleaned) == written ? 0 : 1;
}

} // namespace

MarkerPlace placeMainFileMarker(const PendingLines& lines, const MarkerContext& context) {
  // A block comment or a splice that the last written line opens ends at
  // the line the preprocessor has reached; what follows it there was
  // written with it.
  Carry carry = lexLine(context.lastWritten, Carry{}).carry;
  std::size_t i = 0;
  for (; goesOn(carry) && i < lines.count; ++i)
    carry = lexLine(lines.text(i), carry).carry;
  const std::size_t reached = i;
  // A skip of up to eight lines is written as blank lines, not as a marker.
  const bool skipMarked = context.target && *context.target >= reached + 8;

  // Each place the marker may have is weighed by the lines of code it
  // takes to have written nothing (the preprocessor writes a line with
  // text at once, and a marker only after it): those before it in the
  // written group and in the groups around it, and the line a skip goes
  // to or the line after a directive when it does not fit what was
  // written after the marker. The place with the fewest wins, the first
  // of equals; none after a line of the written group can have fewer than
  // those before it, so the search ends there.
  OpenGroup outer{Group::Written};
  std::vector<OpenGroup> groups; // the conditionals opened since, innermost last
  std::size_t writtenCode = 0;   // in the written group
  const auto heldAround = [&] {
    std::size_t held = 0;
    for (const OpenGroup& g : groups)
      held += g.heldCode;
    return held;
  };
  std::optional<MarkerPlace> best;
  std::size_t bestCost = 0;
  const auto weigh = [&](const MarkerPlace& place, std::size_t cost) {
    if (!best || cost < bestCost) {
      best = place;
      bestCost = cost;
    }
  };
  bool targetWritten = false;
  DirectiveReader reader;
  while (i < lines.count && !(best && bestCost <= writtenCode)) {
    const std::size_t at = i++;
    const Carry before = carry;
    const LexedLine lexed = lexLine(lines.text(at), before);
    carry = lexed.carry;
    if (!lexed.first)
      continue;
    OpenGroup& group = groups.empty() ? outer : groups.back();
    const Group around = groups.size() > 1 ? groups[groups.size() - 2].group : outer.group;
    Directive directive{};
    if (*lexed.first == FirstToken::Directive)
      directive = reader.read(lines, at, before, carry, i);
    if (*lexed.first == FirstToken::Code || !writesNothing(directive.name)) {
      if (context.target == at && group.group != Group::LeftOut) {
        if (skipMarked)
          // The preprocessor marks a skip as it writes the line's first
          // token: a line of text follows the marker.
          weigh({MarkerPlace::Kind::Skip, at},
                writtenCode + heldAround() +
                    (context.following ? misfit(lines, at, context.following) : 1));
        targetWritten = true;
      }
      if (group.group == Group::Written)
        ++writtenCode;
      else if (group.group == Group::Unknown)
        ++group.heldCode;
      continue;
    }
    const std::string_view word = directive.name;
    const std::string_view operand = directive.operand;
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      groups.push_back({group.group == Group::LeftOut || (word == "if" && isZero(operand))
                            ? Group::LeftOut
                            : Group::Unknown});
    } else if (word == "elif" || word == "else") {
      // A branch after the one that was written is left out.
      if (groups.empty())
        outer = {Group::LeftOut};
      else
        group = {around == Group::LeftOut || (word == "elif" && isZero(operand)) ? Group::LeftOut
                                                                                 : Group::Unknown};
    } else if (word == "endif") {
      // Leaving the group of the last written line: the one around it is
      // written too.
      if (groups.empty())
        outer = {Group::Written};
      else
        groups.pop_back();
    } else if (group.group != Group::LeftOut && (word == "line" || allDigits(word))) {
      const auto overCount = static_cast<std::int64_t>(directive.last - directive.numberLine);
      if (mayGive(word == "line" ? operand : word,
                  static_cast<std::int64_t>(static_cast<std::uint64_t>(context.markerLine) -
                                            static_cast<std::uint64_t>(overCount))))
        weigh({MarkerPlace::Kind::Directive, at, directive.last, overCount},
              writtenCode + heldAround() + misfit(lines, directive.last + 1, context.following));
    }
  }
  if (best)
    return *best;
  if (targetWritten)
    return {MarkerPlace::Kind::Skip, *context.target};
  return {MarkerPlace::Kind::Unplaced};
}

} // namespace vornale::translator::assembler
