#include "debugger/kernel/breakpoint.hpp"

#include "common/overloaded.hpp"

namespace vornale::debugger::kernel {

void showsPrec(std::string& out, int, const BPId& id) {
  std::visit(common::overloaded{[&](const BPNo& n) { out += std::to_string(n.number); },
                                [&](BPStep) { out += "step"; }, [&](BPExit) { out += "exit()"; },
                                [&](BPSemiHosting) { out += "semi-hosting"; }},
             id);
}

void showsPrec(std::string& out, int, BreakpointKeepStatus status) {
  out += status == BreakpointKeepStatus::BreakpointKeep ? "keep" : "del";
}

namespace {

FullAddress codeAddress(const FullAddress& address) {
  return FullAddress{address._address, MemoryKind::Code, address._bank};
}

} // namespace

Breakpoint setbpAddress(const Breakpoint& breakpoint, const FullAddress& address) {
  return setbpAddresses(breakpoint, {address});
}

Breakpoint setbpAddresses(const Breakpoint& breakpoint, const std::vector<FullAddress>& addresses) {
  Breakpoint out = breakpoint;
  out.bpAddress.reset();
  out.bpMoreAddresses.clear();
  for (const FullAddress& address : addresses) {
    if (out.bpAddress)
      out.bpMoreAddresses.push_back(codeAddress(address));
    else
      out.bpAddress = codeAddress(address);
  }
  return out;
}

std::vector<FullAddress> breakpointAddresses(const Breakpoint& breakpoint) {
  if (!breakpoint.bpAddress)
    return {};
  std::vector<FullAddress> addresses{*breakpoint.bpAddress};
  addresses.insert(addresses.end(), breakpoint.bpMoreAddresses.begin(),
                   breakpoint.bpMoreAddresses.end());
  return addresses;
}

const std::array<ColumnHeader, 7> breakpointColumns = {{
    {7, -1, "number", "Num"},
    {14, -1, "type", "Type"},
    {4, -1, "disp", "Disp"},
    {3, -1, "enabled", "Enb"},
    {12, -1, "Lua", "Lua/plug-in"},
    {10, -1, "addr", "Address"},
    {0, 2, "what", "What"},
}};

} // namespace vornale::debugger::kernel
