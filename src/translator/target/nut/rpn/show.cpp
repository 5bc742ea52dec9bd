// Step texts and listing lines of RPN programs.

#include "translator/target/nut/rpn/show.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/char.hpp"
#include "translator/target/nut/rpn/raw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vornale::translator::target::nut::rpn {

namespace {

using INode = assembler::INode<RpnInstr>;

constexpr std::uint8_t pointKey = 0x1A;
constexpr std::uint8_t eexKey = 0x1B;
constexpr std::uint8_t chsKey = 0x1C;

// Bytes that have no spelling of their own: "@" and their values, which the
// parser reads back as exactly these bytes (a bare list would be a text).
std::string byteStepText(const Bytes& bytes) { return "@" + byteList(bytes); }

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
    return byteStepText(bytes);
  return common::show(steps->front());
}

// Whether the keys of a number entry have a spelling that reads back as
// them: a mantissa (an optional CHS, then digits with or without a point),
// an exponent (EEX, an optional CHS, digits) after a mantissa, after a lone
// CHS or alone, then any number of CHS keys pressed after the digits.
bool numberIsSpelled(const Bytes& codes) {
  std::size_t i = 0;
  const auto at = [&](std::uint8_t key) {
    return i < codes.size() && static_cast<std::uint8_t>(codes[i]) == key;
  };
  const auto digits = [&] {
    std::size_t count = 0;
    for (; i < codes.size() && static_cast<std::uint8_t>(codes[i]) < pointKey; ++i)
      ++count;
    return count;
  };
  if (at(chsKey))
    ++i;
  const bool mantissa = digits() > 0 || at(pointKey);
  if (at(pointKey)) {
    ++i;
    digits();
  }
  if (at(eexKey)) {
    ++i;
    if (at(chsKey))
      ++i;
    digits();
  } else if (!mantissa) {
    return false;
  }
  while (at(chsKey))
    ++i;
  return i == codes.size();
}

// The keys as written: digits, "." for the point, "E" for EEX (one space
// before it after a mantissa), "-" for CHS; "@" and the values where the
// keys have no such spelling.
std::string numberText(const Bytes& codes) {
  if (!codes.empty() && !numberIsSpelled(codes))
    return byteStepText(codes);
  std::string out;
  for (const char c : codes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == pointKey)
      out += '.';
    else if (code == eexKey)
      out += out.empty() || out == "-" ? "E" : " E";
    else if (code == chsKey)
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
      return "XROM " + quotedRpnName(o->name->first);
    }
    return withMerge(o->name->first, o->merge);
  }
  if (const auto* o = op.get<OpXROMLocal>())
    return withMerge(o->name, o->merge);
  return "XROM " + common::show(op);
}

// A global label's text starts with its key-assignment byte, which the
// step text leaves out.
std::string lblText(const RpnOperand& op) {
  if (const auto* o = op.get<OpAlpha>())
    return "LBL " + labelText(o->text.empty() ? o->text : o->text.substr(1));
  return "LBL " + common::show(op);
}

template <typename S> std::string operandStepText(const S& s) {
  return std::string(S::mnemonic) + " " + common::show(s.operand);
}

std::string stepText(const RpnInstr& step) {
  return step.visit(common::overloaded{
      [](const RpnInstrBytes& s) { return rawStepText(s.bytes); },
      [](const RpnNumber& s) { return numberText(s.bytes); },
      [](const RpnAlpha& s) { return alphaText(s.bytes); },
      [](const XROM& s) { return xromText(s.operand); },
      [](const LBL& s) { return lblText(s.operand); },
      [](const RpnChain& s) { return stepText(*s.step); },
      [](const RpnMCODE& s) { return common::show(s.instruction); },
      [](const END&) { return std::string("END"); },
      [](const auto& s) { return operandStepText(s); },
  });
}

const INode& instructionNode(const RpnNode& node) {
  const auto* i = std::get_if<INode>(&node);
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

std::string atStep(const assembler::Context& context, std::string_view message) {
  const common::Pos<> at = assembler::contextPos(context);
  return fmt::format("{}:{}:{}: {}", at.posFile, at.posLine, at.posCol, message);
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
  const auto* rpn = assembler::rpnContext(i.context);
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
