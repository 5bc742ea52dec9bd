/*
 * Gives VarIdentSSA its text form and the names that generic traversal asks for.
 */
#include "object/il/variable/var_ident_ssa.hpp"

#include <array>

namespace vornale::translator::compiler::il {

void showsPrec(std::string& out, int, const VarIdentSSA& v) {
  // Appends to what `out` already holds; key 7 adds "varIdentSSA #7".
  out += "varIdentSSA #";
  out += std::to_string(v.ssaKey);
}

std::string_view dataTypeName(const VarIdentSSA&) { return "VarIdentSSA"; }

std::string_view constructorName(const VarIdentSSA&) { return "VarIdentSSA"; }

std::span<const std::string_view> constructorFieldNames(const VarIdentSSA&) {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array<std::string_view, 1> names = {"ssaKey"};
  return names;
}

} // namespace vornale::translator::compiler::il
