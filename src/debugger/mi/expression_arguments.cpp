/*
 * Builds the argument parsers for commands that read expressions, registers or memory, and turns
 * what they read into Command values. Expressions go through quotedOrPlain, so they may be written
 * bare or inside a quoted string. A bare one needs a terminator to know where it ends: "--" for
 * data, so that options can follow, and the next marker for the code addresses of a range. The
 * small readers at the top supply the frame, name, mode and offset arguments. Parsers that take
 * `registers` are built anew for a call; the others are shared statics.
 */
#include "debugger/mi/expression_arguments.hpp"

#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/mi/arguments.hpp"
#include "debugger/target/description.hpp"
#include "debugger/variables/variable.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

using expression::EvalFrame;

// The first character and one blank after it, exactly: a failure at the
// blank comes after the character was consumed.
ArgParser<EvalFrame> frameWord(char32_t first, EvalFrame frame) {
  // Further blanks after the required one are skipped by sc(). Since the character is already
  // consumed, "*x" fails outright and the other frame forms are not tried.
  return withValue(single(first) >> single(U' ') >> sc(), std::move(frame));
}

const ArgParser<EvalFrame>& frameArgument() {
  // "*" and "-" both give the fixed frame. The number stands last and under attempt, so text that
  // is not a number is given back unread.
  static const ArgParser<EvalFrame> parser = label(
      "frame address",
      choice(frameWord(U'*', expression::Fixed{}), frameWord(U'@', expression::Floating{}),
             frameWord(U'-', expression::Fixed{}),
             // decint keeps the literal's low 64 bits: the address modulo 2^64.
             map(attempt(decint()), [](std::int64_t address) {
               // The cast undoes the signed reading: 18446744073709551615 arrives as -1 and
               // becomes the same unsigned address again.
               return EvalFrame(expression::FrameAddr{static_cast<std::uint64_t>(address)});
             })));
  return parser;
}

// An absent name is the result of "-", which is tried before words, so a plain name cannot begin
// with a dash.
const ArgParser<std::optional<std::string>>& createdName() {
  static const ArgParser<std::optional<std::string>> parser =
      label("name of variable",
            choice(withValue(single(U'-') >> sc(), std::optional<std::string>()),
                   map(lexeme(wordOrQuoted()),
                       [](std::string name) { return std::optional(std::move(name)); })));
  return parser;
}

Expression expressionOf(const LanguageExpression& read) { return read.second; }

// The identity change adds nothing to the configuration, but the reader still gets its "--"
// terminator, which keeps trailing context options out of the expression.
ArgParser<LanguageExpression> dataExpression(const TargetRegisters& registers) {
  return quotedOrPlain(
      dataExpressionBeforeOptions(registers, [](ExpressionConfig config) { return config; }));
}

ArgParser<Expression> dataAddress(const TargetRegisters& registers) {
  return map(dataExpression(registers), expressionOf);
}

ArgParser<Expression> codeAddressUntil(const TargetRegisters& registers, std::string terminator) {
  return map(quotedOrPlain(codeAddressExpression(registers, std::move(terminator))),
             expressionOf);
}

// The six mode digits; 4 and 5 repeat 1 and 3.
const ArgParser<disassembler::DisassembleMode>& disassembleModeDigit() {
  static const ArgParser<disassembler::DisassembleMode> parser = [] {
    static constexpr std::array<disassembler::DisassembleMode, 6> modes{{
        {false, false}, {true, false}, {false, true}, {true, true}, {true, false}, {true, true}}};
    std::vector<ArgParser<disassembler::DisassembleMode>> digits;
    // The array index is the digit itself: "2" yields {false, true}. A digit from 6 to 9 matches
    // no alternative and fails.
    for (std::size_t digit = 0; digit < modes.size(); ++digit)
      digits.emplace_back(withValue(single(static_cast<char32_t>(U'0' + digit)), modes[digit]));
    return ArgParser<disassembler::DisassembleMode>(choice(std::move(digits)));
  }();
  return parser;
}

// "-o" (a prefix match, so "-offset" is an offset that then fails) and a
// signed number; absent when no "-o" stands first. Where no number follows,
// the two signs are named among what was expected.
const ArgParser<std::optional<std::int64_t>>& offsetArgument() {
  static const ArgParser<std::optional<std::int64_t>> parser = [] {
    const auto signsExpected = maybe(lookAhead(single(U'+') | single(U'-')));
    // The outer maybe forgives only a failure that consumed nothing. Once "-o" has been read, a
    // missing number is an error, not an absent offset.
    return ArgParser<std::optional<std::int64_t>>(
        maybe(symbol("-o") >> signsExpected >> signedInteger()));
  }();
  return parser;
}

} // namespace

ArgParser<LanguageExpression> dataExpressionBeforeOptions(const TargetRegisters& registers,
                                                          ExpressionConfigChange change) {
  // The caller's change is applied first and the terminator last, to the configuration that the
  // change returned.
  return expressionArgument(registers, &DebuggerConfig::dataAddressParser,
                            [change = std::move(change)](ExpressionConfig config) {
                              return expression::withTerminator(change(std::move(config)), "--");
                            });
}

ArgParser<LanguageExpression> quotedOrPlain(ArgParser<LanguageExpression> reader) {
  // The same reader serves both forms; lexeme also skips the white space after the closing quote,
  // as the next argument expects.
  const ArgParser<LanguageExpression> quoted = lexeme(insideQuotedString(reader));
  return primitive([quoted, reader](const State& s) {
    // The end is tested before peek, and there the plain reader runs and reports its own error.
    // The first character settles the form, so a failure inside the quotes is not retried as a
    // plain expression.
    return !s.atEnd() && s.peek().value == U'"' ? quoted(s) : reader(s);
  });
}

ArgParser<Command> varCreateArguments(const TargetRegisters& registers) {
  // lift runs its parsers from left to right, so their order is the order on the line: name,
  // frame, expression.
  return lift(
      [](std::optional<std::string> name, EvalFrame frame, LanguageExpression read) {
        return Command(VarCreate{std::move(name), std::make_shared<const EvalFrame>(std::move(frame)),
                                 std::move(read)});
      },
      createdName(), frameArgument(), dataExpression(registers));
}

ArgParser<Command> varAssignArguments(const TargetRegisters& registers) {
  return lift(
      [](std::string name, Expression value) {
        return Command(VarAssign{std::move(name), std::move(value)});
      },
      lexeme(wordOrQuoted()), dataAddress(registers));
}

ArgParser<Command> dataEvaluateExpressionArguments(const TargetRegisters& registers) {
  return map(dataAddress(registers),
             [](Expression expression) { return Command(Print{{}, std::move(expression)}); });
}

ArgParser<Command> dataDisassembleArguments(const TargetRegisters& registers) {
  // The start must stop at "-e" and the end at "--", since an expression reader could otherwise
  // take those dashes for operators. "-s 1 -e 2 -- 0" gives the range from 1 to 2 and the mode
  // {false, false}.
  return lift(
      [](Expression start, Expression end, disassembler::DisassembleMode mode) {
        return Command(DataDisassemble{
            std::make_shared<const disassembler::DisassembleRange>(
                disassembler::DisassembleRange{std::move(start), std::move(end)}),
            std::make_shared<const disassembler::DisassembleMode>(mode)});
      },
      symbol("-s") >> codeAddressUntil(registers, "-e"),
      symbol("-e") >> codeAddressUntil(registers, "--"), symbol("--") >> disassembleModeDigit());
}

const ArgParser<Command>& registerValuesArguments() {
  // The register list may be empty: many then yields an empty vector, which is passed on as it is.
  static const ArgParser<Command> parser = lift(
      [](DisplayFormatter format, std::vector<std::int64_t> registers) {
        return Command(ListRegisterValues{std::move(format), std::move(registers)});
      },
      formatLetter(), many(decimalNumber("register number")));
  return parser;
}

ArgParser<Command> dataReadMemoryArguments(const TargetRegisters& registers) {
  // The one character right after the columns' white space, whatever it is.
  const auto asCharacter = maybe(label("character", anySingle()));
  // For "0x10 x 1 1 1" the offset is absent, the address is 0x10, the format is x, word size, rows
  // and columns are 1, and the character is absent because the line has ended.
  return lift(
      [](std::optional<std::int64_t> offset, Expression address, DisplayFormatter format,
         std::int64_t wordSize, std::int64_t rows, std::int64_t columns,
         std::optional<char32_t> character) {
        return Command(DataReadMemory{offset, std::move(address), std::move(format), wordSize,
                                      rows, columns, character});
      },
      offsetArgument(), dataAddress(registers), formatLetter(), decint(), decint(), decint(),
      asCharacter);
}

ArgParser<Command> dataReadMemoryBytesArguments(const TargetRegisters& registers) {
  // The offset is tried first and may be missing: "0x10 1" gives no offset, address 0x10 and count
  // 1.
  return lift(
      [](std::optional<std::int64_t> offset, Expression address, std::int64_t count) {
        return Command(DataReadMemoryBytes{offset, std::move(address), count});
      },
      offsetArgument(), dataAddress(registers), decint());
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
