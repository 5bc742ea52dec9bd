/*
 * Carries the plug-in from dormant to active, or back to a refusal with nothing left behind. The
 * checks come first and place nothing; then a coverage cell is emptied, breakpoints sharing one
 * callback are placed, and the cell is filled with the collected branches. Callback and
 * show-result command share that cell, so hits and report work on the same record. Once the cell
 * is emptied, an exit has to fill or abandon it, or hits would block.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/instruction.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/transaction.hpp"

#include <exception>
#include <utility>

namespace vornale::debugger::plugin::branch_coverage {

using kernel::KernelState;
using target::Driver;

namespace {

const char* const showResultCommand = "plug-in branch-coverage show-result";

using Activation = std::pair<std::expected<lua::Plugin, std::string>, KernelState>;

// The state travels with the text, so what the session went through before the refusal is kept:
// the start state in the early checks, the later one afterwards.
Activation refused(std::string text, KernelState state) {
  return {std::unexpected(std::move(text)), std::move(state)};
}

lua::PluginOwner pluginOwner() { return lua::PluginOwner{std::string(myName)}; }

// The source-line information of the session's debug information; null
// without.
std::shared_ptr<const info::SourceLineInfo> sessionLineInfo(const KernelState& state) {
  // The debug information, the holder of the line information and the value inside it can each be
  // absent, and are tested from the outside in.
  if (!state._debugInfo || !state._debugInfo->_sourceLineInfo ||
      !*state._debugInfo->_sourceLineInfo)
    return nullptr;
  const auto& held = state._debugInfo->_sourceLineInfo;
  // Points at the inner value but shares ownership of its holder, so the line information outlives
  // the state it was read from.
  return std::shared_ptr<const info::SourceLineInfo>(held, &**held);
}

// The callback of every breakpoint of one activation. It holds the driver
// weakly: the breakpoint table that holds the callback belongs to the
// driver's rendezvous.
kernel::BreakpointCallBackPtr branchCallBack(std::shared_ptr<CoverageCell> cell,
                                             const std::shared_ptr<const Driver>& driver,
                                             BranchWillTake branchWillTake) {
  // A strong pointer here would close a cycle from driver to table to callback and back, and none
  // of them would be freed.
  std::weak_ptr<const Driver> weakDriver = driver;
  return std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
      pluginOwner(), [cell = std::move(cell), weakDriver = std::move(weakDriver),
                      branchWillTake = std::move(branchWillTake)](
                         const target::Core& core, const Location& location,
                         const kernel::BPId& hit, const std::function<bool()>&) {
        const std::shared_ptr<const Driver> driver = weakDriver.lock();
        // With the driver gone the hit answers false and leaves the cell alone; otherwise the
        // locked pointer keeps the driver alive during the call.
        return driver && recordBranchHit(*cell, *driver, branchWillTake, core, location, hit);
      }});
}

// Removes every breakpoint that carries the callback, in one transaction:
// all that the activation created, whether or not it got to know them.
void removeActivationBreakpoints(const Driver& driver,
                                 const kernel::BreakpointCallBackPtr& callBack) {
  // Callbacks are compared by pointer, and each activation makes its own, so breakpoints of
  // another origin stay.
  atomically([&](Transaction& tx) {
    for (const auto& [id, breakpoint] : driver.rendezvous->currentBreakpoints.read(tx))
      if (breakpoint.bpCallBack == callBack)
        target::removeBreakpoint(tx, driver, id);
  });
}

// The list holds only branches that passed every step; with a failure set it may be partial, and
// the caller discards it.
struct Instrumentation {
  std::vector<InstrumentedBranch> instrumented;
  // The text of the first branch that could not be instrumented.
  std::optional<std::string> firstFailure;
  KernelState state;
};

// A breakpoint on each branch, in list order, then its instruction; every
// branch is tried, whatever failed before.
Instrumentation instrumentBranches(const kernel::TargetFacilities& facilities, const Driver& driver,
                                   const target::Core& core,
                                   const kernel::BreakpointCallBackPtr& callBack,
                                   const std::vector<std::pair<FullAddress, Styles>>& branches,
                                   KernelState state) {
  const kernel::ContextStep noContext = [](KernelState current) {
    return std::pair{kernel::interaction::noCommandContext, std::move(current)};
  };
  Instrumentation result{{}, std::nullopt, std::move(state)};
  // If the second and the fifth branch fail, the text of the second is reported.
  const auto fail = [&](std::string text) {
    if (!result.firstFailure)
      result.firstFailure = std::move(text);
  };
  for (const auto& [address, styles] : branches) {
    auto [created, next] =
        kernel::addBreakpoint(facilities, noContext, LocationDesc{SpecificLocation{address}},
                              callBack, {}, std::move(result.state));
    // Taken over before the check: the previous state was moved into the call, so a failed branch
    // too must hand on the returned one.
    result.state = std::move(next);
    if (!created) {
      fail(std::move(created.error()));
      continue;
    }
    const kernel::Breakpoint& breakpoint = created->breakpoint;
    // A failure from here on leaves a breakpoint that is placed but not listed, which is why the
    // clean-up searches by callback and not by this list.
    auto fetched = driver.fetchInstruction(core, address);
    if (!fetched) {
      fail(std::move(fetched.error()));
      continue;
    }
    // The fetch can succeed and still yield no instruction.
    if (!fetched->second) {
      fail("illegal instruction");
      continue;
    }
    // The breakpoint's id is both the key and a field of the branch, so the two maps built later
    // refer to each other; the last field is the still empty set of outcomes.
    result.instrumented.push_back(
        {{breakpoint.bpId, breakpoint},
         {address, BranchLocation{address, *fetched->second, styles, breakpoint.bpId, {}}}});
  }
  return result;
}

} // namespace

Activation activatePlugin(const target::DebuggerConfig& config, const lua::ContextProvider& context,
                          const kernel::interaction::ExternalInteraction& external,
                          const KernelState& start) {
  // Tested on the start state, before the context provider runs.
  if (!start._driver->branchWillTake)
    return refused("internal error: target need branchWillTake defined", start);
  const std::shared_ptr<const info::SourceLineInfo> startLineInfo = sessionLineInfo(start);
  if (!startLineInfo)
    return refused("no suitable debug info available", start);
  // The provider may return a changed state, so from here on refusals answer withContext rather
  // than start.
  auto [commandContext, withContext] = context(start);
  if (!commandContext.coreContext)
    return refused("cannot obtain the core context", std::move(withContext));
  const target::Core core = *commandContext.coreContext;
  // Only IA_Cond is asked for, so the plug-in does not request unconditional branches.
  const AttributeTable table =
      info::instructionsWithIAttr(config, *start._driver, core, start._debugInfo.get(),
                                  *startLineInfo, {{translator::IAttr::IA_Cond, {}}});
  if (noBranchesFound(table))
    return refused("cannot find any branch instructions to instrument", std::move(withContext));
  const std::vector<std::pair<FullAddress, Styles>> branches = branchesToInstrument(table);

  // Read anew, since the provider may have changed them, and before withContext is moved into the
  // placement below.
  const std::shared_ptr<const Driver> driver = withContext._driver;
  const std::shared_ptr<const info::SourceLineInfo> lineInfo = sessionLineInfo(withContext);
  // The predicate is dereferenced below. Raising here needs no clean-up, as no breakpoint has been
  // placed yet.
  if (!driver->branchWillTake)
    common::internalError("branch coverage: the command context changed the driver to one that "
                          "cannot tell whether a branch is taken");
  // Pending until the activation ends.
  auto cell = std::make_shared<CoverageCell>(std::nullopt);
  // Must precede the first breakpoint: a hit during placement then waits for the finished record
  // instead of finding nothing and being lost.
  cell->take();
  const kernel::BreakpointCallBackPtr callBack =
      branchCallBack(cell, driver, *driver->branchWillTake);
  // Tells the handler below whether the coverage is already in the cell, so that it is not
  // replaced by nothing.
  bool filled = false;
  try {
    Instrumentation done = instrumentBranches(kernel::nutTargetFacilities(config), *driver, core,
                                              callBack, branches, std::move(withContext));
    // If the second of three branches fails, the first and third have been placed all the same,
    // and both are removed here. Abandoning the cell then releases hits that were already waiting.
    if (done.firstFailure) {
      removeActivationBreakpoints(*driver, callBack);
      cell->put(std::nullopt);
      return refused(std::move(*done.firstFailure), std::move(done.state));
    }
    // Hits that waited during placement go on from here and find their branches.
    cell->put(buildBranchCoverage(done.instrumented));
    filled = true;
    // Without line information in the provider's state the plug-in becomes active all the same,
    // but has no show-result command.
    if (lineInfo)
      external.addCommand(
          pluginOwner(), showResultCommand, std::nullopt,
          showResultHandler(cell, config, lineInfo, done.state._notificationChannel));
    // Keeps the activation's own driver, so deactivation works on the one whose table received the
    // breakpoints, whatever driver the state holds by then.
    lua::Plugin plugin{std::string(myName), [driver](const KernelState& state) {
                         return deactivateBranchCoverage(*driver, state);
                       }};
    return {std::move(plugin), std::move(done.state)};
  } catch (...) {
    // Left in place, the breakpoints would keep calling back into a cell
    // that no one fills.
    removeActivationBreakpoints(*driver, callBack);
    // Reached unfilled when placement or building the maps raised; a hit already in the callback
    // would otherwise wait for ever. If adding the command raised, the cell keeps its coverage.
    if (!filled)
      cell->put(std::nullopt);
    throw;
  }
}

} // namespace vornale::debugger::plugin::branch_coverage
