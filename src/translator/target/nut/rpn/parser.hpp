#pragma once
// The grammar of RPN source text, on the parser kernel: the lexical layer
// (white space and comments, tokens, words, keywords, item lists), number
// entry and integer literals, register, indirect and label operands, text
// literals, the mnemonic table with the operand instructions, and the XROM
// call forms with their semi-merged arguments; the instruction parser,
// preprocessor line markers, the header directives, the XROM imports and
// the whole program (parseRPN).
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

#include "common/configuration.hpp"
#include "common/integer.hpp"
#include "common/options/record.hpp"
#include "common/parse/parse.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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

// Zero or more white-space characters, line comments (";" up to the line
// feed or the end of the input), the lines of pragmas that the preprocessor
// passes on, and its line markers that start a line, which move the
// position as lineMarker does: no step or operand reads a marker, however
// many lines or markers stand between a step and its operand. Fails only at
// a malformed marker; names nothing in errors.
const cparse::Parser<cparse::Unit>& spaceConsumer();

// The same without the line markers and pragmas: the space inside a line
// marker and behind it, so that the markers of a run are read one after
// another.
const cparse::Parser<cparse::Unit>& spaceWithoutMarkers();

// Where the digits of an operand must end: at white space, a comment, a
// bracket or the end of the input, which it does not take. Anything else
// fails there, so that text run on to the digits is never another step.
const cparse::Parser<cparse::Unit>& operandEnd();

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
// The same with the position of each item.
using LocatedItem = std::tuple<cparse::SourcePos, std::string>;
const cparse::Parser<std::vector<LocatedItem>>& locatedItemList();
cparse::Parser<std::vector<std::string>> keywordList(std::string_view k);

// ---------------------------------------------------------------------------
// Numbers

// A number entry: a signed mantissa with an exponent after one space, a
// signed mantissa, an exponent alone, or "-" and an exponent; then any
// number of "-", each a CHS key pressed after the digits ("5-", "1.5 E3-").
// It must be followed by white space or the end of the input, which it does
// not take.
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
// and the word, at the word.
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
// decoder rejects fails with its message right after the closing quote.
// Once its quote is read a text literal does not give way to other forms.
const cparse::Parser<Bytes>& textLiteral();

// A text literal as one RpnAlpha step.
const cparse::Parser<RpnInstr>& textStep();

// ">" directly followed by a text literal: one RpnAlpha step whose text
// starts with the append marker 0x7F.
const cparse::Parser<RpnInstr>& appendText();

// "@" directly followed by a byte list: one step of exactly those bytes, as
// the calculator holds it: a number entry when every byte is a digit-entry
// code (0x10 to 0x1C), else a step of raw bytes. It writes the steps that
// have no spelling of their own ("@[31]", a lone CHS key "@[28]").
const cparse::Parser<RpnInstr>& byteStep();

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

// The argument of the postfix XROM function `function` of the kind given
// (none: no argument): the merge of the call, holding the argument's text
// step when the argument takes bytes. A register above 127, which the
// text step's byte would take for an indirect one, fails at its operand.
cparse::Parser<std::optional<XROMMerge>> postfixOperand(std::optional<PostfixKind> kind,
                                                        const std::string& function);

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

// Where a parse collects its warnings, one line each with its position.
struct StepWarnings {
  std::vector<std::string> lines;
};

// The line markers of the text that come of a line directive, by the
// offset of their line in the text: the line the directive starts on and
// its file's name, as the lines before the directive number them (the
// preprocessor's knowledge; the text tells only where the directive ends),
// and how many lines of its file follow its last line, which it numbers
// (the text leaves out groups and passes to other files on the way).
struct DirectivePlace {
  std::uint32_t line;
  std::string file;
  std::uint64_t linesAfter;
};
using DirectivePlaces = std::map<std::size_t, DirectivePlace>;

// What a parse lends its parsers as the input's environment (a
// `const ParseLends*`); either may be missing.
struct ParseLends {
  StepWarnings* warnings = nullptr;
  const DirectivePlaces* directives = nullptr;
};

// A bare word and the space behind it, looked up in the mnemonic table, else
// called as an XROM function by name; the word once read is not given back.
// An operand with a part on a later line than the word (the operand, the
// register after IND, the number after "XROM m,") is read all the same,
// with a warning at the word where the input lends StepWarnings; also when
// the step then fails. An error stands at the text it names; only the end
// of the input, where the operand is missing, stands at the word's end.
cparse::Parser<std::vector<RpnInstr>> wordInstruction(const XromNames& names);

// ---------------------------------------------------------------------------
// Instructions

// One instruction: an append text, a text literal, a byte step, a number
// entry, else a word (a mnemonic with its operands, or an XROM function by
// name), tried in this order; the first four give way to the next even
// after reading characters. Labelled "RPN instruction". The white space behind a number
// entry is left to the caller.
cparse::Parser<std::vector<RpnInstr>> rpnInstruction(const XromNames& names);

// ---------------------------------------------------------------------------
// Preprocessor line markers

// Zero or more spaces (U+0020 only); never fails, names nothing.
const cparse::Parser<cparse::Unit>& blanks();

// Exactly one line feed.
const cparse::Parser<char32_t>& lineFeed();

// A file name in double or single quotes, with the escapes of character
// literals; the other quote is an ordinary character.
const cparse::Parser<std::string>& quotedFileName();

// "# ", a line number, a quoted file name and flag numbers (ignored), then
// `end`; the source line after the marker's line becomes line N of the file,
// column 1, and the white space behind is taken (spaceWithoutMarkers). With an end part that takes
// the line feed the move is made at once; with an empty one it is made by
// the line feed that follows. A text without "# " is no marker and stays
// unread; after it every failure is final. Line number 0 (or one beyond
// 2^32 - 1, which no position holds) fails at the number.
cparse::Parser<cparse::Unit> lineMarker(cparse::Parser<cparse::Unit> end);

// ---------------------------------------------------------------------------
// Header directives

// The module names of `.import`, each with where it is written, so that
// the messages about its export file can point at it.
struct ImportModule {
  std::vector<std::string> names;
  std::vector<cparse::SourcePos> at;
  friend bool operator==(const ImportModule&, const ImportModule&) = default;
};
struct ImportInstr {
  std::vector<std::string> names;
  friend bool operator==(const ImportInstr&, const ImportInstr&) = default;
};
struct PostfixDef {
  std::vector<std::string> names;
  PostfixKind kind;
  friend bool operator==(const PostfixDef&, const PostfixDef&) = default;
};
// What a directive of the header gives: the modules of `.import`, the names
// of `.local`, the names and kind of `.postfix`.
using ImportKind = std::variant<ImportModule, ImportInstr, PostfixDef>;

// The kind between the parentheses of `.postfix`: "semi-merged-postfix"
// with an optional register operand as default, "semi-merged-dual" or
// "semi-merged-integer-literal", in any letter case.
const cparse::Parser<PostfixKind>& postfixKind();

// One header line: a line marker (ending at its line feed; nothing), or a
// `.import`, `.local` or `.postfix` directive. A directive that does not fit
// fails without consuming input, so that the header ends before it; only a
// malformed line marker fails after consuming.
const cparse::Parser<std::optional<ImportKind>>& headerLine();

// ---------------------------------------------------------------------------
// XROM imports and the name tables

using XromTable = std::map<XROMKey, XROMEntry>;
using PostfixTable = std::map<std::string, PostfixKind>;

// The names the program pass resolves: XROM functions by name and language,
// and the postfix kinds by function name.
struct ParseState {
  XromTable xromTable;
  PostfixTable postfixTable;
};

// The lookups of the grammar over a parse state, which they keep.
XromNames xromNames(ParseState state);

// What the header's directives gather, in source order.
struct Acc {
  std::vector<std::string> moduleNames;
  std::vector<cparse::SourcePos> moduleAt;
  std::vector<std::string> instrNames;
  std::vector<std::pair<std::string, PostfixKind>> postNames;
};
Acc accumulate(const std::vector<ImportKind>& directives);

// Where export files are searched: each include directory, the directory of
// the source, then the system directory of the install root.
std::vector<std::string> exportSearchPath(const std::vector<std::string>& includeDirectories,
                                          std::string_view sourceName,
                                          const std::string& systemDirectory);

// The module name with its last extension replaced by ".modexport".
std::string exportFileName(std::string_view moduleName);

// The XROM module number of an exported function (primary or secondary).
std::uint8_t xrom(const XROMEntry& entry);

// A module read for the program: where its name is written, and its
// description.
struct ImportedModule {
  cparse::SourcePos at;
  XROMDef def;
};

// "overlapping modules: A and B on XROM n", one per module number that two
// or more of the modules (in import order) use, in ascending number order;
// each at the name of the second module on that number.
std::vector<std::string> overlapMessages(const std::vector<ImportedModule>& modules);

// The tables of the program pass: the `.local` names as machine-code
// functions, then the modules' functions in import order (the first of a
// name wins); the postfix kinds (the last of a name wins).
ParseState importTables(const std::vector<std::string>& instrNames,
                        const std::vector<ImportedModule>& modules,
                        const std::vector<std::pair<std::string, PostfixKind>>& postNames);

// ---------------------------------------------------------------------------
// The program

// The preprocessed text of the source `sourceName` as program steps, one
// node each with its step number and the source position (line markers
// followed) of the line its instruction starts on, or the messages of the first
// check that fails: a malformed line marker in the header, overlapping
// imported modules, export files that cannot be read (each searched for in
// `exportDirs`), a parse error in the program. Every message starts with
// its position; those of the imports with that of the module's name.
//
// A program is numbered when its first program line starts with a line
// number that is followed, after spaces or tabs on the same line, by the
// start of an instruction; otherwise it is plain, so that a plain program of
// one number per line is never taken as numbered. Line markers may stand
// between program lines of either kind and after the last.
//
// The warnings of the program pass (a step that takes its operand from a
// later line) come with the steps, and before the parse error when the
// pass fails.
struct ParsedProgram {
  Program program;
  std::vector<std::string> warnings;
};
std::expected<ParsedProgram, std::vector<std::string>>
parseRPNSearching(const std::string& sourceName, std::string_view text,
                  const std::vector<std::string>& exportDirs,
                  const DirectivePlaces& directives = {});

// The same with the search path of the options' include directories and the
// configuration's install root.
template <typename Core>
std::expected<ParsedProgram, std::vector<std::string>>
parseRPN(const std::string& sourceName, std::string_view text,
         const common::options::Options<Core>& options,
         const common::Configuration<Core>& configuration, const DirectivePlaces& directives = {}) {
  return parseRPNSearching(
      sourceName, text,
      exportSearchPath(options._optInclude, sourceName, common::systemInclude(configuration)),
      directives);
}

} // namespace vornale::translator::target::nut::rpn
