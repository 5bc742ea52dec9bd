/*
 * Sorts file arguments by the spelling of their extension and words the complaints about those
 * that cannot be taken. Sorting looks at names alone, while the regular-file check asks the file
 * system for a path's status without opening it.
 */
#include "linker/inputs/input_classification.hpp"

#include "common/configuration.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vornale::translator::linker {

std::string lowerCaseExtension(const std::string& path) {
  std::string extension = common::takeExtension(path);
  // Only A to Z change, so the result does not depend on the locale and bytes outside ASCII pass
  // through untouched.
  std::ranges::transform(extension, extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension;
}

ClassifiedInputs classifyInputs(const std::vector<std::string>& fileArguments) {
  ClassifiedInputs inputs;
  for (const std::string& file : fileArguments) {
    const std::string extension = lowerCaseExtension(file);
    if (extension == ".o")
      inputs.objects.push_back(file);
    else if (extension == ".a")
      inputs.archives.push_back(file);
    else if (extension == ".scm")
      inputs.rulesFiles.push_back(file);
    else
      inputs.unexpected.push_back(file);
  }
  return inputs;
}

std::string unexpectedInputFiles(const std::vector<std::string>& names) {
  return "unexpected input files: " + common::intercalateCommaAnd(names);
}

std::optional<std::string> notARegularFile(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    // With an error code, a failed status query does not throw. A missing path gives a status that
    // does not exist and is passed over; a symbolic link is judged by its target.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
      return path + ": not a regular file";
  }
  return std::nullopt;
}

} // namespace vornale::translator::linker
