#pragma once
// What the calculator can reach of a module: a page's XROM number must be
// one of 1 to 31, XROM calls reach at most 64 functions of a page (the
// numbers 0 to 63) and no more than the header's count says; a name finds
// one function. A page past a limit still links; the link warns.

#include "file/nut/mod_file.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The module of the description with its pages filled from the images,
// when it is a plug-in; a module that classification refuses outright is
// none either.
std::optional<file::nut::Plugin> linkedPlugin(const file::nut::ModFile& description,
                                              const file::nut::MemoryImages& images);

// One warning for each page of the description that has a function
// address table and whose image (by the page's name) breaks a limit: its
// XROM number (word 0) outside 1-31, its table (word 2 on, two words an
// entry up to the pair of zeros) of more than 64 entries or of another
// number of entries than its header's count (word 1); then one for each
// name and kind that two functions of the module share (the secondary
// tables read unless `noSecondaries`).
std::vector<std::string> moduleLimitWarnings(const file::nut::ModFile& description,
                                             const file::nut::MemoryImages& images,
                                             bool noSecondaries);

} // namespace vornale::translator::linker
