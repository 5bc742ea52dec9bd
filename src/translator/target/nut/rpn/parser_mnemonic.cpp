// The mnemonic table and the word instructions.

#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

Parser<RpnInstr> oneByte(std::uint8_t code) {
  return pure(RpnInstr(RpnInstrBytes{Bytes(1, static_cast<char>(code))}));
}

// The rows of the instructions that are not one-byte functions, and the
// second spellings of one-byte functions, in table order.
std::vector<std::pair<std::string, Parser<RpnInstr>>> writtenRows(const XromNames& names) {
  return {
      {"LBL", operandStep<LBL>(labelName())},
      {"GTO", operandStep<GTO>(labelOperand())},
      {"GOTO", operandStep<GTO>(labelOperand())},
      {"XEQ", operandStep<XEQ>(labelOperand())},
      {"÷", oneByte(0x43)},
      {"X<=Y?", oneByte(0x46)},
      {"SIGMA+", oneByte(0x47)},
      {"SIGMA-", oneByte(0x48)},
      {"X#0?", oneByte(0x63)},
      {"X!=0?", oneByte(0x63)},
      {"CLSIGMA", oneByte(0x70)},
      {"X#Y?", oneByte(0x79)},
      {"X!=Y?", oneByte(0x79)},
      {"X<=0?", oneByte(0x7B)},
      {"ENTER", oneByte(0x83)},
      {"RCL", operandStep<RCL>()},
      {"STO", operandStep<STO>()},
      {"ST+", operandStep<STOPlus>()},
      {"ST-", operandStep<STOMinus>()},
      {"ST*", operandStep<STOMult>()},
      {"ST/", operandStep<STODivide>()},
      {"ISG", operandStep<ISG>()},
      {"DSE", operandStep<DSE>()},
      {"VIEW", operandStep<VIEW>()},
      {"X<>", operandStep<XCHG>()},
      {"END", pure(RpnInstr(END{}))},
      {"ΣREG", operandStep<EREG>()},
      {"SIGMAREG", operandStep<EREG>()},
      {"ASTO", operandStep<ASTO>()},
      {"ARCL", operandStep<ARCL>()},
      {"FIX", operandStep<FIX>()},
      {"SCI", operandStep<SCI>()},
      {"ENG", operandStep<ENG>()},
      {"TONE", operandStep<TONE>()},
      {"SF", operandStep<SF>()},
      {"CF", operandStep<CF>()},
      {"XROM", operandStep<XROM>(xromOperand(names))},
      {"FS?", operandStep<FSq>()},
      {"FC?", operandStep<FCq>()},
      {"FS?C", operandStep<FSqC>()},
      {"FC?C", operandStep<FCqC>()},
  };
}

} // namespace

MnemonicTable mnemonicTable(const XromNames& names) {
  MnemonicTable table;
  for (auto& [mnemonic, parser] : writtenRows(names))
    table.insert_or_assign(mnemonic, parser);
  for (const CodeName& single : singleInstructions)
    table.insert_or_assign(std::string(single.name),
                           oneByte(static_cast<std::uint8_t>(single.code & 0xFF)));
  return table;
}

Parser<std::vector<RpnInstr>> wordInstruction(const XromNames& names) {
  auto table = std::make_shared<const MnemonicTable>(mnemonicTable(names));
  auto start = seq(getPosition(), wordToken());
  return andThen(start, [table, names](const std::tuple<Position, std::string>& word) {
    const auto& [at, text] = word;
    if (const auto row = table->find(text); row != table->end())
      return Parser<std::vector<RpnInstr>>(
          map(row->second, [](RpnInstr step) { return std::vector<RpnInstr>{std::move(step)}; }));
    return xromNameCall(names, text, at);
  });
}

} // namespace vornale::translator::target::nut::rpn
