#pragma once
// The board tool's run: the module files of the command line, variants
// separated by the argument "split", loaded into one ROM model per variant;
// the board's sources made in full (separate PIC assembler sources, or one
// source in the toolchain's own syntax) and only then written, each through
// a temporary file, so a failed run changes no file; then the allocation
// report on standard output.

#include "object/nut/options.hpp"
#include "simulator/rom.hpp"
#include "tools/loxwen/board_files.hpp"
#include "translator/target/nut/ravivo/module.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vornale::tools::loxwen {

// The board whose variant the options name.
const translator::target::nut::ravivo::RavivoModule&
boardOf(const translator::target::nut::NutOptions& options);

// The module files loaded into one ROM model per variant, in command-line
// order; a "split" argument (in any letter case) ends a variant. A page
// that a module leaves open goes onto the first free page at or above the
// start page; the pages below it stay free. Every failure is a fatal
// error: a variant too many for the board, an argument that is no ".mod"
// file, a file that does not decode, a page fixed below the start page, a
// module that does not fit.
std::vector<simulator::ROM> loadVariants(const translator::target::nut::ravivo::RavivoModule& board,
                                         const translator::target::nut::NutOptions& options,
                                         const std::vector<std::string>& arguments);

// The separate sources: per allocation call the page image sources of the
// board pages it filled and, in the mapped pass, the variant's mapping
// sources; then empty page image sources for the board pages left unused,
// and the signature source.
BoardFiles separateSources(const translator::target::nut::ravivo::RavivoModule& board,
                           bool lowercase, const std::string& signaturePath, std::string_view date,
                           const std::vector<simulator::ROM>& variants);

// The action of `loxwen`; 0 when the run completes.
int runLoxwen(const translator::target::nut::NutOptions& options,
              const std::vector<std::string>& arguments);

} // namespace vornale::tools::loxwen
