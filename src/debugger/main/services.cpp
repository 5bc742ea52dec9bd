/*
 * Gathers the Lua, expression, semihosting and unwinding functions into one record, which the
 * program entry passes to startSession and that hands on to the kernel.
 */
#include "debugger/main/services.hpp"

#include "debugger/expression/evaluation/services.hpp"
#include "debugger/frame/unwind.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/notification_deliverer.hpp"
#include "debugger/lua/source.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/semihosting_handler.hpp"

namespace vornale::debugger::main {

kernel::KernelServices debuggerServices() {
  // load.disassembly is not assigned below and keeps its default; startSession sets logFileRefusal
  // later, as it needs the session's options and CPU cell.
  kernel::KernelServices services;
  services.startNotificationDeliverer = lua::startNotificationDeliverer;
  services.load.expressions = expression::nutExpressionServices();
  services.load.newSemiHosting = target::newSemiHosting;
  services.unwindStack = frame::nutStackUnwinder();
  services.newSemiHostingState = target::newSemiHostingState;
  services.runScript = lua::sourceLua;
  services.newScriptInstance = lua::newLuaState;
  return services;
}

} // namespace vornale::debugger::main
