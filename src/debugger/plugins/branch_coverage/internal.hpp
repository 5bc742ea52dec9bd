#pragma once
// The branch-coverage plug-in at work. The pure table work (internal.cpp):
// the outcomes a branch must show, the branches to instrument from the
// program's instructions by attribute, and the plug-in's state from the
// branches instrumented. Activation (internal_activation.cpp): one
// breakpoint on every conditional branch, all sharing one callback that
// records the outcomes (internal_hits.cpp) into the activation's coverage
// cell, and the show-result command; the report and the deactivation
// (internal_report.cpp).

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/plugin.hpp"
#include "debugger/location.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/plugins/branch_coverage/data.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "object/i_attr.hpp"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::info {
struct SourceLineInfo; // info/line_number.hpp
} // namespace vornale::debugger::info

namespace vornale::debugger::plugin::branch_coverage {

// The program's instruction addresses by attribute.
using AttributeTable = std::map<translator::IAttr, std::vector<FullAddress>>;

// {Taken} for IA_Uncond, {Taken, NotTaken} for IA_Cond; an internal error
// for an attribute that marks no branch.
Styles expectedStyles(translator::IAttr attribute);

// Every address with the outcomes its attribute needs, in ascending
// attribute order (unconditional branches first), each list in its order.
// An empty list is skipped, whatever its attribute.
std::vector<std::pair<FullAddress, Styles>> branchesToInstrument(const AttributeTable& table);

// Whether the table holds no address at all.
bool noBranchesFound(const AttributeTable& table);

// A branch whose breakpoint was placed: the breakpoint, and the branch.
using InstrumentedBranch =
    std::pair<std::pair<kernel::BPId, kernel::Breakpoint>, std::pair<FullAddress, BranchLocation>>;

// The two maps built apart from the entries; a later entry replaces an
// earlier one with the same key in its map.
BranchCoverage buildBranchCoverage(const std::vector<InstrumentedBranch>& branches);

inline bool containsNotTaken(const Styles& styles) { return styles.contains(Style::NotTaken); }

// ---------------------------------------------------------------------------
// The coverage cell of one activation. Its slot is empty (so that a hit
// waits) while the activation places its breakpoints; then it holds the
// plug-in's state, or nothing when the activation failed, so that a hit
// still arriving through a breakpoint of the failed activation gives up
// at once instead of waiting for ever.
using CoverageCell = LockedCell<std::optional<BranchCoverage>>;

// Whether the branch instruction is about to be taken in the core's state.
using BranchWillTake = std::function<bool(const target::Core&, const target::Instruction&)>;

// The activation of "branch-coverage" (the dormant plug-in's operation):
// one breakpoint owned by the plug-in on every conditional branch of the
// loaded program (the line table's, without the word at which a sequence
// ends, which holds no instruction of it), the coverage cell filled, and the command "plug-in
// branch-coverage show-result" added. Refuses, in this order, a driver that
// cannot tell whether a branch is taken, a session without source-line
// information, a command context without a core and a program without
// conditional branches. When a branch cannot be instrumented the first
// failure's text is answered; then, and also when anything raises, no
// breakpoint of the activation remains and its cell is abandoned.
std::pair<std::expected<lua::Plugin, std::string>, kernel::KernelState>
activatePlugin(const target::DebuggerConfig& config, const lua::ContextProvider& context,
               const kernel::interaction::ExternalInteraction& external,
               const kernel::KernelState& state);

// The callback of every breakpoint of an activation: adds the outcome the
// driver foresees for the branch at the stop address to the branch's
// record; once the branch has shown both outcomes it removes the breakpoint
// that was hit and forgets the branch. Waits while the activation is still
// placing breakpoints; an abandoned cell and an address that is not watched
// change nothing. Never asks for a stop: always false. What the driver
// raises passes on, the state as before the hit.
bool recordBranchHit(CoverageCell& cell, const target::Driver& driver,
                     const BranchWillTake& branchWillTake, const target::Core& core,
                     const Location& location, const kernel::BPId& hit);

// What a branch still lacks, for a branch the report lists.
std::string kind(const Styles& expected, const Styles& occurred);

// Whether the report lists the branch: fewer outcomes seen than expected,
// or a fall-through of a branch meant to be unconditional.
bool uncovered(const BranchLocation& branch);

// Writes one console line (with its line end) of the report.
using ReportLine = std::function<void(const std::string&)>;

// The report: "FILE:LINE: KIND" for each uncovered branch, in address
// order, or "## unable to find source location for address: " and the
// console form of an address outside the line information. Each line is
// composed and written with the cell held, so that hits wait for the whole
// report; the state stays as it is.
void showUncovered(CoverageCell& cell, const target::DebuggerConfig& config,
                   const info::SourceLineInfo& lineInfo, const ReportLine& write);

// The handler of "plug-in branch-coverage show-result": the report, each
// line posted as console output on the channel, in order; answers done.
kernel::interaction::CallBack
showResultHandler(std::shared_ptr<CoverageCell> cell, const target::DebuggerConfig& config,
                  std::shared_ptr<const info::SourceLineInfo> lineInfo,
                  std::shared_ptr<target::NotificationChannel> notifications);

// The deactivation: removes the plug-in's command and every breakpoint it
// owns, and takes it off the active plug-ins.
kernel::KernelState deactivateBranchCoverage(const target::Driver& driver,
                                             kernel::KernelState state);

} // namespace vornale::debugger::plugin::branch_coverage
