// The instruction parser: one instruction of a program line.

#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

Parser<std::vector<RpnInstr>> oneStep(const Parser<RpnInstr>& step) {
  return map(step, [](RpnInstr s) { return std::vector<RpnInstr>{std::move(s)}; });
}

} // namespace

// The append text, the text literal, the byte step and the number entry
// give way to the next form at the instruction's first character whatever
// they read: text like >AB, an unclosed quote, @X, 1/X or 1.5E3 is then read
// as a word. The word form is last and final once its word is read.
Parser<std::vector<RpnInstr>> rpnInstruction(const XromNames& names) {
  return label("RPN instruction", choice(attempt(oneStep(appendText())),
                                         attempt(oneStep(textStep())), attempt(oneStep(byteStep())),
                                         attempt(numberEntry()), wordInstruction(names)));
}

} // namespace vornale::translator::target::nut::rpn
