#pragma once
// The banks of a Nut link's memories. A memory that fills one bank of a
// banked page of the module description lies in that bank: its prefix
// carries the bank, so that every address placed in it (the symbols and the
// debugging information of the executable) names the bank it runs in, and
// the two banks of one page, which share their addresses, stay apart.

#include "file/nut/mod_file.hpp"
#include "linker/description/description.hpp"
#include "object/nut/packed_address.hpp"

namespace vornale::translator::linker {

// The description with the bank of its page given to every memory that
// fills one bank of a banked page of `module` (a bank of 1 to
// highestPackedBank). A memory whose rules give a bank keeps it.
Description withPageBanks(Description description, const file::nut::ModFile& module);

} // namespace vornale::translator::linker
