// The decoded item's special members, text form and equality, which visit
// every alternative of the instruction: compiled here once for every user of
// decode.hpp.
#include "debugger/cpu/decode.hpp"

#include <functional>
#include <string>

namespace vornale::translator::target::nut {
template debugger::target::nut::DecodedInstr::InstrNut(
    const debugger::target::nut::DecodedInstr& other);
template debugger::target::nut::DecodedInstr::InstrNut(
    debugger::target::nut::DecodedInstr&& other) noexcept;
template debugger::target::nut::DecodedInstr&
debugger::target::nut::DecodedInstr::operator=(const debugger::target::nut::DecodedInstr& other);
template debugger::target::nut::DecodedInstr&
debugger::target::nut::DecodedInstr::operator=(debugger::target::nut::DecodedInstr&& other) noexcept;
template debugger::target::nut::DecodedInstr::~InstrNut();
template void showsPrec(std::string& out, int prec, const debugger::target::nut::DecodedInstr& instr);
template bool equalInstr(const debugger::target::nut::DecodedInstr& a,
                         const debugger::target::nut::DecodedInstr& b,
                         const std::equal_to<std::uint16_t>& operandEqual);
} // namespace vornale::translator::target::nut
