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

// The position stack of a source line, held once and shared by every copy:
// each item made of a line, and each stage's copy of it, carries the stack
// without copying it. A line of the main source file is positioned by its
// entry of the unit's line table, which its stack shares (the table is
// also what the listing prints); a line of an included file holds a stack
// of its own. Compares by content.
class PositionStack {
public:
  PositionStack() = default;
  PositionStack(std::vector<common::SourcePos> positions) {
    if (positions.empty())
      return;
    const auto held = std::make_shared<const std::vector<common::SourcePos>>(std::move(positions));
    first_ = std::shared_ptr<const common::SourcePos>(held, held->data());
    size_ = held->size();
  }
  PositionStack(std::initializer_list<common::SourcePos> positions)
      : PositionStack(std::vector<common::SourcePos>(positions)) {}
  // The stack of the one entry at `index` of the table, which it keeps
  // alive.
  PositionStack(const std::shared_ptr<const std::vector<common::SourcePos>>& table,
                std::size_t index)
      : first_(table, table->data() + index), size_(1) {}

  std::span<const common::SourcePos> positions() const { return {first_.get(), size_}; }
  operator std::vector<common::SourcePos>() const { return {begin(), end()}; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const common::SourcePos& front() const { return *first_; }
  const common::SourcePos& back() const { return first_.get()[size_ - 1]; }
  const common::SourcePos* begin() const { return first_.get(); }
  const common::SourcePos* end() const { return first_.get() + size_; }

  friend bool operator==(const PositionStack& a, const PositionStack& b) {
    return (a.first_ == b.first_ && a.size_ == b.size_) ||
           std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend std::strong_ordering operator<=>(const PositionStack& a, const PositionStack& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  std::shared_ptr<const common::SourcePos> first_;
  std::size_t size_ = 0;
};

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
  std::shared_ptr<const RpnContext> context_;
};

using Context = std::variant<SourceContext, SharedRpnContext>;

// The RPN step of a context; none for an assembly line.
inline const RpnContext* rpnContext(const Context& context) {
  const auto* rpn = std::get_if<SharedRpnContext>(&context);
  return rpn ? &rpn->get() : nullptr;
}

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
const common::SourcePos& mainSourcePos(const Context& context);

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
  if (const auto* source = std::get_if<SourceContext>(&context)) {
    visit(source->ctxPos);
    return;
  }
  const auto& rpn = std::get<SharedRpnContext>(context).get();
  visit(rpn.file);
  visit(rpn.line);
  visit(rpn.text);
  visit(rpn.position);
}

} // namespace vornale::translator::assembler
