/*
 * Decides whether a typed tree depends on its frame by walking all its nodes and looking at where
 * each referenced variable is located. A variable has either a single location expression, which
 * is tested directly, or an index into the location lists of its unit, whose entries are then
 * tested one by one. The walk stops needing further nodes once one variable counts as local.
 */
#include "debugger/expression/typing/refers_to_locals.hpp"

#include "common/overloaded.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>

namespace vornale::debugger::expression {
namespace frame_locals {
namespace {

namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;

// The list the index names in the lists of the variable's unit; null when
// there is no such list.
const std::vector<dwarf::LocationListEntry>* unitLocationList(const kernel::ProgramDebugInfo& info,
                                                              const kernel::ScopeEntry& unit,
                                                              dwarf::LocationListIndex index) {
  const auto* compileUnit = std::get_if<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(&unit);
  // The base and the table are both optional and are dereferenced below, so they are checked here,
  // together with the entry being a compile unit at all.
  if (!compileUnit || !compileUnit->_cu_loclists_base || !info.rawLocationLists)
    return nullptr;
  const auto table = info.rawLocationLists->find(*compileUnit->_cu_loclists_base);
  if (table == info.rawLocationLists->end())
    return nullptr;
  const std::int64_t at = index.unLocationListIndex;
  // The index is signed, so a negative one is turned away before the cast. In a table of 2 lists,
  // 0 and 1 are found and 2 gives null.
  if (at < 0 || static_cast<std::uint64_t>(at) >= table->second.size())
    return nullptr;
  return &table->second[static_cast<std::size_t>(at)];
}

bool locationListRefersToLocals(const kernel::ProgramDebugInfo& info,
                                const kernel::ScopeEntry& unit, dwarf::LocationListIndex index) {
  const auto* list = unitLocationList(info, unit, index);
  // A missing list is not the same as an empty one: missing gives true, while a list without
  // entries gives false, because any_of finds nothing in it.
  if (!list)
    return true;
  return std::ranges::any_of(*list, [](const dwarf::LocationListEntry& entry) {
    // An entry without an expression has nothing to test and is passed over.
    return entry.lle_expr && dwarf::refersToLocals(*entry.lle_expr);
  });
}

bool variableRefersToLocals(const kernel::ProgramDebugInfo& info,
                            const kernel::FoundObject& found) {
  // A reference to something other than a variable, or to a variable without a location, does not
  // bind the expression to a frame.
  const auto* variable = std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&found.ndie.second);
  if (!variable || !variable->_variable_location)
    return false;
  return std::visit(common::overloaded{
                        [](const dwarf::LocationExpr<dwarf::RefDIE>& location) {
                          return dwarf::refersToLocals(location.expr);
                        },
                        [&](const dwarf::LocationList& list) {
                          // The index counts within the lists of the unit that holds the variable,
                          // so that unit goes along; another unit's base would select another
                          // table.
                          return locationListRefersToLocals(info, found.dieTU, list.index);
                        },
                    },
                    *variable->_variable_location);
}

} // namespace
} // namespace frame_locals

bool refersToLocals(const EvalContext<translator::target::nut::Reg>& context,
                    const TypedTree& typed) {
  if (!context.debugInfo)
    return false;
  const kernel::ProgramDebugInfo& info = *context.debugInfo;
  // Looks at every node, whether or not evaluation would reach it: `i ? g : x` counts because of x
  // even when g is chosen.
  return translator::compiler::il::anySubtree(typed.tree, [&](const ExpressionTree& node) {
    const auto reference = translator::compiler::il::matchRefVar(node);
    return reference && frame_locals::variableRefersToLocals(info, std::get<2>(*reference));
  });
}

} // namespace vornale::debugger::expression
