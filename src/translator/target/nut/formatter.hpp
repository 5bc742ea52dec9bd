#pragma once
// The line layout of Nut instruction text: the mnemonic in a column of
// mnemonicWidth characters, then the operands joined by ",".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::target::nut {

inline constexpr std::int64_t mnemonicWidth = 8;

// The mnemonic, then blanks up to the width of the mnemonic column but at
// least one, then the operands joined by "," without blanks. The blanks are
// written even when there are no operands.
std::string formatInstr(std::string_view mnemonic, const std::vector<std::string>& operands);

} // namespace vornale::translator::target::nut
