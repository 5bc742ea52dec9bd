/*
 * Turns the recorded branches into lines of text for the user, and takes the plugin out of the
 * kernel state again. showUncovered walks the map inside the cell, picks branches with uncovered
 * and hands each finished line to a writer; showResultHandler wraps this as a command whose writer
 * posts notifications. uncovered and kind must be changed together, since kind raises an internal
 * error for a branch that lacks nothing.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "common/exception.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/symbols/line_number.hpp"
#include "debugger/transaction.hpp"

#include <functional>
#include <utility>

namespace vornale::debugger::plugin::branch_coverage {

namespace {

std::string reportLine(const target::DebuggerConfig& config, const info::SourceLineInfo& lineInfo,
                       const BranchLocation& branch) {
  // Empty when the line table does not cover the address; the line then names the address and
  // leaves out the kind.
  const std::optional<info::SourceLineCol> position =
      info::sourceLineColumn(lineInfo, branch._blAddress);
  if (!position)
    return "## unable to find source location for address: " +
           config.showFullAddress(kernel::interaction::Interpreter::Console, branch._blAddress);
  return position->_sourcePos.posFile._sourceFilename + ":" +
         std::to_string(position->_sourcePos.posLine) + ": " +
         kind(branch._blStyle, branch._blOccured);
}

} // namespace

bool uncovered(const BranchLocation& branch) {
  // Counting alone is not enough: with {Taken} expected and {NotTaken} seen, 1 < 1 is false, and
  // the second condition catches it.
  return branch._blOccured.size() < branch._blStyle.size() ||
         (branch._blStyle.size() == 1 && containsNotTaken(branch._blOccured));
}

std::string kind(const Styles& expected, const Styles& occurred) {
  if (occurred.empty())
    return "not executed at all";
  if (expected.size() == 2) {
    if (occurred == Styles{Style::Taken})
      return "fall through not covered";
    if (occurred == Styles{Style::NotTaken})
      return "conditional not taken";
  } else if (containsNotTaken(occurred)) {
    // Holds for {NotTaken} and for both outcomes, as either shows a fall through.
    return "meant to be unconditional, but did fall through";
  }
  // Reached when nothing is missing, such as {Taken} seen where {Taken} was expected.
  common::internalError("branch coverage kind: a covered branch is not reported");
}

void showUncovered(CoverageCell& cell, const target::DebuggerConfig& config,
                   const info::SourceLineInfo& lineInfo, const ReportLine& write) {
  // The writer runs inside this call, so it must not use the same cell itself. Without coverage
  // nothing is written.
  cell.with([&](const std::optional<BranchCoverage>& coverage) {
    if (!coverage)
      return;
    for (const auto& [address, branch] : coverage->_bcInstrumented)
      if (uncovered(branch))
        write(reportLine(config, lineInfo, branch) + "\n");
  });
}

// The lines go out as console-stream notifications rather than straight to
// standard output: there they would bypass the front end, and in a
// machine-interface session they would be no records and could split one.
// Each carries its own line end, so that the console prints it as it is and
// the machine interface writes it inside the record.
kernel::interaction::CallBack
showResultHandler(std::shared_ptr<CoverageCell> cell, const target::DebuggerConfig& config,
                  std::shared_ptr<const info::SourceLineInfo> lineInfo,
                  std::shared_ptr<target::NotificationChannel> notifications) {
  // The callback outlives this call, so it holds a copy of the configuration and shares ownership
  // of the rest.
  return [cell = std::move(cell), config, lineInfo = std::move(lineInfo),
          notifications = std::move(notifications)](
             const std::shared_ptr<const lua::KeptLuaState>&, const kernel::EnvironmentDirectories&,
             const std::vector<lua::CommandArgument>& arguments, const std::function<bool()>&) {
    if (!arguments.empty())
      common::internalError("branch coverage showUncovered: the command takes no arguments");
    showUncovered(*cell, config, *lineInfo, [&](const std::string& line) {
      // One transaction for each line: lines already posted stay posted if a later one fails.
      atomically([&](Transaction& tx) {
        notifications->write(tx, {kernel::interaction::noToken,
                                  kernel::interaction::StreamOutputOnlyText{
                                      kernel::interaction::Stream::ConsoleStream, line}});
      });
    });
    return lua::callBackSuccess();
  };
}

kernel::KernelState deactivateBranchCoverage(const target::Driver& driver,
                                             kernel::KernelState state) {
  // Copied out first, because the call below moves the state away and the order in which arguments
  // are evaluated is not fixed.
  const auto notifications = state._notificationChannel;
  return kernel::removePluginInstance(*notifications, std::string(myName), driver,
                                      std::move(state));
}

} // namespace vornale::debugger::plugin::branch_coverage
