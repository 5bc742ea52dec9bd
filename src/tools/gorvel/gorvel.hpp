#pragma once
// gorvel, the Nut assembler: the generic run driver bound to the Nut.

#include "common/configuration.hpp"
#include "object/assembler/as_config.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/target/nut/target_functions.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::tools::gorvel {

using NutSetup = translator::assembler::AssemblerSetup<
    translator::target::nut::NutOptions, translator::target::nut::TargetRecord,
    translator::target::nut::TargetFunctions,
    translator::target::nut::NutDisasmContext<translator::expr::Expr>>;

// The Nut's one set of target functions (key 0, no code alignment), the
// processor and mnemonic set of the options, expressions shown in their
// standard form, and "-Wno-null-character" for the preprocessor.
NutSetup nutAssemblerSetup();

// The assembler's action: one run over the single source file.
int runGorvel(const translator::target::nut::NutOptions& options,
              const common::Configuration<translator::target::nut::CPU>& configuration,
              const translator::assembler::AsConfig<translator::target::nut::Reg>& config,
              const std::vector<std::string>& files);

// The whole assembly of a text as the source "fuzz.s", in memory with the
// default options: preprocessed (the file itself is never read), tokenised
// and assembled; the number of warnings and errors (the preprocessor's
// included), and when there are no errors the listing and the object.
struct MemoryAssembly {
  std::size_t warnings = 0;
  std::size_t errors = 0;
  std::string listing;
  std::string object;
};
MemoryAssembly assembleInMemory(std::string_view text);
// The same with the given options (the mnemonic set among them).
MemoryAssembly assembleInMemory(std::string_view text,
                                const translator::target::nut::NutOptions& options);

} // namespace vornale::tools::gorvel
