#pragma once
// The text of RPN program steps in the keystroke spelling of the
// calculator, and the RPN instruction set behind the generic interface
// through which list files and the RPN text output print programs.

#include "translator/assembler/context.hpp"
#include "translator/instruction_set.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/rpn/instruction.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::target::nut::rpn {

// The one-line text of a step, never parenthesised; total over every step
// the decoder or the parser builds. Bytes that do not read as a step of
// their own show as the list of their values.
void showsPrec(std::string& out, int prec, const RpnInstr& step);

// The name of a one-byte function, codes 0x40 to 0x8F.
std::optional<std::string_view> singleInstructionName(std::uint8_t code);

// The disassembly context of machine-code steps.
using RpnDisasmContext = NutDisasmContext<expr::Expr>;

// A listing line: the step number right-aligned in four columns (at least
// two digits), one blank, the step text.
std::string listingLine(std::int64_t stepNumber, const RpnInstr& step);

// A message about a step: the step's position (file, line and column, as
// the parser's messages give theirs), then the message.
std::string atStep(const assembler::Context& context, std::string_view message);

} // namespace vornale::translator::target::nut::rpn

// RPN steps behind the generic instruction-set interface. Machine-code steps
// print as the Nut instruction set prints them.
template <>
struct vornale::translator::InstructionSet<vornale::translator::target::nut::rpn::RpnInstr,
                                           vornale::translator::target::nut::rpn::RpnDisasmContext,
                                           vornale::translator::assembler::Context>
    : InstructionSetDefaults<InstructionSet<target::nut::rpn::RpnInstr,
                                            target::nut::rpn::RpnDisasmContext, assembler::Context>,
                             target::nut::rpn::RpnInstr, target::nut::rpn::RpnDisasmContext> {
  using Step = target::nut::rpn::RpnInstr;
  using Context = target::nut::rpn::RpnDisasmContext;

  static std::vector<DisasmItem> disassemble(const Context& context, const Step& step);
  // The lines of an instruction node (itself or inside an attributed node)
  // with an RPN context: none for the null step, the disassembly of a
  // machine-code step without step numbers, else one listing line.
  static std::vector<std::string> listShowDisasm(const Context& context,
                                                 const target::nut::rpn::RpnNode& node);
  static std::vector<std::string> showDisasm(const Context& context, const Step& step);
  static std::optional<assembler::Directive> directive(const Step&) { return std::nullopt; }
};

namespace vornale::translator::target::nut::rpn {

using RpnInstructionSet = InstructionSet<RpnInstr, RpnDisasmContext, assembler::Context>;

} // namespace vornale::translator::target::nut::rpn
