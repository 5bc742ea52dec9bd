// The copies, moves, destructor and equality of the tests' call-frame
// instructions, for every test that includes cfi_test_types.hpp.
#include "file/dwarf/cfi_test_types.hpp"

#include <cstdint>

namespace vornale {
// The commas inside the template arguments also separate macro arguments, so the macro has to
// accept a variable number of them. Symbols serve as addresses in this type.
VORNALE_SHARED_VARIANT(
    , file::dwarf::DW_CFA<std::uint64_t, file::dwarf::cfi_testing::TestReg, translator::RelSymbol>);
VORNALE_SHARED_VARIANT_EQUALITY(
    , file::dwarf::DW_CFA<std::uint64_t, file::dwarf::cfi_testing::TestReg, translator::RelSymbol>);
// The type that readCFA yields for TestReg in the decoder tests, with plain numbers as addresses.
VORNALE_SHARED_VARIANT(, file::dwarf::DW_CFA<file::dwarf::CfiEntryRef,
                                             file::dwarf::cfi_testing::TestReg, std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, file::dwarf::cfi_testing::TestReg,
                          std::uint64_t>);
// Differs from the previous type only in its address, but that makes it a separate variant needing
// its own pair of lines.
VORNALE_SHARED_VARIANT(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, file::dwarf::cfi_testing::TestReg,
                          debugger::FullAddress>);
VORNALE_SHARED_VARIANT_EQUALITY(
    , file::dwarf::DW_CFA<file::dwarf::CfiEntryRef, file::dwarf::cfi_testing::TestReg,
                          debugger::FullAddress>);
} // namespace vornale
