#pragma once
// What is particular to linking for the Nut besides its outputs: the
// options every Nut link runs with and the rules of its data-initializer
// table.

#include "linker/core/initialize_sections.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

namespace vornale::translator::linker {

// The options with tree shaking off, as with "--no-tree-shaking", whatever
// the command line says; every other option unchanged.
target::nut::NutOptions nutOptionsAdjust(target::nut::NutOptions options);

// Table entries of two 2-byte address words, each written as 0, and a
// 2-byte length word, in the target's part encoding; alignment 1; the
// addresses relocated as one-word constants; no section always copied.
InitializeSections nutInitializeSections(const target::nut::NutOptions& options,
                                         const assembler::AsConfig<target::nut::Reg>& config);

} // namespace vornale::translator::linker
