#pragma once
// The argument readers that several machine-interface commands share:
// thread numbers, repeat counts, frame ranges, update ranges, the pieces of
// a file:line location, format letters, signed numbers and remote targets. Each is a lexeme: it
// skips the white space after what it read, never the white space in front of it.

#include "common/parse_util.hpp"
#include "common/unicode.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/location_desc.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// `make` of the repeat count read, or of 1 when no number starts here (then
// nothing is consumed and what a number would have been stays expected).
ArgParser<Command> parseStepCount(std::function<Command(std::int64_t)> make);

// A low frame and a high frame, each a decimalNumber; once the low frame is
// read the high one is required. No order is checked.
const ArgParser<FrameRange>& parseFrameRange();

// `VarSetUpdateRange` of the variable object `name` and the two numbers
// that follow (from, then to), both required and taken as written.
ArgParser<Command> parseUpdateRange(std::string name);

// One character of a file name: anything but ':'. Fails without consuming
// input, expecting nothing, at a ':' or at the end of the line.
const ArgParser<char32_t>& fileNameChar();

// ':' and, directly after it, a line number as lineNumber reads it: the
// `FileLocation` of `fileName` and that line. Fails without consuming input,
// expecting ':', when no ':' comes next; after it a missing number fails.
ArgParser<LocationDesc> lineSuffix(std::string fileName);

// One of the letters x o t d r N, as the machine interface's formatter of
// that letter; nothing separates it from what follows. Any other character
// fails without consuming input, expecting `format character, one of
// "xotdrN"`.
const ArgParser<DisplayFormatter>& formatLetter();

// An optional '+' or '-' with the white space after it, then a number as
// natural reads it, negated after '-'; a value outside the signed 64-bit
// range fails after it ("number N is out of range (...)"). A sign without a
// number fails after consuming input.
const ArgParser<std::int64_t>& signedInteger();

// HOST:PORT as a host address (no protocol), where the host is one or more
// characters other than ':', white space and control characters and the
// port follows the ':' directly; otherwise the device path that filepath
// reads. When both fail, their errors merge.
const ArgParser<RemoteAddress>& remoteTarget();

// A name as MI clients write variable objects: one or more printable
// characters other than '"' between double quotes (blanks included, no
// escapes), or else a bare run of printable characters that are neither
// white space nor '"'. Skips no white space. An empty or unclosed quoted
// name fails after the opening quote.
const ArgParser<std::string>& wordOrQuoted();

// One of the six MI format names, exactly as miFormatShow writes them and
// tried in the order binary, decimal, hexadecimal, octal, natural,
// zero-hexadecimal, then its white space; labelled "format specification".
const ArgParser<Format>& formatSpecification();

// A C string as GDB's machine interface writes its arguments: text between
// double quotes, in which a backslash starts an escape: \a \b \f \n \r \t
// \v \" \\ \' stand for their C characters and one to three octal digits
// for the byte of that value (at most 0377). Any other escape fails after
// consuming input. Skips no white space.
const ArgParser<std::string>& cString();

// A C string (decoded as cString does) or else a word, then its white space.
const ArgParser<std::string>& stringArgument();

// One or more characters other than white space, with no quoting; skips
// no white space.
const ArgParser<std::string>& bareWord();

// `contents` run over the text that `text` reads here: the whole of the
// text must read. A failure inside the text is reported where the text
// starts, after consuming input; where `text` fails, its failure stands.
template <typename T>
ArgParser<T> insideTextOf(ArgParser<std::string> text, ArgParser<T> contents) {
  namespace parse = common::parse;
  return parse::primitive([text = std::move(text), contents = std::move(contents)](
                              const parse::State& s) -> parse::Reply<T> {
    auto read = text(s);
    if (!read.ok())
      return std::move(read).failed();
    const parse::Input inner{*read.value, parse::Encoding::Utf8, "", s.input->tabWidth,
                             {},          s.input->environment};
    parse::Steps steps(parse::State{&inner, {}});
    std::optional<T> value = steps(contents);
    if (value && steps(parse::eof()))
      return parse::Reply<T>(true, std::move(*value), read.state);
    parse::Error error = steps.failure().error;
    if (error.unexpectedHere)
      error.unexpected.insert(parse::itemAt(parse::State{&inner, error.pos}));
    error.unexpectedHere = false;
    error.pos = s.pos;
    return parse::Failed{true, std::move(error)};
  });
}

// `contents` run over the text of one C string (cString) written here. Fails
// without consuming input where no double quote stands.
template <typename T> ArgParser<T> insideQuotedString(ArgParser<T> contents) {
  return insideTextOf(cString(), std::move(contents));
}

// `contents` run over one argument as GDB's machine interface splits a
// command's arguments: a C string's text, or else a bare word; then the
// white space after it. Where no argument stands (white space, the end of
// the line), `contents` runs here, so that its own error is reported.
template <typename T> ArgParser<T> insideArgument(ArgParser<T> contents) {
  namespace parse = common::parse;
  const ArgParser<T> quoted = insideQuotedString(contents);
  const ArgParser<T> bare = insideTextOf(bareWord(), contents);
  return lexeme(parse::primitive([quoted, bare, contents](const parse::State& s) {
    if (s.atEnd() || common::isSpaceChar(s.peek().value))
      return contents(s);
    return s.peek().value == U'"' ? quoted(s) : bare(s);
  }));
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
