#pragma once
// The page checksum report of a module: "Page N - ok" or "Page N - bad" for
// every page, N its place in the module counted from 1, as every message
// about a page counts it.

#include "file/nut/mod_file.hpp"

#include <ostream>

namespace vornale::tools::pendra {

// Writes one line per page of the module, in module order, each flushed as
// soon as its page is checked: a banked page's banks are pages of their
// own, each with its own line. A module without pages gives no line.
// Whether every page is ok.
bool verifyModuleChecksums(std::ostream& out, const file::nut::Plugin& plugin);

} // namespace vornale::tools::pendra
