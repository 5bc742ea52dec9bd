#include "debugger/mi/breakpoint_arguments.hpp"

#include "common/symbol.hpp"
#include "common/utf8.hpp"
#include "debugger/mi/arguments.hpp"
#include "debugger/mi/expression_arguments.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

using Attribute = BreakpointCreateAttribute;

ArgParser<Attribute> flagLetter(char32_t letter, Attribute attribute) {
  return withValue(lexeme(single(letter)), std::move(attribute));
}

template <typename F> ArgParser<Attribute> valueLetter(char32_t letter, auto value, F make) {
  return lexeme(single(letter)) >> map(std::move(value), std::move(make));
}

// The explicit location options that GDB's MI documents and MI clients send
// instead of a linespec; each may stand once, in any order.
struct ExplicitLocation {
  std::optional<std::string> source;
  std::optional<std::int64_t> line;
  std::optional<std::string> function;
  std::optional<std::string> label;
};

using ExplicitUpdate = std::function<void(ExplicitLocation&)>;

template <typename T>
ArgParser<ExplicitUpdate> explicitOption(std::string_view word,
                                         std::optional<T> ExplicitLocation::*field,
                                         ArgParser<T> value) {
  return symbol(word) >> map(std::move(value), [field](T v) -> ExplicitUpdate {
           return [field, v](ExplicitLocation& at) { at.*field = v; };
         });
}

// Words that begin an explicit location rather than a break-insert option.
const ArgParser<std::string>& explicitOptionWord() {
  static const ArgParser<std::string> parser =
      choice(chunk("--source"), chunk("--line"), chunk("--function"), chunk("--label"));
  return parser;
}

// A line alone means the current source file; a function or a label names
// a symbol (the source file, when given with one, adds nothing that a
// symbol location keeps).
ArgParser<LocationDesc> explicitLocation() {
  const auto options = some(choice(
      explicitOption<std::string>("--source", &ExplicitLocation::source, stringArgument()),
      explicitOption<std::int64_t>("--line", &ExplicitLocation::line, lineNumber()),
      explicitOption<std::string>("--function", &ExplicitLocation::function, stringArgument()),
      explicitOption<std::string>("--label", &ExplicitLocation::label, stringArgument())));
  return andThen(options, [](const std::vector<ExplicitUpdate>& updates) {
    ExplicitLocation at;
    for (const ExplicitUpdate& update : updates)
      update(at);
    if (at.line)
      return ArgParser<LocationDesc>(pure(LocationDesc{FileLocation{at.source, *at.line}}));
    if (at.function || at.label)
      return ArgParser<LocationDesc>(pure(
          LocationDesc{SymbolLocation{common::intern(at.function ? *at.function : *at.label)}}));
    return ArgParser<LocationDesc>(
        fail<LocationDesc>("an explicit location needs --line, --function or --label"));
  });
}

// The three forms of a linespec. The file and line form reads every
// character up to the first ':' as the name and gives all back when no
// number follows; a line past its range is refused as such. A '*' begins an
// address, never a file name: `*2:0x9007` is bank 2's word 0x9007. A function name decides only
// where the location ends after it (at the end of the line or before a trailing option); otherwise
// the expression reader takes the whole, such as main+4.
ArgParser<LocationDesc> locationForms(const TargetRegisters& registers) {
  const auto fileAndLine =
      andThen(attempt(notFollowedBy(single(U'*')) >>
                      map(some(fileNameChar()),
                          [](const std::vector<char32_t>& name) {
                            return common::encodeUtf8(std::u32string(name.begin(), name.end()));
                          })
                          << lookAhead(single(U':') >> natural())),
              lineSuffix);
  const auto functionAlone = parseBreakFunction()
                             << lookAhead(choice(discard(eof()), discard(chunk("--"))));
  return choice(fileAndLine, attempt(functionAlone), parseBreakAddress(registers));
}

// The forms, after an optional "on" and exactly one white-space character.
ArgParser<LocationDesc> linespec(const TargetRegisters& registers) {
  const auto forms = locationForms(registers);
  const auto onWord = chunk("on") >> spaceChar();
  return choice(attempt(onWord >> sc() >> forms), forms);
}

// A condition read by an expression reader of the machine interface.
ArgParser<WrittenCondition> conditionOf(ArgParser<LanguageExpression> reader) {
  return writtenConditionOf(
      map(std::move(reader), [](LanguageExpression read) { return std::move(read.second); }));
}

} // namespace

ArgParser<Attribute> breakpointOption(const TargetRegisters& registers) {
  std::vector<ArgParser<Attribute>> letters{
      flagLetter(U't', TemporaryBreakpoint{}),
      flagLetter(U'h', HardwareBreakpoint{}),
      flagLetter(U'f', AllowPendingBreakpoint{}),
      flagLetter(U'd', DisabledBreakpoint{}),
      flagLetter(U'a', TracePoint{}),
      // The condition is one argument, as GDB's machine interface reads an
      // option's value: `-c 0 *main` is the condition 0 at *main.
      valueLetter(U'c', insideArgument(conditionOf(exprDataAdr(registers))),
                  [](WrittenCondition condition) -> Attribute {
                    return BreakpointCondition{std::move(condition)};
                  }),
      valueLetter(U'i', decint(),
                  [](std::int64_t count) -> Attribute { return BreakpointIgnore{count}; }),
      valueLetter(
          U'p', threadNumber(),
          [](std::int64_t thread) -> Attribute { return BreakpointSpecificThread{thread}; }),
  };
  return single(U'-') >> choice(std::move(letters));
}

ArgParser<LocationDesc> breakLocation(const TargetRegisters& registers) {
  const auto plain = linespec(registers);
  // GDB's linespec may itself be quoted inside the C string.
  const auto quoted = lexeme(insideQuotedString(
      ArgParser<LocationDesc>(choice(lexeme(insideQuotedString(plain)), plain))));
  return label("break location", choice(explicitLocation(), quoted, plain));
}

ArgParser<Command> breakInsertArguments(const TargetRegisters& registers) {
  // An explicit location option ends the options without being read as one.
  const auto option = notFollowedBy(explicitOptionWord()) >> breakpointOption(registers);
  return lift(
      [](std::vector<Attribute> attributes, LocationDesc location) {
        return Command(Break{std::move(attributes),
                             std::make_shared<const LocationDesc>(std::move(location)),
                             std::nullopt});
      },
      many(option), breakLocation(registers));
}

ArgParser<Command> breakConditionArguments(const TargetRegisters& registers) {
  // The condition ends before a trailing "--" option, which would otherwise
  // read as a decrement.
  const auto condition = conditionOf(dataExpressionBeforeOptions(
      registers, expression::withHistory<translator::target::nut::Reg>));
  return lift(
      [](BPId breakpoint, std::optional<WrittenCondition> read) {
        return Command(Condition{std::move(breakpoint), std::move(read)});
      },
      parseBPNo(), maybe(condition));
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
