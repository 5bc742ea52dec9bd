/*
 * Walks the scope levels from the innermost outward with one set of seen names, so an inner
 * declaration hides outer ones of the same name. The variables of one scope share a deferred
 * search for their compile unit, which starts at that scope rather than at the innermost one.
 */
#include "debugger/expression/scope_variables.hpp"

#include <set>
#include <span>
#include <string>

namespace vornale::debugger::expression {
namespace {

using file::dwarf::RefDIE;
using Entry = file::dwarf::XDIE<RefDIE>;

// The first compile unit among the levels, innermost first.
std::optional<Entry> tuOwner(std::span<const ScopeContextLevel> levels) {
  for (const ScopeContextLevel& level : levels)
    if (const auto* scope = std::get_if<DIEContext>(&level))
      if (std::holds_alternative<file::dwarf::DIE_CompileUnit<RefDIE>>(scope->entry))
        return scope->entry;
  return std::nullopt;
}

} // namespace

std::vector<ScopeVariable> scopeVariables(const std::vector<ScopeContextLevel>& levels) {
  std::vector<ScopeVariable> listed;
  std::set<std::string> seen;
  const std::span<const ScopeContextLevel> all(levels);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto* scope = std::get_if<DIEContext>(&all[i]);
    if (!scope)
      break;
    // The function owns a copy of the levels because the result can outlive the caller's vector,
    // and a captured span would dangle.
    const common::Lazy<std::optional<Entry>> owner(
        [outward = std::vector<ScopeContextLevel>(all.begin() + static_cast<std::ptrdiff_t>(i),
                                                  all.end())] { return tuOwner(outward); });
    for (const auto& object : scope->visible) {
      const auto* variable = std::get_if<file::dwarf::DIE_Variable<RefDIE>>(&object.second);
      // The insertion comes last so that a skipped entry claims no name. With `x` in a block and
      // in its unit, the second insertion fails and the unit's `x` is dropped.
      if (!variable || !variable->_variable_name || !seen.insert(*variable->_variable_name).second)
        continue;
      listed.push_back(ScopeVariable{owner, scope->entry, object});
    }
  }
  return listed;
}

} // namespace vornale::debugger::expression
