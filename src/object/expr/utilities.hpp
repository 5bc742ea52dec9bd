#pragma once
// Small operations around reduction that the assembler, the expression
// parser and the code generators share.

#include "common/symbol.hpp"
#include "object/expr/expr.hpp"
#include "object/expr/range.hpp"

#include <cstdint>

namespace vornale::translator::expr {

// Whether an already reduced expression, with its constant operands and range
// checks stripped, is the difference of two locations in different sections
// or fragments.
bool locationSubDifferentSections(const Expr& e);

// Applies the function to the operand of a relocation operator at the root,
// keeping the operator, or to the whole expression when there is none.
Expr insideRelop(const std::function<Expr(const Expr&)>& f, const Expr& e);

// The plain identifier behind a switch label; any other expression unchanged.
Expr someIdentifier(const Expr& e);

// The location counter as written in source: the identifier ".".
Expr locationCounterSymbol();

// Reads a plain value as a width-bit two's complement pattern: sign-extends
// it from bit width-1 when the bits above the width are uniform. Everything
// else is returned unchanged.
Expr normalizeExpr(std::int64_t width, const Expr& e);

// Advances the offset of a location (wrapping); anything but a Reloc is a
// programming error. A location that no other expression shares is
// advanced in place, without a new node.
Expr stepReloc(Expr e, std::uint64_t step);

// The error value of a number outside its range, the parts in their text
// forms.
template <typename V, typename L, typename H>
Expr valueOutOfRange(const V& value, const L& lowest, const H& highest) {
  return Bottom{std::nullopt, rangeError(outOfRangeMessage(value, lowest, highest))};
}

} // namespace vornale::translator::expr
