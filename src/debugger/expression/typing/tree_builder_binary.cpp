/*
 * Builds the texts with which the binary operator rule refuses its operands; they depend on the
 * operator and the two types alone, so they stay outside the header's templates.
 */
#include "debugger/expression/typing/tree_builder_binary.hpp"

#include "common/show.hpp"
#include "common/util.hpp"

namespace vornale::debugger::expression {

std::string_view messageOperatorText(common::expression::Op op) {
  return op == common::expression::Op::Subscript ? "[]" : common::expression::opText(op);
}

namespace binary_detail {

std::string invalidTypesMessage(common::expression::Op op, const DQT& left, const DQT& right) {
  std::string message = "'";
  message += messageOperatorText(op);
  message += "' invalid types ";
  // For Subscript over int* and int the whole text is "'[]' invalid types int* and int".
  message += common::intercalateCommaAnd({common::show(left), common::show(right)});
  return message;
}

std::string incompatibleAssignmentMessage(const DQT& target, const DQT& value) {
  return "incompatible types in assignment " +
         common::intercalateCommaAnd({common::show(target), common::show(value)});
}

} // namespace binary_detail
} // namespace vornale::debugger::expression
