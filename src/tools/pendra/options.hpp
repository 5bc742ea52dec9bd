#pragma once
// The module tool's own command-line options: checksum verification, the
// extract switches, secondary FATs and the linker's options of the link
// (the output format of a rebuilt module among them; no list file).

#include "object/nut/options.hpp"

#include <vector>

namespace vornale::tools::pendra {

using translator::target::nut::NutOptionEntry;
using translator::target::nut::NutOptions;

std::vector<NutOptionEntry> pendraOptions(const common::ToolArch& tool);

} // namespace vornale::tools::pendra
