#pragma once
// Assembler directives as instruction items carry them. Only the directive
// without operands is here so far; the directive set grows with the
// assembler's directive parser.

#include "common/exception.hpp"
#include "translator/instruction_set.hpp"

#include <string>
#include <variant>

namespace vornale::translator::assembler {

// The directive that stands for nothing.
struct EMPTY {
  friend bool operator==(const EMPTY&, const EMPTY&) = default;
};

using Directive = std::variant<EMPTY>;

// The text of a directive: a directive without fields is its bare name.
inline void showsPrec(std::string& out, int, const Directive&) { out += "EMPTY"; }

// The printed line of a directive item. EMPTY is executed by the pass and
// never reaches a printer.
inline DisasmItem disassembleDirective(const Directive&) {
  common::internalError("disassembleDirective: EMPTY has no printed form");
}

} // namespace vornale::translator::assembler
