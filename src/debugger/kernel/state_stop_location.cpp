// Where the target stopped, as the debugger shows it: the source position
// of the address and, where the source says nothing or mixed display is
// asked for, the disassembly of the words after it.

#include "common/exception.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <utility>

namespace vornale::debugger::kernel {

namespace {

// The location of the address with its source position and function.
Location sourceStopLocation(std::int64_t before, std::int64_t after,
                            const info::SourceLineInfo& lineInfo, const ProgramDebugInfo& debugInfo,
                            const Location& location) {
  // The context range is filled in first, and the function lookup then works on that result, so
  // one returned location carries both.
  return debugInfo._sourceLocationFunction(info::sourceLocation(before, after, lineInfo, location));
}

} // namespace

DisassemblerLines withoutBreakpointsForStop(const DebuggerConfig& config,
                                            const target::Driver& driver, const target::Core& core,
                                            const std::function<DisassemblerLines()>& action) {
  return target::withoutBreakpoints(config, driver, core, action);
}

// The returned callable owns the config and shares ownership of the debug and line information, so
// it can outlive this call. The driver and core are handed in at each stop.
target::DisassemblyUpgrade
locationWithDisassembly(StopDisassembly disassembly, std::int64_t before, std::int64_t after,
                        std::int64_t lines, DebuggerConfig config,
                        std::shared_ptr<const ProgramDebugInfo> debugInfo,
                        std::shared_ptr<const info::SourceLineInfo> lineInfo) {
  return [disassembly = std::move(disassembly), before, after, lines, config = std::move(config),
          debugInfo = std::move(debugInfo), lineInfo = std::move(lineInfo)](
             const target::Driver& driver, const target::Core& core, const Location& location) {
    Location result = sourceStopLocation(before, after, *lineInfo, *debugInfo, location);
    // A source line with no mixed count ends here, before any target memory is read. A negative
    // count acts like zero.
    if (result.locPos && lines <= 0)
      return result;
    // A non-empty list means breakpoint opcodes stand in target memory, and a plain read would
    // show them instead of the program's words. Just the list is read in the transaction; the
    // disassembly runs after it.
    const bool breakpointsWritten = atomically(
        [&](Transaction& tx) { return !driver.rendezvous->restoreOpcodesList.read(tx).empty(); });
    // This refers into result, so result must stay unchanged until the window has been
    // disassembled.
    const FullAddress& start = result.locAdr;
    FullAddress end = start;
    end._address._unAddress += stopDisassemblyWindow;
    const auto disassembleWindow = [&] {
      return disassembly.disassembleRange(config, driver, core, debugInfo.get(), start, end);
    };
    const DisassemblerLines window =
        breakpointsWritten ? disassembly.withoutBreakpoints(config, driver, core, disassembleWindow)
                           : disassembleWindow();
    // The sign is tested before the conversion to an unsigned size, where a negative count would
    // turn huge. A count of 10 over a window of 5 lines keeps 5. A count of zero without a source
    // line keeps none.
    const std::size_t kept = lines <= 0 ? 0 : std::min<std::size_t>(window.size(), lines);
    result.locDisassembly.assign(window.begin(), window.begin() + kept);
    return result;
  };
}

std::pair<target::SourceUpgrade, target::DisassemblyUpgrade>
stopLocationUpgrades(const StopDisassembly& disassembly, const DebuggerConfig& config,
                     std::shared_ptr<const ProgramDebugInfo> debugInfo,
                     std::tuple<std::int64_t, std::int64_t, std::int64_t> counts) {
  // Both callables dereference the two pointers without further checks, so this must come before
  // they are built.
  if (!debugInfo || !*debugInfo->_sourceLineInfo)
    common::internalError("stopLocationUpgrades: the program has no line information");
  const auto [before, after, mixed] = counts;
  // This pointer aims at the value inside the optional but shares ownership of the optional
  // itself, so nothing is copied and the value stays alive.
  const std::shared_ptr<const info::SourceLineInfo> lineInfo(debugInfo->_sourceLineInfo,
                                                             &**debugInfo->_sourceLineInfo);
  target::SourceUpgrade source = [before, after, lineInfo, debugInfo](const Location& location) {
    return sourceStopLocation(before, after, *lineInfo, *debugInfo, location);
  };
  // Both displays get the same before and after counts and so show the same source context; the
  // mixed count goes to this one alone.
  return {std::move(source),
          locationWithDisassembly(disassembly, before, after, mixed, config, debugInfo, lineInfo)};
}

// The callables are built before the transaction starts, so missing line information raises its
// error with the rendezvous untouched.
void installStopLocationUpgrades(const target::Driver& driver, const StopDisassembly& disassembly,
                                 const DebuggerConfig& config,
                                 std::shared_ptr<const ProgramDebugInfo> debugInfo,
                                 std::tuple<std::int64_t, std::int64_t, std::int64_t> counts) {
  auto [source, withDisassembly] =
      stopLocationUpgrades(disassembly, config, std::move(debugInfo), counts);
  atomically([&](Transaction& tx) {
    target::setSourceLocationLookup(tx, driver, std::move(source), std::move(withDisassembly));
  });
}

} // namespace vornale::debugger::kernel
