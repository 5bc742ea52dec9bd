// Fuzz target of the expression grammar's two readings: any text that the
// quick reading accepts, the grammar accepts too, to the same tree; and
// neither reading crashes or hangs on any text.

#include "fuzz_check.hpp"
#include "object/expr/parser.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace expr = vornale::translator::expr;
  static const expr::ExpressionParser parser = expr::expressionParser();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto grammar = parser.parseExprParser(parser.expr(), text);
  if (const auto quick = expr::quickExpression(text))
    check(grammar.has_value() && *grammar == *quick);
  return 0;
}
