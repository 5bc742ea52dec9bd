#pragma once
// The page checksum report of a module: "Page N - ok" or "Page N - bad" for
// every page image, banks included, numbered from 1.

#include "file/nut/mod_file.hpp"

#include <ostream>

namespace vornale::tools::pendra {

// Writes one line per page image of the module's page groups, in group
// order and, within a banked page, in bank order; each line is flushed as
// soon as its page is checked. An extended-memory module has no page
// groups and gives no line.
void verifyModuleChecksums(std::ostream& out, const file::nut::Plugin& plugin);

} // namespace vornale::tools::pendra
