#include "translator/assembler/format.hpp"

#include "common/utf8.hpp"

#include <algorithm>

namespace vornale::translator::assembler {

std::string formatAssembler(std::int64_t width, std::string_view mnemonic,
                            std::string_view operands) {
  const auto length = static_cast<std::int64_t>(common::decodeUtf8(mnemonic).size());
  std::string out(mnemonic);
  out.append(static_cast<std::size_t>(std::max<std::int64_t>(1, width - length)), ' ');
  out += operands;
  return out;
}

std::string formatOperandList(std::int64_t width, std::string_view mnemonic,
                              const std::vector<std::string>& operands) {
  std::string joined;
  for (std::size_t i = 0; i < operands.size(); ++i)
    joined += (i == 0 ? "" : ",") + operands[i];
  return formatAssembler(width, mnemonic, joined);
}

} // namespace vornale::translator::assembler
