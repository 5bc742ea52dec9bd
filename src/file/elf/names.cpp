/*
 * Finds a processor family's ELF machine code by searching the shared table, and raises an
 * internal error if there is none.
 */
#include "file/elf/names.hpp"

#include "common/arch.hpp"
#include "common/exception.hpp"

#include <string>

namespace vornale::file::elf {

std::uint16_t machine(translator::clang::Arch arch) {
  for (const auto& [family, code] : machineList)
    if (family == arch)
      return code;
  common::internalError("ELF needs help with: " + std::string(common::archDisplayName(arch)));
}

} // namespace vornale::file::elf
