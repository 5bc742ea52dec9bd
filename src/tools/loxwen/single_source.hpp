#pragma once
// The board's sources as one file in the toolchain's own assembler syntax:
// the mapping routine of every variant, the images of the board pages in
// use in page order, and the EEPROM signature, with nothing around them.

#include "simulator/rom.hpp"
#include "tools/loxwen/board_files.hpp"
#include "translator/target/nut/ravivo/module.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vornale::tools::loxwen {

// The one file at `path`; the allocation's board-full error is raised
// before any text is made.
BoardFiles singleSource(const translator::target::nut::ravivo::RavivoModule& board,
                        const std::string& path, std::string_view date,
                        const std::vector<simulator::ROM>& variants);

} // namespace vornale::tools::loxwen
