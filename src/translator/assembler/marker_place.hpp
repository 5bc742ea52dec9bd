#pragma once
// Where a line marker of the preprocessor that numbers the main file anew
// stands among the source lines it has not written yet: at a line
// directive (`#line N`, or the marker form `# N`) or at the line it skips
// to. The preprocessor writes nothing for a conditional group it leaves
// out, a comment or a directive, and it marks a line directive at once,
// before the next line it writes; so the search reads the pending lines
// as the preprocessor does, once and forward from the line the last
// written line ends on: lines joined by a backslash at their end, block
// comments over line ends, a '#' as the first token of a line, and the
// conditional groups it opens, none of which a directive inside them may
// come from once the group is known to be left out. Where two places may
// give the marker, the one that takes the fewest lines of code to have
// written nothing wins (a macro may expand to nothing), and the line the
// preprocessor wrote after the marker tells which lines those are.
//
// The preprocessor numbers the lines after a directive that runs on over
// several lines (a comment, a backslash) from the line of the directive's
// number on, so its marker is that many lines too high: the place says by
// how much.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vornale::translator::assembler {

// The source lines the preprocessor has not written yet, in order.
struct PendingLines {
  std::size_t count;
  std::function<std::string_view(std::size_t)> text;
};

// What is known of the marker and of the lines around it.
struct MarkerContext {
  // The number the marker gives the line after it.
  std::int64_t markerLine;
  // The pending line that the marker names when it is one of the file's
  // lines: where a skip would go.
  std::optional<std::size_t> target;
  // The text of the last line written before the marker (a comment it
  // opens or a backslash it ends with runs on into the pending lines).
  std::string_view lastWritten;
  // The line the preprocessor wrote right after the marker; none when
  // another marker or the end of its output follows.
  std::optional<std::string_view> following;
};

struct MarkerPlace {
  enum class Kind : std::uint8_t {
    // The marker comes of the line directive on the lines `index` to `last`.
    Directive,
    // The preprocessor skips to the target line (`index`).
    Skip,
    // A directive that no pending line shows (the lines are not those the
    // preprocessor read): the next line takes the number.
    Unplaced,
  };
  Kind kind;
  std::size_t index = 0;
  std::size_t last = 0;
  // A directive's lines after the line of its number: the marker numbers
  // the line after the directive that much higher than the directive does.
  std::int64_t overCount = 0;
  friend bool operator==(const MarkerPlace&, const MarkerPlace&) = default;
};

// The place of a marker that names the main file, enters no file and
// leaves none.
MarkerPlace placeMainFileMarker(const PendingLines& lines, const MarkerContext& context);

} // namespace vornale::translator::assembler
