#pragma once
// The output plan of a Nut link: the module file (".mod", and ".mod2" when
// MOD2 is asked for as an extra format), the ELF executable that carries
// the same module image, and, on request, the list file, written in this
// order; with the XROM relocation hook as placement's post step. The
// module's header comes from the one module description (".moddesc")
// among the file arguments that the linker takes for no input of its own.
// The names follow from the options and that description alone: nothing
// is read at this step.

#include "common/configuration.hpp"
#include "common/options/internal.hpp"
#include "common/options/record.hpp"
#include "common/pretty.hpp"
#include "linker/driver/link_completion.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/nut/nut_list_writer.hpp"
#include "linker/nut/nut_module_writer.hpp"
#include "linker/nut/nut_relocation_hook.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// The files of the Nut plan.
struct NutOutputNames {
  std::string module;
  std::optional<std::string> mod2;
  std::string executable;
  std::optional<std::string> listFile;
  bool operator==(const NutOutputNames&) const = default;
};

// The one file of `unexpected` whose extension, in lower case, is
// ".moddesc"; or the failure text when there is none, more than one, or
// any other file beside it.
std::expected<std::string, std::string>
nutModuleDescription(const std::vector<std::string>& unexpected);

// The base name is the output file exactly as given, else the
// description's file name without directory and extension (so that the
// outputs land in the current directory). The module files are the base
// name with the extension ".mod" and ".mod2"; the executable is the base
// name with ".elf" when its extension is ".mod" (in any case) or when no
// output file is given, else the output file exactly; the list file is
// the name the list option carries, exactly, else the base name with
// ".lst".
NutOutputNames nutOutputNames(const std::optional<std::string>& outputFile,
                              const std::optional<common::options::GenerateFile>& listFile,
                              bool withMod2, const std::string& descriptionPath);

template <typename Core>
NutOutputNames nutOutputNames(const common::options::Options<Core>& options,
                              const std::string& descriptionPath) {
  return nutOutputNames(
      options._optOutputFile, options._optListFile,
      std::ranges::find(options._optExtraOutputFormats, common::options::OutputFormat::Mod2File) !=
          options._optExtraOutputFormats.end(),
      descriptionPath);
}

// The format of the main module file: the output format when given, else
// MOD1. The file is named ".mod" whatever the format.
template <typename Core>
common::options::OutputFormat mainModuleFormat(const common::options::Options<Core>& options) {
  return options._optOutputFormat.value_or(common::options::OutputFormat::Mod1File);
}

// The plan (the driver's `outputPlan` of the Nut target), with
// `nutRelocationHook` as the post step, which `Types::PostStep` must hold.
template <typename Types>
std::expected<LinkOutputPlan<Types>, std::string>
nutOutputPlan(const common::pretty::PContext& context,
              const LinkConfiguration<Types>& configuration,
              const std::vector<std::string>& unexpected, const LinkOptions<Types>& options,
              const typename Types::TargetConfig& targetConfig) {
  const std::expected<std::string, std::string> description = nutModuleDescription(unexpected);
  if (!description)
    return std::unexpected(description.error());
  const NutOutputNames names = nutOutputNames(options, *description);
  const common::options::OutputFormat mainFormat = mainModuleFormat(options);
  LinkOutputPlan<Types> plan{{}, nutRelocationHook};
  plan.writers.emplace_back(
      names.module, nutModuleWriter<Types>(mainFormat, targetConfig, *description, names.module));
  if (names.mod2)
    plan.writers.emplace_back(*names.mod2,
                              nutModuleWriter<Types>(common::options::OutputFormat::Mod2File,
                                                     targetConfig, *description, *names.mod2));
  plan.writers.emplace_back(
      names.executable,
      nutElfWriter<Types>(options, targetConfig, *description, mainFormat, names.executable));
  if (names.listFile)
    plan.writers.emplace_back(*names.listFile,
                              nutListWriter<Types>(context, configuration, options, targetConfig,
                                                   *description, *names.listFile));
  return plan;
}

} // namespace vornale::translator::linker
