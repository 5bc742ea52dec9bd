// Step texts and listing lines of RPN programs.

#include "translator/target/nut/rpn/show.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/rpn/raw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vornale::translator::target::nut::rpn {

namespace {

using INode = assembler::INode<RpnInstr>;

// Bytes without a name of their own read as the step they encode; bytes
// that encode no step, or only an unnamed one, show as their values.
std::string rawStepText(const Bytes& bytes) {
  if (bytes.size() == 1) {
    const auto code = static_cast<std::uint8_t>(bytes[0]);
    if (code == 0x00)
      return "";
    if (const auto name = singleInstructionName(code))
      return std::string(*name);
  }
  const auto steps = decodeRaw(bytes);
  if (!steps || steps->empty() || steps->front().get<RpnInstrBytes>())
    return byteList(bytes);
  return common::show(steps->front());
}

std::string numberText(const Bytes& codes) {
  std::string out;
  for (const char c : codes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == 0x1A)
      out += '.';
    else if (code == 0x1B)
      out += " E";
    else if (code == 0x1C)
      out += '-';
    else
      common::appendUtf8(out, static_cast<char32_t>(code + 0x20u));
  }
  return out;
}

std::string withMerge(std::string name, const std::optional<XROMMerge>& merge) {
  if (merge)
    name += merge->text;
  return name;
}

std::string xromText(const RpnOperand& op) {
  if (const auto* o = op.get<OpXROM>()) {
    if (!o->name)
      return fmt::format("XROM {},{}", o->number.first, o->number.second);
    if (o->name->second == Language::RPN) {
      std::string out = "XROM ";
      common::showStringLiteral(out, o->name->first);
      return out;
    }
    return withMerge(o->name->first, o->merge);
  }
  if (const auto* o = op.get<OpXROMLocal>())
    return withMerge(o->name, o->merge);
  return "XROM " + common::show(op);
}

// A global label's text starts with its key-assignment byte, which the
// step text leaves out.
std::string labelText(const RpnOperand& op) {
  if (const auto* o = op.get<OpAlpha>())
    return "LBL " + alphaText(o->text.empty() ? o->text : o->text.substr(1));
  return "LBL " + common::show(op);
}

template <typename S> std::string operandStepText(const S& s) {
  return std::string(S::mnemonic) + " " + common::show(s.operand);
}

std::string stepText(const RpnInstr& step) {
  return std::visit(common::overloaded{
                        [](const RpnInstrBytes& s) { return rawStepText(s.bytes); },
                        [](const RpnNumber& s) { return numberText(s.bytes); },
                        [](const RpnAlpha& s) { return alphaText(s.bytes); },
                        [](const XROM& s) { return xromText(s.operand); },
                        [](const LBL& s) { return labelText(s.operand); },
                        [](const RpnChain& s) { return stepText(*s.step); },
                        [](const RpnMCODE& s) { return common::show(s.instruction); },
                        [](const END&) { return std::string("END"); },
                        [](const auto& s) { return operandStepText(s); },
                    },
                    step.alternative());
}

const INode& instructionNode(const RpnNode& node) {
  const RpnNode* n = &node;
  if (const auto* a = std::get_if<assembler::ANode<RpnInstr>>(n))
    n = a->node.get();
  const auto* i = std::get_if<INode>(n);
  if (!i)
    common::internalError("listShowDisasm: not an instruction node");
  return *i;
}

using NutSet = NutInstructionSet<expr::Expr, expr::Expr, assembler::Directive, assembler::Context>;

} // namespace

void showsPrec(std::string& out, int, const RpnInstr& step) { out += stepText(step); }

std::optional<std::string_view> singleInstructionName(std::uint8_t code) {
  static const std::map<std::uint8_t, std::string_view> names = [] {
    std::map<std::uint8_t, std::string_view> m;
    for (const CodeName& c : singleInstructions)
      m.emplace(static_cast<std::uint8_t>(c.code), c.name);
    return m;
  }();
  if (const auto found = names.find(code); found != names.end())
    return found->second;
  return std::nullopt;
}

std::string listingLine(std::int64_t stepNumber, const RpnInstr& step) {
  return fmt::format("{:>4}", fmt::format("{:02}", stepNumber)) + " " + common::show(step);
}

} // namespace vornale::translator::target::nut::rpn

namespace vornale::translator {

using target::nut::rpn::RpnInstructionSet;

std::vector<DisasmItem> RpnInstructionSet::disassemble(const Context& context, const Step& step) {
  if (const auto* m = step.get<target::nut::rpn::RpnMCODE>())
    return target::nut::rpn::NutSet::disassemble(context, m->instruction);
  return {DisasmItem{common::show(step), std::nullopt}};
}

std::vector<std::string> RpnInstructionSet::listShowDisasm(const Context& context,
                                                           const target::nut::rpn::RpnNode& node) {
  const auto& i = target::nut::rpn::instructionNode(node);
  const auto* rpn = std::get_if<assembler::RpnContext>(&i.context);
  if (!rpn)
    common::internalError("listShowDisasm: not an RPN context");
  if (const auto* m = i.instr.get<target::nut::rpn::RpnMCODE>())
    return target::nut::rpn::NutSet::showDisasm(context, m->instruction);
  const auto* bytes = i.instr.get<target::nut::rpn::RpnInstrBytes>();
  if (bytes && bytes->bytes == target::nut::rpn::Bytes(1, '\0'))
    return {};
  return {target::nut::rpn::listingLine(rpn->line, i.instr)};
}

std::vector<std::string> RpnInstructionSet::showDisasm(const Context& context, const Step& step) {
  if (const auto* m = step.get<target::nut::rpn::RpnMCODE>())
    return target::nut::rpn::NutSet::showDisasm(context, m->instruction);
  return {common::show(step)};
}

} // namespace vornale::translator
