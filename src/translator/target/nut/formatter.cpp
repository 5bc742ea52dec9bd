#include "translator/target/nut/formatter.hpp"

#include "translator/assembler/format.hpp"

#include <cstddef>

namespace vornale::translator::target::nut {

std::string formatInstr(std::string_view mnemonic, const std::vector<std::string>& operands) {
  std::string joined;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i > 0)
      joined += ',';
    joined += operands[i];
  }
  return assembler::formatAssembler(mnemonicWidth, mnemonic, joined);
}

} // namespace vornale::translator::target::nut
