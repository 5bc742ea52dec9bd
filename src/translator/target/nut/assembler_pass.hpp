#pragma once
// The assembler's code-generation pass bound to the Nut is large: it is
// compiled once, in assembler_pass.cpp, and every other source that runs it
// (the assembler, its tests) links that copy.

#include "object/expr/expr.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/assembler_setup.hpp"
#include "translator/assembler/code_generate.hpp"
#include "translator/target/nut/asm_instruction.hpp"
#include "translator/target/nut/target_functions.hpp"

#include <cstdint>
#include <set>
#include <string>

namespace vornale::translator::target::nut {

using NutAssemblerSetup = assembler::AssemblerSetup<NutOptions, TargetRecord, TargetFunctions,
                                                    NutDisasmContext<expr::Expr>>;

} // namespace vornale::translator::target::nut

namespace vornale::translator::assembler {

extern template CodeGenResult<target::nut::AsmInstrNut>
codeGenerate<target::nut::AsmInstrNut, target::nut::NutOptions, target::nut::TargetRecord,
             target::nut::TargetFunctions, target::nut::NutDisasmContext<expr::Expr>,
             target::nut::Reg>(const target::nut::NutOptions& options,
                               const target::nut::NutAssemblerSetup& setup,
                               const IsLocal& isTemporary,
                               const CodeKeyMap<target::nut::TargetFunctions>& codeKeys,
                               std::int64_t, const AsConfig<target::nut::Reg>& config,
                               const ASI<target::nut::AsmInstrNut>& asi,
                               HllDirectiveBuilder<target::nut::AsmInstrNut> hll,
                               std::set<common::Symbol> requirements, const std::string& sourceFile,
                               LineQueue lines);

} // namespace vornale::translator::assembler
