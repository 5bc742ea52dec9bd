#pragma once
// The types that bind the assembler pipeline to the Nut (see
// nut_instances.hpp for where each stage is compiled).

#include "common/show.hpp"
#include "object/assembler/section.hpp"
#include "tools/gorvel/gorvel.hpp"
#include "translator/assembler/context.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/node.hpp"
#include "translator/target/nut/asm_instruction.hpp"
#include "translator/target/nut/disassembly.hpp"

#include <string>
#include <vector>

namespace vornale::tools::gorvel {

using NutInstr = translator::target::nut::AsmInstrNut;
using NutDisasm = translator::target::nut::NutDisasmContext<translator::expr::Expr>;
using NutSet =
    translator::target::nut::NutInstructionSet<translator::expr::Expr, translator::expr::Expr,
                                               translator::assembler::Directive,
                                               translator::assembler::Context>;
using NutSections =
    std::vector<translator::assembler::Section<translator::assembler::OpCode<NutInstr>>>;

// Names a processor value in the object's configuration information.
struct NutCoreText {
  std::string operator()(translator::target::nut::CPU core) const { return common::show(core); }
};

} // namespace vornale::tools::gorvel
