#pragma once
// The source context of everything the assembler or the RPN compiler makes
// of a source line: the line's chain of positions through include files,
// or the flat context of one RPN program step.

#include "common/loc.hpp"

#include <algorithm>
#include <array>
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
// is neither copied nor moved once made.
class LineTable {
public:
  // Splits the text at line feeds, without them: a last line without its
  // line feed counts, an empty text has no lines. Lines count from 1.
  LineTable(std::string file, std::shared_ptr<const common::Bytes> text);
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

private:
  std::string file_;
  std::shared_ptr<const common::Bytes> text_;
  // Where each line starts, then one past the end of the last line plus
  // its line feed: line i ends one byte before line i + 1 starts.
  std::vector<std::uint32_t> starts_;
  std::vector<Line> lines_;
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
// Every node and item carries one, so it is a single shared pointer: the
// pointer it holds is the one table entry (a stack of one), or, tagged in
// its low bits, the stack's own list or its included line. All are aligned
// to 8 bytes, so those bits are free.
class PositionStack {
public:
  // What the lines of one inclusion share: the included file's name and
  // the stack of the line that included it (not empty).
  struct Inclusion;

  PositionStack() = default;
  PositionStack(std::vector<common::SourcePos> positions) {
    if (positions.empty())
      return;
    const auto held = std::make_shared<const std::vector<common::SourcePos>>(std::move(positions));
    held_ = std::shared_ptr<const void>(
        held, reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(held.get()) | ownTag));
  }
  PositionStack(std::initializer_list<common::SourcePos> positions)
      : PositionStack(std::vector<common::SourcePos>(positions)) {}
  // The stack of the one line at `index` of the table, which it keeps
  // alive.
  PositionStack(const std::shared_ptr<const LineTable>& table, std::size_t index)
      : held_(table, &table->lines()[index]) {}
  // The stack of line `line` (column 1, no text) of the inclusion's file
  // above the stack of the including line.
  PositionStack(std::shared_ptr<const Inclusion> inclusion, std::int64_t line);

  bool empty() const { return !held_; }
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
    if (!held_ || tag() != 0)
      return nullptr;
    return static_cast<const LineTable::Line*>(held_.get());
  }

  // Whether both are copies of one stack (a table entry or a stack of its own).
  bool shares(const PositionStack& other) const { return held_ && held_ == other.held_; }

  friend bool operator==(const PositionStack& a, const PositionStack& b);
  friend std::strong_ordering operator<=>(const PositionStack& a, const PositionStack& b);

private:
  // A Context holds an RPN step in the place of a stack, tagged apart (see
  // Context); a PositionStack never holds one.
  friend class Context;
  static constexpr std::uintptr_t ownTag = 1;
  static constexpr std::uintptr_t rpnTag = 2;
  static constexpr std::uintptr_t includedTag = 4;
  static constexpr std::uintptr_t tagBits = 7;

  struct IncludedLine;

  std::uintptr_t tag() const { return reinterpret_cast<std::uintptr_t>(held_.get()) & tagBits; }
  template <typename T> const T* untagged() const {
    return reinterpret_cast<const T*>(reinterpret_cast<std::uintptr_t>(held_.get()) & ~tagBits);
  }
  const std::vector<common::SourcePos>* ownStack() const {
    return tag() == ownTag ? untagged<std::vector<common::SourcePos>>() : nullptr;
  }
  const IncludedLine* includedLine() const {
    return tag() == includedTag ? untagged<IncludedLine>() : nullptr;
  }
  const LineTable::Line& entry() const { return *static_cast<const LineTable::Line*>(held_.get()); }

  std::shared_ptr<const void> held_;
};

struct PositionStack::Inclusion {
  std::string file;
  PositionStack includer;
};

struct PositionStack::IncludedLine {
  std::int64_t line;
  std::shared_ptr<const Inclusion> inclusion;
};

inline PositionStack::PositionStack(std::shared_ptr<const Inclusion> inclusion, std::int64_t line) {
  const auto held = std::make_shared<const IncludedLine>(line, std::move(inclusion));
  held_ = std::shared_ptr<const void>(
      held,
      reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(held.get()) | includedTag));
}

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
  return entry().table->position(entry().table->indexOf(entry()));
}

common::Pos<> PositionStack::pos(std::size_t index) const {
  if (const std::vector<common::SourcePos>* own = ownStack())
    return (*own)[index].sourcePosition;
  if (const IncludedLine* included = includedLine()) {
    if (index == 0)
      return {included->inclusion->file, included->line, 1};
    return included->inclusion->includer.pos(index - 1);
  }
  return {entry().table->file(), entry().table->lineNumber(entry().table->indexOf(entry())), 1};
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

// An RPN step's context held once and shared by every copy, so that a
// Context is no larger than an assembly line's position stack: each node and
// each item made of a node carries one. Compares by content.
class SharedRpnContext {
public:
  SharedRpnContext(RpnContext context)
      : context_(std::make_shared<const RpnContext>(std::move(context))) {}

  const RpnContext& get() const { return *context_; }

  friend bool operator==(const SharedRpnContext& a, const SharedRpnContext& b) {
    return a.context_ == b.context_ || *a.context_ == *b.context_;
  }

private:
  friend class Context;
  std::shared_ptr<const RpnContext> context_;
};

// The context of an item: an assembly line or an RPN step. Every node and
// item carries one, so it is a single shared pointer, no larger than a
// position stack: an RPN step is held in the stack's place, its pointer
// tagged with a bit that no stack sets. A default context is an assembly
// line without positions.
class Context {
public:
  Context() = default;
  Context(SourceContext source) : source_(std::move(source)) {}
  Context(SharedRpnContext rpn) {
    const auto bits = reinterpret_cast<std::uintptr_t>(rpn.context_.get());
    source_.ctxPos.held_ = std::shared_ptr<const void>(
        std::move(rpn.context_), reinterpret_cast<const void*>(bits | PositionStack::rpnTag));
  }
  Context(RpnContext rpn) : Context(SharedRpnContext(std::move(rpn))) {}

  // The assembly line; none for an RPN step.
  const SourceContext* source() const { return rpnBits() ? nullptr : &source_; }
  // The RPN step; none for an assembly line.
  const RpnContext* rpn() const {
    const std::uintptr_t bits = rpnBits();
    return bits ? reinterpret_cast<const RpnContext*>(bits & ~PositionStack::rpnTag) : nullptr;
  }
  // The alternative: 0 for an assembly line, 1 for an RPN step.
  std::size_t index() const { return rpnBits() ? 1 : 0; }

  friend bool operator==(const Context& a, const Context& b) {
    const RpnContext* stepA = a.rpn();
    const RpnContext* stepB = b.rpn();
    if (stepA || stepB)
      return stepA && stepB && (stepA == stepB || *stepA == *stepB);
    return a.source_ == b.source_;
  }

private:
  // The held pointer when it is an RPN step's, else zero.
  std::uintptr_t rpnBits() const {
    const auto bits = reinterpret_cast<std::uintptr_t>(source_.ctxPos.held_.get());
    return bits & PositionStack::rpnTag ? bits : 0;
  }

  SourceContext source_;
};

static_assert(sizeof(Context) == sizeof(PositionStack));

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
