#pragma once
// The programs of the Nut family and their identities.

#include "common/tool.hpp"

namespace vornale::translator::target::nut {

// (ArchNut, "Nut", "Hewlett-Packard Nut").
const common::ArchTriple& archNut();

// The assembler gorvel, the RPN compiler quenlo, the linker morkin and the
// debugger tavrel; the product tag "nut".
const common::Tools& toolsNut();

// The module tool pendra and the Ravivo tool loxwen.
common::ToolArch pendraTool();
common::ToolArch loxwenTool();

} // namespace vornale::translator::target::nut
