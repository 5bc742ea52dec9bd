#pragma once
// The grammar of RPN source text, on the parser kernel: the lexical layer
// (white space and comments, tokens, words, keywords, item lists), number
// entry and integer literals, register, indirect and label operands, text
// literals, the mnemonic table with the operand instructions, and the XROM
// call forms with their semi-merged arguments.
//
// The grammar works directly on the characters of the preprocessed text.
// Every token takes up the white space and ";" line comments behind it;
// nothing skips white space in front of itself. Parse errors carry the
// position "file:line:col" of the kernel.
//
// Values that do not fit the byte they become (a register or label number
// above 255, a character code above 255 in a byte list, an XROM number
// above 255, a character without a calculator code) are errors at their
// position, never their low 8 bits.

#include "common/integer.hpp"
#include "common/parse/parse.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut::rpn {

namespace cparse = common::parse;

// ---------------------------------------------------------------------------
// Lexical layer

// White space: space, tab to carriage return, no-break space and the other
// space separators of Unicode.
bool isRpnWhiteSpace(char32_t c);

// Zero or more white-space characters and line comments (";" up to the
// line feed or the end of the input). Never fails; names nothing in errors.
const cparse::Parser<cparse::Unit>& spaceConsumer();

// One white-space character, labelled "white space".
const cparse::Parser<char32_t>& whiteSpaceChar();

// Exactly `c`, then the space consumer.
cparse::Parser<char32_t> charToken(char32_t c);

// One or more characters other than space, tab, line feed and the six
// brackets; bareWord takes nothing behind it, wordToken the space behind it.
const cparse::Parser<std::string>& bareWord();
const cparse::Parser<std::string>& wordToken();

// The text `k` in any letter case (as written in the input), then the space
// consumer. There is no word-boundary test.
cparse::Parser<std::string> keyword(std::string_view k);

// One or more items (runs of characters other than ",", space, tab and line
// feed) separated by commas, each with the space behind it.
const cparse::Parser<std::vector<std::string>>& itemList();
cparse::Parser<std::vector<std::string>> keywordList(std::string_view k);

// ---------------------------------------------------------------------------
// Numbers

// A number entry: a signed mantissa with an exponent after one space, a
// signed mantissa, an exponent alone, or "-" and an exponent; it must be
// followed by white space or the end of the input, which it does not take.
// One RpnNumber step holding the keys: digits 0x10 to 0x19, the point 0x1A,
// EEX 0x1B and CHS 0x1C where they are written.
const cparse::Parser<std::vector<RpnInstr>>& numberEntry();

// One or more ASCII digits as a decimal number of any size, labelled
// "integer"; it takes no space behind it.
const cparse::Parser<common::Integer>& decimalInteger();

// The value of `number` as one byte; a value above 255 fails with "number
// does not fit in a byte: " and the value, at the number's start and as a
// failure after consumed input (no other form is tried at a number).
cparse::Parser<std::uint8_t> byteValue(cparse::Parser<common::Integer> number);

// ---------------------------------------------------------------------------
// Operands

// A register or label number (0 to 255) or a register name, then the space
// consumer: OpNumeric. An unknown name fails with "unexpected register: "
// and the word, after the word and the space behind it.
const cparse::Parser<RpnOperand>& registerOperand();

// "ind" in any letter case, then a register operand: OpIndirect.
const cparse::Parser<RpnOperand>& indirectOperand();

// A register operand, else an indirect operand.
const cparse::Parser<RpnOperand>& operand();

// A register operand, else a text literal (OpAlpha), else an indirect
// operand: the operand of GTO and XEQ.
const cparse::Parser<RpnOperand>& labelOperand();

// The operand of LBL: a register operand, else a text literal as a global
// label (OpAlpha with the key-assignment byte 0x00 in front).
const cparse::Parser<RpnOperand>& labelName();

// A step of one operand, read by `operandParser`.
template <typename Step>
cparse::Parser<RpnInstr> operandStep(const cparse::Parser<RpnOperand>& operandParser = operand()) {
  return cparse::map(operandParser, [](RpnOperand o) { return RpnInstr(Step{std::move(o)}); });
}

// ---------------------------------------------------------------------------
// Text literals

// A text literal as calculator character codes, with the space behind it:
// a quoted text with backslash escapes, or a bracketed list of natural
// numbers ("[65, 0x42]"). A character of a quoted text keeps its code point
// unless the calculator set maps it; one that has no calculator code, or
// bytes that are no UTF-8, are errors at their position; an escape the
// decoder rejects fails with its message after the literal.
const cparse::Parser<Bytes>& textLiteral();

// A text literal as one RpnAlpha step.
const cparse::Parser<RpnInstr>& textStep();

// ">" directly followed by a text literal: one RpnAlpha step whose text
// starts with the append marker 0x7F.
const cparse::Parser<RpnInstr>& appendText();

// The text step with `code` in front of its text; any other step is an
// internal error.
RpnInstr prefixAlpha(std::uint8_t code, const RpnInstr& step);

// ---------------------------------------------------------------------------
// XROM names

// What the name tables know of an XROM function: a primary function with
// its (module, function) numbers, a secondary one with the numbers of its
// launcher and its index in the secondary table, or a `.local` function of
// the module being built.
struct XromPrimary {
  std::pair<std::uint8_t, std::uint8_t> number;
  friend bool operator==(const XromPrimary&, const XromPrimary&) = default;
};
struct XromSecondary {
  std::pair<std::uint8_t, std::uint8_t> number;
  std::uint8_t index;
  friend bool operator==(const XromSecondary&, const XromSecondary&) = default;
};
struct XromLocal {
  friend bool operator==(const XromLocal&, const XromLocal&) = default;
};
using XromFunction = std::variant<XromPrimary, XromSecondary, XromLocal>;

// The lookups through which the grammar resolves XROM names: a function by
// name and language, and the postfix kind of a function name. The grammar
// only reads them; an empty lookup knows no name.
struct XromNames {
  std::function<std::optional<XromFunction>(const std::string& name, Language)> function;
  std::function<std::optional<PostfixKind>(const std::string& name)> postfix;

  std::optional<XromFunction> findFunction(const std::string& name, Language language) const;
  std::optional<PostfixKind> findPostfix(const std::string& name) const;
};

// The operand of the XROM mnemonic: two numbers (0 to 255) separated by a
// comma, else a text literal naming an RPN function. An unknown name fails
// with "unknown XROM label: " and the name.
cparse::Parser<RpnOperand> xromOperand(XromNames names);

// The argument of a postfix XROM function of the kind given (none: no
// argument): the merge of the call, holding the argument's text step when
// the argument takes bytes.
cparse::Parser<std::optional<XROMMerge>> postfixOperand(std::optional<PostfixKind> kind);

// The call of the machine-code function `word`, written as a bare word that
// ends before the parser's start: the XROM step, and for a secondary
// function or an argument one text step. An unknown word fails at `start`,
// the start of the word, naming the word and expecting "RPN instruction".
cparse::Parser<std::vector<RpnInstr>> xromNameCall(const XromNames& names, const std::string& word,
                                                   cparse::Position start);

// ---------------------------------------------------------------------------
// Mnemonics

// Each mnemonic, exactly as written (letter case counts), with the parser
// of the rest of its instruction: it starts after the mnemonic and the
// space behind it and yields one step.
using MnemonicTable = std::map<std::string, cparse::Parser<RpnInstr>>;
MnemonicTable mnemonicTable(const XromNames& names);

// A bare word and the space behind it, looked up in the mnemonic table, else
// called as an XROM function by name; the word once read is not given back.
cparse::Parser<std::vector<RpnInstr>> wordInstruction(const XromNames& names);

} // namespace vornale::translator::target::nut::rpn
