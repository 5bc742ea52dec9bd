/*
 * Checks that callback owners compare by instance number or plug-in name, that their text is that
 * number or name alone, and that the default `LuaPlugin` refuses a request with its fixed message.
 */
#include "debugger/kernel/scripts/types.hpp"

#include "common/show.hpp"
#include "debugger/kernel/scripts/plugin.hpp"
#include "debugger/lua/instance.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::lua {
namespace {

std::shared_ptr<const KeptLuaState> instance(std::int64_t number) {
  return std::make_shared<const KeptLuaState>(newLuaState(LuaId{number}));
}

TEST(CallBackOwner, LuaOwnersAreTheSameByInstanceNumber) {
  const CallBackOwner first = LuaOwner{instance(7)};
  // A second state under the same number: the owners hold different pointers, so equality must
  // come from the number.
  const CallBackOwner second = LuaOwner{instance(7)};
  EXPECT_EQ(first, second);
  EXPECT_NE(first, CallBackOwner{LuaOwner{instance(8)}});
  EXPECT_EQ(common::show(first), "7");
  EXPECT_EQ(common::show(CallBackOwner{LuaOwner{instance(-3)}}), "-3");
}

TEST(CallBackOwner, PluginOwnersAreTheSameByName) {
  EXPECT_NE(CallBackOwner{PluginOwner{"a"}}, CallBackOwner{PluginOwner{"b"}});
  EXPECT_EQ(CallBackOwner{PluginOwner{"cov"}}, CallBackOwner{PluginOwner{"cov"}});
  EXPECT_EQ(common::show(CallBackOwner{PluginOwner{"branch coverage"}}), "branch coverage");
  // Both owners would show as "7", yet they are different alternatives of the variant and
  // therefore never equal.
  EXPECT_NE(CallBackOwner{PluginOwner{"7"}}, CallBackOwner{LuaOwner{instance(7)}});
}

TEST(LuaPlugin, TheStartingPluginRefusesToAddCommands) {
  const auto result = newLuaPlugin._addConsoleCommand("hello");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "addCommand not implemented for Lua");
}

} // namespace
} // namespace vornale::debugger::lua
