/*
 * Reads the arguments of the variable-object commands with small parsers joined together, and
 * builds the command from what they return. The readers share one name parser that also takes the
 * blanks after the name, so the next part starts at its first character. Parsers that depend on
 * nothing are built once and returned by reference. Those that depend on an argument are built at
 * each call and copy the print-values choice, so they do not refer to the options record
 * afterwards.
 */
#include "debugger/mi/variable_object_arguments.hpp"

#include "debugger/mi/arguments.hpp"

#include <cstdint>
#include <optional>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

const ArgParser<std::string>& variableName() {
  static const ArgParser<std::string> parser = lexeme(wordOrQuoted());
  return parser;
}

} // namespace

ArgParser<Command> nameOnlyArguments(std::function<Command(std::string)> make) {
  return map(variableName(), std::move(make));
}

// Once "-c" is read a name must follow, so "-c" alone fails instead of naming an object.
const ArgParser<Command>& varDeleteArguments() {
  static const ArgParser<Command> parser = lift(
      [](std::optional<std::string> childrenOnly, std::string name) {
        return Command(VarDelete{childrenOnly.has_value(), std::move(name)});
      },
      maybe(symbol("-c")), variableName());
  return parser;
}

// The format is empty without "-f". With it a format must come next: "-f v" fails at the v.
const ArgParser<Command>& varEvaluateExpressionArguments() {
  static const ArgParser<Command> parser = lift(
      [](std::optional<Format> format, std::string name) {
        return Command(VarEvalExpression{format, std::move(name)});
      },
      maybe(symbol("-f") >> formatSpecification()), variableName());
  return parser;
}

const ArgParser<Command>& varSetFrozenArguments() {
  static const ArgParser<Command> parser = lift(
      [](std::string name, bool frozen) { return Command(VarSetFrozen{std::move(name), frozen}); },
      variableName(), parseBool());
  return parser;
}

const ArgParser<Command>& varSetUpdateRangeArguments() {
  static const ArgParser<Command> parser = andThen(variableName(), parseUpdateRange);
  return parser;
}

const ArgParser<Command>& varSetFormatArguments() {
  static const ArgParser<Command> parser = lift(
      [](std::string name, Format format) {
        return Command(VarSetFormat{std::move(name), format});
      },
      variableName(), formatSpecification());
  return parser;
}

ArgParser<Command> varListChildrenArguments(const MIOptions& options) {
  using Range = std::pair<std::int64_t, std::int64_t>;
  // The two numbers are optional only as a pair, so "v 2" fails at the end of the line and never
  // gives half a range.
  const auto range = lift(
      [](std::int64_t from, std::int64_t to) {
        return Range{from, to};
      },
      decimalNumber("child number"), decimalNumber("child number"));
  return lift(
      [values = options.optPrintValues](std::string name, std::optional<Range> children) {
        return Command(VarListChildren{values, std::move(name), children});
      },
      variableName(), maybe(range));
}

ArgParser<Command> varUpdateArguments(const MIOptions& options) {
  // An empty name stands for every object. A quoted "*" starts with the quote, so it is read as a
  // name.
  const auto all = withValue(single(U'*'), std::optional<std::string>());
  // A name may be followed by more of the argument: the label names that
  // "the rest of variable" in an error right after it.
  const auto more = maybe(failure<Unit>({}, {Label{"variable"}}));
  const auto one =
      map(variableName() << more, [](std::string name) { return std::optional(name); });
  return map(label("variable", choice(all, one)),
             [values = options.optPrintValues](std::optional<std::string> name) {
               return Command(VarUpdate{values, std::move(name)});
             });
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
