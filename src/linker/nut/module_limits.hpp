#pragma once
// What the calculator can reach of a module: a page's XROM number must be
// one of 1 to 31, and XROM calls reach at most 64 functions of a page (the
// numbers 0 to 63). A page past either limit still links; the link warns.

#include "file/nut/mod_file.hpp"

#include <string>
#include <vector>

namespace vornale::translator::linker {

// One warning for each page of the description that has a function
// address table and whose image (by the page's name) breaks a limit: its
// XROM number (word 0) outside 1-31, its table (word 2 on, two words an
// entry up to the pair of zeros) of more than 64 entries.
std::vector<std::string> moduleLimitWarnings(const file::nut::ModFile& description,
                                             const file::nut::MemoryImages& images);

} // namespace vornale::translator::linker
