#pragma once
// The parsers of the debugger's command arguments and the runner that
// applies one to a command's argument text.
//
// Every parser here is a lexeme: it skips the white space after what it
// read, never the white space in front of it. The argument text is
// Unicode; white space is tab to carriage return, space, no-break space
// and the other space separators (not U+0085, U+2028 or U+2029).

#include "common/clang/arch.hpp"
#include "common/integer.hpp"
#include "common/language.hpp"
#include "common/parse/parse.hpp"
#include "common/parse_util.hpp"
#include "debugger/expression/encoding.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location_desc.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
// How the target's registers are enumerated and named (expression/tokenizer.hpp).
template <typename R> struct RegisterDescription;
} // namespace vornale::debugger::expression

namespace vornale::debugger::kernel::interaction {

// The machine interface's context of a command, which decides how parsers
// show full addresses there.
struct InterpreterContext;

// What every argument parser can read while it runs; no parser changes it.
struct ArgumentParserState {
  const DebuggerConfig& targetConfig;
  const InterpreterContext* interpreterContext; // null: the console's style
  common::Language sourceLanguage;
  const ProgramDebugInfo* programDebugInfo; // null when no program is loaded
};

template <typename T> using ArgParser = common::parse::Parser<T>;

// The state of the run, for parsers that need the target configuration,
// the language or the debug information; consumes nothing.
const ArgParser<const ArgumentParserState*>& argumentParserState();

// ---- Lexing primitives ------------------------------------------------------

// Zero or more white-space characters; never fails, expects nothing.
const ArgParser<common::parse::Unit>& sc();

// p, then the white space after it; p's value and failure.
template <common::parse::ParserArg P> auto lexeme(P&& p) { return std::forward<P>(p) << sc(); }

// A name: '_' or a letter, then '_', letters, marks and numbers.
const ArgParser<std::string>& identifier();

// ---- Words, characters and path lists ---------------------------------------

// One or more characters other than white space, with no quoting.
const ArgParser<std::string>& word();

// Exactly the character c.
ArgParser<char32_t> lexchar(char32_t c);

// A word cut at its colons; an empty piece stands for ".".
const ArgParser<std::vector<std::string>>& parsePathList();

// ---- Numbers, counts and breakpoint numbers ---------------------------------

// An unsigned literal of any size: 0x/0X hexadecimal, 0b/0B binary, 0 and
// octal digits, or decimal; no sign.
const ArgParser<common::Integer>& natural();

// The number that `number` reads when it is at most `largest`; a larger one
// fails after it, with "<what> N is out of range (0 to <largest>)": an
// argument never takes a number it cannot hold.
ArgParser<std::int64_t> atMost(const ArgParser<common::Integer>& number, std::string what,
                               std::int64_t largest);

// The same literal as a 64-bit integer, at most 2^63 - 1 ("number N is out
// of range ...").
const ArgParser<std::int64_t>& decint();
const ArgParser<std::int64_t>& parseInt(); // the very parser of decint

// A number that names one of a list (a breakpoint, a display, a frame, a
// source line): decimal digits, as a leading 0 does not make them octal,
// at most 2^63 - 1 ("<what> N is out of range ..."). Letters, digits or
// '_' straight after the digits fail after them with "invalid number
// \"1x\"", so that "1x" is not taken for 1.
ArgParser<std::int64_t> decimalNumber(std::string what);

// A source line: decimalNumber of "line number".
const ArgParser<std::int64_t>& lineNumber();

// A thread number: decimalNumber of "thread number", labelled so.
const ArgParser<std::int64_t>& threadNumber();

// Decimal digits 0-9 only, of any size; no prefixes.
const ArgParser<common::Integer>& decimal();

// A breakpoint number, labelled "breakpoint number": decimalNumber of
// "breakpoint number".
const ArgParser<BPId>& parseBPNo();

// f of the count read, or of `dflt` when no literal starts here (then
// nothing is consumed, not even white space).
template <typename F> auto parseOptCount(std::int64_t dflt, F f) {
  return common::parse::map(common::parse::option(dflt, decint()), std::move(f));
}

// f of [the breakpoint number read], or of [] when none starts here.
template <typename F> auto parseBreakOptId(F f) {
  using namespace common::parse;
  auto one = map(parseBPNo(), [](BPId id) { return std::vector<BPId>{id}; });
  return map(option(std::vector<BPId>{}, std::move(one)), std::move(f));
}

// f of the breakpoint numbers read, in typed order; of [] when none starts
// here.
template <typename F> auto parseBreakIds(F f) {
  return common::parse::map(common::parse::many(parseBPNo()), std::move(f));
}

// f of a breakpoint number and the count after it, labelled "ignore count".
template <typename F> auto parseIgnore(F f) {
  return common::parse::label("ignore count",
                              common::parse::lift(std::move(f), parseBPNo(), decint()));
}

// ---- Keywords ---------------------------------------------------------------

// The keyword exactly, as a prefix of the input; yields it.
ArgParser<std::string> symbol(std::string_view keyword);

// The keyword in any letter case (characters compared by their simple
// upper-case forms); yields the input's characters as typed.
ArgParser<std::string> symbolPrime(std::string_view keyword);

// ---- Languages, interpreters and on/off values --------------------------------

// The language of the longest of the names "asm", "c" and "c++" that the
// input begins with, in any letter case; no check of what follows. Fails
// without consuming input, expecting the three names.
const ArgParser<common::Language>& parseLanguage();

// "mi" or "console" in any letter case, labelled "interpreter name".
const ArgParser<Interpreter>& parseInterpreter();

// "on", "off" (in any letter case) or a number, true when it is not zero;
// labelled "\"on\" or \"off\"".
const ArgParser<bool>& parseBool();

// ---- Automatic or explicit setting values -------------------------------------
//
// Each reads the keyword "auto" (autoKeyword, in any letter case, with no
// check of what follows) as the setting's automatic value, or else an
// explicit value. When both fail at the start their expected items unite.

// Auto of UTF-8, or Explicit of the known encoding that a word names in any
// letter case. A word that names none fails after it, with the message
// "unknown character encoding: " and the word as typed, alone.
const ArgParser<AutoWrapper<expression::Encoding>>& parseEncoding();

// Auto of C, or Explicit of the language that parseLanguage reads.
const ArgParser<AutoWrapper<common::Language>>& parseLanguageAuto();

// Auto of the target description's architecture, or Explicit of it when its
// display name ("Nut") is given in any letter case; no other architecture
// is accepted.
const ArgParser<AutoWrapper<translator::clang::Arch>>& parseArchitectureAuto();

// ---- Frame selections ---------------------------------------------------------

// Frame numbers (decimalNumber of "number") and function names, in any
// order and number; the first of each kind counts. Fails only on a number
// that decimalNumber refuses ("frame 1x"); otherwise it stops before text
// that is neither, leaving "decimal integer" expected.
const ArgParser<FrameSelectionSpec>& frameSelection();

// k of the frame selection read.
template <typename K> auto parseSelectFrame(K k) {
  return common::parse::map(frameSelection(), std::move(k));
}

// ---- Locations of clear -------------------------------------------------------

// A file name, a colon and a line number (lineNumber: decimal), with white
// space allowed around the colon. The name's first character is anything
// but '*'; the others are neither ':', '*', '?', white space nor a control
// character. Fails without consuming input until it has read the name, the
// colon and decimal digits; a line that lineNumber refuses then fails after
// them ("line number N is out of range (0 to 9223372036854775807)").
const ArgParser<LocationDesc>& parseFileLine();

// ---- Expressions, breakpoint locations and conditions -------------------------

using TargetRegisters = expression::RegisterDescription<translator::target::nut::Reg>;

// `Clear` of a file and line, of a line alone, of a function name or of an
// address expression (`*ADDRESS`), tried in that order, labelled
// "location". Fails after consuming input on a line number that lineNumber
// refuses, and on an expression that does not parse.
ArgParser<Command> parseClearArgument(const TargetRegisters& registers);

using ExpressionConfig = expression::ParserConfig<translator::target::nut::Reg>;
// Which of the target description's address syntaxes address literals use:
// &DebuggerConfig::codeAddressParser or &DebuggerConfig::dataAddressParser.
using AddressSyntax = expression::AddressParser DebuggerConfig::*;
// A change to the expression parser's usual settings.
using ExpressionConfigChange = std::function<ExpressionConfig(ExpressionConfig)>;
// The language the expression was read in, and its tree (never null).
using LanguageExpression = std::pair<common::Language, Expression>;

// The longest expression at this point of the argument text, read by the
// debugger's expression parser in the run's language with the chosen
// address syntax, the target's address construction, registers and type
// qualifiers, value history off, no terminator and every operator, all
// after `change`; then the white space after it. The registers must outlive
// the parser. No white space is skipped in front. When the expression parser
// refuses the text, fails without consuming input at the expression's start,
// with the parser's message, or its unexpected and expected texts.
ArgParser<LanguageExpression> expressionArgument(const TargetRegisters& registers,
                                                 AddressSyntax syntax,
                                                 ExpressionConfigChange change);

// Code-address and data-address expressions.
ArgParser<LanguageExpression> exprCodeAdr(const TargetRegisters& registers);
ArgParser<LanguageExpression> exprDataAdr(const TargetRegisters& registers);

// A code-address expression that ends where the rest of the text starts
// with `terminator`, which is left for the caller.
ArgParser<LanguageExpression> codeAddressExpression(const TargetRegisters& registers,
                                                    std::string terminator);

// A data-address expression with value-history references allowed.
ArgParser<Expression> parseExprHis(const TargetRegisters& registers);

// A code-address expression as a breakpoint location: a bare symbol names
// the symbol's place, any other expression is an address evaluated later.
ArgParser<LocationDesc> parseBreakAddress(const TargetRegisters& registers);

// A function name as a breakpoint location; nothing is looked up.
const ArgParser<LocationDesc>& parseBreakFunction();

// The condition that `expression` reads, with the text it took as written
// (see writtenCondition).
ArgParser<WrittenCondition> writtenConditionOf(ArgParser<Expression> expression);

// The condition after a breakpoint number, or none when no expression starts
// there (then nothing is consumed and the parser's expected items stay
// pending).
ArgParser<std::optional<WrittenCondition>> optionalCondition(const TargetRegisters& registers);

// f of a breakpoint number and the optional condition after it; the
// condition reads value history and data addresses.
template <typename F> auto parseCondition(const TargetRegisters& registers, F f) {
  return common::parse::lift(std::move(f), parseBPNo(), optionalCondition(registers));
}

// `Break` of an optional location, labelled "break location" (a back-quoted
// label, a file and line, a line alone, or a code-address expression;
// `BreakHere` when none), then an optional condition after the keyword "if"
// in any letter case. The condition is appended to `attributes`.
ArgParser<Command> parseBreakArgument(const TargetRegisters& registers,
                                      std::vector<BreakpointCreateAttribute> attributes);

// `DataDisassemble` of a code-address expression (the function that holds
// it), of two separated by a comma (the first and the last address), or of
// one, a comma, "+" and a number of words; the comma operator is off in
// them. Instructions only.
ArgParser<Command> disassemblerArgument(const TargetRegisters& registers);

// ---- Free text ------------------------------------------------------------------

// The rest of the text as it is, blanks included: one or more characters
// (parseStringSpace, each labelled "character"), or possibly none.
const ArgParser<std::string>& parseStringSpace();
const ArgParser<std::string>& parseStringSpaceOrEmpty();

// ---- File paths, program arguments and source directories ---------------------

// A double-quoted string, in which a backslash makes the next character
// literal and is dropped, or else a word; never skips white space in
// front. An unclosed string fails after consuming input.
const ArgParser<std::string>& filepath();
const ArgParser<std::string>& parseString(); // the very parser of filepath

// make of the path, or of nothing when no path starts here.
template <typename F> auto parseMaybeFile(F make) {
  return common::parse::map(common::parse::maybe(filepath()), std::move(make));
}

// make of the path, which is required.
template <typename F> auto parseFilepath(F make) {
  return common::parse::map(filepath(), std::move(make));
}

// make of the required path and the paths after it.
template <typename F> auto parseFilepathAndArgs(F make) {
  return common::parse::lift(std::move(make), filepath(), common::parse::many(filepath()));
}

// make of the paths that follow, possibly none.
template <typename F> auto parseCommandLine(F make) {
  return common::parse::map(common::parse::many(filepath()), std::move(make));
}

// `EnvironmentDirectory` of the paths that follow: with none, the reset flag
// and the basic search path; one path is cut at its colons (an empty piece
// stands for "."); two or more are taken as they are.
const ArgParser<Command>& parseDirs();

// ---- Backtrace options --------------------------------------------------------

struct Backtrace {
  std::optional<std::int64_t> btFrameCount; // frames to list from level 0
  bool btFull = false;
};

// Counts (decimal digits, at most 2^63 - 1) and the keywords "full",
// "no-filters" and "hide" in any letter case, with no separator needed:
// the first count counts, "full" anywhere sets the flag, the other two
// change nothing. Never fails.
const ArgParser<Backtrace>& backtraceOptions();

// Levels 0 to max(count - 1, 0); absent without a count.
std::optional<FrameRange> backtraceFrameRange(const Backtrace& options);

// build of the full flag and the frame range read.
template <typename B> auto parseBacktraceArgs(B build) {
  return common::parse::map(backtraceOptions(), [build = std::move(build)](const Backtrace& bt) {
    return build(Full{bt.btFull}, backtraceFrameRange(bt));
  });
}

// ---- The runner ---------------------------------------------------------------

// Parses the whole argument text of a command with `parser`: leading white
// space is skipped, and the parser must leave nothing but what its last
// lexeme skips. The parser runs with the state of the arguments lent to
// it, without an interpreter context. The error text names no position.
template <common::parse::ParserObject P>
std::expected<common::parse::ValueOf<P>, std::string>
parseArgument(const DebuggerConfig& targetConfig, const ProgramDebugInfo* programDebugInfo,
              common::Language sourceLanguage, const P& parser, std::string_view text) {
  namespace parse = common::parse;
  const ArgumentParserState state{targetConfig, nullptr, sourceLanguage, programDebugInfo};
  const parse::Input input{text, parse::Encoding::Utf8, "", 8, {}, &state};
  parse::Steps steps(parse::State{&input, {}});
  std::optional<parse::ValueOf<P>> value;
  if (steps(sc()) && (value = steps(parser)) && steps(parse::eof()))
    return std::move(*value);
  return std::unexpected(
      common::parserErrorTextSingleLine(parse::toParseError(steps.failure().error, input)));
}

} // namespace vornale::debugger::kernel::interaction
