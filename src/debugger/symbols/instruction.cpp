/*
 * Disassembles the sub-ranges of the line information one after another and sorts the step
 * addresses into lists by attribute. The caller's map decides which attributes have a list;
 * fileEntry drops the other steps. The lists grow in step order and are turned round once at the
 * end, before the caller's own addresses are appended.
 */
#include "debugger/symbols/instruction.hpp"

#include "common/overloaded.hpp"
#include "debugger/kernel/disassembler.hpp"

#include <algorithm>
#include <variant>

namespace vornale::debugger::info {
namespace {

using kernel::disassembler::DisassemblerEntry;
using kernel::disassembler::DisassemblerLine;
using kernel::disassembler::DisassemblerMixed;

// Files each line's address under its matrix entry's attribute, in step
// order; a group's lines are filed one by one.
void fileEntry(const SubRange& subRange, const DisassemblerEntry& entry,
               InstructionsByIAttr& collected) {
  const auto fileLine = [&](const DisassemblerLine& line) {
    const translator::IAttr attr = matrixEntry(subRange, line.address._address)._sourceIAttr;
    // Looked up with find, since operator[] would add attributes that the caller did not ask for.
    if (const auto found = collected.find(attr); found != collected.end())
      found->second.push_back(line.address);
  };
  std::visit(common::overloaded{fileLine,
                                [&](const DisassemblerMixed& mixed) {
                                  std::ranges::for_each(mixed.lines, fileLine);
                                }},
             entry);
}

} // namespace

InstructionsByIAttr instructionsWithIAttr(const target::DebuggerConfig& config,
                                          const target::Driver& driver, const target::Core& core,
                                          const kernel::ProgramDebugInfo* debugInfo,
                                          const SourceLineInfo& lineInfo,
                                          const InstructionsByIAttr& initial) {
  // Collected in step order, then reversed in front of the initial lists.
  InstructionsByIAttr collected;
  // Empty lists for the wanted keys, so that a key without any step is still in the result.
  for (const auto& [attr, addresses] : initial)
    collected.emplace(attr, std::vector<FullAddress>{});
  for (const SubRange& subRange : lineInfo._subRanges) {
    const FullAddress& start = subRange._addressRange._addressRangeStart;
    // The range stores its end as a bare address; memory and bank are those of the start.
    const FullAddress end{subRange._addressRange._addressRangeEnd, start._memory, start._bank};
    for (const DisassemblerEntry& entry :
         kernel::disassembler::disassembleRange(config, driver, core, debugInfo, start, end))
      fileEntry(subRange, entry, collected);
  }
  InstructionsByIAttr result;
  for (auto& [attr, addresses] : collected) {
    // Steps 0x8001, 0x8004 become 0x8004, 0x8001, followed by the initial addresses in their given
    // order.
    std::ranges::reverse(addresses);
    const std::vector<FullAddress>& before = initial.at(attr);
    addresses.insert(addresses.end(), before.begin(), before.end());
    result.emplace(attr, std::move(addresses));
  }
  return result;
}

} // namespace vornale::debugger::info
