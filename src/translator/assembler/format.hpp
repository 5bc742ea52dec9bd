#pragma once
// The layout of one instruction line for the instruction printers.

#include <cstdint>
#include <string>
#include <string_view>

namespace vornale::translator::assembler {

// The mnemonic padded with spaces to `width` characters, but followed by at
// least one space, then the operand text (padded even when it is empty).
std::string formatAssembler(std::int64_t width, std::string_view mnemonic,
                            std::string_view operands);

} // namespace vornale::translator::assembler
