#pragma once
// The module tool's own command-line options: checksum verification, the
// extract switches, secondary FATs and the linker's options for the output
// format of a rebuilt module.

#include "object/nut/options.hpp"

#include <vector>

namespace vornale::tools::pendra {

using translator::target::nut::NutOptionEntry;
using translator::target::nut::NutOptions;

std::vector<NutOptionEntry> pendraOptions(const common::ToolArch& tool);

} // namespace vornale::tools::pendra
