/*
 * Splits the main source text into lines once, then answers position queries about it by index, so
 * file name and text are shared rather than stored per line. Position stacks point at entries of
 * that table, and full positions are built from it on request. Line directives are recorded in a
 * separate list that only the shown position consults; a stack's own entries keep the physical
 * line numbers. The functions at the end read a context either as a stack or as an RPN step, and
 * report an internal error where the asked-for form does not exist.
 */
#include "translator/assembler/context.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace vornale::translator::assembler {

using namespace vornale::common;

std::shared_ptr<LineTable> LineTable::make(std::string file, std::shared_ptr<const Bytes> text) {
  // The shared pointers together hold one count; the table goes with the
  // last count, theirs or a position stack's.
  return std::shared_ptr<LineTable>(new LineTable(std::move(file), std::move(text)),
                                    [](const LineTable* table) { table->release(); });
}

LineTable::LineTable(std::string file, std::shared_ptr<const Bytes> text)
    : file_(std::move(file)), text_(std::move(text)) {
  // The offsets are 32 bits wide; the preprocessor takes no larger file.
  if (text_->size() >= std::numeric_limits<std::uint32_t>::max())
    fatalError(std::nullopt, file_ + ": source file too large");
  const char* const bytes = text_->data();
  const std::size_t size = text_->size();
  std::size_t at = 0;
  // For "a\nb" this records 0 and 2 and leaves `at` at 4, as if a line feed followed the last
  // byte. "a\n" records 0 and leaves 2, so a final line feed opens no extra line.
  while (at < size) {
    starts_.push_back(static_cast<std::uint32_t>(at));
    const void* feed = std::memchr(bytes + at, '\n', size - at);
    at = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1 : size + 1;
  }
  starts_.push_back(static_cast<std::uint32_t>(at));
  // The table lives as long as the unit: it keeps no spare room.
  starts_.shrink_to_fit();
  // Stacks keep the addresses of these entries, and an entry's index is its distance from the
  // first, so the vector must not grow or shrink afterwards.
  lines_.assign(starts_.size() - 1, Line{this});
}

bool LineTable::isPosition(std::size_t index, const SourcePos& pos) const {
  const std::string_view bytes = lineBytes(index);
  const std::string_view other = pos.sourceText.view();
  // Number and column are compared first because they are cheap; bytes are compared only when the
  // views differ in address or length.
  return pos.sourcePosition.posLine == lineNumber(index) && pos.sourcePosition.posCol == 1 &&
         pos.sourcePosition.posFile == file_ &&
         ((other.data() == bytes.data() && other.size() == bytes.size()) || other == bytes);
}

std::optional<std::size_t> LineTable::indexOfText(std::string_view text) const {
  // The view may belong to another buffer, where the built-in pointer comparison gives no
  // specified order; std::less does.
  const std::less<const char*> before;
  const char* const start = text_->data();
  if (text.data() == nullptr || before(text.data(), start) ||
      before(start + text_->size(), text.data()))
    return std::nullopt;
  const auto offset = static_cast<std::uint32_t>(text.data() - start);
  // The closing entry of `starts_` is left out of the search because no line begins there. In
  // "a\n\nb" an empty view at offset 2 finds line index 1.
  const auto line = std::lower_bound(starts_.begin(), starts_.end() - 1, offset);
  if (line == starts_.end() - 1 || *line != offset)
    return std::nullopt;
  const auto index = static_cast<std::size_t>(line - starts_.begin());
  // A view that begins at a line start but covers only part of the line, or runs past it, is no
  // match.
  if (lineBytes(index).size() != text.size())
    return std::nullopt;
  return index;
}

void LineTable::renumberFrom(std::size_t index, std::string file, std::int64_t offset) {
  // A numbering from a line replaces any from that line on.
  while (!renumberings_.empty() && renumberings_.back().from >= index)
    renumberings_.pop_back();
  renumberings_.push_back({index, std::move(file), offset});
}

SourcePos LineTable::shownPosition(std::size_t index) const {
  // Finds the first numbering that starts after the line; the one before it governs. With
  // numberings from 3 and 7, index 5 uses the one from 3, and index 2 has none.
  const auto after = std::upper_bound(
      renumberings_.begin(), renumberings_.end(), index,
      [](std::size_t i, const Renumbering& renumbering) { return i < renumbering.from; });
  if (after == renumberings_.begin())
    return position(index);
  const Renumbering& numbering = *(after - 1);
  // Line numbers come from the directives and may be any 64-bit value:
  // the sum wraps around instead of overflowing.
  const auto line = static_cast<std::int64_t>(static_cast<std::uint64_t>(lineNumber(index)) +
                                              static_cast<std::uint64_t>(numbering.offset));
  return {Pos<>{numbering.file, line, 1}, lineText(index)};
}

PositionStack::operator std::vector<SourcePos>() const {
  if (const std::vector<SourcePos>* own = ownStack())
    return *own;
  std::vector<SourcePos> positions;
  positions.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    positions.push_back((*this)[i]);
  return positions;
}

bool operator==(const PositionStack& a, const PositionStack& b) {
  // Copies of one stack, and two empty stacks, are equal without building any position.
  if (a.held_ == b.held_)
    return true;
  const std::size_t size = a.size();
  if (size != b.size())
    return false;
  for (std::size_t i = 0; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// Lexicographic from the innermost position outwards; when one stack is a prefix of the other, the
// shorter orders first.
std::strong_ordering operator<=>(const PositionStack& a, const PositionStack& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (const auto c = a[i] <=> b[i]; c != 0)
      return c;
  return a.size() <=> b.size();
}

namespace {

// The reference points into `context`, so it is valid only while that context lives unchanged.
const PositionStack& nonEmptyStack(const Context& context, const char* operation) {
  const SourceContext* source = context.source();
  if (!source)
    internalError(std::string(operation) + ": an RPN context has no position stack");
  if (source->ctxPos.empty())
    internalError(std::string(operation) + ": empty position stack");
  return source->ctxPos;
}

} // namespace

const PositionStack& ctxPos(const Context& context) {
  const SourceContext* source = context.source();
  if (!source)
    internalError("ctxPos: an RPN context has no position stack");
  return source->ctxPos;
}

Pos<> contextPos(const Context& context) {
  if (const auto* rpn = rpnContext(context))
    return rpn->position ? *rpn->position : Pos<>{rpn->file, rpn->line, 1};
  // Uses pos rather than front, so no line text is fetched.
  return nonEmptyStack(context, "contextPos").pos(0);
}

// Unlike contextPos, an assembly context without positions is accepted here and gives an empty
// vector.
std::vector<SourcePos> contextSourcePos(const Context& context) {
  if (const SourceContext* source = context.source())
    return source->ctxPos;
  return {SourcePos{contextPos(context), {}}};
}

SourcePos mainSourcePos(const Context& context) {
  return nonEmptyStack(context, "mainSourcePos").back();
}

} // namespace vornale::translator::assembler
