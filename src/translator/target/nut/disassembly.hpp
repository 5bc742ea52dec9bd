#pragma once
// Disassembly text of Nut instruction items in either mnemonic set, and the
// binding of the Nut instruction set to the generic instruction-set
// interface, through which the list files print instructions.
//
// disassemble renders an item that was already built (from source by the
// assembler and the RPN compiler, from memory words by the debugger's
// decoder) into its line parts: a mnemonic with an optional list of operand
// texts. The processor variant plays no part in the text.

#include "common/show.hpp"
#include "common/util.hpp"
#include "object/nut/instruction.hpp"
#include "translator/instruction_set.hpp"
#include "translator/target/nut/formatter.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut {

// One disassembly line: without operands the text is the whole line; with
// them (the list may be empty) it is the mnemonic of a formatInstr layout.
using DisasmLine = DisasmItem;

namespace disassembly_detail {

// The items with one fixed text per set and no operands.
struct FixedText {
  std::string_view item;
  std::string_view hp;
  std::string_view jda;
};

inline constexpr std::string_view noText = "???";

inline constexpr std::array<FixedText, 38> fixedTexts = {{
    {"SLCTP", "sel p", "slctp"},
    {"SLCTQ", "sel q", "slctq"},
    {"DECPT", "dec pt", "r=r-1"},
    {"INCPT", "inc pt", "r=r+1"},
    {"PQEQ", "?p=q", "?p=q"},
    {"CLRST", "clr st", "st=0"},
    {"CXISA", "cxisa", "fetch"},
    {"SPOPND", "spopnd", "xq>go"},
    {"POWOFF", "powoff", "powoff"},
    {"LLD", "?lld", "?lowbat"},
    {"CLRABC", "clrabc", "a=b=c=0"},
    {"GOTOC", "gotoc", "gotoadr"},
    {"CKEY", "c=keys", "c=key"},
    {"DISOFF", "disoff", "dspoff"},
    {"DISTOG", "distog", "dsptog"},
    {"GOTOKEY", "gokeys", "gtokey"},
    {"PUSH", "stk=c", "pushadr"},
    {"POP", "c=stk", "popadr"},
    {"RAMSLCT", "dadd=c", "ramslct"},
    {"WRITEDATA", "data=c", "writedata"},
    {"READDATA", "c=data", "readdata"},
    {"OR", "c=c|a", "c=c|a"},
    {"AND", "c=c&a", "c=c&a"},
    {"PRPHSLCT", "pfad=c", "prphslct"},
    {"NOP", "nop", "nop"},
    {"RSTKB", "rst kb", "clrkey"},
    {"CHKKB", "chk kb", "?key"},
    {"RTN", "rtn", "rtn"},
    {"WMLDL", "wmldl", "wmldl"},
    {"WCMD", "wcmd", "wcmd"},
    {"BREAK", "break", "break"},
    {"PRINTC", noText, noText},
    {"RDPTRN", noText, noText},
    {"RDPTRR", noText, noText},
    {"RTNCPU", noText, noText},
    {"ROMBLK", noText, noText},
    {"WPTOG", noText, noText},
    {"Empty", noText, noText},
}};

// The position of an item's texts in fixedTexts; the table's size when it
// has none. An index, not a pointer, so that the check stays a constant
// expression also where the sanitizers instrument pointer comparisons.
constexpr std::size_t findFixedText(std::string_view item) {
  for (std::size_t i = 0; i < fixedTexts.size(); ++i)
    if (fixedTexts[i].item == item)
      return i;
  return fixedTexts.size();
}

inline DisasmLine textOnly(std::string text) { return {std::move(text), std::nullopt}; }

inline DisasmLine withOperands(std::string text, std::vector<std::string> operands) {
  return {std::move(text), std::move(operands)};
}

inline std::string reg(Reg r) { return std::string(regText(r)); }

template <typename O, typename E, typename D, typename ValueText> class Renderer {
public:
  Renderer(const ValueText& valueText, const NutDisasmContext<O>& context)
      : valueText_(valueText), context_(context), jda_(context.disOperandModule.jda) {}

  DisasmLine line(const InstrNut<O, E, D>& instr) const {
    return instr.visit(*this);
  }

  // Conditional transfers.
  DisasmLine operator()(const GO<O>& i) const {
    return withOperands(set(i.onCarry ? "goc" : "gonc", i.onCarry ? "jc" : "jnc"),
                        {context_.showdisp(i.target)});
  }
  DisasmLine operator()(const GOLONG<O>& i) const {
    return withOperands(set(i.onCarry ? "golc" : "golong", i.onCarry ? "?cgo" : "?ncgo"),
                        {context_.showlab(i.target)});
  }
  DisasmLine operator()(const GOSUB<O>& i) const {
    return withOperands(set(i.onCarry ? "gsubc" : "gosub", i.onCarry ? "?cxq" : "?ncxq"),
                        {context_.showlab(i.target)});
  }
  DisasmLine operator()(const RTNC& i) const {
    return textOnly(set(i.onCarry ? "rtn c" : "rtn nc", i.onCarry ? "?crtn" : "?ncrtn"));
  }

  // Register instructions.
  DisasmLine operator()(const CLR& i) const { return withField(reg(i.r) + "=0", i.field); }
  DisasmLine operator()(const ADD& i) const {
    return withField(reg(i.dest) + "=" + reg(i.left) + "+" + reg(i.right), i.field);
  }
  DisasmLine operator()(const SUB& i) const {
    return withField(reg(i.dest) + "=" + reg(i.left) + "-" + reg(i.right), i.field);
  }
  DisasmLine operator()(const INC& i) const {
    return withField(reg(i.r) + "=" + reg(i.r) + "+1", i.field);
  }
  DisasmLine operator()(const DEC& i) const {
    return withField(reg(i.r) + "=" + reg(i.r) + "-1", i.field);
  }
  DisasmLine operator()(const NEG& i) const {
    return withField(reg(i.r) + (jda_ ? "=0-" : "=-") + reg(i.r), i.field);
  }
  DisasmLine operator()(const COMPLEMENT& i) const {
    return withField(reg(i.r) + "=-" + reg(i.r) + "-1", i.field);
  }
  DisasmLine operator()(const IFLT& i) const {
    return withField("?" + reg(i.first) + "<" + reg(i.second), i.field);
  }
  DisasmLine operator()(const IFNE& i) const {
    return withField("?" + reg(i.first) + "#" + reg(i.second), i.field);
  }
  DisasmLine operator()(const IFNE0& i) const { return withField("?" + reg(i.r) + "#0", i.field); }
  DisasmLine operator()(const LSR& i) const {
    return withField(jda_ ? "rshf" + reg(i.r) : reg(i.r) + "sr", i.field);
  }
  DisasmLine operator()(const LSL& i) const {
    return withField(jda_ ? "lshf" + reg(i.r) : reg(i.r) + "sl", i.field);
  }
  // MOVE source dest: the destination stands left of "=". The moves between
  // the status bits and T have texts of their own, whatever the field.
  DisasmLine operator()(const MOVE& i) const {
    if (i.first == Reg::Reg_T && i.second == Reg::Reg_ST)
      return textOnly(set("sb=f", "st=t"));
    if (i.first == Reg::Reg_ST && i.second == Reg::Reg_T)
      return textOnly(set("f=sb", "t=st"));
    return withPairField(reg(i.second) + "=" + reg(i.first), i.first, i.second, i.field);
  }
  DisasmLine operator()(const SWAP& i) const {
    if (i.first == Reg::Reg_ST && i.second == Reg::Reg_T)
      return textOnly(set("fexsb", "st<>t"));
    return withPairField(jda_ ? reg(i.first) + "<>" + reg(i.second)
                              : reg(i.first) + reg(i.second) + "ex",
                         i.first, i.second, i.field);
  }

  // Items with an operand value or a small value.
  DisasmLine operator()(const PT<O>& i) const { return withValue(set("pt=", "r="), i.value); }
  DisasmLine operator()(const PTEQ<O>& i) const { return withValue(set("?pt=", "?r="), i.value); }
  DisasmLine operator()(const LC<O>& i) const { return withValue(set("lc", "ld@r"), i.value); }
  DisasmLine operator()(const FI<O>& i) const {
    return textOnly(set("?f", "?fi") + valueText_(i.value) + "=1");
  }
  DisasmLine operator()(const LDI<O>& i) const {
    return withOperands("ldi", {context_.showcon(i.value)});
  }
  DisasmLine operator()(const CLRF<O>& i) const {
    if (jda_)
      return withValue("clrf", i.value);
    return withOperands("s" + valueText_(i.value) + "=", {"0"});
  }
  DisasmLine operator()(const SETF<O>& i) const {
    if (jda_)
      return withValue("setf", i.value);
    return withOperands("s" + valueText_(i.value) + "=", {"1"});
  }
  DisasmLine operator()(const FSET<O>& i) const {
    if (jda_)
      return withValue("?fset", i.value);
    return textOnly("?s" + valueText_(i.value) + "=1");
  }
  // Only the peripheral number shows, not the attached instructions.
  DisasmLine operator()(const SELP<O, E, D>& i) const {
    return withValue(set("selpf", "selp"), i.value);
  }
  DisasmLine operator()(const RCR<O>& i) const { return withValue("rcr", i.value); }
  DisasmLine operator()(const READ<O>& i) const {
    return withValue(set("c=regn", "read"), i.value);
  }
  DisasmLine operator()(const WRITE<O>& i) const {
    return withValue(set("regn=c", "writ"), i.value);
  }
  DisasmLine operator()(const SETHEX& i) const { return textOnly(i.hex ? "sethex" : "setdec"); }
  DisasmLine operator()(const ENROM& i) const {
    if (i.bank >= 1 && i.bank <= 4)
      return textOnly("enrom" + std::to_string(i.bank));
    return textOnly(std::string(noText));
  }

  // Fixed texts.
  template <instruction_detail::ConstructorName Name>
  DisasmLine operator()(const Nullary<Name>&) const {
    static constexpr std::size_t index = findFixedText(Nullary<Name>::name);
    static_assert(index < fixedTexts.size(), "every item without fields has a fixed text");
    return textOnly(set(fixedTexts[index].hp, fixedTexts[index].jda));
  }

  // Other words and assembler items.
  DisasmLine operator()(const INVALID& i) const {
    return withOperands(".con", {"0x" + common::hex3(i.word)});
  }
  DisasmLine operator()(const RXQ<O>& i) const { return withLabel(set("gsbp", "rxq"), i.value); }
  DisasmLine operator()(const RGO<O>& i) const { return withLabel(set("golp", "rgo"), i.value); }
  DisasmLine operator()(const RGOQ<O>& i) const {
    return withLabel(set("golsam", "rgoq"), i.value);
  }
  DisasmLine operator()(const RXQQ<O>& i) const {
    return withLabel(set("gsbsam", "rxqq"), i.value);
  }
  DisasmLine operator()(const FAT<O>& i) const { return withLabel(".fat", i.value); }
  DisasmLine operator()(const FATRPN<O>& i) const { return withLabel(".fatrpn", i.value); }
  DisasmLine operator()(const CON<O>& i) const {
    std::vector<std::string> values;
    values.reserve(i.values.size());
    for (const O& v : i.values)
      values.push_back(valueText_(v));
    return withOperands(".con", std::move(values));
  }
  DisasmLine operator()(const NAME& i) const {
    if (!i.prompt)
      return withOperands(".name", {i.text});
    return withOperands(".name", {i.text, "(" + std::to_string(i.prompt->first) + "," +
                                              std::to_string(i.prompt->second) + ")"});
  }
  DisasmLine operator()(const MESSL& i) const { return withOperands(".messl", {i.text}); }
  DisasmLine operator()(const Text& i) const { return withOperands(".text", {i.text}); }
  DisasmLine operator()(const DIRECTIVE<D>& i) const { return disassembleDirective(i.directive()); }
  DisasmLine operator()(const DisasmWrapper<O, E, D>& i) const { return line(*i.shown); }

  // Items without a text.
  DisasmLine operator()(const HPIL_C<O>&) const { return noLine(); }
  DisasmLine operator()(const C_HPIL<O>&) const { return noLine(); }
  DisasmLine operator()(const HPL_CH<O>&) const { return noLine(); }
  DisasmLine operator()(const CH_<O>&) const { return noLine(); }
  DisasmLine operator()(const PFSET<O>&) const { return noLine(); }
  DisasmLine operator()(const PFLG<O>&) const { return noLine(); }
  DisasmLine operator()(const CDATAP<O>&) const { return noLine(); }
  DisasmLine operator()(const Section&) const { return noLine(); }
  DisasmLine operator()(const Equ<E>&) const { return noLine(); }
  DisasmLine operator()(const Public&) const { return noLine(); }
  DisasmLine operator()(const External&) const { return noLine(); }

private:
  std::string set(std::string_view hp, std::string_view jda) const {
    return std::string(jda_ ? jda : hp);
  }

  std::string fieldName(Field f) const {
    return std::string(context_.disOperandModule.fieldName(f));
  }

  static DisasmLine noLine() { return textOnly(std::string(noText)); }

  DisasmLine withValue(std::string text, const O& value) const {
    return withOperands(std::move(text), {valueText_(value)});
  }

  DisasmLine withLabel(std::string text, const O& target) const {
    return withOperands(std::move(text), {context_.showlab(target)});
  }

  // The field operand: none for the selectors that have no place in the
  // text (PT2, ST, NIL).
  DisasmLine withField(std::string text, Field f) const {
    if (f == Field::Field_PT2 || f == Field::Field_ST || f == Field::Field_NIL)
      return textOnly(std::move(text));
    return withOperands(std::move(text), {fieldName(f)});
  }

  // The field operand of MOVE and SWAP: as withField, but the whole-register
  // field is not written when M or N takes part.
  DisasmLine withPairField(std::string text, Reg x, Reg y, Field f) const {
    const auto whole = [](Reg r) { return r == Reg::Reg_M || r == Reg::Reg_N; };
    if (f == Field::Field_W && (whole(x) || whole(y)))
      return textOnly(std::move(text));
    return withField(std::move(text), f);
  }

  const ValueText& valueText_;
  const NutDisasmContext<O>& context_;
  bool jda_;
};

} // namespace disassembly_detail

// The disassembly of one item: always exactly one line. `valueText` renders
// the operands that the context's renderers do not cover. The context's
// operand module spells the fields and selects the mnemonic set, also for a
// wrapped item; a directive item takes its line from
// disassembleDirective(directive).
template <typename O, typename E, typename D, typename ValueText>
std::vector<DisasmLine> disassemble(const ValueText& valueText, const NutDisasmContext<O>& context,
                                    const InstrNut<O, E, D>& instr) {
  const disassembly_detail::Renderer<O, E, D, ValueText> render(valueText, context);
  return {render.line(instr)};
}

// The directive a DIRECTIVE item carries; nothing for every other item.
template <typename O, typename E, typename D>
std::optional<D> directive(const InstrNut<O, E, D>& instr) {
  if (const auto* d = instr.template get<DIRECTIVE<D>>())
    return d->directive();
  return std::nullopt;
}

// The context of the translator tools: jump targets, labels and constants
// all in the operand's own text (for expressions, the expression text).
template <typename O> NutDisasmContext<O> translatorNutDisasmContext(const OperandModule& module) {
  const auto text = [](const O& v) { return common::show(v); };
  return {text, text, text, module};
}

} // namespace vornale::translator::target::nut

// The Nut instruction set behind the generic interface, for any operand type:
// the operands that the context's renderers do not cover show in their own
// text form (the expression text, the decimal form of a word). The source
// context plays no part in it.
template <typename O, typename E, typename D, typename SourceContext>
struct vornale::translator::InstructionSet<vornale::translator::target::nut::InstrNut<O, E, D>,
                                           vornale::translator::target::nut::NutDisasmContext<O>,
                                           SourceContext>
    : InstructionSetDefaults<InstructionSet<target::nut::InstrNut<O, E, D>,
                                            target::nut::NutDisasmContext<O>, SourceContext>,
                             target::nut::InstrNut<O, E, D>, target::nut::NutDisasmContext<O>> {
  static std::vector<DisasmItem> disassemble(const target::nut::NutDisasmContext<O>& context,
                                             const target::nut::InstrNut<O, E, D>& instr) {
    return target::nut::disassemble([](const O& v) { return common::show(v); }, context, instr);
  }
  static std::optional<D> directive(const target::nut::InstrNut<O, E, D>& instr) {
    return target::nut::directive(instr);
  }
};

namespace vornale::translator::target::nut {

template <typename O, typename E, typename D, typename SourceContext>
using NutInstructionSet = InstructionSet<InstrNut<O, E, D>, NutDisasmContext<O>, SourceContext>;

} // namespace vornale::translator::target::nut
