#include "translator/assembler/format.hpp"

#include "common/utf8.hpp"

#include <algorithm>

namespace vornale::translator::assembler {

namespace {

// The number of characters of the text as UTF-8 decoding finds them, an
// ill-formed sequence counting as its replacement characters, without
// holding the decoded text.
std::int64_t decodedLength(std::string_view text) {
  std::int64_t count = 0;
  for (std::size_t offset = 0; offset < text.size(); ++count)
    common::decodeUtf8At(text, offset);
  return count;
}

// The mnemonic padded to the width (at least one space), with room for
// `operandBytes` more bytes behind it.
std::string paddedMnemonic(std::int64_t width, std::string_view mnemonic,
                           std::size_t operandBytes) {
  const auto padding =
      static_cast<std::size_t>(std::max<std::int64_t>(1, width - decodedLength(mnemonic)));
  std::string out;
  out.reserve(mnemonic.size() + padding + operandBytes);
  out += mnemonic;
  out.append(padding, ' ');
  return out;
}

} // namespace

std::string formatAssembler(std::int64_t width, std::string_view mnemonic,
                            std::string_view operands) {
  std::string out = paddedMnemonic(width, mnemonic, operands.size());
  out += operands;
  return out;
}

std::string formatOperandList(std::int64_t width, std::string_view mnemonic,
                              const std::vector<std::string>& operands) {
  std::size_t operandBytes = operands.empty() ? 0 : operands.size() - 1;
  for (const std::string& operand : operands)
    operandBytes += operand.size();
  std::string out = paddedMnemonic(width, mnemonic, operandBytes);
  for (std::size_t i = 0; i < operands.size(); ++i) {
    if (i != 0)
      out += ',';
    out += operands[i];
  }
  return out;
}

} // namespace vornale::translator::assembler
