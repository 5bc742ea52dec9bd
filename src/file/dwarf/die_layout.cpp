/*
 * Supplies the parts of the layout that do not depend on the builder type, including the internal
 * errors that end a failed binding.
 */
#include "file/dwarf/die_layout.hpp"

#include "file/dwarf/die_blocks.hpp"

#include <string>

namespace vornale::file::dwarf {

AbbrevRegistry addAbbreviation(const common::Bytes& key, AbbrevRegistry registry) {
  // Counting starts at 1 because DWARF reserves code 0 for null entries.
  const auto code = static_cast<std::int64_t>(registry.size()) + 1;
  registry.try_emplace(key, code);
  return registry;
}

std::uint64_t refWidth(std::uint64_t offset) { return referenceFormFor(offset).width; }

namespace die_detail {

void layoutFailure(const char* what) {
  common::internalError(std::string("bindOffsetsDIE: ") + what);
}

void layoutUnsettled() {
  common::internalError("bindOffsetsDIE: the layout of the entries did not settle in " +
                        std::to_string(layoutPassBudget) + " passes");
}

} // namespace die_detail

} // namespace vornale::file::dwarf
