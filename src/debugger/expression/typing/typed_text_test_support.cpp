/*
 * Takes expression text to a typed tree in one call: the text is parsed with the Nut registers,
 * then typed in the caller's context against one shared target configuration. Text that does not
 * parse fails the test, while a typing error goes back to the caller as its message.
 */
#include "debugger/expression/typing/typed_text_test_support.hpp"

#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vornale::debugger::expression::test {

const target::DebuggerConfig& nutTarget() {
  // Made on the first call and kept, so the returned reference stays good.
  static const target::DebuggerConfig config = target::nut::newDebuggerConfig(
      translator::target::nut::defaultOptionsNut(), *nutAsConfig(), {}, {}, {});
  return config;
}

ExpressionPtr<Reg> parsedText(std::string_view text) {
  auto expression = parseExpression(nutRegisterDescription(), withHistory(nutParserConfig()), text);
  EXPECT_TRUE(expression) << text;
  return *expression;
}

TreeResult typeText(const EvalContext<Reg>& context, std::string_view text) {
  auto typed = buildTree(nutTarget(), context, *parsedText(text));
  if (!typed)
    return std::unexpected(typed.error());
  return std::move(typed->tree);
}

} // namespace vornale::debugger::expression::test
