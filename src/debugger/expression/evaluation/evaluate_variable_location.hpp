#pragma once
// Where a program variable lives at the scope's code address: its DWARF
// location (the one location expression, or the first location-list entry
// that covers the address) run through the DWARF expression evaluator, and
// the variable's address where that location is one place in memory.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"

#include <expected>
#include <optional>
#include <string>

namespace vornale::debugger::expression {

using DwarfResult = file::dwarf::Result<translator::target::nut::Reg, DQT>;

// The DWARF evaluator's answer for a variable leaf: a value (by DWARF rules
// the variable's address) or the pieces it is held in. A tree that is no
// variable leaf is an internal error.
std::expected<DwarfResult, std::string> varLocation(const EvaluatorValues& values,
                                                    const RegisterOperations& registers,
                                                    const ExpressionTree& variable);

// The variable leaf's address as a value of the leaf's pointer type; a
// variable held in a register, or in several pieces, has none.
std::expected<NutValue, std::string> varAddress(const EvaluatorValues& values,
                                                const RegisterOperations& registers,
                                                const ExpressionTree& variable);

// The address that a location denotes, for a variable of that name (absent
// for a nameless entry) and reference type.
std::expected<NutValue, std::string> locationAddress(const ValueAssembleModule& values,
                                                     const DQT& referenceType,
                                                     const std::optional<std::string>& name,
                                                     const DwarfResult& location);

// The raw address as an address value of the pointer type; a type that is
// no pointer is an internal error.
NutValue makeBaseValue(const ValueAssembleModule& values, const DQT& type, const NutValue& raw);

} // namespace vornale::debugger::expression
