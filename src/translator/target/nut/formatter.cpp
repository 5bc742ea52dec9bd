#include "translator/target/nut/formatter.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cstddef>

namespace vornale::translator::target::nut {

std::string formatInstr(std::string_view mnemonic, const std::vector<std::string>& operands) {
  const auto length = static_cast<std::ptrdiff_t>(common::decodeUtf8(mnemonic).size());
  std::string line(mnemonic);
  line.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, mnemonicWidth - length)), ' ');
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0)
      line += ',';
    line += operands[i];
  }
  return line;
}

} // namespace vornale::translator::target::nut
