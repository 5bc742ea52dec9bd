/*
 * Decides which path a rules file is read from, recognises the module formats, and ends a failing
 * link. The lookup tries the plain name before the linker-rules directory and examines the file
 * system through error codes, so an unreadable path falls through to the next choice.
 */
#include "linker/driver/link_steps.hpp"

#include "common/util.hpp"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace vornale::translator::linker {

namespace {

// Something other than a directory exists at the path; a path that cannot
// be examined counts as absent.
bool existsAsNonDirectory(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

std::string resolveRulesFileIn(const std::string& linkerRulesDirectory, const std::string& name) {
  if (existsAsNonDirectory(name))
    return name;
  const std::string alternative = common::joinPath(linkerRulesDirectory, name);
  return existsAsNonDirectory(alternative) ? alternative : name;
}

bool isModuleFormat(std::optional<common::options::OutputFormat> format) {
  // An empty optional equals neither value, so a missing format gives false.
  return format == common::options::OutputFormat::Mod1File ||
         format == common::options::OutputFormat::Mod2File;
}

void terminateWithLines(const std::vector<std::string>& lines,
                        const common::TerminationSupport& termination) {
  for (const std::string& line : lines)
    std::cerr << line << '\n';
  // `terminateNow` ends the run, so the lines go out first.
  std::cerr << std::flush;
  termination.terminateNow();
}

} // namespace vornale::translator::linker
