#pragma once
// The allocation report that the board tool prints when its outputs are
// written: every page (or bank) of every variant's modules with the
// calculator page it occupies, and how many of the board's pages are in
// use.

#include "simulator/rom.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::tools::loxwen {

// One line per page ("8   DEMO") or, for a page with several banks or a
// single bank other than 1, per bank ("8:2 DEMO"); the modules
// ordered by their first calculator page, those without pages first.
std::string allocationTable(const simulator::ROM& variant);

// The table of a single variant, or for several each behind a separator
// and "Allocation i"; then "(all Ravivo pages filled up)" when every board
// page is used, else "using N pages out of M pages available".
std::string allocationReport(std::uint16_t pageCount, std::size_t used,
                             const std::vector<simulator::ROM>& variants);

} // namespace vornale::tools::loxwen
