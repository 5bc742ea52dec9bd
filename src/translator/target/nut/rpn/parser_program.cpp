// The whole program: the header scan, the XROM imports, the numbering
// probe and the program pass.

#include "common/parse_util.hpp"
#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

using Messages = std::vector<std::string>;

// The one-line text of a parse error, without the line feed that ends its
// explicit messages: the driver ends each message with one.
std::string parseMessage(const ParseError& error) {
  std::string text = common::parserErrorTextSingleLinePos(error);
  while (text.ends_with('\n'))
    text.pop_back();
  return text;
}

template <typename P>
std::expected<ValueOf<ParserOf<const P&>>, Messages> runPass(const P& pass, const Input& input) {
  auto r = runParser(pass, input);
  if (!r)
    return std::unexpected(Messages{parseMessage(r.error())});
  return std::move(r->value);
}

// The directives of the header; the text after it is not looked at.
std::expected<std::vector<ImportKind>, Messages> scanHeader(const Input& input) {
  const auto tail = label("character", takeWhile([](char32_t) { return true; }));
  const auto scan = spaceConsumer() >> many(headerLine()) << tail << eof();
  auto lines = runPass(scan, input);
  if (!lines)
    return std::unexpected(std::move(lines.error()));
  std::vector<ImportKind> directives;
  for (auto& line : *lines)
    if (line)
      directives.push_back(std::move(*line));
  return directives;
}

bool isSameLineBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Whether the first program line is a line number followed on its own line
// by the start of an instruction. A number alone on its line, or one
// followed by a comment, starts a plain program.
bool isNumbered(const Input& input) {
  const auto start = takeWhile1(common::isAsciiDigit) >> takeWhile1(isSameLineBlank) >>
                     satisfy([](char32_t c) { return !isRpnWhiteSpace(c) && c != U';'; });
  const auto probe =
      spaceConsumer() >> skipMany(headerLine()) >> option(false, withValue(attempt(start), true));
  const auto r = runParser(probe, input);
  return r && r->value;
}

// The steps of one program line, with the position of its instruction:
// the messages about a step after parsing are given there.
struct LineSteps {
  common::parse::SourcePos at;
  std::vector<RpnInstr> steps;
};

// The program lines after the header, with the line markers between and
// after them.
Parser<std::vector<LineSteps>> programLines(const XromNames& names, bool numbered) {
  const auto instruction = lift(
                               [](common::parse::SourcePos at, std::vector<RpnInstr> steps) {
                                 return LineSteps{at, steps};
                               },
                               getSourcePos(), rpnInstruction(names))
                           << spaceConsumer();
  const auto marker = map(lineMarker(pure(Unit{})), [](Unit) { return LineSteps{}; });
  if (numbered) {
    const auto lineNumber = label("line number", decimalInteger() << spaceConsumer());
    return many(choice(marker, lineNumber >> instruction));
  }
  return many(choice(hidden(marker), instruction));
}

// Each step numbered from 1 (the listing's step numbers), at the source
// position of its instruction.
Program numberedSteps(const std::string& sourceName, const std::vector<LineSteps>& lines) {
  Program program;
  std::int64_t n = 0;
  for (const LineSteps& line : lines)
    for (const RpnInstr& step : line.steps) {
      ++n;
      program.push_back(assembler::INode<RpnInstr>{
          step,
          assembler::RpnContext{sourceName, n, "",
                                common::Pos<>{line.at.sourceName, line.at.line, line.at.column}}});
    }
  return program;
}

} // namespace

std::expected<ParsedProgram, std::vector<std::string>>
parseRPNSearching(const std::string& sourceName, std::string_view text,
                  const std::vector<std::string>& exportDirs,
                  const DirectivePlaces& directivePlaces) {
  const ParseLends headerLends{nullptr, &directivePlaces};
  const Input input{text, Encoding::Utf8, sourceName, 8, {}, &headerLends};
  const auto directives = scanHeader(input);
  if (!directives)
    return std::unexpected(directives.error());
  const Acc acc = accumulate(*directives);

  // Every export file is read before any result is looked at.
  std::vector<std::expected<XROMDef, std::string>> reads;
  for (const std::string& module : acc.moduleNames)
    reads.push_back(readXROM(exportDirs, exportFileName(module)));
  std::vector<ImportedModule> modules;
  Messages unreadable;
  for (std::size_t n = 0; n < reads.size(); ++n) {
    if (reads[n])
      modules.push_back({acc.moduleAt[n], std::move(*reads[n])});
    else
      unreadable.push_back(sourcePosText(acc.moduleAt[n]) + ": " + reads[n].error());
  }
  if (auto overlaps = overlapMessages(modules); !overlaps.empty())
    return std::unexpected(std::move(overlaps));
  const bool numbered = isNumbered(input);
  if (!unreadable.empty())
    return std::unexpected(std::move(unreadable));

  const XromNames names = xromNames(importTables(acc.instrNames, modules, acc.postNames));
  const auto pass = spaceConsumer() >> skipMany(headerLine()) >> programLines(names, numbered)
                                                                     << eof();
  StepWarnings warnings;
  const ParseLends programLends{&warnings, &directivePlaces};
  Input programInput = input;
  programInput.environment = &programLends;
  const auto lines = runPass(pass, programInput);
  if (!lines) {
    Messages messages = std::move(warnings.lines);
    messages.insert(messages.end(), lines.error().begin(), lines.error().end());
    return std::unexpected(std::move(messages));
  }
  return ParsedProgram{numberedSteps(sourceName, *lines), std::move(warnings.lines)};
}

} // namespace vornale::translator::target::nut::rpn
