#pragma once
// The Ravivo tool's own command-line options.

#include "object/nut/options.hpp"
#include "translator/target/nut/ravivo/module.hpp"

#include <vector>

namespace vornale::translator::target::nut::ravivo {

// --module, --start-page, --lock-pages, --vornale-source, --output-file,
// --signature-file and --lowercase-romimg-pages. The defaults give the
// defaults named in the help; the boards, the names --module accepts.
std::vector<NutOptionEntry> loxwenOptions(const NutOptions& defaults,
                                          const std::vector<RavivoModule>& boards);

} // namespace vornale::translator::target::nut::ravivo
