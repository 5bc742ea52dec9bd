// Whole-program operations between parsing and encoding: the END check,
// null steps, the global label chain and the RAM check.

#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vornale::translator::target::nut::rpn {

namespace {

using INode = assembler::INode<RpnInstr>;

// A link counts at most this many whole registers (bits 0 to 8).
constexpr std::int64_t maxLinkRegisters = 511;

bool isNumber(const RpnNode& node) {
  const auto* i = std::get_if<INode>(&node);
  return i && i->instr.get<RpnNumber>();
}

// A label counts only if its operand is alpha text; one with another kind of operand is passed
// over like an ordinary step.
bool isChained(const RpnInstr& step) {
  if (step.get<END>())
    return true;
  const auto* label = step.get<LBL>();
  return label && label->operand.get<OpAlpha>();
}

} // namespace

// The search stops at the first END, so with two ENDs the first is the one reported. A node that
// holds no step raises rpnInNode's internal error if it comes before that END.
std::expected<Program, Messages> sanityCheckProgram(const Program& program) {
  const auto end = std::ranges::find_if(
      program, [](const RpnNode& node) { return rpnInNode(node).get<END>() != nullptr; });
  if (end == program.end())
    return std::unexpected(Messages{"missing END instruction"});
  if (std::next(end) != program.end())
    return std::unexpected(Messages{
        atStep(std::get<INode>(*end).context, "END instruction must be last instruction")});
  return program;
}

assembler::Context clobberPos(const assembler::Context& context) {
  const auto* rpn = assembler::rpnContext(context);
  if (!rpn)
    common::internalError("clobberPos: not an RPN context");
  assembler::RpnContext lowered = *rpn;
  --lowered.line;
  return lowered;
}

// A number is kept as bytes, so 11 followed by 12 (hex) could not be told from the single number
// 11 12; the 00 keeps them apart. Run this before buildChain, whose total and links count the null
// bytes.
Program addNull(const Program& program) {
  Program out;
  out.reserve(program.size());
  for (std::size_t i = 0; i < program.size(); ++i) {
    out.push_back(program[i]);
    if (i + 1 < program.size() && isNumber(program[i]) && isNumber(program[i + 1]))
      out.push_back(
          INode{RpnInstrBytes{Bytes(1, '\0')}, clobberPos(std::get<INode>(program[i]).context)});
  }
  return out;
}

std::expected<std::pair<std::int64_t, Program>, Messages> buildChain(const Program& program,
                                                                     ChainStart start) {
  std::int64_t total = 0;
  for (const RpnNode& node : program)
    total += sizeOf(rpnInNode(node));

  // In a module the first link counts from a point before the program's
  // first step that makes the whole program end on a register boundary; in
  // RAM the first link is 0, the end of the chain.
  std::int64_t a = (7 - registerCount(total).second) + 3;
  bool first = true;
  Program out;
  out.reserve(program.size());
  Messages messages;
  for (const RpnNode& node : program) {
    const auto* i = std::get_if<INode>(&node);
    if (!i)
      common::internalError("chain: not an instruction node");
    const RpnInstr& step = i->instr;
    // A fault does not stop the loop, so one run reports the faults of all steps; a single message
    // is enough to withhold the program.
    if (const auto fault = fieldWidthFault(step))
      messages.push_back(atStep(i->context, *fault));
    if (!isChained(step)) {
      out.push_back(node);
      a += sizeOf(step);
      continue;
    }
    // This comes before the width check, so the distance to the first chained step has no limit in
    // RAM.
    if (first && start == ChainStart::RAM)
      a = 0;
    first = false;
    if (a / 7 > maxLinkRegisters)
      messages.push_back(
          atStep(i->context, fmt::format("the {} bytes up to this step need a chain link of {} "
                                         "registers, more than the {} it holds: {}",
                                         a, a / 7, maxLinkRegisters, common::show(step))));
    // Bits 9 to 11 hold the odd bytes, bits 0 to 8 the registers. For LBL "A", END the total is 8,
    // so a starts at (7 - 1) + 3 = 9: 1 register and 2 bytes, link 0x401, bytes C4 01. A count
    // above 511 would spill into the byte field.
    const std::int64_t link = ((a % 7) << 9) | (a / 7);
    const Bytes chain{static_cast<char>((0xC0 | (link >> 8)) & 0xFF),
                      static_cast<char>(link & 0xFF)};
    out.push_back(INode{RpnChain{step, chain}, i->context});
    // The next link reaches back to this step's first byte: an END right after the 5-byte LBL "A"
    // gets 0 registers and 5 bytes, CA 00.
    a = sizeOf(step);
  }
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return std::pair{total, std::move(out)};
}

std::expected<Program, Messages> ensureRamProgram(const Program& program) {
  for (const RpnNode& node : program) {
    const auto* xrom = rpnInNode(node).get<XROM>();
    if (xrom && xrom->operand.get<OpXROMLocal>())
      return std::unexpected(Messages{atStep(
          std::get<INode>(node).context, "program uses '.local' directive and must be in ROM")});
  }
  return program;
}

} // namespace vornale::translator::target::nut::rpn
