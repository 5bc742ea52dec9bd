#pragma once
// The layout of one instruction line for the instruction printers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::assembler {

// The mnemonic padded with spaces to `width` characters, but followed by at
// least one space, then the operand text (padded even when it is empty).
std::string formatAssembler(std::int64_t width, std::string_view mnemonic,
                            std::string_view operands);

// formatAssembler with the operands joined by "," without blanks.
std::string formatOperandList(std::int64_t width, std::string_view mnemonic,
                              const std::vector<std::string>& operands);

} // namespace vornale::translator::assembler
