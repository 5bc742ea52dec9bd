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

// Where the last part of the text from `from` up to the offset `to`
// begins: after the white space, comments and line markers before it. A
// part runs to white space or a comment; a quoted text is one part.
State lastPartAt(const State& from, std::size_t to) {
  State at = from;
  State last = from;
  for (;;) {
    Reply<Unit> space = spaceConsumer()(at);
    if (!space.ok() || space.state.atEnd() || space.state.pos.offset >= to)
      return last;
    at = last = space.state;
    bool quoted = false;
    while (!at.atEnd() && at.pos.offset < to) {
      Token t = at.peek();
      if (t.value == U'\n' || (!quoted && (isRpnWhiteSpace(t.value) || t.value == U';')))
        break;
      if (t.value == U'"') {
        quoted = !quoted;
      } else if (quoted && t.value == U'\\') {
        at = at.after(t);
        if (at.atEnd())
          break;
        t = at.peek();
      }
      at = at.after(t);
    }
  }
}

// An error at the end of the input, where a step's operand is missing
// (nothing but white space follows the word), stands at the end of the word
// instead: on the step's line. Every other error stands at the text it
// names.
void missingOperandAtTheWord(Error& error, const State& afterWord, const State& operandAt) {
  const Position& at = afterWord.pos;
  if (!operandAt.atEnd() || error.pos.offset != operandAt.pos.offset ||
      (error.pos.source == at.source && error.pos.line == at.line))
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
// told, at the word, of the line of the operand's last part.
void warnOfOperandOnLaterLine(const State& wordAt, const std::string& word, const State& partAt) {
  if (partAt.pos.line == wordAt.pos.line && partAt.pos.source == wordAt.pos.source)
    return;
  const ParseLends* const* lends = std::any_cast<const ParseLends*>(&wordAt.input->environment);
  if (!lends || !*lends || !(*lends)->warnings)
    return;
  (*lends)->warnings->lines.push_back(sourcePosText(wordAt.sourcePos()) + ": warning: " + word +
                                      " takes its operand from line " +
                                      std::to_string(partAt.pos.line));
}

} // namespace

Parser<std::vector<RpnInstr>> wordInstruction(const XromNames& names) {
  auto table = std::make_shared<const MnemonicTable>(mnemonicTable(names));
  return primitive([table, names](const State& s) -> Reply<std::vector<RpnInstr>> {
    Reply<std::string> word = bareWord()(s);
    if (!word.ok())
      return std::move(word).failed();
    // The space after the word can fail: a line marker there that is
    // refused fails the step, with or without an operand.
    Reply<Unit> space = spaceConsumer()(word.state);
    if (!space.ok()) {
      space.consumed = true;
      return std::move(space).failed();
    }
    const State operandsAt = space.state;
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
    // The operand read so far: the whole of it, or what came before the
    // error, and the part the error is about when its message names what
    // was read there ("unexpected register: END").
    const std::size_t readTo = r.ok()                   ? r.state.pos.offset
                               : r.error.custom.empty() ? r.error.pos.offset
                                                        : r.error.pos.offset + 1;
    if (readTo > operandsAt.pos.offset)
      warnOfOperandOnLaterLine(s, *word.value, lastPartAt(operandsAt, readTo));
    if (!r.ok())
      missingOperandAtTheWord(r.error, word.state, operandsAt);
    return r;
  });
}

} // namespace vornale::translator::target::nut::rpn
