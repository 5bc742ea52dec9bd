/*
 * Builds the evaluator's error texts, which pass through one function so that they share a prefix,
 * and decides which operation kinds tie an expression to its frame.
 */
#include "debugger/symbols/dwarf/expression_evaluate.hpp"

#include "common/enum.hpp"

namespace vornale::file::dwarf {

std::string evaluatorError(std::string_view message) {
  std::string out = "DWARF expression evaluator: ";
  out += message;
  return out;
}

std::string unsupportedOperation(OpKind kind) {
  return evaluatorError("unsupported operation " + std::string(common::enumName(kind)));
}

std::string illegalOperands(std::string_view operation) {
  std::string message = "illegal operand types to ";
  message += operation;
  message += " operation";
  return evaluatorError(message);
}

bool refersToLocals(OpKind kind) {
  using K = OpKind;
  // The short register forms count with DW_OP_regx and DW_OP_bregx.
  if (evaluate_detail::kindIn(kind, K::DW_OP_reg0, K::DW_OP_reg31) ||
      evaluate_detail::kindIn(kind, K::DW_OP_breg0, K::DW_OP_breg31))
    return true;
  // A kind not listed answers false, so a new operation that reads the frame must be added here,
  // or expressions using it count as frame-independent.
  switch (kind) {
  case K::DW_OP_fbreg:
  case K::DW_OP_regx:
  case K::DW_OP_bregx:
  case K::DW_OP_regval_type:
  case K::DW_OP_call_frame_cfa:
  case K::DW_OP_stack_value: return true;
  default: return false;
  }
}

} // namespace vornale::file::dwarf
