/*
 * Writes the lines of a listing as columns: line number or continuation marker, address, words,
 * then label and text. The line methods of ListLines put these together from small column writers
 * that append to one shared buffer, and newline hands the buffer to the sink once it is large
 * enough. Blank columns are computed from the same format widths as filled ones, so a change to
 * one column must be made in the lines that skip it too. SourceAsmStyle drops the number, address
 * and word columns from source and generated lines.
 */
#include "translator/assembler/list.hpp"

#include "common/utf8.hpp"
#include "object/symbol.hpp"

#include <charconv>

namespace vornale::translator::assembler {

using common::ByteBuilder;
using common::ByteSink;

namespace {

// Six characters, as wide as a four-digit line number and its two blanks, so that the addresses
// stay in one column.
constexpr std::string_view continuationMarker = "    \\ ";
constexpr std::string_view labelColumn = "            ";
constexpr std::int64_t labelColumnWidth = 12;
// Runs of spaces of lengths 0 to 16; longer runs are built.
constexpr std::string_view spaceRun = "                ";
// The text a listing holds before it goes to the sink.
constexpr std::size_t pendingLimit = 64 * 1024;

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter counts
// once.
std::int64_t characterCount(std::string_view text) {
  std::int64_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++n;
  return n;
}

} // namespace

// An empty label is passed to showSymbolString as well, never returned as it is.
std::string printedLabel(std::string_view label) {
  if (!label.empty() && plainIdentifierSymbol(label))
    return std::string(label);
  return showSymbolString(label);
}

LabelKind labelKind(std::string_view printed) {
  // Ten characters and the colon take 11 of the label column's 12, which leaves a blank before the
  // text.
  return characterCount(printed) < 11 ? LabelKind::ShortLabel : LabelKind::LongLabel;
}

namespace list_detail {

// The caller's name in `operation` starts the error message. The error must not return, because
// `placed` is null there.
std::uint64_t placedOffset(const Address& address, std::string_view operation) {
  const auto* placed = std::get_if<PlacedAddress>(&address);
  if (!placed)
    common::internalError(std::string(operation) + ": a line at an unplaced address");
  return placed->number;
}

ListLines::ListLines(LangStyle style, std::int64_t pmShift, AddressMap pmToExtPM,
                     HexFormat address, HexFormat opcode, std::int64_t opcodesPerLine,
                     const ByteSink& sink)
    : style_(style), pmShift_(pmShift), pmToExtPM_(std::move(pmToExtPM)),
      address_(std::move(address)), opcode_(std::move(opcode)), perLine_(opcodesPerLine),
      sink_(sink) {}

// The buffer is replaced after the sink has taken its bytes, so the same text is not sent twice.
void ListLines::flush() {
  if (out_.empty())
    return;
  sink_(out_.bytes());
  out_ = ByteBuilder();
}

void ListLines::newline() {
  out_.appendByte('\n');
  // The size is tested at line ends, so a block may exceed the limit by part of its last line;
  // anything shorter waits for a later flush.
  if (out_.size() >= pendingLimit)
    flush();
}

// Zero and negative counts write nothing, which callers use when a column is already full. A count
// of 40 is written as 16, 16 and 8.
void ListLines::spaces(std::int64_t n) {
  while (n > static_cast<std::int64_t>(spaceRun.size())) {
    out_.append(spaceRun);
    n -= static_cast<std::int64_t>(spaceRun.size());
  }
  if (n > 0)
    out_.append(spaceRun.substr(0, static_cast<std::size_t>(n)));
}

// RPNStyle gets no marker, so its generated lines begin with the address.
void ListLines::marker() {
  if (style_ == LangStyle::AsmStyle || style_ == LangStyle::HLLStyle)
    out_.append(continuationMarker);
}

// The mapped address is followed by the low pmShift_ bits of the offset, in hex after a dot,
// unless they are 0. With a shift of 1, offset 5 ends in ".1" and offset 4 has no suffix.
void ListLines::address(std::uint64_t offset) {
  address_.hexDigits(out_, pmToExtPM_(offset));
  if (pmShift_ == 0)
    return;
  // Shifting a 64-bit value by 64 or more is undefined, so such a shift takes the whole offset as
  // the low part.
  const std::uint64_t low =
      pmShift_ >= 64 ? offset : offset & ((std::uint64_t{1} << pmShift_) - 1);
  if (low == 0)
    return;
  char digits[17];
  const auto end = std::to_chars(digits, digits + sizeof digits, low, 16).ptr;
  out_.appendByte('.');
  out_.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Pads to four digits, so 7 becomes 0007; a longer number is written whole and moves the rest of
// its line to the right.
void ListLines::lineNumber(std::int64_t line) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
  const auto length = end - digits;
  if (length < 4)
    out_.append(std::string_view("0000").substr(0, static_cast<std::size_t>(4 - length)));
  out_.append(std::string_view(digits, static_cast<std::size_t>(length)));
}

// A word that is not yet a plain value shows as dots, as many as its digits would take, which
// keeps the columns in place.
void ListLines::words(std::span<const expr::Expr> words, const HexFormat& format) {
  for (const expr::Expr& word : words) {
    if (const auto* v = word.get<expr::Value>())
      format.hexDigits(out_, static_cast<std::uint64_t>(v->value));
    else
      for (std::int64_t i = 0; i < format.hexWidth; ++i)
        out_.appendByte('.');
  }
}

void ListLines::paddedWords(std::span<const expr::Expr> list, const HexFormat& format,
                            std::int64_t perLine) {
  words(list, format);
  // The scale turns missing pieces into missing format units before they are multiplied by the
  // digits; a full list gives no blanks with an identity scale.
  const std::int64_t missing = perLine - static_cast<std::int64_t>(list.size());
  spaces(format.subOpCodeScale(missing) * format.hexWidth);
}

void ListLines::sourceLine(const common::SourcePos& line) {
  if (style_ == LangStyle::SourceAsmStyle) {
    out_.append(line.sourceText.empty() ? ";" : ";  ");
    out_.append(line.sourceText);
    newline();
    return;
  }
  lineNumber(line.sourcePosition.posLine);
  if (!line.sourceText.empty()) {
    // The blanks stand for what codeLine writes between number and text. With four address digits
    // and two words of four, that is 2 + 4 + 8 + 1 + 1 = 16.
    spaces(2 + address_.hexWidth + perLine_ * opcode_.hexWidth + 1 + 1);
    out_.append(line.sourceText);
  }
  newline();
}

// Format and count come from the caller, so the text lines up with that of spaceLine only if the
// padded words take perLine_ * opcode_.hexWidth characters.
void ListLines::codeLine(std::int64_t number, std::uint64_t offset,
                         std::span<const expr::Expr> list, const HexFormat& format,
                         std::int64_t perLine, std::string_view text) {
  lineNumber(number);
  spaces(2);
  address(offset);
  spaces(1);
  paddedWords(list, format, perLine);
  spaces(1);
  out_.append(text);
  newline();
}

// Uses words rather than paddedWords, since no text follows and the padding would be trailing
// blanks.
void ListLines::continuationLine(std::int64_t number, std::uint64_t offset,
                                 std::span<const expr::Expr> list, const HexFormat& format) {
  lineNumber(number);
  spaces(2);
  address(offset);
  spaces(1);
  words(list, format);
  newline();
}

void ListLines::spaceLine(std::int64_t number, std::uint64_t offset, std::string_view text) {
  lineNumber(number);
  spaces(2);
  address(offset);
  spaces(1 + perLine_ * opcode_.hexWidth + 1);
  out_.append(text);
  newline();
}

void ListLines::generatedLine(std::uint64_t offset, std::span<const expr::Expr> list,
                              const HexFormat& format, std::int64_t perLine,
                              const std::optional<std::string>& label, std::string_view text) {
  const bool source = style_ == LangStyle::SourceAsmStyle;
  // With nothing to show on the right the line ends after its last word, or after the address if
  // there are no words; SourceAsmStyle still gets an empty line.
  if (!label && text.empty()) {
    if (!source) {
      marker();
      address(offset);
      if (!list.empty()) {
        spaces(1);
        words(list, format);
      }
    }
    newline();
    return;
  }
  if (!source) {
    marker();
    address(offset);
    spaces(1);
    paddedWords(list, format, perLine);
    spaces(1);
  }
  if (label) {
    out_.append(*label);
    out_.appendByte(':');
    // The label "loop" gets 12 - 4 - 1 = 7 blanks, so its text starts where that of an unlabelled
    // line does. From 11 characters on there are none, and the text follows the colon directly.
    if (!text.empty())
      spaces(labelColumnWidth - characterCount(*label) - 1);
  } else {
    out_.append(labelColumn);
  }
  out_.append(text);
  newline();
}

// Repeats the address but leaves the word columns blank, and places the text behind an empty label
// column like an unlabelled generatedLine.
void ListLines::disassemblyContinuation(std::uint64_t offset, std::string_view text) {
  if (style_ != LangStyle::SourceAsmStyle) {
    marker();
    address(offset);
    spaces(1 + perLine_ * opcode_.hexWidth + 1);
  }
  out_.append(labelColumn);
  out_.append(text);
  newline();
}

// Gives the label a line of its own, starting at the label column, so its length cannot push any
// text aside.
void ListLines::longLabelLine(std::uint64_t offset, std::string_view printed) {
  if (style_ != LangStyle::SourceAsmStyle) {
    marker();
    address(offset);
    spaces(1 + perLine_ * opcode_.hexWidth + 1);
  }
  out_.append(printed);
  out_.appendByte(':');
  newline();
}

} // namespace list_detail

} // namespace vornale::translator::assembler
