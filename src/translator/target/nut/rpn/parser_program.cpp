// The whole program: the header scan, the XROM imports, the numbering
// probe and the program pass.

#include "common/parse_util.hpp"
#include "translator/target/nut/rpn/parser.hpp"

namespace vornale::translator::target::nut::rpn {

using namespace common::parse;

namespace {

using Messages = std::vector<std::string>;

template <typename P>
std::expected<ValueOf<ParserOf<const P&>>, Messages> runPass(const P& pass, const Input& input) {
  auto r = runParser(pass, input);
  if (!r)
    return std::unexpected(Messages{common::parserErrorTextSingleLinePos(r.error())});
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

// One program line: where its instruction starts (line markers followed)
// and its steps; a line marker yields no steps.
struct ProgramLine {
  SourcePos at;
  std::vector<RpnInstr> steps;
};

// The program lines after the header, with the line markers between and
// after them.
Parser<std::vector<ProgramLine>> programLines(const XromNames& names, bool numbered) {
  const auto instruction = lift(
      [](SourcePos at, std::vector<RpnInstr> steps) {
        return ProgramLine{std::move(at), std::move(steps)};
      },
      getSourcePos(), rpnInstruction(names) << spaceConsumer());
  const auto marker = map(lineMarker(pure(Unit{})), [](Unit) { return ProgramLine{}; });
  if (numbered) {
    const auto lineNumber = label("line number", decimalInteger() << spaceConsumer());
    return many(choice(marker, lineNumber >> instruction));
  }
  return many(choice(hidden(marker), instruction));
}

// The steps in program order, each numbered and placed on the source line
// where its instruction starts, so that a debugger's lines are the lines
// the user wrote, whatever blank lines and comments stand between them.
Program numberedSteps(const std::string& sourceName, const std::vector<ProgramLine>& lines) {
  Program program;
  std::int64_t n = 0;
  for (const ProgramLine& line : lines)
    for (const RpnInstr& step : line.steps) {
      ++n;
      program.push_back(assembler::INode<RpnInstr>{
          step, assembler::RpnContext{sourceName, n, "",
                                      common::Pos<>{line.at.sourceName, line.at.line, 1}}});
    }
  return program;
}

} // namespace

std::expected<Program, std::vector<std::string>>
parseRPNSearching(const std::string& sourceName, std::string_view text,
                  const std::vector<std::string>& exportDirs) {
  const Input input{text, Encoding::Utf8, sourceName, 8, {}};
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
  const auto lines = runPass(pass, input);
  if (!lines)
    return std::unexpected(lines.error());
  return numberedSteps(sourceName, *lines);
}

} // namespace vornale::translator::target::nut::rpn
