#include "debugger/mi/line.hpp"

#include "common/integer.hpp"
#include "common/parse_util.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/mi/interpreter_context.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

// One or more characters up to the first space or tab or the end of the
// line; any other character belongs to the name. It expects nothing: at a
// blank or the end it fails naming only what it found.
const ArgParser<std::string>& miCommandName() {
  static const ArgParser<std::string> parser =
      takeWhile1([](char32_t c) { return c != U' ' && c != U'\t'; });
  return parser;
}

// The token number in front of the command, when one is written. A number
// literal begun and not finished fails the line, and so does one above the
// largest 64-bit integer: a token is answered as the number it was sent,
// never wrapped onto another, such as the -1 of the front end's own
// end-of-input probe. It leaves nothing expected.
const ArgParser<std::optional<std::int64_t>>& tokenNumber() {
  using Number = std::optional<std::int64_t>;
  static const ArgParser<Number> parser = hidden(primitive([](const State& start) -> Reply<Number> {
    auto written = maybe(natural())(start);
    if (!written.ok())
      return std::move(written).failed();
    if (!*written.value)
      return {written.consumed, Number(), written.state, std::move(written.hints)};
    if (const auto number = common::toInt64(**written.value))
      return {written.consumed, Number(*number), written.state, std::move(written.hints)};
    Failed tooLarge =
        emptyFailure(written.state, {Label{"token " + common::integerText(**written.value)}},
                     {Label{"a token number up to " +
                            std::to_string(std::numeric_limits<std::int64_t>::max())}});
    tooLarge.consumed = true;
    return tooLarge;
  }));
  return parser;
}

// The token of a line that does not decode, read again from its start:
// its number, or `noToken` when none is written or the number itself does
// not read.
Token lineToken(const Input& input) {
  Steps steps(State{&input, {}});
  const auto number = steps(sc() >> tokenNumber());
  if (!number || !*number)
    return noToken;
  Token token;
  token.tokenNumber = *number;
  return token;
}

// The failure at an unknown name, at the position after the name and its
// white space.
auto unknownCommand(std::string_view name) {
  return failure<std::pair<Token, Command>>({Tokens{common::decodeUtf8(name)}},
                                            {Tokens{U"MI command"}});
}

// After the dash: the name, its white space and the table entry's reading.
std::optional<std::pair<Token, Command>> readMICommand(Steps& steps, const MICommandTable& table) {
  const auto name = steps(miCommandName());
  if (!name)
    return std::nullopt;
  steps(sc());
  const auto entry = table.find(*name);
  if (entry == table.end())
    return steps(unknownCommand(*name));
  return steps(entry->second);
}

// The rest of the line, as written, as a command of the console.
std::optional<std::pair<Token, Command>> readConsoleLine(Steps& steps) {
  auto text = steps(parseStringSpaceOrEmpty());
  if (!text)
    return std::nullopt;
  return std::pair<Token, Command>{
      Token{}, InterpreterExec{common::options::Interpreter::Console, std::move(*text)}};
}

std::optional<std::pair<Token, Command>> readLine(Steps& steps, const MICommandTable& table) {
  steps(sc());
  const auto number = steps(tokenNumber());
  if (!number)
    return std::nullopt;
  const bool dash = !steps.state().atEnd() && steps.state().peek().value == U'-';
  auto read = dash && steps(single(U'-')) ? readMICommand(steps, table) : readConsoleLine(steps);
  if (!read || !steps(eof()))
    return std::nullopt;
  read->first.tokenNumber = *number;
  return read;
}

} // namespace

ArgParser<std::pair<Token, Command>> miLine(const MICommandTable& table) {
  return primitive([&table](const State& start) -> Reply<std::pair<Token, Command>> {
    Steps steps(start);
    auto read = readLine(steps, table);
    return read ? steps.success(std::move(*read))
                : Reply<std::pair<Token, Command>>(steps.failure());
  });
}

MIDecoder::MIDecoder(const DebuggerConfig& config)
    : targetConfig(&config), miCommandTable(buildMICommandTable(expression::nutRegisterDescription())) {}

MIDecoded parseMI(const MIDecoder& decoder, const ProgramDebugInfo* programDebugInfo,
                  common::Language language, const console::ConsoleCommandTree& commandTree,
                  std::string_view line) {
  const InterpreterContext context{commandTree};
  const ArgumentParserState state{*decoder.targetConfig, &context, language, programDebugInfo};
  const Input input{line, Encoding::Utf8, "", 8, {}, &state};
  auto reply = miLine(decoder.miCommandTable)(State{&input, {}});
  if (reply.ok())
    return {std::move(reply.value->first), std::move(reply.value->second)};
  // An error record is one line: a message's own line end is not part of it.
  std::string message = common::parserErrorTextSingleLine(toParseError(reply.error, input));
  while (message.ends_with('\n'))
    message.pop_back();
  return {lineToken(input), std::move(message)};
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
