#include "translator/target/nut/target_functions.hpp"

#include "translator/target/nut/relocation.hpp"

namespace vornale::translator::target::nut {

namespace as = translator::assembler;

as::DataWidthMap nutDataWidths() { return {{common::BitSize{10}, relCON()}}; }

TargetFunctions targetFunctions(const expr::ExpressionParser& parser, const TargetRecord& target) {
  const NutOperandParsers parsers = nutOperandParsers(parser);
  const as::WrapDirective<AsmInstrNut> wrap = [](as::Directive d) {
    return AsmInstrNut(DIRECTIVE<as::Directive>{std::move(d)});
  };
  const as::ExtensionMap extensions{{common::BitSize{10}, parsers.dataOperators}};
  const as::DataDirectiveMaker<AsmInstrNut> maker =
      [extensions](const as::OperandParser& operands, const as::WrapDirective<AsmInstrNut>& w,
                   const std::string& keyword, common::BitSize size, IAttr attribute,
                   const as::ListDriver<AsmInstrNut>& driver) {
        return as::dataDirective<AsmInstrNut>(extensions, operands, w, keyword, size, attribute,
                                              driver);
      };
  as::DirectiveTables<AsmInstrNut> directives = as::makeDirectives<AsmInstrNut>(
      ".byte", ".word", ".long", ".quad", {}, parsers.operands, wrap, maker, {});
  for (const char* removed : {".byte", ".word", ".long", ".ascii", ".asciz"})
    directives.keywords.erase(removed);

  std::map<std::string, NutEntry> table;
  for (auto& [name, entry] : mnemonicTable(parsers, target.operandModule, target.cpuIs))
    table.insert_or_assign(name, std::move(entry));
  if (target.cpuIs(CPU::VUZE))
    for (auto& [name, entry] : vuzeTable())
      table.insert_or_assign(name, std::move(entry));
  for (auto& [name, entry] : directives.keywords)
    table.emplace(name, std::move(entry));

  const std::function<bool(CPU)> cpuIs = target.cpuIs;
  const as::DataWidthMap widths = nutDataWidths();
  return TargetFunctions{
      .instructionTable = std::move(table),
      .dataBuilders = {},
      .instructionHook = std::nullopt,
      .codegen = [cpuIs](const expr::Expr& source,
                         NutNode&& node) { return nut::codegen(cpuIs, source, std::move(node)); },
      .codegenDirective =
          [widths](const expr::Expr& source, const as::Directive& d,
                   const std::optional<NutNode>& node) {
            return as::codegenDirective<AsmInstrNut>(widths, source, d, node);
          },
      .wrapDirective = wrap,
      .unwrapDirective = [](const AsmInstrNut& instr) -> const as::Directive* {
        if (const auto* d = instr.get<DIRECTIVE<as::Directive>>())
          return &d->directive();
        return nullptr;
      },
      .expressionParser = parser,
  };
}

} // namespace vornale::translator::target::nut
