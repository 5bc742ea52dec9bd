// The decoded item's copies and destructor, which visit every alternative
// of the instruction: compiled here once for every user of decode.hpp. Its
// moves, text form and equality are in decoded_instr_moves.cpp, so that
// neither source takes long to compile.
#include "debugger/target/nut/decode.hpp"

#include <functional>
#include <string>

namespace vornale::translator::target::nut {
template debugger::target::nut::DecodedInstr::InstrNut(
    const debugger::target::nut::DecodedInstr& other);
template debugger::target::nut::DecodedInstr&
debugger::target::nut::DecodedInstr::operator=(const debugger::target::nut::DecodedInstr& other);
template debugger::target::nut::DecodedInstr::~InstrNut();
} // namespace vornale::translator::target::nut
