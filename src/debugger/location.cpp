/*
 * Classifies source files by extension and decides when a stepping program has come to a new place
 * in its source. The step decision first settles the cases where a position is missing, then
 * compares line and file, and only then asks for the languages of both ends. That order matters,
 * because the language lookup may read a position without checking for it. The rest builds, copies
 * and prints locations.
 */
#include "debugger/location.hpp"

#include "common/show.hpp"
#include "common/unicode.hpp"

#include <utility>

namespace vornale::debugger {

namespace {

// The name whose extension decides the location's language: the source
// window's file when there is one, else the recorded name of its position.
std::optional<common::Language> languageOf(const Location& location) {
  if (location.locSourceDesc)
    return fileToLanguage(location.locSourceDesc->pscFile);
  // Reads locPos unchecked: a caller must make sure that there is a window or a position.
  return fileToLanguage(location.locPos->posFile._sourceFilename);
}

} // namespace

Location::Location() noexcept = default;
Location::Location(FullAddress adr, std::optional<common::Pos<info::SourceFileInfo>> pos,
                   std::optional<info::FunctionInfo> function,
                   std::optional<SourceContextRange> sourceDesc,
                   std::vector<kernel::disassembler::DisassemblerEntry> disassembly,
                   std::vector<std::string> source)
    : locAdr(std::move(adr)), locPos(std::move(pos)), locFunction(std::move(function)),
      locSourceDesc(std::move(sourceDesc)), locDisassembly(std::move(disassembly)),
      locSource(std::move(source)) {}
Location::Location(const Location& other) = default;
Location::Location(Location&& other) noexcept = default;
Location& Location::operator=(const Location& other) = default;
Location& Location::operator=(Location&& other) noexcept = default;
Location::~Location() = default;

std::optional<common::Language> fileToLanguage(std::string_view fileName) {
  const auto slash = fileName.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  // Searched in the last path component only, so "dir.c/file" has no extension; the last dot
  // counts, so "a.tar.s" gives ".s".
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  const std::string extension = common::toLowerText(last.substr(dot));
  if (extension == ".asm" || extension == ".s")
    return common::Language::Assembly;
  // The extension includes its dot, so index 1 is its first letter; the size test covers "a.",
  // whose extension is the dot alone. ".hpp" matches neither half.
  if (extension == ".h" || (extension.size() >= 2 && extension[1] == 'c'))
    return common::Language::C;
  return std::nullopt;
}

bool differentStepPoint(const Location& start, const Location& current) {
  if (!start.locPos)
    return current.locPos.has_value();
  if (!current.locPos)
    return false;
  // Column and address are left out, so moving within one line is no new step point.
  if (start.locPos->posLine == current.locPos->posLine &&
      start.locPos->posFile == current.locPos->posFile)
    return false;
  if (languageOf(start) != common::Language::C)
    return true;
  // The step began in C here. From main.c:10, startup.s:3 gives false, while prog.rpn:1, which has
  // no known language, gives true.
  return languageOf(current) != common::Language::Assembly;
}

void showsPrec(std::string& out, int, const Location& location) {
  out += "location with ";
  common::shows(out, 0, location.locAdr);
}

Location basicLocation(const FullAddress& address) {
  return Location{address, {}, {}, {}, {}, {}};
}

} // namespace vornale::debugger
