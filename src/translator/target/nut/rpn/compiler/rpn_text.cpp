// RPN text that reads back as the program it was written from.

#include "translator/target/nut/rpn/compiler/rpn_text.hpp"

#include "common/loc.hpp"
#include "common/parse/run.hpp"
#include "common/show.hpp"
#include "translator/target/nut/rpn/parser.hpp"

#include <vector>

namespace vornale::translator::target::nut::rpn::compiler {

namespace {

namespace p = common::parse;

// The step itself; a chained label or END is written as its step alone.
const RpnInstr& writtenStep(const RpnInstr& step) {
  if (const auto* chained = step.get<RpnChain>())
    return *chained->step;
  return step;
}

// Whether the text reads back as exactly this one step. A raw program names
// no XROM function, so the parser needs no name tables.
bool readsBack(const std::string& text, const RpnInstr& step) {
  static const p::Parser<std::vector<RpnInstr>> instruction = rpnInstruction(XromNames{});
  const auto read = p::parseText(instruction << p::eof(), "", text);
  return read && *read == std::vector<RpnInstr>{step};
}

} // namespace

std::expected<std::string, Messages> rpnText(const RpnDisasmContext& context,
                                             const Program& program) {
  std::string text;
  Messages messages;
  for (const RpnNode& node : program) {
    const std::vector<std::string> lines = RpnInstructionSet::listShowDisasm(context, node);
    if (lines.empty())
      continue;
    const RpnInstr& step = writtenStep(rpnInNode(node));
    const std::string stepText = common::show(step);
    if (!readsBack(stepText, step)) {
      const auto& where = std::get<assembler::INode<RpnInstr>>(node).context;
      messages.push_back(common::showDiagPosition(assembler::contextPos(where)) +
                         "this step has no RPN text that reads back as it: " + stepText);
    }
    for (const std::string& line : lines)
      text += line + '\n';
  }
  if (!messages.empty())
    return std::unexpected(std::move(messages));
  return text;
}

} // namespace vornale::translator::target::nut::rpn::compiler
