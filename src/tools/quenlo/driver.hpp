#pragma once
// quenlo, the RPN compiler: one RPN source file or raw program file in, and
// out an object file for the linker (the default), a raw program for RAM
// ("raw-output", from RPN source) or RPN source text ("rpn-output", from a
// raw program file), with a list file of the object on request. Every output
// is named from the input's base name in the current directory unless an
// option names the object, the RPN text or the list file.

#include "object/assembler/as_config.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/rpn/compiler/read_rpn.hpp"

#include <string>
#include <vector>

namespace vornale::tools::quenlo {

using translator::target::nut::NutOptions;
using translator::target::nut::rpn::compiler::NutConfiguration;

enum class OutputMode : std::uint8_t { Object, Raw, RpnText };

// The mode the options select; RPN text wins when both are asked for.
OutputMode outputMode(const NutOptions& options);

// The files a run may write: the object (the "output-file" option, else the
// base name with ".o") and its list file (the name the list-file option
// gives, else the base name with ".lst"), the raw program (the
// "output-file" option, else ".raw") or the RPN text (the "output-file"
// option, else ".rpn", which is not replaced when it exists).
struct OutputNames {
  std::string output;
  // Object mode only; written when the list-file option is given.
  std::string listFile;
};
OutputNames outputNames(OutputMode mode, const NutOptions& options, const std::string& inputPath);

// The action: reads and checks the one input, then writes the mode's
// output. Returns 0 when it was written; failures end the run through the
// start-up's error exit. An output that would replace the input, and a list
// file in a mode without an object, are refused before anything is read,
// and a failed run leaves every file as it was.
int runCompiler(const NutOptions& options, const NutConfiguration& configuration,
                const translator::assembler::AsConfig<translator::target::nut::Reg>& target,
                const std::vector<std::string>& files);

} // namespace vornale::tools::quenlo
