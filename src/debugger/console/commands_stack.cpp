// Threads, frames and the stack.

#include "debugger/console/commands.hpp"

#include "debugger/console/settings_commands.hpp"

#include <optional>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::parse::map;

// `silent` doesn't affect parsing; it only travels in the command. "frame" and "select-frame"
// therefore accept the same arguments and differ in this flag alone.
CommandDescPtr selectFrameDesc(const DebuggerConfig& config, bool silent) {
  return sharedDesc(
      argumentCommandDesc(config, parseSelectFrame([silent](FrameSelectionSpec spec) -> Command {
                            return SelectFrame{Silent{silent}, std::move(spec)};
                          })));
}

// Moves `direction` (1 up, -1 down) times the count.
CommandDescPtr frameMoveDesc(const DebuggerConfig& config, bool silent, std::int64_t direction) {
  // The count is 1 when absent, so a plain "down" moves by -1 and "down 3" by -1 * 3 = -3.
  // `silent` and `direction` are captured by value because the lambda outlives this call.
  return optionalCountDesc(config, [silent, direction](std::int64_t n) -> Command {
    return FrameMove{Silent{silent}, direction * n};
  });
}

} // namespace

CommandEntries stackCommands(const DebuggerConfig& config) {
  // Shared by "backtrace", "bt", "where" and "info stack", so a change here affects all four. The
  // range is optional and is passed on empty when none was given.
  const CommandDescPtr backtrace = sharedDesc(argumentCommandDesc(
      config, parseBacktraceArgs([](Full full, std::optional<FrameRange> frames) -> Command {
        return StackListFrames{full, frames};
      })));
  // The names beginning with "info" end up below one "info" node, next to those that other groups
  // add. "info frame" reads the same frame specification as "frame" but builds `StackInfoFrame`
  // instead of `SelectFrame`. "info locals" is created with `IncludeArguments{true}`, so its
  // request covers arguments too, while "info args" asks for them alone.
  return {
      {"info threads", sharedDesc(noArgs(ThreadInfo{}))},
      {"thread", sharedDesc(argumentCommandDesc(config, map(threadNumber(),
                                                            [](std::int64_t n) -> Command {
                                                              return ThreadSelect{ThreadId::of(n)};
                                                            })))},
      {"info frame", sharedDesc(argumentCommandDesc(
                         config, parseSelectFrame([](FrameSelectionSpec spec) -> Command {
                           return StackInfoFrame{std::move(spec)};
                         })))},
      {"frame", selectFrameDesc(config, false)},
      {"f", selectFrameDesc(config, false)},
      {"select-frame", selectFrameDesc(config, true)},
      {"info locals",
       sharedDesc(noArgs(StackListVariables{IncludeArguments{true}, PrintValues::SimpleValues,
                                            SkipUnavailable{false}}))},
      {"info args", sharedDesc(noArgs(StackListArguments{PrintValues::SimpleValues,
                                                         SkipUnavailable{false}, std::nullopt}))},
      {"backtrace", backtrace},
      {"bt", backtrace},
      {"where", backtrace},
      {"info stack", backtrace},
      {"up", frameMoveDesc(config, false, 1)},
      {"down", frameMoveDesc(config, false, -1)},
      {"up-silently", frameMoveDesc(config, true, 1)},
      {"down-silently", frameMoveDesc(config, true, -1)},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
