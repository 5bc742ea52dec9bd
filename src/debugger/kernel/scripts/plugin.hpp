#pragma once
// The plug-ins of a debugging session: a dormant plug-in can be switched on
// and then becomes an active one, which can be switched off again; and what
// Lua code may do to the console. The kernel's record keeps both kinds of
// plug-in in maps by name.

#include "debugger/kernel/interaction/external.hpp"
#include "debugger/target/description.hpp"

#include <compare>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
struct KernelState;
} // namespace vornale::debugger::kernel

namespace vornale::debugger::lua {

// What Lua code may do to the console: add a console command, named by the
// request; success or the failure text.
struct LuaPlugin {
  std::function<std::expected<void, std::string>(const std::string& request)> _addConsoleCommand;
};

// Refuses every request, changing nothing: scripts add console commands
// through the `db` library.
inline const LuaPlugin newLuaPlugin{[](const std::string&) -> std::expected<void, std::string> {
  return std::unexpected(std::string("addCommand not implemented for Lua"));
}};

struct Plugin {
  std::string pluginName;
  // Switches the plug-in off: the kernel state to continue with.
  std::function<kernel::KernelState(const kernel::KernelState&)> pluginDeactivate;

  // Plug-ins are the same, and ordered, by name alone.
  friend bool operator==(const Plugin& a, const Plugin& b) { return a.pluginName == b.pluginName; }
  friend auto operator<=>(const Plugin& a, const Plugin& b) {
    return a.pluginName <=> b.pluginName;
  }
};

// The context of the command being executed, with the kernel state to
// continue with.
using ContextProvider =
    std::function<std::pair<kernel::interaction::CommandContext, kernel::KernelState>(
        const kernel::KernelState&)>;

struct DormantPlugin {
  std::string dpluginName;
  // Switches the plug-in on: a failure text or the active plug-in, and the
  // kernel state to continue with.
  std::function<std::pair<std::expected<Plugin, std::string>, kernel::KernelState>(
      const target::DebuggerConfig&, const ContextProvider&,
      const kernel::interaction::ExternalInteraction&, const kernel::KernelState&)>
      dpluginActivate;

  friend bool operator==(const DormantPlugin& a, const DormantPlugin& b) {
    return a.dpluginName == b.dpluginName;
  }
  friend auto operator<=>(const DormantPlugin& a, const DormantPlugin& b) {
    return a.dpluginName <=> b.dpluginName;
  }
};

// The text form of a plug-in: its name.
inline const std::string& pluginText(const Plugin& plugin) { return plugin.pluginName; }
inline const std::string& pluginText(const DormantPlugin& plugin) { return plugin.dpluginName; }

// "[a,b]": the names, without spaces; "[]" for none.
template <typename AnyPlugin> std::string pluginListText(const std::vector<AnyPlugin>& plugins) {
  std::string text = "[";
  for (const AnyPlugin& plugin : plugins)
    text += (text.size() > 1 ? "," : "") + pluginText(plugin);
  return text + "]";
}

} // namespace vornale::debugger::lua
