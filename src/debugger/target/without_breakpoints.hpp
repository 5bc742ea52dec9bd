#pragma once
// Runs an action on a core with the soft-breakpoint words taken out of its
// memory: a memory access of the kernel, or one instruction executed at a
// breakpoint address. A local target (the simulator) holds the words in its
// own memory only while a run of the core goes on; an action during a run
// finds them lifted and leaves them written again afterwards at the
// addresses computed after it, since it may have changed the memory or its
// bank mapping. An action that touches only some words (one instruction, a
// read of a block) lifts only the words written there and writes them
// again at the same addresses, at a cost that does not grow with the
// breakpoints written elsewhere. A remote target keeps its breakpoints
// itself: nothing is lifted, and afterwards its breakpoints are brought up
// to date.
//
// Each operation holds the rendezvous' installation mutex for its whole
// run, so no slice of a run executes while the words are lifted and no
// installation interleaves with it. The action must not take that mutex.

#include "debugger/target/breakpoint_installation.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"

#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>

namespace vornale::debugger::target {

// Takes every breakpoint word out of a local target: in one transaction the
// restore list is taken and emptied and the installed map emptied, then the
// program's own words are written back. Answers whether anything was
// lifted; with nothing recorded no driver operation is called. The caller
// holds the installation mutex.
bool liftBreakpoints(const Driver& driver, const Core& core);

// Writes the breakpoints of the table where they belong with the bank
// selection the core has now: every location afresh on a local target
// (whose words are lifted), the difference to the installed map on a
// remote one. The caller holds the installation mutex.
void reinstallBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core);

// The words written at the `count` addresses from the address's number on,
// in its memory (in any bank), taken out of a local target: the program's
// own words written back, the records left as they are, for the caller to
// write the words again before it lets the installation mutex go. Answers
// the words lifted, as the restore list holds them; with none written there
// no driver operation is called. At a cost that does not grow with the
// words written elsewhere.
AddressWords liftBreakpointsIn(const Driver& driver, const Core& core, const FullAddress& first,
                               std::uint64_t count);

// Writes the breakpoint words lifted by liftBreakpointsIn again, and
// records as the program's own words those found under them: an action
// run meanwhile may have written there. The caller holds the installation
// mutex.
void plantLiftedBreakpoints(const DebuggerConfig& config, const Driver& driver, const Core& core,
                            const AddressWords& lifted);

namespace without_breakpoints_detail {

// Whether breakpoint words are written at the moment, by the restore list.
bool wordsWritten(const Driver& driver);

// withoutBreakpoints with the installation mutex held by the caller.
template <typename Action>
std::invoke_result_t<Action&> runLifted(const DebuggerConfig& config, const Driver& driver,
                                        const Core& core, Action& action) {
  // A failing action leaves the words lifted; the next run writes them.
  const bool reinstall = driver.remoteTarget || liftBreakpoints(driver, core);
  if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
    action();
    if (reinstall)
      reinstallBreakpoints(config, driver, core);
  } else {
    auto result = action();
    if (reinstall)
      reinstallBreakpoints(config, driver, core);
    return result;
  }
}

} // namespace without_breakpoints_detail

// The action's result, the action run with the breakpoint words lifted (on
// a local target) and the breakpoints written again afterwards when there
// were any to lift (on a remote target always brought up to date). A
// failure of the action or of a driver operation passes on unchanged.
template <typename Action>
std::invoke_result_t<Action&> withoutBreakpoints(const DebuggerConfig& config, const Driver& driver,
                                                 const Core& core, Action&& action) {
  const std::lock_guard held(driver.rendezvous->installationMutex);
  return without_breakpoints_detail::runLifted(config, driver, core, action);
}

// The action's result, the action run with only the breakpoint words
// written at the `count` addresses from `first` on lifted (on a local
// target) and written again afterwards, the words elsewhere left in place:
// for one instruction executed under a breakpoint during a run, or a read
// of those words, which then cost the same however many breakpoints are
// written elsewhere. The run's map stays: the instruction is one of the
// run's, which keeps its map until the table changes. With no word written
// there the action runs alone. A remote target is brought up to date
// afterwards when words are written, as safeWithoutBreakpoints does. A
// failure of the action passes on with the words written again.
template <typename Action>
std::invoke_result_t<Action&>
withoutBreakpointsIn(const DebuggerConfig& config, const Driver& driver, const Core& core,
                     const FullAddress& first, std::uint64_t count, Action&& action) {
  const std::lock_guard held(driver.rendezvous->installationMutex);
  if (driver.remoteTarget)
    return without_breakpoints_detail::wordsWritten(driver)
               ? without_breakpoints_detail::runLifted(config, driver, core, action)
               : action();
  const AddressWords lifted = liftBreakpointsIn(driver, core, first, count);
  if (lifted.empty())
    return action();
  const auto actLifted = [&]() -> std::invoke_result_t<Action&> {
    try {
      return action();
    } catch (...) {
      plantLiftedBreakpoints(config, driver, core, lifted);
      throw;
    }
  };
  if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
    actLifted();
    plantLiftedBreakpoints(config, driver, core, lifted);
  } else {
    auto result = actLifted();
    plantLiftedBreakpoints(config, driver, core, lifted);
    return result;
  }
}

// The same when breakpoint words are written at the moment; otherwise the
// action alone, with no run able to write words until it ends.
template <typename Action>
std::invoke_result_t<Action&> safeWithoutBreakpoints(const DebuggerConfig& config,
                                                     const Driver& driver, const Core& core,
                                                     Action&& action) {
  const std::lock_guard held(driver.rendezvous->installationMutex);
  if (!without_breakpoints_detail::wordsWritten(driver))
    return action();
  return without_breakpoints_detail::runLifted(config, driver, core, action);
}

} // namespace vornale::debugger::target
