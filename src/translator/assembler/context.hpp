#pragma once
// Source contexts: where a node of a program came from. A line of assembly
// source carries its stack of positions (innermost first, out to the main
// source file); a step of an RPN program carries a flat record of file name,
// step number, line text and an optional explicit position.

#include "common/loc.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::assembler {

// A line of assembly source: its position stack.
struct AsmContext {
  std::vector<common::SourcePos> ctxPos;

  friend bool operator==(const AsmContext&, const AsmContext&) = default;
};

// One step of an RPN program. The items the compiler generates itself carry
// the empty context (empty file name, line 0, empty text, no position).
struct RpnContext {
  std::string file;
  std::int64_t line = 0;
  std::string text;
  std::optional<common::Pos<>> position;

  friend bool operator==(const RpnContext&, const RpnContext&) = default;
};

using Context = std::variant<AsmContext, RpnContext>;

// The current position: the innermost position of a stack; the explicit
// position of an RPN context, else its file and line at column 1. An empty
// stack is an internal error.
common::Pos<> contextPos(const Context& context);

} // namespace vornale::translator::assembler
