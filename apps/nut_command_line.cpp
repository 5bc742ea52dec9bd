/*
 * Compiles the command-line parse and the directory expansion for the Nut's CPU, once for the
 * programs that link it.
 */
#include "nut_command_line.hpp"

namespace vornale::common {

// The signature has to match the extern declaration in the header, which keeps including sources
// from instantiating it themselves.
template std::pair<options::Options<translator::target::nut::CPU>, std::vector<std::string>>
handleOptions<translator::target::nut::CPU>(
    const ToolArch& toolArch, options::Options<translator::target::nut::CPU> defaults,
    const std::vector<OptionEntry<translator::target::nut::CPU>>& extra,
    const OptionEntry<translator::target::nut::CPU>& fileEntry);

template options::Options<translator::target::nut::CPU>
expandDirectories<translator::target::nut::CPU>(std::string_view home,
                                                 options::Options<translator::target::nut::CPU> o);

} // namespace vornale::common
