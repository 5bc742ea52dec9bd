#pragma once
// The command-line handling that every program runs, over the Nut's
// options: its parse of the command line and the expansion of "~/" in the
// parsed paths are instantiated once, in nut_command_line.cpp, which every
// program links, instead of in each program's main, where they were most of
// what a main cost to compile.

#include "common/options.hpp"
#include "object/nut/options.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::common {

extern template std::pair<options::Options<translator::target::nut::CPU>, std::vector<std::string>>
handleOptions<translator::target::nut::CPU>(
    const ToolArch& toolArch, options::Options<translator::target::nut::CPU> defaults,
    const std::vector<OptionEntry<translator::target::nut::CPU>>& extra,
    const OptionEntry<translator::target::nut::CPU>& fileEntry);

extern template options::Options<translator::target::nut::CPU>
expandDirectories<translator::target::nut::CPU>(std::string_view home,
                                                 options::Options<translator::target::nut::CPU> o);

} // namespace vornale::common
