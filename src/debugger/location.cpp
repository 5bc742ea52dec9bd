#include "debugger/location.hpp"

#include "common/show.hpp"
#include "common/unicode.hpp"

namespace vornale::debugger {

namespace {

// The name whose extension decides the location's language: the source
// window's file when there is one, else the recorded name of its position.
std::optional<common::Language> languageOf(const Location& location) {
  if (location.locSourceDesc)
    return fileToLanguage(location.locSourceDesc->pscFile);
  return fileToLanguage(location.locPos->posFile._sourceFilename);
}

} // namespace

std::optional<common::Language> fileToLanguage(std::string_view fileName) {
  const auto slash = fileName.rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos)
    return std::nullopt;
  const std::string extension = common::toLowerText(last.substr(dot));
  if (extension == ".asm" || extension == ".s")
    return common::Language::Assembly;
  if (extension == ".h" || (extension.size() >= 2 && extension[1] == 'c'))
    return common::Language::C;
  return std::nullopt;
}

bool differentStepPoint(const Location& start, const Location& current) {
  if (!start.locPos)
    return current.locPos.has_value();
  if (!current.locPos)
    return false;
  if (start.locPos->posLine == current.locPos->posLine &&
      start.locPos->posFile == current.locPos->posFile)
    return false;
  if (languageOf(start) != common::Language::C)
    return true;
  return languageOf(current) != common::Language::Assembly;
}

void showsPrec(std::string& out, int, const Location& location) {
  out += "location with ";
  common::shows(out, 0, location.locAdr);
}

} // namespace vornale::debugger
