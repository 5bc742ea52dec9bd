#pragma once
// The source context of everything the assembler or the RPN compiler makes
// of a source line: the line's chain of positions through include files,
// or the flat context of one RPN program step.

#include "common/loc.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// The lines of the main source file as positions: the file name and the
// text held once, and per line where it starts in the text. A full
// position (SourcePos) is made only where a caller asks for one. Its
// entries are what the position stacks of main-file lines point at, so it
// is neither copied nor moved once made. It is made only as a shared
// table (make): the shared pointers to it together, and each position
// stack that is one of its entries, keep it alive.
class LineTable {
public:
  // Splits the text at line feeds, without them: a last line without its
  // line feed counts, an empty text has no lines. Lines count from 1.
  // Only the tokenizer that reads the file keeps the table writable, to
  // record the numbering its line markers give.
  static std::shared_ptr<LineTable> make(std::string file,
                                         std::shared_ptr<const common::Bytes> text);
  LineTable(const LineTable&) = delete;
  LineTable& operator=(const LineTable&) = delete;

  // A line's entry: a position stack holds the entry's address, and the
  // entry leads back to its table, which gives the line's index.
  struct Line {
    const LineTable* table;
  };

  std::size_t size() const { return lines_.size(); }
  const std::string& file() const { return file_; }
  std::span<const Line> lines() const { return lines_; }
  std::size_t indexOf(const Line& line) const {
    return static_cast<std::size_t>(&line - lines_.data());
  }

  std::int64_t lineNumber(std::size_t index) const { return static_cast<std::int64_t>(index) + 1; }
  std::string_view lineBytes(std::size_t index) const {
    return {text_->data() + starts_[index], starts_[index + 1] - 1 - starts_[index]};
  }
  // The line's bytes, sharing the text.
  common::SharedBytes lineText(std::size_t index) const { return {text_, lineBytes(index)}; }
  // The main file, the line's number, column 1 and its text.
  common::SourcePos position(std::size_t index) const {
    return {common::Pos<>{file_, lineNumber(index), 1}, lineText(index)};
  }
  // Whether `pos` is that position, by content.
  bool isPosition(std::size_t index, const common::SourcePos& pos) const;
  // The index of the line whose text `text` views (a part of the table's
  // text that is a whole line): it tells a position's line whatever
  // number the position gives it.
  std::optional<std::size_t> indexOfText(std::string_view text) const;

  // From the line at `index` on, a line directive numbers line i as line
  // i + 1 + offset of `file`. The tokenizer records each in the order of
  // the lines, so the numbering is complete (and may be read) once it has
  // read the last line; the positions it gives the lines already carry it.
  void renumberFrom(std::size_t index, std::string file, std::int64_t offset);
  // The line's position as the line directives number it: `position`
  // where none renumbered it.
  common::SourcePos shownPosition(std::size_t index) const;

private:
  friend class PositionStack;
  LineTable(std::string file, std::shared_ptr<const common::Bytes> text);
  ~LineTable() = default;

  void retain() const { owners_.fetch_add(1, std::memory_order_relaxed); }
  void release() const {
    if (owners_.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }

  std::string file_;
  std::shared_ptr<const common::Bytes> text_;
  // Where each line starts, then one past the end of the last line plus
  // its line feed: line i ends one byte before line i + 1 starts.
  std::vector<std::uint32_t> starts_;
  std::vector<Line> lines_;
  struct Renumbering {
    std::size_t from;
    std::string file;
    std::int64_t offset;
  };
  std::vector<Renumbering> renumberings_; // by `from`
  // One for the shared pointers together, one per position stack.
  mutable std::atomic<std::size_t> owners_{1};
};

// The position stack of a source line, held once and shared by every copy:
// each item made of a line, and each stage's copy of it, carries the stack
// without copying it. A line of the main source file is positioned by its
// entry of the unit's line table, which its stack shares (the table is
// also what the listing prints); a line of an included file holds its own
// line number and shares the rest, its file's name and the stack of the
// line that included it, with the other lines of that inclusion. Any other
// stack is a list of its own. Positions are given as values, made from the
// table where the stack is one of its entries. Compares by content.
//
// Every node and item carries one, so it is a single pointer, and what it
// points at counts its owners: either the one table entry (a stack of one,
// counted by its table) or, tagged in its low bits, the stack's own vector
// or its included line, each with its count. All are aligned to 8 bytes, so
// those bits are free.
class PositionStack {
public:
  // What the lines of one inclusion share: the included file's name and
  // the stack of the line that included it (not empty).
  struct Inclusion;

  PositionStack() = default;
  PositionStack(std::vector<common::SourcePos> positions) {
    if (positions.empty())
      return;
    held_ = reinterpret_cast<std::uintptr_t>(new OwnStack(std::move(positions))) | ownTag;
  }
  PositionStack(std::initializer_list<common::SourcePos> positions)
      : PositionStack(std::vector<common::SourcePos>(positions)) {}
  // The stack of the one line at `index` of the table, which it keeps
  // alive.
  PositionStack(const std::shared_ptr<const LineTable>& table, std::size_t index)
      : held_(reinterpret_cast<std::uintptr_t>(&table->lines()[index])) {
    table->retain();
  }
  // The stack of line `line` (column 1, no text) of the inclusion's file
  // above the stack of the including line.
  PositionStack(std::shared_ptr<const Inclusion> inclusion, std::int64_t line);
  PositionStack(const PositionStack& other) noexcept : held_(other.held_) {
    if (held_)
      retain();
  }
  PositionStack(PositionStack&& other) noexcept : held_(std::exchange(other.held_, 0)) {}
  PositionStack& operator=(const PositionStack& other) noexcept {
    PositionStack copy(other);
    std::swap(held_, copy.held_);
    return *this;
  }
  PositionStack& operator=(PositionStack&& other) noexcept {
    PositionStack taken(std::move(other));
    std::swap(held_, taken.held_);
    return *this;
  }
  ~PositionStack() {
    // Most stacks that go have been moved from and hold nothing.
    if (held_)
      release();
  }

  bool empty() const { return held_ == 0; }
  inline std::size_t size() const;
  // The position at `index` (innermost first; below size()).
  inline common::SourcePos operator[](std::size_t index) const;
  // The position at `index` without its text.
  inline common::Pos<> pos(std::size_t index) const;
  common::SourcePos front() const { return (*this)[0]; }
  common::SourcePos back() const { return (*this)[size() - 1]; }
  operator std::vector<common::SourcePos>() const;

  // The table entry that is the stack; none for any other stack.
  const LineTable::Line* tableLine() const {
    if (!held_ || (held_ & tags) != 0)
      return nullptr;
    return tableEntry();
  }

  // Whether both are copies of one stack (a table entry or a stack of its own).
  bool shares(const PositionStack& other) const { return held_ && held_ == other.held_; }

  friend bool operator==(const PositionStack& a, const PositionStack& b);
  friend std::strong_ordering operator<=>(const PositionStack& a, const PositionStack& b);

private:
  // A Context holds an RPN step in the place of a stack, tagged apart (see
  // Context); a PositionStack never holds one.
  friend class Context;
  friend class SharedRpnContext;
  static constexpr std::uintptr_t ownTag = 1;
  static constexpr std::uintptr_t rpnTag = 2;
  static constexpr std::uintptr_t includedTag = 4;
  static constexpr std::uintptr_t tags = ownTag | rpnTag | includedTag;

  struct OwnStack {
    explicit OwnStack(std::vector<common::SourcePos> stack) : positions(std::move(stack)) {}
    std::atomic<std::size_t> owners{1};
    std::vector<common::SourcePos> positions;
  };
  struct RpnStep;
  struct IncludedLine;

  // Takes over a held pointer, tags and all.
  static PositionStack adopt(std::uintptr_t held) {
    PositionStack stack;
    stack.held_ = held;
    return stack;
  }

  const std::vector<common::SourcePos>* ownStack() const {
    if ((held_ & tags) != ownTag)
      return nullptr;
    return &reinterpret_cast<const OwnStack*>(held_ & ~tags)->positions;
  }
  const LineTable::Line* tableEntry() const {
    return reinterpret_cast<const LineTable::Line*>(held_);
  }
  const RpnStep* rpnStep() const {
    if ((held_ & tags) != rpnTag)
      return nullptr;
    return reinterpret_cast<const RpnStep*>(held_ & ~tags);
  }
  const IncludedLine* includedLine() const {
    if ((held_ & tags) != includedTag)
      return nullptr;
    return reinterpret_cast<const IncludedLine*>(held_ & ~tags);
  }

  // Counts one more or one less owner of what the stack holds (it holds
  // something); defined below, where an RPN step is complete.
  void retain() const noexcept;
  void release() noexcept;

  std::uintptr_t held_ = 0;
};

struct PositionStack::Inclusion {
  std::string file;
  PositionStack includer;
};

// An included line as a position stack holds it: its line number, its
// inclusion and how many stacks hold it.
struct PositionStack::IncludedLine {
  IncludedLine(std::int64_t number, std::shared_ptr<const Inclusion> shared)
      : line(number), inclusion(std::move(shared)) {}
  std::atomic<std::size_t> owners{1};
  std::int64_t line;
  std::shared_ptr<const Inclusion> inclusion;
};

inline PositionStack::PositionStack(std::shared_ptr<const Inclusion> inclusion, std::int64_t line)
    : held_(reinterpret_cast<std::uintptr_t>(new IncludedLine(line, std::move(inclusion))) |
            includedTag) {}

std::size_t PositionStack::size() const {
  if (const std::vector<common::SourcePos>* own = ownStack())
    return own->size();
  if (const IncludedLine* included = includedLine())
    return 1 + included->inclusion->includer.size();
  return held_ ? 1 : 0;
}

common::SourcePos PositionStack::operator[](std::size_t index) const {
  if (const std::vector<common::SourcePos>* own = ownStack())
    return (*own)[index];
  if (const IncludedLine* included = includedLine()) {
    if (index == 0)
      return {pos(0), {}};
    return included->inclusion->includer[index - 1];
  }
  const LineTable::Line& line = *tableEntry();
  return line.table->position(line.table->indexOf(line));
}

common::Pos<> PositionStack::pos(std::size_t index) const {
  if (const std::vector<common::SourcePos>* own = ownStack())
    return (*own)[index].sourcePosition;
  if (const IncludedLine* included = includedLine()) {
    if (index == 0)
      return {included->inclusion->file, included->line, 1};
    return included->inclusion->includer.pos(index - 1);
  }
  const LineTable::Line& line = *tableEntry();
  return {line.table->file(), line.table->lineNumber(line.table->indexOf(line)), 1};
}

// A line of assembly source (the alternative "Context"): its position
// first, then that of each line through which its file was included; the
// last entry is in the main source file. Every column is 1; entries in the
// main source carry the text of their line, others an empty text.
struct SourceContext {
  PositionStack ctxPos;
  friend bool operator==(const SourceContext&, const SourceContext&) = default;
};

// One step of an RPN program: file name, line number, line text and an
// explicit position that, when present, stands for the other three.
struct RpnContext {
  std::string file;
  std::int64_t line = 0;
  std::string text;
  std::optional<common::Pos<>> position;
  friend bool operator==(const RpnContext&, const RpnContext&) = default;
};

// An RPN step as a position stack holds it: its context and how many
// stacks hold it.
struct PositionStack::RpnStep {
  explicit RpnStep(RpnContext step) : context(std::move(step)) {}
  std::atomic<std::size_t> owners{1};
  RpnContext context;
};

inline void PositionStack::retain() const noexcept {
  switch (held_ & tags) {
  case 0:
    tableEntry()->table->retain();
    break;
  case ownTag:
    reinterpret_cast<OwnStack*>(held_ & ~tags)->owners.fetch_add(1, std::memory_order_relaxed);
    break;
  case includedTag:
    reinterpret_cast<IncludedLine*>(held_ & ~tags)->owners.fetch_add(1, std::memory_order_relaxed);
    break;
  default:
    reinterpret_cast<RpnStep*>(held_ & ~tags)->owners.fetch_add(1, std::memory_order_relaxed);
  }
}

inline void PositionStack::release() noexcept {
  switch (held_ & tags) {
  case 0:
    tableEntry()->table->release();
    break;
  case ownTag:
    if (auto* own = reinterpret_cast<OwnStack*>(held_ & ~tags);
        own->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete own;
    break;
  case includedTag:
    if (auto* included = reinterpret_cast<IncludedLine*>(held_ & ~tags);
        included->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete included;
    break;
  default:
    if (auto* step = reinterpret_cast<RpnStep*>(held_ & ~tags);
        step->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete step;
  }
  held_ = 0;
}

// An RPN step's context held once and shared by every copy, so that a
// Context is no larger than an assembly line's position stack: each node and
// each item made of a node carries one. Compares by content.
class SharedRpnContext {
public:
  SharedRpnContext(RpnContext context)
      : step_(PositionStack::adopt(
            reinterpret_cast<std::uintptr_t>(new PositionStack::RpnStep(std::move(context))) |
            PositionStack::rpnTag)) {}

  const RpnContext& get() const { return step_.rpnStep()->context; }

  friend bool operator==(const SharedRpnContext& a, const SharedRpnContext& b) {
    return a.step_.shares(b.step_) || a.get() == b.get();
  }

private:
  friend class Context;
  PositionStack step_;
};

// The context of an item: an assembly line or an RPN step. Every node and
// item carries one, so it is a single pointer, no larger than a
// position stack: an RPN step is held in the stack's place, its pointer
// tagged with a bit that no stack sets. A default context is an assembly
// line without positions.
class Context {
public:
  Context() = default;
  Context(SourceContext source) : source_(std::move(source)) {}
  Context(SharedRpnContext rpn) : source_{std::move(rpn.step_)} {}
  Context(RpnContext rpn) : Context(SharedRpnContext(std::move(rpn))) {}

  // The assembly line; none for an RPN step.
  const SourceContext* source() const { return source_.ctxPos.rpnStep() ? nullptr : &source_; }
  // The RPN step; none for an assembly line.
  const RpnContext* rpn() const {
    const PositionStack::RpnStep* step = source_.ctxPos.rpnStep();
    return step ? &step->context : nullptr;
  }
  // The alternative: 0 for an assembly line, 1 for an RPN step.
  std::size_t index() const { return source_.ctxPos.rpnStep() ? 1 : 0; }

  friend bool operator==(const Context& a, const Context& b) {
    const RpnContext* stepA = a.rpn();
    const RpnContext* stepB = b.rpn();
    if (stepA || stepB)
      return stepA && stepB && (stepA == stepB || *stepA == *stepB);
    return a.source_ == b.source_;
  }

private:
  SourceContext source_;
};

static_assert(sizeof(Context) == sizeof(PositionStack) && sizeof(Context) == sizeof(void*));

// The RPN step of a context; none for an assembly line.
inline const RpnContext* rpnContext(const Context& context) { return context.rpn(); }

// The context of items that the RPN compiler makes itself.
inline RpnContext emptyRpnContext() { return {}; }

// The position stack of an assembly context; an RPN context has none.
const PositionStack& ctxPos(const Context& context);

// The current position: the innermost entry, or the RPN step's position
// (its explicit one, else its file and line at column 1).
common::Pos<> contextPos(const Context& context);

// The positions on all levels, innermost first; an RPN step gives its one
// position with an empty text.
std::vector<common::SourcePos> contextSourcePos(const Context& context);

// The position in the main source file; an RPN context has none.
common::SourcePos mainSourcePos(const Context& context);

// Generic traversal: type "Context", alternatives "Context" (field
// "ctxPos") and "RpnContext" (no field names), fields in order.
inline constexpr std::array<std::string_view, 1> sourceContextFieldNames = {"ctxPos"};
inline std::string_view dataTypeName(const Context&) { return "Context"; }
inline std::string_view constructorName(const Context& context) {
  return context.index() == 0 ? "Context" : "RpnContext";
}
inline std::span<const std::string_view> constructorFieldNames(const Context& context) {
  if (context.index() == 0)
    return sourceContextFieldNames;
  return {};
}
template <typename Visitor> void forEachField(const Context& context, Visitor&& visit) {
  if (const SourceContext* source = context.source()) {
    visit(source->ctxPos);
    return;
  }
  const RpnContext& rpn = *context.rpn();
  visit(rpn.file);
  visit(rpn.line);
  visit(rpn.text);
  visit(rpn.position);
}

} // namespace vornale::translator::assembler
