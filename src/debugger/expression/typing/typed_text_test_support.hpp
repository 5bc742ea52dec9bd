#pragma once
// For the tests of the type checker over expression text: the simulator's
// target description, and text parsed and typed in a context.

#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace vornale::debugger::expression::test {

// The simulator's target description: a 32-bit int, the Nut registers.
inline const target::DebuggerConfig& nutTarget() {
  static const target::DebuggerConfig config = target::nut::newDebuggerConfig(
      translator::target::nut::defaultOptionsNut(), *nutAsConfig(), {}, {}, {});
  return config;
}

// The text as one expression, value-history references admitted.
inline ExpressionPtr<Reg> parsedText(std::string_view text) {
  auto expression = parseExpression(nutRegisterDescription(), withHistory(nutParserConfig()), text);
  EXPECT_TRUE(expression) << text;
  return *expression;
}

// The text typed in the context on the simulator's target.
inline TreeResult typeText(const EvalContext<Reg>& context, std::string_view text) {
  auto typed = buildTree(nutTarget(), context, *parsedText(text));
  if (!typed)
    return std::unexpected(typed.error());
  return std::move(typed->tree);
}

} // namespace vornale::debugger::expression::test
