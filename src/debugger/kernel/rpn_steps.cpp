#include "debugger/kernel/rpn_steps.hpp"

#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_queries.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <functional>

namespace vornale::debugger::kernel {

namespace {

using StyleAt = std::function<disassembler::DisassembleStyle(const FullAddress&)>;

// The style function of the ROM of the one core; none without exactly one.
StyleAt romStyleOf(const DebuggerConfig& config, const target::Driver& driver) {
  const target::Cores cores =
      atomically([&](Transaction& tx) { return target::getCores(tx, driver); });
  if (cores.size() != 1)
    return {};
  return config.disassembleStyleAt(driver);
}

} // namespace

std::optional<std::string> rpnStepsRefusal(const DebuggerConfig& config,
                                           const target::Driver& driver,
                                           const ProgramDebugInfo* debugInfo,
                                           const std::vector<FullAddress>& addresses) {
  // The function tables are read once, and only for an address that the
  // line table does not cover.
  std::optional<StyleAt> romStyle;
  for (const FullAddress& address : addresses) {
    std::optional<bool> rpn;
    if (debugInfo)
      rpn = inRpnSource(*debugInfo, address);
    if (!rpn) {
      if (!romStyle)
        romStyle = romStyleOf(config, driver);
      rpn = *romStyle && (*romStyle)(address) == disassembler::DisassembleStyle::DisassembleRPN;
    }
    if (*rpn)
      return config.showFullAddress(interaction::Interpreter::Console, address) +
             " holds steps of an RPN program, which the operating system reads and the processor "
             "never executes: a breakpoint there is never reached; break at the machine code that "
             "the program calls instead";
  }
  return std::nullopt;
}

} // namespace vornale::debugger::kernel
