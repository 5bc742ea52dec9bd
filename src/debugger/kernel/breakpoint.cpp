/*
 * Gives breakpoint identities and dispositions their display text, trims condition texts, and
 * converts between a breakpoint's list of places and the two fields that store it. The address
 * setters work on a copy and leave their argument unchanged.
 */
#include "debugger/kernel/breakpoint.hpp"

#include "common/overloaded.hpp"

#include <utility>

namespace vornale::debugger::kernel {

void showsPrec(std::string& out, int, const BPId& id) {
  std::visit(common::overloaded{[&](const BPNo& n) { out += std::to_string(n.number); },
                                [&](BPStep) { out += "step"; }, [&](BPExit) { out += "exit()"; },
                                [&](BPSemiHosting) { out += "semi-hosting"; }},
             id);
}

namespace {

std::string_view withoutBlanksAround(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(blanks);
  // A text of blanks alone has no first character to cut from, so it becomes empty.
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

WrittenCondition writtenCondition(std::string_view text, ParsedCondition parsed) {
  std::string_view written = withoutBlanksAround(text);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  // Blanks are trimmed again inside the quotes, so `" x > 1 "` becomes `x > 1`.
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
    written = withoutBlanksAround(written.substr(1, written.size() - 2));
  return {std::string(written), std::move(parsed)};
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
  // Both fields are cleared first because the copy still holds the old places; the empty bpAddress
  // is also what marks the first address in the loop.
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
  // Without a first address the further ones are not consulted, so bpMoreAddresses counts only
  // while bpAddress is set.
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
