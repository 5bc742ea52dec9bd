#pragma once
// Nut code generation: the words and relocation requests of every Nut
// instruction the assembler builds (codegen), the operand forms through
// which instruction-table entries read their operands, the mnemonic tables
// of the HP and the JDA mnemonic sets with the peripheral mnemonics both
// share, and the Nut's own directives.

#include "object/expr/expr.hpp"
#include "object/expr/parser.hpp"
#include "object/nut/instruction.hpp"
#include "translator/assembler/directive_table.hpp"
#include "translator/assembler/entry.hpp"
#include "translator/assembler/node.hpp"
#include "translator/assembler/operand_record.hpp"
#include "translator/assembler/state.hpp"
#include "translator/target/nut/asm_instruction.hpp"

#include <concepts>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::target::nut {

using NutNode = translator::assembler::Node<AsmInstrNut>;
using NutOpCode = translator::assembler::OpCode<AsmInstrNut>;
using NutState = translator::assembler::AssemblerState<AsmInstrNut>;
using NutEntry = translator::assembler::Entry<AsmInstrNut>;
using NutEntryOutcome = translator::assembler::EntryOutcome<AsmInstrNut>;
using NutTableList = std::vector<std::pair<std::string, NutEntry>>;

// A code generator as the pass calls it: the source value that relocation
// nodes keep, and the instruction node, which the opcode keeps. The pass
// hands its node on, which reaches the opcode without a copy or a move on
// the way; a node that the caller keeps is copied.
class NutCodegen {
public:
  using Generator = std::function<NutOpCode(const expr::Expr&, NutNode&&)>;

  template <typename F>
  requires std::constructible_from<Generator, F>
  NutCodegen(F generator) : generator_(std::move(generator)) {}

  NutOpCode operator()(const expr::Expr& source, NutNode&& node) const {
    return generator_(source, std::move(node));
  }
  NutOpCode operator()(const expr::Expr& source, const NutNode& node) const {
    return generator_(source, NutNode(node));
  }

private:
  Generator generator_;
};

// The words of the instruction of an INode, attributed or not, wrapped in a RelocationNode that keeps `source` when a word needs
// relocating; the words keep the node. cpuIs answers whether the processor
// is the one asked about. Any other node, and an instruction the assembler
// never builds, is an internal error.
NutOpCode codegen(const std::function<bool(CPU)>& cpuIs, const expr::Expr& source,
                  NutNode&& node);

// The digit codes of status-bit numbers and pointer values 0 to 15.
inline constexpr std::int64_t digitCodes[16] = {14, 12, 8, 0, 1,  2,  5, 10,
                                                4,  9,  3, 6, 13, 11, 7, 15};

// The relocation operators of data operands (".fatsize", ".low10",
// ".low12", ".low8", ".high8") and of digit operands (".nib0" to ".nib3").
expr::ExtensionOperators dataOperators();
expr::ExtensionOperators nibbleOperators();

// What the entries read their operands with: the target's operand parser
// and its two extension sets.
struct NutOperandParsers {
  translator::assembler::OperandParser operands;
  std::vector<expr::PrefixEntry> dataOperators;
  std::vector<expr::PrefixEntry> nibbleOperators;
};

NutOperandParsers nutOperandParsers(const expr::ExpressionParser& parser);

// The operand forms.
translator::assembler::OperandResult<Field> fieldOperand(const OperandModule& module,
                                                         const translator::assembler::Operand& o);
translator::assembler::OperandResult<expr::Expr>
ss0Register(const NutOperandParsers& parsers, const translator::assembler::Operand& o);

// The look-ahead check that arithmetic instructions arm: an OR or AND next
// draws the warning "this instruction should not follow after previous" at
// its position and keeps the check; anything else disarms it.
translator::assembler::InstructionSequence<AsmInstrNut> arithmeticSequenceCheck();

// The entries of the selected mnemonic set (the JDA set when the module is
// the JDA one) followed by the entries both sets share, the Nut directives
// among them.
NutTableList mnemonicTable(const NutOperandParsers& parsers, const OperandModule& module,
                           const std::function<bool(CPU)>& cpuIs);

// The entry that only the VUZE processor has.
NutTableList vuzeTable();

// The Nut directives of the shared entries, and ".con", which is among the
// common ones.
NutTableList nutDirectives(const NutOperandParsers& parsers, const std::function<bool(CPU)>& cpuIs);
std::pair<std::string, NutEntry> conDirective(const NutOperandParsers& parsers);

// Sets bits 13 and 12 of every word of the opcode (the VUZE timing mode);
// the relocations of the opcode stay.
NutOpCode timingMarked(const NutOpCode& op);

} // namespace vornale::translator::target::nut
