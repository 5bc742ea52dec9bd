/*
 * Instantiates the generic pass codeGenerate for the Nut's instruction, options, target record,
 * functions, disassembly context and registers. The template arguments and the parameter list
 * repeat the extern declaration of the header, so a change to the signature of codeGenerate has to
 * reach both.
 */
#include "translator/target/nut/assembler_pass.hpp"

namespace vornale::translator::assembler {

template CodeGenResult<target::nut::AsmInstrNut>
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
