/*
 * Checks that the record from debuggerServices holds a callable in each field listed, without
 * calling the services themselves.
 */
#include "debugger/main/services.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::main {
namespace {

TEST(DebuggerServices, EveryServiceOfTheSessionIsThere) {
  const kernel::KernelServices services = debuggerServices();
  EXPECT_TRUE(services.startNotificationDeliverer);
  EXPECT_TRUE(services.load.expressions.evaluateCondition);
  EXPECT_TRUE(services.load.expressions.showExpression);
  EXPECT_TRUE(services.load.expressions.typeCheck);
  EXPECT_TRUE(services.load.expressions.evaluate);
  EXPECT_TRUE(services.load.expressions.contextAt);
  // Both come from the record's defaults, since debuggerServices assigns nothing to
  // load.disassembly.
  EXPECT_TRUE(services.load.disassembly.disassembleRange);
  EXPECT_TRUE(services.load.disassembly.withoutBreakpoints);
  EXPECT_TRUE(services.load.newSemiHosting);
  // An optional around a callable: ASSERT ends the test when it is empty, before the next line
  // dereferences it.
  ASSERT_TRUE(services.unwindStack.has_value());
  EXPECT_TRUE(*services.unwindStack);
  EXPECT_TRUE(services.newSemiHostingState);
  EXPECT_TRUE(services.runScript);
  EXPECT_TRUE(services.newScriptInstance);
}

} // namespace
} // namespace vornale::debugger::main
