#pragma once
// Programs whose debug information a test writes itself: an object that
// holds one unit's DWARF entries and no code, written by the object writer,
// linked by morkin beside a source that gorvel assembles.

#include "run_program.hpp"

#include "common/bytes.hpp"
#include "file/dwarf/die_graph.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {

// The object of the unit at node 0 of the graph, in .debug_info, and the
// extra debug sections with their bytes as given.
common::Bytes debugInformationObject(
    const file::dwarf::DIEGraph& graph,
    const std::vector<std::pair<std::string, common::Bytes>>& extraSections = {});

// Writes `source` as prog.s and the object as debug.o into the directory
// and links both into prog.elf, with debug information: one page at 0x8000
// (page 8), so that absolute calls need no relocation at load. Fails the
// test on a failed run.
void linkWithDebugObject(const ScratchDirectory& dir, const std::string& source,
                         const common::Bytes& debugObject);

} // namespace vornale::e2e
