/*
 * Turns a variable leaf of an expression tree into the place where the variable lives, in two
 * stages. The first picks the DWARF expression that holds at the scope's code address and runs it
 * with callbacks for registers, frame base and unit addresses. The second reduces the evaluator's
 * answer to one address value of the leaf's pointer type, or explains why there is none. Failures
 * that depend on the program or on where it stopped come back as error strings, while a tree or
 * entry of the wrong kind is an internal error. No state is kept between calls.
 */
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"

#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate_dwarf.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_queries.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_property.hpp"
#include "file/dwarf/tag.hpp"

#include <memory>
#include <tuple>
#include <utility>

namespace vornale::debugger::expression {
namespace {

namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
using translator::target::nut::Reg;

// The operation's name serves only the error text, so the message tells which entry point was
// given the wrong tree. The result is a reference, so the tree has to stay alive while it is used.
const VariableAttribute& variableAttr(const ExpressionTree& tree, std::string_view operation) {
  const auto* attr = leafAttribute<VariableAttribute>(tree, il::NodeLabel::RefVar);
  if (!attr)
    evaluateInternalError(std::string(operation) + ": not a variable reference");
  return *attr;
}

// A found object can hold an entry of another kind, so the variant is tested before use. The
// result refers into attr and lives no longer than it.
const dwarf::DIE_Variable<dwarf::RefDIE>& variableEntry(const VariableAttribute& attr,
                                                        std::string_view operation) {
  const auto* entry = std::get_if<dwarf::DIE_Variable<dwarf::RefDIE>>(&attr.var.ndie.second);
  if (!entry)
    evaluateInternalError(std::string(operation) + ": not a variable entry");
  return *entry;
}

// Location lists are ordered by memory kind before the address number, so
// that a range of code never covers a data address of the same number.
bool below(const FullAddress& a, const FullAddress& b) {
  // The tie compares field by field: the address counts only within one memory kind, and the bank
  // only between equal addresses.
  return std::tie(a._memory, a._address, a._bank) < std::tie(b._memory, b._address, b._bank);
}

// The range is half open. For [0x100, 0x110) the addresses 0x100 and 0x10F are inside and 0x110 is
// not, so adjoining ranges never both claim their common boundary. Without a scope location
// nothing is in range.
bool inScopeRange(const ScopeContext& scope, const FullAddress& start, const FullAddress& end) {
  if (!scope.scopeLocation)
    return false;
  const FullAddress& pc = scope.scopeLocation->locAdr;
  return !below(pc, start) && below(pc, end);
}

std::string quotedName(const std::optional<std::string>& name) {
  std::string out;
  common::showStringLiteral(out, name ? *name : "with no name?");
  return out;
}

// The expression that locates the variable at the scope's code address.
std::expected<dwarf::XDwarfExpr<dwarf::RefDIE>, std::string>
locationExpression(const EvaluatorValues& values, const kernel::FoundObject& object,
                   const dwarf::DIE_Variable<dwarf::RefDIE>& entry) {
  // The order of the checks decides which message the user sees: a missing location is reported
  // before missing debug info, and that before a range that does not cover the address.
  if (!entry._variable_location)
    return std::unexpected("variable has no valid location: " +
                           entry._variable_name.value_or("with no name?"));
  // A single expression holds at every code address, so it is returned before debug info or scope
  // is consulted. A global can thus be located with no code address known.
  if (const auto* single =
          std::get_if<dwarf::LocationExpr<dwarf::RefDIE>>(&*entry._variable_location))
    return single->expr;
  if (!values.debugInfo)
    return std::unexpected(std::string("no debug info loaded"));
  // The entry stores only an index. The ranges and their expressions come from the debug info,
  // looked up with the unit the variable belongs to.
  const auto& list = std::get<dwarf::LocationList>(*entry._variable_location);
  // Where ranges overlap, the earlier entry wins. A list that is empty, or has no covering range,
  // falls through to the message below.
  for (const auto& covering : values.debugInfo->_findLocations(object.dieTU, list.index))
    if (inScopeRange(values.scope, covering.lle_start, covering.lle_end))
      return covering.lle_expr;
  return std::unexpected(quotedName(entry._variable_name) + " has no valid value here");
}

// The nearest subprogram around the variable's entry, looked for only when
// the DWARF evaluator asks for the frame base; the information must
// outlive the function.
FunctionEntry enclosingFunction(const kernel::ProgramDebugInfo* info, common::Node node) {
  return [info, node]() -> std::optional<dwarf::XDIE<dwarf::RefDIE>> {
    if (!info)
      return std::nullopt;
    // The tag limits the match to subprograms, and the front of the result is taken as the nearest
    // one. A variable outside a function has no such parent, and the answer is then empty.
    const auto parents =
        dwarf::matchParentKind(dwarf::DW_Tag(dwarf::DW_Tag::DW_TAG_subprogram), node, *info->_dies);
    if (parents.empty())
      return std::nullopt;
    return parents.front().second;
  };
}

} // namespace

std::expected<DwarfResult, std::string> varLocation(const EvaluatorValues& values,
                                                    const RegisterOperations& registers,
                                                    const ExpressionTree& variable) {
  const VariableAttribute& attr = variableAttr(variable, "varLocation");
  const auto& entry = variableEntry(attr, "varLocation");
  const kernel::FoundObject& object = attr.var;
  // The choice is made before anything is evaluated, so a variable without a location here is
  // reported as such, whatever state the registers and memory are in.
  const auto expression = locationExpression(values, object, entry);
  if (!expression)
    return std::unexpected(expression.error());
  // The reading ends before the call returns: the callbacks refer to the
  // values rather than copy them.
  const EvalContextDWARFNut callbacks =
      borrowedEvalContextDWARF(values, enclosingFunction(values.debugInfo.get(), object.ndie.first),
                               entry._variable_endianity);
  // Address operands are resolved through the variable's own unit, because an index into an
  // address table has a meaning only together with that unit's table base. The lambda holds
  // references to both arguments and must not be stored beyond this call.
  const dwarf::MachineAddressLookup machineAddress =
      [&values, &object](dwarf::MachineAddress a) -> std::optional<FullAddress> {
    if (!values.debugInfo)
      return std::nullopt;
    return kernel::machineAddress(*values.debugInfo, object.dieTU, a.unMachineAddress);
  };
  return dwarf::evaluate<Reg, DQT>(registers, machineAddress, callbacks, {}, *expression);
}

std::expected<NutValue, std::string> varAddress(const EvaluatorValues& values,
                                                const RegisterOperations& registers,
                                                const ExpressionTree& variable) {
  // Read before the location is computed, so that a wrong tree is reported under this function's
  // name and not under varLocation's.
  const VariableAttribute& attr = variableAttr(variable, "varAddress");
  const auto location = varLocation(values, registers, variable);
  if (!location)
    return std::unexpected(location.error());
  return locationAddress(values.valueAssembleModule.get(), attr.type,
                         dwarf::name(attr.var.ndie.second), *location);
}

std::expected<NutValue, std::string> locationAddress(const ValueAssembleModule& values,
                                                     const DQT& referenceType,
                                                     const std::optional<std::string>& name,
                                                     const DwarfResult& location) {
  // A plain value is already the address. With the frame base at 0x110, a variable at offset -2
  // arrives here as 0x10E and needs only its type.
  if (const auto* value = std::get_if<dwarf::ResultValue<Reg, DQT>>(&location))
    return makeBaseValue(values, referenceType, value->value);
  const auto& pieces = std::get<dwarf::ResultLocation<Reg, DQT>>(location).pieces;
  // All pieces are searched for a register before their number is checked. A variable split
  // between memory and a register therefore gets the message that names it, not the general one
  // below.
  for (const auto& piece : pieces)
    if (dwarf::locregp(piece))
      return std::unexpected("cannot load address of register variable: " + name.value_or("???"));
  // Several pieces may lie apart, so no one address stands for them, and an empty list has nothing
  // to point at. The check also guards the call of front() that follows.
  if (pieces.size() != 1)
    return std::unexpected(std::string("failed to figure out address of variable"));
  return makeBaseValue(values, referenceType,
                       std::get<dwarf::LocMem<Reg, DQT>>(pieces.front()).address);
}

NutValue makeBaseValue(const ValueAssembleModule& values, const DQT& type, const NutValue& raw) {
  const auto maker = values.addressMaker(type);
  // The maker comes from the type, since the type decides how a raw number becomes an address.
  // With a pointer to int, the raw integer 0x38 becomes data address 0x38.
  if (!maker)
    evaluateInternalError("makeBaseValue: the type of a base value is no pointer");
  return AddressValue<DQT>{type, (*maker)(raw)};
}

} // namespace vornale::debugger::expression
