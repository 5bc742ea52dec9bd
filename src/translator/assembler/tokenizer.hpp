#pragma once
// The assembler's tokenizer: it cuts every line of preprocessed assembly
// source into an optional label, an optional mnemonic and its operands (or
// an error text), and gives every line the stack of source positions it
// comes from: the line of the main file that the preprocessor places it
// at, numbered as the line markers say, and for an included file's line
// the markers' file and line over the stack of the including lines.
//
// The scanners work on the UTF-8 bytes of a line and answer with byte
// counts and views into the line; label, mnemonic and operand texts are
// decoded when they are made (an ill-formed byte sequence becomes U+FFFD).
// Problems of single lines are values (an error text in place of the
// tokens); tokenizing never stops early.

#include "common/bounded_queue.hpp"
#include "common/bytes.hpp"
#include "common/clang/arch.hpp"
#include "common/integer.hpp"
#include "common/loc.hpp"
#include "common/parse/parse.hpp"
#include "platform/preprocessor.hpp"
#include "translator/assembler/context.hpp"
#include "translator/source_files.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// ---- Operands -----------------------------------------------------------------

// An operand as written, without the white space around it; quoted
// literals inside it keep their quotes and escapes. It may be empty.
struct Op {
  std::string text;
  friend bool operator==(const Op&, const Op&) = default;
  friend auto operator<=>(const Op&, const Op&) = default;
};

// An operand that begins with a double quote: the bytes between the quotes,
// backslash sequences as written.
struct StringOp {
  std::string text;
  friend bool operator==(const StringOp&, const StringOp&) = default;
  friend auto operator<=>(const StringOp&, const StringOp&) = default;
};

// Several operand texts that stand for one macro argument (the driver
// builds it from delimited arguments; the tokenizer never does).
struct OpCombined {
  std::vector<std::string> texts;
  friend bool operator==(const OpCombined&, const OpCombined&) = default;
  friend auto operator<=>(const OpCombined&, const OpCombined&) = default;
};

// Ordered by alternative (Op, StringOp, OpCombined), then by field; texts
// compare by code point, as their UTF-8 bytes do.
using Operand = std::variant<Op, StringOp, OpCombined>;

// Op: its text; StringOp: the quoted literal of its text; OpCombined: its
// texts joined by ",". Never parenthesised.
void showsPrec(std::string& out, int prec, const Operand& operand);

// Generic traversal: type "Operand", alternatives "Op", "StringOp" and
// "OpCombined" (indices 1 to 3, no field names), one field each.
inline std::string_view dataTypeName(const Operand&) { return "Operand"; }
std::string_view constructorName(const Operand& operand);
inline std::size_t constructorIndex(const Operand& operand) { return operand.index() + 1; }
template <typename Visitor> void forEachField(const Operand& operand, Visitor&& visit) {
  std::visit(
      [&](const auto& alternative) {
        if constexpr (requires { alternative.texts; })
          visit(alternative.texts);
        else
          visit(alternative.text);
      },
      operand);
}
// Rebuilds an operand from an alternative index and its field: Op for 1,
// StringOp for 2, OpCombined for any other index.
Operand operandFromConstructor(std::size_t index,
                               std::variant<std::string, std::vector<std::string>> field);

// ---- Tokenized lines -----------------------------------------------------------

struct LineTokens {
  std::optional<std::string> lineLabel;    // back-quoted labels keep their back quotes
  std::optional<std::string> lineMnemonic; // as written
  std::vector<Operand> lineOperands;       // in source order

  friend bool operator==(const LineTokens&, const LineTokens&) = default;
  friend auto operator<=>(const LineTokens&, const LineTokens&) = default;
};

using LineResult = std::expected<LineTokens, std::string>;

struct TokenizedLine {
  PositionStack linePositions; // innermost first, shared with the nodes made of the line
  LineResult lineResult;

  friend bool operator==(const TokenizedLine&, const TokenizedLine&) = default;
  // Positions first; an error text orders before every LineTokens.
  friend std::strong_ordering operator<=>(const TokenizedLine& a, const TokenizedLine& b);
};

// "LineTokens {lineLabel = Just \"l\", lineMnemonic = ..., lineOperands = [a,b]}";
// "TokenizedLine {linePositions = [...], lineResult = Right (LineTokens {...})}",
// an error result as Left "text".
void showsPrec(std::string& out, int prec, const LineTokens& tokens);
void showsPrec(std::string& out, int prec, const TokenizedLine& line);

// ---- Lexical blocks --------------------------------------------------------------

// White space: space, tab to carriage return, U+00A0 and the other Unicode
// space separators.
std::string_view skipWhiteSpace(std::string_view text);
// Drops one leading colon, then the white space.
std::string_view skipLabelColon(std::string_view text);
bool isLabelChar(char32_t c); // not white space, ':' or ';'
bool isWordChar(char32_t c);  // not white space or ';'

// The message for a literal opened with `quote` that the line does not close.
std::string unterminatedLiteralMessage(char quote);

// The byte length of the literal opened by `quote`, both quotes included,
// given the bytes after the opening quote; a backslash takes the next byte
// whatever it is.
std::expected<std::int64_t, std::string> quotedLiteralLength(char quote,
                                                             std::string_view afterQuote);

struct OperandEnd {
  std::int64_t length;   // the operand's bytes, trailing white space excluded, plus the start count
  std::string_view rest; // after its comma and the white space behind it; empty at the end
};

// Measures the operand at the start of `text`: it ends at a comma, a comment
// or the end of the line; quoted literals are taken whole.
std::expected<OperandEnd, std::string> operandLength(std::int64_t count, std::string_view text);

// The shape of one ordinary line. Only ArchZ80 changes anything: there a
// last operand "af'" is taken as written.
LineResult scanLine(clang::Arch arch, std::string_view line);

// ---- Line markers -----------------------------------------------------------------

struct LineMarker {
  std::int64_t markerLine;                  // the low 64 bits of the digits' value
  std::string markerFile;                   // the bytes of the quoted name, escapes resolved
  std::vector<common::Integer> markerFlags; // exact values

  friend bool operator==(const LineMarker&, const LineMarker&) = default;
};

// The text of a line marker after its '#': white space, the line number,
// the quoted file name and the flags, white space between the fields
// optional. It need not reach the end of its input.
const common::parse::Parser<LineMarker>& scanLineMarker();

// ---- Tokenizer state ----------------------------------------------------------------

// A source line with its number; the text is shared with every position
// made from it.
using NumberedLine = std::pair<std::int64_t, common::SharedBytes>;

// The pairs (start, first), (start + 1, second), ...; the numbering stops
// after the largest 64-bit number.
std::vector<NumberedLine> numberLines(std::int64_t start, std::span<const common::Bytes> lines);
// The same for the lines of a whole text (split at line feeds, without
// them), each sharing the text.
std::vector<NumberedLine> numberTextLines(std::int64_t start,
                                          const std::shared_ptr<const common::Bytes>& text);

// The advance applied to the state before each ordinary line.
enum class BumpFun : std::uint8_t {
  BumpMainFile,     // the next line of the main source
  BumpIncludedFile, // the next line of the included file on top
};

// The state over main-source lines of type Line: numbered lines, or the
// entries of the line driver's line table, which give the same number
// and text (`lineNumber`, `lineText`).
template <typename Line> struct BasicTState {
  std::vector<common::SourcePos> currentPos; // innermost first, every column 1
  std::span<const Line> sourceLines;         // main-source lines not consumed yet
  BumpFun bumpFun = BumpFun::BumpMainFile;
  // The numbering of the main file's lines that its last line directive
  // (#line N "FILE") gave: line n is shown as line n + lineOffset of
  // shownFile (the main file's own name when none).
  std::optional<std::string> shownFile{};
  std::int64_t lineOffset = 0;
  // Every main-source line, consumed or not: the preprocessor places a
  // line at one of them.
  std::span<const Line> allLines{};
  // The numberings that refused line directives leave to the preprocessor,
  // by the file name its markers give then: how far its numbers run ahead
  // of the lines' kept numbers, and the name kept. Its later markers that
  // go on in such a numbering keep the lines' numbers.
  struct KeptNumbering {
    std::int64_t ahead;
    std::string file;
  };
  std::map<std::string, KeptNumbering> refusedNumberings{};
  // A refused directive of the main file that left a source's own marker's
  // numbering in force: the line it starts on, and the numbering the
  // preprocessor's marker gives there. A word nine lines or more after it,
  // with no text between, would come after such a marker, as after a word
  // in its place.
  struct RefusedInOwnNumbering {
    std::uint32_t line;
    std::int64_t offset;
    std::string file;
  };
  std::optional<RefusedInOwnNumbering> refusedInOwnNumbering{};
};
using TState = BasicTState<NumberedLine>;

inline std::int64_t lineNumber(const NumberedLine& line) { return line.first; }
inline const common::SharedBytes& lineText(const NumberedLine& line) { return line.second; }
inline std::int64_t lineNumber(const LineTable::Line& line) {
  return line.table->lineNumber(line.table->indexOf(line));
}
inline common::SharedBytes lineText(const LineTable::Line& line) {
  return line.table->lineText(line.table->indexOf(line));
}

// The state before the first line: no position, every source line
// pending, and the main-file advance, so that a text without line markers
// still takes its positions from the main source.
TState initialState(std::span<const NumberedLine> sourceLines);

// Takes the next source line as the single position in the main file;
// without source lines left the position stays (a state that has none yet
// gets line 1 of the main file).
TState bumpMainFile(std::string_view mainFile, TState state);
// The innermost line number plus one; the stack must not be empty and its
// top entry must have column 1.
TState bumpIncludedFile(TState state);
TState applyBump(std::string_view mainFile, TState state);

// The lines without their first count - 1 (count >= 1).
std::span<const NumberedLine> skipSourceLines(std::int64_t count,
                                              std::span<const NumberedLine> lines);

// Unwinds the stack to the innermost entry of `file`, which stays on top and
// resumes after `line` - 1. When no entry names `file` (a #line renamed the
// including file), the top include ends and `file` stands for the entry it
// returns to.
std::vector<common::SourcePos> pop(std::string_view file, std::int64_t line,
                                   const std::vector<common::SourcePos>& stack);
std::vector<common::SourcePos> pushFile(common::SourcePos entry,
                                        std::vector<common::SourcePos> stack);

// `mainLine` is the main file's line (from 1) that the preprocessor says
// the marker names next, 0 for a marker of another file; without it a
// marker that names the main file names the line of its number.
TState applyLineMarker(std::string_view mainFile, TState state, const LineMarker& marker,
                       std::optional<std::uint32_t> mainLine = std::nullopt);

// One preprocessed line: a line marker steers the state and yields nothing;
// any other line that starts with '#' (a #pragma passed on, a comment line)
// advances the state and yields nothing; any other line advances the state
// and yields its tokens. `mainLine` is the
// main file's line (from 1) that the preprocessor places the line at, 0
// for a line of another file; without it the main file's lines are taken
// one after another.
std::pair<std::optional<TokenizedLine>, TState>
tokenizeLine(clang::Arch arch, std::string_view mainFile, TState state, std::string_view line,
             std::optional<std::uint32_t> mainLine = std::nullopt);

// The line driver over one unit, a line at a time: the pass asks for each
// line when it reaches it, so that the tokens of a line live only while the
// pass works on them. The texts are held whole, each line a view into its
// text, and the main source's lines have one table of positions: a line of
// the main file shares its entry as its position stack (a line that a line
// directive numbered otherwise has a stack of its own, with the text of its
// entry). Neither copied nor moved: the state refers to the table.
class LineTokenizer {
public:
  // The preprocessed text as it arrives in pieces, each line with the
  // main file's line the preprocessor places it at, and the source file's
  // text, each split at line feeds.
  using PlacedChunks = std::function<std::optional<platform::PreprocessedChunk>()>;
  LineTokenizer(clang::Arch arch, std::string mainFile, PlacedChunks preprocessedChunks,
                std::shared_ptr<const common::Bytes> sourceText);
  // The same from pieces without places: a line marker that names the main
  // file names the line of its number.
  LineTokenizer(clang::Arch arch, std::string mainFile,
                translator::ChunkedLineReader::NextChunk preprocessedChunks,
                std::shared_ptr<const common::Bytes> sourceText);
  // The same from the whole preprocessed text.
  LineTokenizer(clang::Arch arch, std::string mainFile, common::Bytes preprocessedText,
                std::shared_ptr<const common::Bytes> sourceText);
  // The same from texts already split into lines.
  LineTokenizer(clang::Arch arch, std::string mainFile,
                std::span<const common::Bytes> preprocessedLines,
                std::span<const common::Bytes> sourceLines);
  LineTokenizer(const LineTokenizer&) = delete;
  LineTokenizer& operator=(const LineTokenizer&) = delete;

  // The next non-marker line; none after the last.
  std::optional<TokenizedLine> next();
  // Puts the next non-marker line at the end of `lines`, made in its place
  // there; whether there was one.
  bool appendNext(std::vector<TokenizedLine>& lines);

  // One entry per source line: the line table.
  // The numbering that line directives give its lines is complete once the
  // last line has been read.
  std::shared_ptr<const LineTable> lineTable() const { return lineTable_; }

private:
  // The state walks the line table itself: its entries are the numbered
  // lines of the main source.
  using TableState = BasicTState<LineTable::Line>;

  // The stack of a line that the state positions.
  PositionStack positionStack(const TableState& state);
  // The positions as the state's table entry when they are that entry's,
  // else as a list of their own.
  PositionStack ownOrTableStack(const TableState& state,
                                std::span<const common::SourcePos> positions) const;
  // Hands the next non-marker line to `yield` as its stack and result;
  // whether there was one.
  template <typename Yield> bool advance(const Yield& yield);

  clang::Arch arch_;
  std::string mainFile_;
  translator::ChunkedLineReader preprocessedLines_;
  // The places of the lines of the pieces read and not yet taken; none
  // when the pieces come without.
  bool placed_ = false;
  std::deque<std::uint32_t> mainLines_;
  // The lines that come of a line directive among them, by their number
  // from the first line of the text (from 0), with what the preprocessor
  // tells of each directive; the lines received and taken so far.
  std::deque<std::pair<std::uint64_t, platform::DirectiveLine>> directiveLines_;
  std::uint64_t linesReceived_ = 0;
  std::uint64_t linesTaken_ = 0;
  std::shared_ptr<LineTable> lineTable_;
  TableState state_;
  // The inclusion that the last line of an included file was in, and the
  // positions below its file's that it was made from: the lines after it in
  // that file share it.
  std::shared_ptr<const PositionStack::Inclusion> inclusion_;
  std::vector<common::SourcePos> inclusionBelow_;
};

// A line driver run in a thread of its own, ahead of the reader that asks
// for its lines: the lines come in batches through a bounded queue, so the
// tokenizer runs at most a few batches ahead, and the reader takes each
// batch whole. An exception of the tokenizer reaches the reader where it
// would have taken the line that failed: after the batch of the lines
// before it. The driver must outlive this; no other thread may use it.
class TokenizerThread {
public:
  explicit TokenizerThread(LineTokenizer& tokenizer);
  // Stops the tokenizer where it is and waits for it.
  ~TokenizerThread();
  TokenizerThread(const TokenizerThread&) = delete;
  TokenizerThread& operator=(const TokenizerThread&) = delete;

  // The next lines of the driver, at least one, in order; none after the
  // last.
  std::optional<std::vector<TokenizedLine>> nextBatch();

private:
  common::BoundedQueue<std::vector<TokenizedLine>> batches_;
  std::exception_ptr failure_;
  std::jthread thread_;
};

struct TokenizerResult {
  std::vector<common::SourcePos> sourceLinePositions; // one per source line
  std::vector<TokenizedLine> lines;                   // one per non-marker line
};

// Every line at once. Lines are split at line feeds, without them.
TokenizerResult linesTokenizer(clang::Arch arch, std::string_view mainFile,
                               std::span<const common::Bytes> preprocessedLines,
                               std::span<const common::Bytes> sourceLines);

} // namespace vornale::translator::assembler
