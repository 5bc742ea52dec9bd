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
  // line table does not cover or that it gives to an RPN source.
  std::optional<StyleAt> romStyle;
  const auto styleIs = [&](const FullAddress& address, disassembler::DisassembleStyle style) {
    if (!romStyle)
      romStyle = romStyleOf(config, driver);
    return *romStyle && (*romStyle)(address) == style;
  };
  for (const FullAddress& address : addresses) {
    std::optional<bool> rpn;
    if (debugInfo)
      rpn = inRpnSource(*debugInfo, address);
    if (!rpn)
      rpn = styleIs(address, disassembler::DisassembleStyle::DisassembleRPN);
    if (!*rpn)
      continue;
    // The RPN source also gives the program's entry in the function table.
    const std::string what = styleIs(address, disassembler::DisassembleStyle::DisassembleFAT)
                                 ? " is the first word of an RPN program's entry in the function "
                                   "address table"
                                 : " holds steps of an RPN program";
    return config.showFullAddress(interaction::Interpreter::Console, address) + what +
           ", which the operating system reads and the processor never executes: a breakpoint "
           "there is never reached; break at the machine code that the program calls instead";
  }
  return std::nullopt;
}

} // namespace vornale::debugger::kernel
