#pragma once
// Reading the program's data: memory as a value of a C type, variables at
// one address or assembled from register and memory pieces, the address a
// reduced operand stands for, and the value of a visible variable.

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_target_leaves.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {

using LocationPieces = std::vector<file::dwarf::DLoc<translator::target::nut::Reg, DQT>>;

// The type's size in units read at the address, as a constant leaf of the
// type (the units joined in the order given, else the target's) or, for an
// array or record, a record leaf of the units. The read comes before the
// type's kind is looked at, so its failure wins.
std::expected<ExpressionTree, std::string> readTypedMemory(const EvaluatorValues& values,
                                                           const DQT& type,
                                                           std::optional<Endian> order,
                                                           const FullAddress& address);

// A variable held in pieces, read one piece after the other and joined
// into one integer of the type. With the effective byte order (the
// variable's own, else the target's) little-endian or unknown, the last
// listed piece is read first; each piece enters at the least significant
// end. The first failure ends the read.
std::expected<ExpressionTree, std::string> readPieces(const EvaluatorValues& values,
                                                      const DQT& type, std::optional<Endian> own,
                                                      const LocationPieces& pieces);

// The variable leaf's contents as a value of the type.
std::expected<ExpressionTree, std::string> derefVariable(const EvaluatorValues& values,
                                                         const RegisterOperations& registers,
                                                         const DQT& type,
                                                         const ExpressionTree& variable);

// The address that a reduced operand gives without reading the target: an
// address leaf's (a bit-field's storage unit included), an integer
// constant's as a data address.
std::optional<FullAddress> staticAddress(const ValueAssembleModule& values,
                                         const ExpressionTree& operand);

// The static address, else a variable leaf's address, else the failure
// given.
std::expected<FullAddress, std::string> operandAddress(const EvaluatorValues& values,
                                                       const RegisterOperations& registers,
                                                       const ExpressionTree& operand,
                                                       const std::function<std::string()>& failure);

// A `Deref` of a variable leaf reads the variable; of an operand with a
// static address, the memory there in the target's byte order, cut down
// to the field for a bit-field address. Any other `Deref` is not taken.
ReductionOutcome reduceDereference(const EvaluatorValues& values,
                                   const RegisterOperations& registers, const ExpressionTree& tree);

// The value of a visible variable, read from the target.
std::expected<NutValue, std::string> variableValue(const EvaluatorValues& values,
                                                   const RegisterOperations& registers,
                                                   const ScopeVariable& variable);

} // namespace vornale::debugger::expression
