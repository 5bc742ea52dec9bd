#include "file/dwarf/die.hpp"

#include "common/exception.hpp"

#include <cstdint>

// The copies, moves, destructor and equality of the entries in use, for
// every source that includes die.hpp.
namespace vornale {
VORNALE_SHARED_VARIANT(, file::dwarf::XDIE<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::XDIE<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT(, file::dwarf::XDIE<std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::XDIE<std::uint64_t>);
} // namespace vornale

namespace vornale::file::dwarf::die_detail {

void noTagForNoDIE() {
  common::internalError(
      "File/DWARF/DIE:(644,1)-(682,70): Non-exhaustive patterns in function dieTag");
}

void noTagForModifier() {
  common::internalError("File/DWARF/DIE:(659,38)-(663,69): Non-exhaustive patterns in case");
}

} // namespace vornale::file::dwarf::die_detail
