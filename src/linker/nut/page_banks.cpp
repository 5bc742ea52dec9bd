/*
 * Looks up memories by name among the module's banked pages and sets their bank on the function's
 * own copy of the description.
 */
#include "linker/nut/page_banks.hpp"

namespace vornale::translator::linker {

Description withPageBanks(Description description, const file::nut::ModFile& module) {
  const std::map<std::string, std::int64_t> banks = file::nut::bankedPageBanks(module);
  for (DescribedMemory& memory : description.memories) {
    const auto bank = banks.find(memoryName(memory));
    // A bank above the packed limit leaves the prefix without one.
    if (bank != banks.end() && !memory.m_prefix.adrBank && bank->second >= 1 &&
        bank->second <= target::nut::highestPackedBank)
      memory.m_prefix.adrBank = bank->second;
  }
  return description;
}

} // namespace vornale::translator::linker
