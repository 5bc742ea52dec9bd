// The mnemonic table and the word instructions.

#include "translator/target/nut/rpn/parser.hpp"

#include <any>
#include <string>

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

namespace {

// An error that the word's operands would give on a later line, where the
// next token stands (an operand may follow on the next line), stands at
// the end of the word instead: on the step's line. The character it names
// is the one where it arose.
void keepOnTheWordsLine(Error& error, const State& afterWord) {
  const Position& at = afterWord.pos;
  if (error.pos.offset <= at.offset || (error.pos.source == at.source && error.pos.line == at.line))
    return;
  if (error.unexpectedHere) {
    error.unexpected.insert(itemAt(State{afterWord.input, error.pos}));
    error.unexpectedHere = false;
  }
  error.pos = at;
}

// An operand on a later line than its word is read, as line ends are
// white space like blanks; but what stands there would otherwise be a step
// of its own (a number, a text) or a line's number, so the program pass is
// told, at the word.
void warnOfOperandOnLaterLine(const State& wordAt, const std::string& word,
                              const State& operandAt) {
  if (operandAt.pos.line == wordAt.pos.line && operandAt.pos.source == wordAt.pos.source)
    return;
  auto* const* warnings = std::any_cast<StepWarnings*>(&wordAt.input->environment);
  if (!warnings)
    return;
  (*warnings)->lines.push_back(sourcePosText(wordAt.sourcePos()) + ": warning: " + word +
                               " takes its operand from line " +
                               std::to_string(operandAt.pos.line));
}

} // namespace

Parser<std::vector<RpnInstr>> wordInstruction(const XromNames& names) {
  auto table = std::make_shared<const MnemonicTable>(mnemonicTable(names));
  return primitive([table, names](const State& s) -> Reply<std::vector<RpnInstr>> {
    Reply<std::string> word = bareWord()(s);
    if (!word.ok())
      return std::move(word).failed();
    const State operandsAt = spaceConsumer()(word.state).state;
    const auto row = table->find(*word.value);
    const Parser<std::vector<RpnInstr>> rest =
        row != table->end()
            ? Parser<std::vector<RpnInstr>>(
                  map(row->second,
                      [](RpnInstr step) { return std::vector<RpnInstr>{std::move(step)}; }))
            : xromNameCall(names, *word.value, s.pos);
    // The word once read is not given back.
    Reply<std::vector<RpnInstr>> r = rest(operandsAt);
    r.consumed = true;
    if (!r.ok())
      keepOnTheWordsLine(r.error, word.state);
    else if (r.state.pos.offset > operandsAt.pos.offset)
      warnOfOperandOnLaterLine(s, *word.value, operandsAt);
    return r;
  });
}

} // namespace vornale::translator::target::nut::rpn
