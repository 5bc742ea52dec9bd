// The copies, moves, destructor and equality of the Nut's call-frame
// instructions as the debugger reads them, for every user of cfi_use.hpp.
#include "file/dwarf/cfi_use.hpp"

#include <cstdint>

namespace vornale {
VORNALE_SHARED_VARIANT(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, translator::target::nut::Reg, std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, translator::target::nut::Reg, std::uint64_t>);
VORNALE_SHARED_VARIANT(, file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, translator::target::nut::Reg,
                                             debugger::FullAddress>);
VORNALE_SHARED_VARIANT_EQUALITY(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, translator::target::nut::Reg,
                          debugger::FullAddress>);
} // namespace vornale
