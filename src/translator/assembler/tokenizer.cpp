// Operands and tokenized lines, the tokenizer state with its advances, and
// the line driver that takes each line's place from the preprocessor.

#include "translator/assembler/tokenizer.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/parse_util.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace vornale::translator::assembler {

using namespace vornale::common;

// ---- Operands and lines ---------------------------------------------------------

void showsPrec(std::string& out, int, const Operand& operand) {
  std::visit(overloaded{
                 [&](const Op& op) { out += op.text; },
                 [&](const StringOp& op) { showStringLiteral(out, op.text); },
                 [&](const OpCombined& op) {
                   for (std::size_t i = 0; i < op.texts.size(); ++i)
                     (out += i == 0 ? "" : ",") += op.texts[i];
                 },
             },
             operand);
}

std::string_view constructorName(const Operand& operand) {
  static constexpr std::string_view names[] = {"Op", "StringOp", "OpCombined"};
  return names[operand.index()];
}

Operand operandFromConstructor(std::size_t index,
                               std::variant<std::string, std::vector<std::string>> field) {
  auto text = [&] {
    if (auto* t = std::get_if<std::string>(&field))
      return std::move(*t);
    internalError("operandFromConstructor: alternative " + std::to_string(index) + " takes a text");
  };
  switch (index) {
  case 1: return Op{text()};
  case 2: return StringOp{text()};
  default:
    if (auto* texts = std::get_if<std::vector<std::string>>(&field))
      return OpCombined{std::move(*texts)};
    internalError("operandFromConstructor: OpCombined takes a list of texts");
  }
}

std::strong_ordering operator<=>(const TokenizedLine& a, const TokenizedLine& b) {
  if (auto c = a.linePositions <=> b.linePositions; c != 0)
    return c;
  if (a.lineResult.has_value() != b.lineResult.has_value())
    return a.lineResult.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (!a.lineResult)
    return a.lineResult.error() <=> b.lineResult.error();
  return *a.lineResult <=> *b.lineResult;
}

void showsPrec(std::string& out, int prec, const LineTokens& tokens) {
  showRecord(out, prec, "LineTokens", field("lineLabel", tokens.lineLabel),
             field("lineMnemonic", tokens.lineMnemonic),
             field("lineOperands", tokens.lineOperands));
}

void showsPrec(std::string& out, int prec, const LineResult& result) {
  if (result)
    showConstructor(out, prec, "Right", *result);
  else
    showConstructor(out, prec, "Left", result.error());
}

void showsPrec(std::string& out, int prec, const TokenizedLine& line) {
  showRecord(out, prec, "TokenizedLine",
             field("linePositions", std::vector<SourcePos>(line.linePositions)),
             field("lineResult", line.lineResult));
}

// ---- State ----------------------------------------------------------------------------

namespace {

// The lines, each ended by a line feed: the text that splits into them.
Bytes joinedLines(std::span<const Bytes> lines) {
  Bytes text;
  for (const Bytes& line : lines)
    (text += line) += '\n';
  return text;
}

// Calls `f(number, line)` for the lines of a whole text (split at line
// feeds, without them), each line sharing the text; the numbering stops
// after the largest 64-bit number.
template <typename F>
void forEachNumberedLine(std::int64_t start, const std::shared_ptr<const Bytes>& text, F&& f) {
  std::int64_t n = start;
  for (LineReader lines(*text); !lines.atEnd();) {
    f(n, SharedBytes(text, lines.next()));
    if (n == std::numeric_limits<std::int64_t>::max())
      break;
    ++n;
  }
}

// At most the lines of the text: its line feeds plus one.
std::size_t lineCount(const Bytes& text) {
  std::size_t count = 1;
  for (std::size_t at = 0; (at = text.find('\n', at)) != Bytes::npos; ++at)
    ++count;
  return count;
}

} // namespace

std::vector<NumberedLine> numberLines(std::int64_t start, std::span<const Bytes> lines) {
  return numberTextLines(start, std::make_shared<const Bytes>(joinedLines(lines)));
}

std::vector<NumberedLine> numberTextLines(std::int64_t start,
                                          const std::shared_ptr<const Bytes>& text) {
  std::vector<NumberedLine> numbered;
  numbered.reserve(lineCount(*text));
  forEachNumberedLine(start, text,
                      [&](std::int64_t n, SharedBytes line) { numbered.emplace_back(n, line); });
  return numbered;
}

namespace {

SourcePos mainFileEntry(std::string_view mainFile, std::int64_t line, SharedBytes text) {
  return SourcePos{Pos<>{std::string(mainFile), line, 1}, std::move(text)};
}

// Line numbers come from line markers and may be any 64-bit value: sums
// wrap around instead of overflowing.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
std::int64_t minus(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// The name the main file's lines are shown under.
template <typename Line>
std::string_view shownMainFile(std::string_view mainFile, const BasicTState<Line>& state) {
  return state.shownFile ? std::string_view(*state.shownFile) : mainFile;
}

// The state's advances over either kind of main-source lines, made where
// the state stands; the public functions below are these over numbered
// lines.

template <typename Line> void bumpMainFileIn(std::string_view mainFile, BasicTState<Line>& state) {
  if (state.sourceLines.empty()) {
    if (state.currentPos.empty())
      state.currentPos = {mainFileEntry(mainFile, 1, {})};
    return;
  }
  const Line& next = state.sourceLines.front();
  // The entry of the line before is overwritten in place: most lines come
  // one after another from the main file, and its name and stack need no
  // new allocation.
  state.currentPos.resize(1);
  SourcePos& entry = state.currentPos.front();
  const std::string_view file = shownMainFile(mainFile, state);
  if (entry.sourcePosition.posFile != file)
    entry.sourcePosition.posFile.assign(file);
  entry.sourcePosition.posLine = plus(lineNumber(next), state.lineOffset);
  entry.sourcePosition.posCol = 1;
  entry.sourceText = lineText(next);
  state.sourceLines = state.sourceLines.subspan(1);
}

template <typename Line> void bumpIncludedFileIn(BasicTState<Line>& state) {
  if (state.currentPos.empty() || state.currentPos.front().sourcePosition.posCol != 1)
    internalError("bumpIncludedFile: no position of an included file to advance");
  auto& line = state.currentPos.front().sourcePosition.posLine;
  line = plus(line, 1);
}

template <typename Line> void applyBumpIn(std::string_view mainFile, BasicTState<Line>& state) {
  switch (state.bumpFun) {
  case BumpFun::BumpMainFile: return bumpMainFileIn(mainFile, state);
  case BumpFun::BumpIncludedFile: return bumpIncludedFileIn(state);
  }
  internalError("applyBump: unknown advance");
}

template <typename Line>
std::span<const Line> skipSourceLinesOver(std::int64_t count, std::span<const Line> lines) {
  const auto drop = static_cast<std::uint64_t>(std::max<std::int64_t>(count - 1, 0));
  return lines.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(drop, lines.size())));
}

// What a line marker did to the state.
enum class MarkerEffect : std::uint8_t {
  Kept,
  // It gave the main file's lines a new numbering.
  Renumbered,
  // It came of a line directive whose lines no line table can number; the
  // state stands at the directive, numbered as before.
  Refused,
};

// The largest line number a line table row holds.
constexpr std::uint64_t largestLineNumber = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view lineNumberOutOfRange =
    "line number out of range: the lines after the directive pass line 4294967295";

// Whether `count` lines numbered from `first` on all have a number that a
// line table row holds.
bool lineTableHolds(std::int64_t first, std::size_t count) {
  if (count == 0)
    return true;
  return first >= 0 && static_cast<std::uint64_t>(first) <= largestLineNumber &&
         count - 1 <= largestLineNumber - static_cast<std::uint64_t>(first);
}

// Whether the state stands at the first line of an included file past the
// largest number a line table row holds: a line directive there numbers
// lines that no row can hold. (The main file's lines are checked at the
// directive, whose lines are known.)
template <typename Line> bool passesLargestLineNumber(const BasicTState<Line>& state) {
  return state.bumpFun == BumpFun::BumpIncludedFile && !state.currentPos.empty() &&
         static_cast<std::uint64_t>(state.currentPos.front().sourcePosition.posLine) ==
             largestLineNumber + 1;
}

// The main file's line (from 1) that the state takes next when the
// preprocessor gives none: the first not consumed yet.
template <typename Line> std::int64_t nextPhysicalLine(const BasicTState<Line>& state) {
  return static_cast<std::int64_t>(state.allLines.size() - state.sourceLines.size()) + 1;
}

// Takes the main file's line `line` (from 1) as the single position, as
// the last line directive numbers it; past the end the position stays.
template <typename Line>
void takeMainFileLine(std::string_view mainFile, BasicTState<Line>& state, std::uint32_t line) {
  if (line == 0 || line > state.allLines.size()) {
    if (state.currentPos.empty())
      state.currentPos = {mainFileEntry(mainFile, 1, {})};
    return;
  }
  state.sourceLines = state.allLines.subspan(line - 1);
  bumpMainFileIn(mainFile, state);
}

// A marker that the preprocessor writes (`directive` null) in the
// numbering a refused directive left it, in the kept numbering instead.
template <typename Line>
LineMarker inKeptNumbering(const BasicTState<Line>& state, const LineMarker& marker,
                           const platform::DirectiveLine* directive) {
  const auto found = state.refusedNumberings.find(marker.markerFile);
  if (directive || found == state.refusedNumberings.end())
    return marker;
  return LineMarker{minus(marker.markerLine, found->second.ahead), found->second.file,
                    marker.markerFlags};
}

// The place the preprocessor gives a directive's first line, as the lines
// before it number it: a marker it would write to reach that line.
template <typename Line>
LineMarker preprocessorPlace(const BasicTState<Line>& state,
                             const platform::DirectiveLine& directive) {
  return inKeptNumbering(
      state, LineMarker{static_cast<std::int64_t>(directive.shownLine), directive.shownFile, {}},
      nullptr);
}

// A line marker that names the main file's line `line` (from 1) as the
// next: the lines from there on are the marker's number on of the file it
// names. A numbering whose lines, to the end of the file, pass the largest
// number a line table row holds is refused at the directive instead: at
// the line the directive starts on when the preprocessor gives it (`directive`,
// null: it does not), else at the line before. There it stands where a word
// on that line would: after the marker the preprocessor writes to reach a
// line far from its last text, in the numbering that marker gives (if it
// holds), which ends that of a source's own marker. `refusedBefore`: the
// first line of a refused directive that left a source's own numbering in
// force with nothing printed since (0: none).
template <typename Line>
MarkerEffect numberMainFile(std::string_view mainFile, BasicTState<Line>& state,
                            const LineMarker& marker, std::uint32_t line,
                            const platform::DirectiveLine* directive,
                            std::uint32_t refusedBefore = 0) {
  const std::size_t from = std::min<std::size_t>(line - 1, state.allLines.size());
  if (!lineTableHolds(marker.markerLine, state.allLines.size() - from)) {
    const std::uint32_t directiveLine = directive ? directive->line : 0;
    const bool atDirective = directiveLine != 0 && directiveLine < line;
    const LineMarker reached = atDirective ? preprocessorPlace(state, *directive) : marker;
    const bool reachedHolds =
        atDirective &&
        lineTableHolds(reached.markerLine, state.allLines.size() - (directiveLine - 1));
    // A word nine lines or more after an earlier refused directive with no
    // text between comes after a marker, as after a word in its place.
    const bool afterMarker =
        atDirective &&
        (directive->afterMarker || (refusedBefore != 0 && directiveLine >= refusedBefore + 9));
    if (reachedHolds && afterMarker) {
      state.lineOffset = minus(reached.markerLine, directiveLine);
      state.shownFile = reached.markerFile;
    } else if (reachedHolds) {
      state.refusedInOwnNumbering = typename BasicTState<Line>::RefusedInOwnNumbering{
          directiveLine, minus(reached.markerLine, directiveLine), reached.markerFile};
    }
    takeMainFileLine(mainFile, state, atDirective ? directiveLine : line - 1);
    state.sourceLines = state.allLines.subspan(from);
    state.bumpFun = BumpFun::BumpMainFile;
    // The preprocessor's later markers number the lines from the directive
    // on as it says, where the lines before it go on as `reached` says.
    state.refusedNumberings.insert_or_assign(
        marker.markerFile,
        atDirective ? typename BasicTState<Line>::KeptNumbering{minus(marker.markerLine,
                                                                      plus(reached.markerLine,
                                                                           line - directiveLine)),
                                                                reached.markerFile}
                    : typename BasicTState<Line>::KeptNumbering{
                          minus(marker.markerLine, plus(line, state.lineOffset)),
                          std::string(shownMainFile(mainFile, state))});
    return MarkerEffect::Refused;
  }
  if (directive)
    state.refusedNumberings.erase(marker.markerFile);
  const std::int64_t offset = minus(marker.markerLine, static_cast<std::int64_t>(line));
  const bool renumbers =
      offset != state.lineOffset || shownMainFile(mainFile, state) != marker.markerFile;
  state.lineOffset = offset;
  state.shownFile = marker.markerFile;
  state.sourceLines = state.allLines.subspan(from);
  // The text of the line it names, so that what an include enters there
  // is listed after that line.
  state.currentPos = {
      SourcePos{Pos<>{marker.markerFile, marker.markerLine, 1},
                from < state.allLines.size() ? lineText(state.allLines[from]) : SharedBytes{}}};
  state.bumpFun = BumpFun::BumpMainFile;
  return renumbers ? MarkerEffect::Renumbered : MarkerEffect::Kept;
}

// The main file's line that a marker names next when the preprocessor
// gives none: a marker that names the main file (by the name its lines are
// shown under) names that line, or the first not consumed yet if the line
// lies behind it (a line directive); one that names another file while the
// main file is read renames it from the next line on. 0: no line of the
// main file.
template <typename Line>
std::uint32_t markedMainLine(std::string_view mainFile, const BasicTState<Line>& state,
                             const LineMarker& marker, bool entersOrLeaves) {
  if (state.sourceLines.empty())
    return 0;
  const std::int64_t next = nextPhysicalLine(state);
  if (marker.markerFile == shownMainFile(mainFile, state)) {
    const std::int64_t named = minus(marker.markerLine, state.lineOffset);
    return static_cast<std::uint32_t>(
        std::max(next, std::min<std::int64_t>(named, state.allLines.size())));
  }
  if (!entersOrLeaves && state.bumpFun == BumpFun::BumpMainFile && !state.currentPos.empty())
    return static_cast<std::uint32_t>(next);
  return 0;
}

// Whether a line directive of an included file, whose marker the state
// reads, numbers lines past the largest number a line table row holds.
template <typename Line>
bool refusedInIncludedFile(const BasicTState<Line>& state, const LineMarker& marker,
                           const platform::DirectiveLine* directive) {
  return directive && directive->included && state.bumpFun == BumpFun::BumpIncludedFile &&
         !state.currentPos.empty() &&
         !lineTableHolds(marker.markerLine, directive->included->linesAfter);
}

// The state at the first line of such a refused directive, where a word on
// that line would stand: in the numbering the line before has, or after the
// marker the preprocessor would write to reach it, in that marker's; the
// position quotes the line.
template <typename Line>
void standAtRefusedDirective(BasicTState<Line>& state, const platform::DirectiveLine& directive) {
  const LineMarker reached = preprocessorPlace(state, directive);
  SourcePos& top = state.currentPos.front();
  top.sourcePosition =
      directive.afterMarker
          ? Pos<>{reached.markerFile, reached.markerLine, 1}
          : Pos<>{top.sourcePosition.posFile,
                  plus(top.sourcePosition.posLine, static_cast<std::int64_t>(directive.linesOn)),
                  1};
  top.sourceText = SharedBytes(directive.included->text);
}

// Past the refused directive's last line, its lines numbered as its first.
template <typename Line>
void passRefusedDirective(BasicTState<Line>& state, const platform::DirectiveLine& directive) {
  SourcePos& top = state.currentPos.front();
  top.sourcePosition.posLine =
      plus(top.sourcePosition.posLine,
           static_cast<std::int64_t>(directive.included->lastLine) - directive.line);
  top.sourceText = {};
}

template <typename Line>
MarkerEffect applyLineMarkerIn(std::string_view mainFile, BasicTState<Line>& state,
                               const LineMarker& marker, std::optional<std::uint32_t> mainLine,
                               const platform::DirectiveLine* directive = nullptr) {
  const std::int64_t line = marker.markerLine;
  const auto hasFlag = [&](int flag) {
    return std::ranges::any_of(marker.markerFlags, [&](const Integer& f) { return f == flag; });
  };
  const bool entersOrLeaves = hasFlag(1) || hasFlag(2);
  const auto refusedBefore = std::exchange(state.refusedInOwnNumbering, std::nullopt);
  const std::uint32_t named =
      mainLine ? *mainLine : markedMainLine(mainFile, state, marker, entersOrLeaves);
  if (named != 0 && !state.allLines.empty()) {
    return numberMainFile(mainFile, state, inKeptNumbering(state, marker, directive), named,
                          directive, refusedBefore ? refusedBefore->line : 0);
  }
  // Refused before its flags are read, as in the main file: a source's own
  // marker that enters or leaves a file stands at its line too.
  if (refusedInIncludedFile(state, marker, directive)) {
    standAtRefusedDirective(state, *directive);
    // The preprocessor's later markers number the lines as the directive
    // says; a source's own marker is none of its numbering.
    if (!directive->own) {
      const LineMarker reached = preprocessorPlace(state, *directive);
      const std::int64_t next =
          plus(reached.markerLine, directive->included->lastLine - directive->line + 1);
      state.refusedNumberings.insert_or_assign(
          marker.markerFile,
          typename BasicTState<Line>::KeptNumbering{minus(line, next), reached.markerFile});
    }
    return MarkerEffect::Refused;
  }
  if (hasFlag(1)) {
    // An include that the main file's text enters stands at its #include,
    // the next of the main file's lines, so that what it enters is listed
    // after that line.
    if (mainLine && state.bumpFun == BumpFun::BumpMainFile && !state.sourceLines.empty())
      takeMainFileLine(mainFile, state, static_cast<std::uint32_t>(nextPhysicalLine(state)));
    state.currentPos = pushFile(SourcePos{Pos<>{marker.markerFile, plus(line, -1), 1}, {}},
                                std::move(state.currentPos));
    state.bumpFun = BumpFun::BumpIncludedFile;
    return MarkerEffect::Kept;
  }
  if (hasFlag(2)) {
    const LineMarker returned = inKeptNumbering(state, marker, directive);
    state.currentPos = pop(returned.markerFile, returned.markerLine, state.currentPos);
    state.bumpFun = BumpFun::BumpIncludedFile;
    return MarkerEffect::Kept;
  }
  // A marker without flags in an included file (after a run of blank
  // lines, or from a line directive) gives its next line that number, in
  // the file it names.
  if (state.bumpFun == BumpFun::BumpIncludedFile && !state.currentPos.empty()) {
    if (directive && !directive->own)
      state.refusedNumberings.erase(marker.markerFile);
    const LineMarker next = inKeptNumbering(state, marker, directive);
    state.currentPos.front().sourcePosition = Pos<>{next.markerFile, plus(next.markerLine, -1), 1};
  }
  return MarkerEffect::Kept;
}

// Advances the state to a line that is no line marker. `mainLine` is the
// main file's line the preprocessor places it at (0: another file's), when
// it gives one. Whether that renumbered the main file.
template <typename Line>
bool placeLine(std::string_view mainFile, BasicTState<Line>& state, std::string_view line,
               std::optional<std::uint32_t> mainLine) {
  bool renumbered = false;
  if (const auto& refused = state.refusedInOwnNumbering; refused && mainLine && *mainLine != 0) {
    if (*mainLine >= refused->line + 9) {
      state.lineOffset = refused->offset;
      state.shownFile = refused->file;
      renumbered = true;
    }
    if (renumbered || line.find_first_not_of(" \t") != std::string_view::npos)
      state.refusedInOwnNumbering.reset();
  }
  if (mainLine && *mainLine != 0 && !state.allLines.empty()) {
    takeMainFileLine(mainFile, state, *mainLine);
    state.bumpFun = BumpFun::BumpMainFile;
  } else if (mainLine && state.bumpFun == BumpFun::BumpMainFile && !state.currentPos.empty() &&
             !state.allLines.empty()) {
    // A line the preprocessor places in no file it read (the built-in
    // definitions) keeps the position.
  } else {
    applyBumpIn(mainFile, state);
  }
  return renumbered;
}

// tokenizeLine with the stack of a line made by `stackOf` from the state
// that positions it, handed to `yield` with the line's result; the state is
// advanced where it stands, and handed to `renumbered` after a line
// marker renumbered the main file (also where a refused line directive
// stands). `mainLine` is the main file's line the preprocessor places the
// line at (0: another file's), when it gives one; `directive`, for a marker
// of a line directive, what the preprocessor tells of it (null: nothing).
// Whether the line yields one.
template <typename Line, typename StackOf, typename Yield, typename Renumbered>
bool tokenizeLineAt(clang::Arch arch, std::string_view mainFile, BasicTState<Line>& state,
                    std::string_view line, std::optional<std::uint32_t> mainLine,
                    const StackOf& stackOf, const Yield& yield, const Renumbered& renumbered,
                    const platform::DirectiveLine* directive = nullptr) {
  if (line.starts_with('#')) {
    if (auto marker = parse::parseBytes(scanLineMarker() << parse::eof(), "", line.substr(1))) {
      switch (applyLineMarkerIn(mainFile, state, *marker, mainLine, directive)) {
      case MarkerEffect::Kept: return false;
      case MarkerEffect::Renumbered: renumbered(state); return false;
      case MarkerEffect::Refused:
        if (state.bumpFun == BumpFun::BumpMainFile)
          renumbered(state);
        yield(stackOf(state), LineResult(std::unexpected(std::string(lineNumberOutOfRange))));
        if (state.bumpFun == BumpFun::BumpIncludedFile)
          passRefusedDirective(state, *directive);
        return true;
      }
      return false;
    }
    // Any other line with a '#' in the first column (a #pragma that the
    // preprocessor does not know and passes on, a comment line as GNU as
    // reads it) is passed over in its place.
    if (placeLine(mainFile, state, line, mainLine))
      renumbered(state);
    return false;
  }
  if (placeLine(mainFile, state, line, mainLine))
    renumbered(state);
  yield(stackOf(state), passesLargestLineNumber(state)
                            ? LineResult(std::unexpected(std::string(lineNumberOutOfRange)))
                            : scanLine(arch, line));
  return true;
}

} // namespace

TState initialState(std::span<const NumberedLine> sourceLines) {
  TState state{{}, sourceLines, BumpFun::BumpMainFile};
  state.allLines = sourceLines;
  return state;
}

TState bumpMainFile(std::string_view mainFile, TState state) {
  bumpMainFileIn(mainFile, state);
  return state;
}

TState bumpIncludedFile(TState state) {
  bumpIncludedFileIn(state);
  return state;
}

TState applyBump(std::string_view mainFile, TState state) {
  applyBumpIn(mainFile, state);
  return state;
}

std::span<const NumberedLine> skipSourceLines(std::int64_t count,
                                              std::span<const NumberedLine> lines) {
  return skipSourceLinesOver(count, lines);
}

std::vector<SourcePos> pop(std::string_view file, std::int64_t line,
                           const std::vector<SourcePos>& stack) {
  const auto entry = std::find_if(stack.begin(), stack.end(), [&](const SourcePos& pos) {
    return pos.sourcePosition.posFile == file;
  });
  // The marker's number is where the file resumes: the lines of the
  // #include directive and any the preprocessor folded away are past.
  SourcePos resumed{Pos<>{std::string(file), plus(line, -1), 1}, {}};
  if (entry == stack.end()) {
    // The include on top ends; the file it returns to is F under another
    // name (a #line renamed it), so F takes that entry's place. The main
    // file's entry always stays at the bottom.
    std::vector<SourcePos> rest(stack.begin() + (stack.size() > 1 ? 1 : 0), stack.end());
    if (rest.size() > 1) {
      rest.front() = std::move(resumed);
      return rest;
    }
    return pushFile(std::move(resumed), std::move(rest));
  }
  std::vector<SourcePos> unwound(entry, stack.end());
  unwound.front().sourcePosition.posLine = resumed.sourcePosition.posLine;
  return unwound;
}

std::vector<SourcePos> pushFile(SourcePos entry, std::vector<SourcePos> stack) {
  stack.insert(stack.begin(), std::move(entry));
  return stack;
}

TState applyLineMarker(std::string_view mainFile, TState state, const LineMarker& marker,
                       std::optional<std::uint32_t> mainLine) {
  applyLineMarkerIn(mainFile, state, marker, mainLine);
  return state;
}

std::pair<std::optional<TokenizedLine>, TState>
tokenizeLine(clang::Arch arch, std::string_view mainFile, TState state, std::string_view line,
             std::optional<std::uint32_t> mainLine) {
  std::optional<TokenizedLine> tokenized;
  tokenizeLineAt(
      arch, mainFile, state, line, mainLine,
      [](const TState& s) { return PositionStack(s.currentPos); },
      [&](PositionStack stack, LineResult result) {
        tokenized.emplace(std::move(stack), std::move(result));
      },
      [](const TState&) {});
  return {std::move(tokenized), std::move(state)};
}

LineTokenizer::LineTokenizer(clang::Arch arch, std::string mainFile,
                             ChunkedLineReader::NextChunk preprocessedChunks,
                             std::shared_ptr<const Bytes> sourceText)
    : arch_(arch), mainFile_(std::move(mainFile)),
      preprocessedLines_(std::move(preprocessedChunks)),
      lineTable_(LineTable::make(mainFile_, std::move(sourceText))), state_{{},
                                                                            lineTable_->lines()} {
  state_.allLines = lineTable_->lines();
}

LineTokenizer::LineTokenizer(clang::Arch arch, std::string mainFile,
                             PlacedChunks preprocessedChunks,
                             std::shared_ptr<const Bytes> sourceText)
    : LineTokenizer(arch, std::move(mainFile),
                    ChunkedLineReader::NextChunk(
                        [this, chunks = std::move(preprocessedChunks)]() -> std::optional<Bytes> {
                          std::optional<platform::PreprocessedChunk> chunk = chunks();
                          if (!chunk)
                            return std::nullopt;
                          for (platform::DirectiveLine& d : chunk->directiveLines)
                            directiveLines_.emplace_back(linesReceived_ + d.index, std::move(d));
                          linesReceived_ += chunk->mainLines.size();
                          mainLines_.insert(mainLines_.end(), chunk->mainLines.begin(),
                                            chunk->mainLines.end());
                          return std::move(chunk->text);
                        }),
                    std::move(sourceText)) {
  placed_ = true;
}

LineTokenizer::LineTokenizer(clang::Arch arch, std::string mainFile, Bytes preprocessedText,
                             std::shared_ptr<const Bytes> sourceText)
    : LineTokenizer(arch, std::move(mainFile), wholeText(std::move(preprocessedText)),
                    std::move(sourceText)) {}

LineTokenizer::LineTokenizer(clang::Arch arch, std::string mainFile,
                             std::span<const Bytes> preprocessedLines,
                             std::span<const Bytes> sourceLines)
    : LineTokenizer(arch, std::move(mainFile), joinedLines(preprocessedLines),
                    std::make_shared<const Bytes>(joinedLines(sourceLines))) {}

PositionStack LineTokenizer::ownOrTableStack(const TableState& state,
                                             std::span<const SourcePos> positions) const {
  // The main file's line last taken is the entry before the lines still
  // pending; a line marker may have given the position another number.
  const std::size_t taken = lineTable_->size() - state.sourceLines.size();
  if (positions.size() == 1 && taken > 0 && lineTable_->isPosition(taken - 1, positions.front()))
    return PositionStack(lineTable_, taken - 1);
  return PositionStack(std::vector<SourcePos>(positions.begin(), positions.end()));
}

PositionStack LineTokenizer::positionStack(const TableState& state) {
  const std::span<const SourcePos> positions = state.currentPos;
  if (positions.size() < 2)
    return ownOrTableStack(state, positions);
  const SourcePos& top = positions.front();
  if (top.sourcePosition.posCol != 1 || !top.sourceText.view().empty())
    return ownOrTableStack(state, positions);
  const std::span<const SourcePos> below = positions.subspan(1);
  if (!inclusion_ || inclusion_->file != top.sourcePosition.posFile ||
      !std::ranges::equal(inclusionBelow_, below)) {
    inclusion_ = std::make_shared<const PositionStack::Inclusion>(top.sourcePosition.posFile,
                                                                  ownOrTableStack(state, below));
    inclusionBelow_.assign(below.begin(), below.end());
  }
  return PositionStack(inclusion_, top.sourcePosition.posLine);
}

template <typename Yield> bool LineTokenizer::advance(const Yield& yield) {
  const auto stackOf = [this](const TableState& state) { return positionStack(state); };
  // The table keeps the numbering for the listing of its lines.
  const auto renumbered = [this](const TableState& state) {
    lineTable_->renumberFrom(lineTable_->size() - state.sourceLines.size(),
                             std::string(shownMainFile(mainFile_, state)), state.lineOffset);
  };
  while (const std::optional<std::string_view> line = preprocessedLines_.next()) {
    std::optional<std::uint32_t> mainLine;
    std::optional<platform::DirectiveLine> directive;
    if (placed_ && !mainLines_.empty()) {
      mainLine = mainLines_.front();
      mainLines_.pop_front();
      if (!directiveLines_.empty() && directiveLines_.front().first == linesTaken_) {
        directive = std::move(directiveLines_.front().second);
        directiveLines_.pop_front();
      }
      ++linesTaken_;
    }
    if (tokenizeLineAt(arch_, mainFile_, state_, *line, mainLine, stackOf, yield, renumbered,
                       directive ? &*directive : nullptr))
      return true;
  }
  return false;
}

std::optional<TokenizedLine> LineTokenizer::next() {
  std::optional<TokenizedLine> tokenized;
  advance([&](PositionStack stack, LineResult result) {
    tokenized.emplace(std::move(stack), std::move(result));
  });
  return tokenized;
}

bool LineTokenizer::appendNext(std::vector<TokenizedLine>& lines) {
  return advance([&](PositionStack stack, LineResult result) {
    lines.emplace_back(std::move(stack), std::move(result));
  });
}

namespace {

// Lines go to the reader this many at a time, with at most so many batches
// waiting.
constexpr std::size_t linesPerBatch = 256;
constexpr std::size_t queuedBatches = 8;

} // namespace

TokenizerThread::TokenizerThread(LineTokenizer& tokenizer) : batches_(queuedBatches) {
  thread_ = std::jthread([this, &tokenizer] {
    bool reading = true;
    while (reading) {
      std::vector<TokenizedLine> batch;
      batch.reserve(linesPerBatch);
      try {
        while (reading && batch.size() < linesPerBatch)
          reading = tokenizer.appendNext(batch);
      } catch (...) {
        // The lines before the failure go on first.
        failure_ = std::current_exception();
        reading = false;
      }
      if (!batch.empty() && !batches_.push(std::move(batch)))
        break;
    }
    batches_.finish();
  });
}

TokenizerThread::~TokenizerThread() { batches_.close(); }

std::optional<std::vector<TokenizedLine>> TokenizerThread::nextBatch() {
  std::optional<std::vector<TokenizedLine>> batch = batches_.pop();
  if (!batch && failure_)
    std::rethrow_exception(std::exchange(failure_, nullptr));
  return batch;
}

TokenizerResult linesTokenizer(clang::Arch arch, std::string_view mainFile,
                               std::span<const Bytes> preprocessedLines,
                               std::span<const Bytes> sourceLines) {
  LineTokenizer tokenizer(arch, std::string(mainFile), preprocessedLines, sourceLines);
  TokenizerResult result;
  result.lines.reserve(preprocessedLines.size());
  while (tokenizer.appendNext(result.lines)) {
  }
  const LineTable& table = *tokenizer.lineTable();
  result.sourceLinePositions.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i)
    result.sourceLinePositions.push_back(table.position(i));
  return result;
}

} // namespace vornale::translator::assembler
