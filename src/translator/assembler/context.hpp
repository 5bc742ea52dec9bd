#pragma once
// The source context of everything the assembler or the RPN compiler makes
// of a source line: the line's chain of positions through include files,
// or the flat context of one RPN program step.

#include "common/loc.hpp"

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
// without copying it. Compares by content.
class PositionStack {
public:
  PositionStack() = default;
  PositionStack(std::vector<common::SourcePos> positions)
      : positions_(positions.empty() ? nullptr
                                     : std::make_shared<const std::vector<common::SourcePos>>(
                                           std::move(positions))) {}
  PositionStack(std::initializer_list<common::SourcePos> positions)
      : PositionStack(std::vector<common::SourcePos>(positions)) {}

  const std::vector<common::SourcePos>& positions() const {
    static const std::vector<common::SourcePos> none;
    return positions_ ? *positions_ : none;
  }
  operator const std::vector<common::SourcePos>&() const { return positions(); }
  bool empty() const { return positions().empty(); }
  std::size_t size() const { return positions().size(); }
  const common::SourcePos& front() const { return positions().front(); }
  const common::SourcePos& back() const { return positions().back(); }
  auto begin() const { return positions().begin(); }
  auto end() const { return positions().end(); }

  friend bool operator==(const PositionStack& a, const PositionStack& b) {
    return a.positions_ == b.positions_ || a.positions() == b.positions();
  }
  friend std::strong_ordering operator<=>(const PositionStack& a, const PositionStack& b) {
    return a.positions() <=> b.positions();
  }

private:
  std::shared_ptr<const std::vector<common::SourcePos>> positions_;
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
const std::vector<common::SourcePos>& ctxPos(const Context& context);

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
    visit(source->ctxPos.positions());
    return;
  }
  const auto& rpn = std::get<SharedRpnContext>(context).get();
  visit(rpn.file);
  visit(rpn.line);
  visit(rpn.text);
  visit(rpn.position);
}

} // namespace vornale::translator::assembler
