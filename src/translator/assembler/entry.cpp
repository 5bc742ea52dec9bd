/*
 * Small helpers: one puts a dot before a name, the others measure how far a target lies from the
 * current location and turn that distance into a forward or backward answer.
 */
#include "translator/assembler/entry.hpp"

namespace vornale::translator::assembler {

std::string prefixDot(const std::string& text) { return text.empty() ? text : "." + text; }

std::optional<std::int64_t> directionHeuristics(const expr::NodeFunction& resolver,
                                                const expr::Expr& here, const expr::Expr& target) {
  const auto* from = here.get<expr::Reloc>();
  if (!from)
    common::internalError("directionHeuristics: the current location is not relocatable");
  const expr::Expr reduced = expr::reduceExpr(resolver, target);
  const auto* to = reduced.get<expr::Reloc>();
  if (!to || to->section != from->section || to->fragment != from->fragment)
    return std::nullopt;
  // From offset 10 to a target at offset 7 this gives -3: the sign carries the direction, and
  // forwardHeuristics counts 0 as ahead.
  return static_cast<std::int64_t>(to->offset - from->offset);
}

bool forwardHeuristics(const expr::NodeFunction& resolver, const expr::Expr& here,
                       const expr::Expr& target) {
  const std::optional<std::int64_t> distance = directionHeuristics(resolver, here, target);
  return !distance || *distance >= 0;
}

} // namespace vornale::translator::assembler
