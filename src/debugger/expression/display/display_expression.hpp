#pragma once
// An auto-display expression: an expression the debugger shows every time
// the program stops, while it is active, in the format the user chose.

#include "debugger/expression/data.hpp"
#include "debugger/kernel/interaction/format.hpp"

#include <optional>

namespace vornale::debugger::expression {

struct DisplayExpression {
  // Shown after a stop only when set.
  bool deActive = true;
  ExpressionPtr<translator::target::nut::Reg> deParsedExpr;
  // Absent: the value's natural format.
  std::optional<kernel::interaction::DisplayFormatter> mDeFormatter;
};

} // namespace vornale::debugger::expression
