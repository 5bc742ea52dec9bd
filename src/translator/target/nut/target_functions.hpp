#pragma once
// The Nut as the generic assembler and the RPN compiler's code generator
// obtain it: the instruction table of the selected mnemonic set with every
// directive, and the code generators and directive wrappers.

#include "object/expr/parser.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/assembler/directive_table.hpp"
#include "translator/target/nut/code_generator.hpp"

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vornale::translator::target::nut {

struct TargetFunctions {
  // The mnemonics and directives by lower-case name, and the data builders
  // (none for the Nut).
  std::map<std::string, NutEntry> instructionTable;
  std::map<common::BitSize, translator::assembler::DataBuilder<AsmInstrNut>> dataBuilders;
  // The Nut has no instruction hook.
  std::optional<translator::assembler::InstructionSequence<AsmInstrNut>> instructionHook;
  NutCodegen codegen;
  std::function<std::expected<NutOpCode, std::string>(
      const expr::Expr&, const translator::assembler::Directive&, const std::optional<NutNode>&)>
      codegenDirective;
  translator::assembler::WrapDirective<AsmInstrNut> wrapDirective;
  // The directive of a directive line, where the instruction holds it (all
  // copies and moves of the instruction share it); none for other lines.
  std::function<const translator::assembler::Directive*(const AsmInstrNut&)> unwrapDirective;
  expr::ExpressionParser expressionParser;
  // Whether the instruction of a code node can go on at the word after it:
  // false for data and for the returns and jumps that always leave.
  std::function<bool(const NutNode&)> runsOnToNextWord;
};

// The data relocation of the Nut's directive code: 10-bit data with relCON.
translator::assembler::DataWidthMap nutDataWidths();

TargetFunctions targetFunctions(const expr::ExpressionParser& parser, const TargetRecord& target);

} // namespace vornale::translator::target::nut
