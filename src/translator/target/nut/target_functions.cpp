/*
 * Builds the record of tables and callbacks that describes the Nut target. Mnemonics, the
 * additions for one CPU and the directives are merged into one table by name, where the order of
 * merging decides which entry a shared name gets. The target's CPU test shapes that table and is
 * also handed to code generation. A separate predicate tells whether execution may go on from one
 * node to the next word.
 */
#include "translator/target/nut/target_functions.hpp"

#include "translator/target/nut/relocation.hpp"

namespace vornale::translator::target::nut {

namespace as = translator::assembler;

namespace {

// Words of data: execution never reaches them on purpose.
bool isData(const AsmInstrNut& instr) {
  return instr.get<CON<expr::Expr>>() || instr.get<FAT<expr::Expr>>() ||
         instr.get<FATRPN<expr::Expr>>() || instr.get<NAME>() || instr.get<MESSL>() ||
         instr.get<Text>() || instr.get<DIRECTIVE<as::Directive>>();
}

// The returns and jumps after which execution never goes on at the next
// word: a return, the computed jumps, a jump marked unconditional (`goto`,
// `golong`, `.unconditional`) and the power off, which wakes at address 0.
bool alwaysLeaves(const AsmInstrNut& instr, IAttr attr) {
  if (instr.get<RTN>() || instr.get<GOTOC>() || instr.get<GOTOKEY>() ||
      instr.get<RGO<expr::Expr>>() || instr.get<POWOFF>())
    return true;
  // These two jumps may also be conditional and then fall through, so the instruction alone does
  // not decide; the attribute must mark it unconditional.
  return attr == IAttr::IA_Uncond &&
         (instr.get<GO<expr::Expr>>() || instr.get<GOLONG<expr::Expr>>());
}

// False as well for a node that holds no instruction.
bool runsOnToNextWord(const NutNode& node) {
  const AsmInstrNut* instr = as::nodeInstrIn(node);
  return instr && !isData(*instr) && !alwaysLeaves(*instr, as::nodeAttr(node));
}

} // namespace

// Data of 10 bits is the only width given a relocation here.
as::DataWidthMap nutDataWidths() { return {{common::BitSize{10}, relCON()}}; }

TargetFunctions targetFunctions(const expr::ExpressionParser& parser, const TargetRecord& target) {
  const NutOperandParsers parsers = nutOperandParsers(parser);
  const as::WrapDirective<AsmInstrNut> wrap = [](as::Directive d) {
    return AsmInstrNut(DIRECTIVE<as::Directive>{std::move(d)});
  };
  const as::ExtensionMap extensions{{common::BitSize{10}, parsers.dataOperators}};
  // The maker captures its own copy of the extensions, so it does not depend on the local map.
  const as::DataDirectiveMaker<AsmInstrNut> maker =
      [extensions](const as::OperandParser& operands, const as::WrapDirective<AsmInstrNut>& w,
                   const std::string& keyword, common::BitSize size, IAttr attribute,
                   const as::ListDriver<AsmInstrNut>& driver) {
        return as::dataDirective<AsmInstrNut>(extensions, operands, w, keyword, size, attribute,
                                              driver);
      };
  as::DirectiveTables<AsmInstrNut> directives = as::makeDirectives<AsmInstrNut>(
      ".byte", ".word", ".long", ".quad", {}, parsers.operands, wrap, maker, {});
  // Erased before the merge below, so these names do not enter the table as directives.
  for (const char* removed : {".byte", ".word", ".long", ".ascii", ".asciz"})
    directives.keywords.erase(removed);

  std::map<std::string, NutEntry> table;
  for (auto& [name, entry] : mnemonicTable(parsers, target.operandModule, target.cpuIs))
    table.insert_or_assign(name, std::move(entry));
  // Must follow the general mnemonics: insert_or_assign lets a VUZE entry replace one of the same
  // name.
  if (target.cpuIs(CPU::VUZE))
    for (auto& [name, entry] : vuzeTable())
      table.insert_or_assign(name, std::move(entry));
  // emplace keeps an entry that is already there, so a directive cannot displace an instruction of
  // the same name.
  for (auto& [name, entry] : directives.keywords)
    table.emplace(name, std::move(entry));

  // Copied out of target, so that the callback below holds the function itself and no reference to
  // the parameter.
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
        // Undoes wrap without copying: the pointer refers into instr and is valid only as long as
        // instr is. Null means that the instruction is no directive.
        if (const auto* d = instr.get<DIRECTIVE<as::Directive>>())
          return &d->directive();
        return nullptr;
      },
      .expressionParser = parser,
      .runsOnToNextWord = runsOnToNextWord,
  };
}

} // namespace vornale::translator::target::nut
