/*
 * Finds checksum functions by name and gives ChecksumDef its fixed text.
 */
#include "object/checksum.hpp"

namespace vornale::translator {

void showsPrec(std::string& out, int, const ChecksumDef&) { out += "ChecksumDef"; }

std::optional<std::pair<std::uint64_t, ChecksumFunction>> checksumFunction(std::string_view name) {
  if (name != "hp41")
    return std::nullopt;
  // The lambda picks the ChecksumWords instance of the template, since std::function needs one
  // concrete callable.
  return std::pair<std::uint64_t, ChecksumFunction>{
      1, [](const ChecksumWords& words) { return negSumCarry(words); }};
}

} // namespace vornale::translator
