/*
 * Implements small queries and rewrites on expressions, each looking at the root node and
 * returning its input unchanged or a new value where its case does not apply or does. Only the
 * test for differences of locations walks the whole tree, by giving reduceExpr a node function
 * that strips constants.
 */
#include "object/expr/utilities.hpp"

#include "object/expr/reduce.hpp"

namespace vornale::translator::expr {

namespace {

// Drops the constant operand of every operator and every range check.
Expr stripConstants(const Expr& e) {
  // Runs bottom-up, so (s1+4)-(s2+2) is already s1-s2 when the subtraction is reached.
  if (const auto* b = e.get<Binary>()) {
    if (b->right.is<Value>())
      return b->left;
    if (b->left.is<Value>())
      return b->right;
    return e;
  }
  return eliminateRangeCheck(e);
}

} // namespace

bool locationSubDifferentSections(const Expr& e) {
  const Expr stripped = reduceExpr(stripConstants, e);
  const auto* b = stripped.get<Binary>();
  if (!b || b->op.op != common::expression::Op::Sub)
    return false;
  const Reloc* l = b->left.get<Reloc>();
  const Reloc* r = b->right.get<Reloc>();
  return l && r && !(l->section == r->section && l->fragment == r->fragment);
}

Expr insideRelop(const std::function<Expr(const Expr&)>& f, const Expr& e) {
  if (const auto* relop = e.get<RelocationOperator>())
    return RelocationOperator{relop->name, relop->descriptor, relop->number, f(relop->operand)};
  return f(e);
}

Expr someIdentifier(const Expr& e) {
  if (const auto* label = e.get<IdentifierSwitchLabel>())
    return Identifier{label->name};
  return e;
}

Expr locationCounterSymbol() {
  static const Expr dot = Identifier{common::intern(".")};
  return dot;
}

Expr normalizeExpr(std::int64_t width, const Expr& e) {
  const Value* v = e.get<Value>();
  // A shift by 64 or more, or by a negative count, is undefined, so such widths leave early.
  if (!v || width >= 64 || width < 1)
    return e;
  const std::int64_t high = static_cast<std::int64_t>(~((std::uint64_t{1} << width) - 1));
  const std::int64_t above = v->value & high;
  // For width 8, 0x180 has bit 8 set but not the bits above it, so it is no 8-bit pattern.
  if (above != 0 && above != high)
    return e;
  if ((v->value & (std::int64_t{1} << (width - 1))) == 0)
    return e;
  return Value{v->value | high};
}

Expr stepReloc(Expr e, std::uint64_t step) {
  if (Reloc* own = e.getUnshared<Reloc>()) {
    own->offset += step;
    return e;
  }
  const Reloc* r = e.get<Reloc>();
  if (!r)
    outsideDomain("stepReloc");
  return Reloc{r->section, r->fragment, r->offset + step};
}

} // namespace vornale::translator::expr
