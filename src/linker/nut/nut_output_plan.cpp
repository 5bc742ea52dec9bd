/*
 * Picks the module description out of the files left over on the command line and derives the
 * output names from it and the options. A bad choice is returned as text for the caller to report.
 */
#include "linker/nut/nut_output_plan.hpp"

#include "common/show.hpp"
#include "file/nut/mod_file.hpp"
#include "linker/inputs/input_classification.hpp"
#include "linker/output/default_output_plan.hpp"

namespace vornale::translator::linker {

std::expected<std::string, std::string>
nutModuleDescription(const std::vector<std::string>& unexpected) {
  const std::string extension(file::nut::modDescExt);
  std::vector<std::string> descriptions;
  std::vector<std::string> others;
  for (const std::string& file : unexpected)
    (lowerCaseExtension(file) == extension ? descriptions : others).push_back(file);
  // The order of the checks decides the message: a lone `notes.txt` is reported as a missing
  // description, and two descriptions beside it as too many.
  if (descriptions.empty())
    return std::unexpected("no " + extension + " file given");
  if (descriptions.size() > 1)
    return std::unexpected("give at most one " + extension + " file on the command line " +
                           common::show(descriptions));
  if (!others.empty())
    return std::unexpected(unexpectedInputFiles(others));
  return descriptions.front();
}

NutOutputNames nutOutputNames(const std::optional<std::string>& outputFile,
                              const std::optional<common::options::GenerateFile>& listFile,
                              bool withMod2, const std::string& descriptionPath) {
  // Without a slash `rfind` gives `npos`, and adding 1 wraps to 0, so the whole name is kept;
  // `dir/m.moddesc` gives `m`.
  const std::string base = outputFile.value_or(
      common::dropExtension(descriptionPath.substr(descriptionPath.rfind('/') + 1)));
  NutOutputNames names;
  names.module = replaceExtension(base, ".mod");
  if (withMod2)
    names.mod2 = replaceExtension(base, ".mod2");
  // With no output file the base is a bare name such as `m`, so `!outputFile` is what gives the
  // executable its `.elf`.
  names.executable =
      lowerCaseExtension(base) == ".mod" || !outputFile ? replaceExtension(base, ".elf") : base;
  if (listFile)
    names.listFile =
        common::options::generateFile(listFile).value_or(replaceExtension(base, ".lst"));
  return names;
}

} // namespace vornale::translator::linker
