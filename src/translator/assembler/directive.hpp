#pragma once
// Assembler directives as instruction items carry them. Only the directive
// without operands is here so far; the directive set grows with the
// assembler's directive parser.

#include <variant>

namespace vornale::translator::assembler {

// The directive that stands for nothing.
struct EMPTY {
  friend bool operator==(const EMPTY&, const EMPTY&) = default;
};

using Directive = std::variant<EMPTY>;

} // namespace vornale::translator::assembler
