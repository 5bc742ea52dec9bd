#include "tools/pendra/driver.hpp"

#include "common/file_io.hpp"
#include "common/pretty.hpp"
#include "common/top_level.hpp"
#include "common/util.hpp"
#include "file/nut/mod_file.hpp"
#include "linker/nut/xrom_layout.hpp"
#include "tools/pendra/checksum_report.hpp"
#include "tools/pendra/messages.hpp"
#include "tools/pendra/rom_page_files.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace vornale::tools::pendra {

namespace {

using common::options::ModuleOutput;
using common::options::OutputFormat;
namespace nut = file::nut;

translator::linker::XROMFunctions xromDefinition(bool noSecondaries, const nut::Plugin& plugin) {
  auto functions = translator::linker::xromFunctions(noSecondaries, plugin);
  if (!functions)
    fatalMessageLines(functions.error());
  return std::move(*functions);
}

// The FAT summary as printed, a row for every entry: made before any
// output is committed, so that nothing can fail once the files are
// replaced.
std::string summaryText(const translator::linker::XROMFunctions& functions, std::int64_t digits) {
  const int width = static_cast<int>(digits);
  const common::pretty::AddressPrinter adr = [width](std::uint64_t a) {
    return common::hex(width, a);
  };
  const int column = 2 * static_cast<int>(adr(0).size()) + 1;
  const auto summary = translator::linker::xromSummary(functions.listed, adr, column);
  if (!summary)
    return "no XROM summary possible\n";
  return common::pretty::showPretty(summary->second) + "\n";
}

// A file of an output's name that holds something else is the user's (a
// description edited by hand, a page patched, the module a description
// was taken from, another module's files): it is never replaced. An
// identical file, left by an earlier run of the same inputs, is.
void refuseOverwritingOtherFiles(const common::StagedFiles& staged,
                                 const std::function<std::string(const std::string&)>& remedy) {
  std::vector<DifferingOutput> differing;
  for (const std::string& path : staged.replacedFilesThatDiffer())
    differing.push_back({path, remedy(path)});
  if (!differing.empty())
    differingOutputsError(differing);
}

int extractModule(const ExtractSettings& settings, const std::string& modulePath) {
  const auto wanted = [&](ModuleOutput output) { return outputWanted(settings.choices, output); };
  const bool wantExport = wanted(ModuleOutput::ModuleExport);
  const bool wantDescription = wanted(ModuleOutput::ModuleDescriptor);
  const bool wantPages = wanted(ModuleOutput::ModulePages);
  const bool wantSummary = wanted(ModuleOutput::ModuleSummary);
  const std::string exportFile = exportPath(settings, modulePath);
  const std::string descriptionFile = descriptionPath(settings, modulePath);
  std::vector<std::string> outputs;
  if (wantExport)
    outputs.push_back(exportFile);
  if (wantDescription)
    outputs.push_back(descriptionFile);
  const std::vector<std::string> inputs{modulePath};
  common::refuseOutputsNamingInputs(outputs, inputs);
  auto plugin = nut::loadModuleFile(modulePath);
  if (!plugin)
    fatalMessage(plugin.error());
  const nut::ModFile& module = nut::modfile(*plugin);
  // Every page file name is known, and refused when pages clash, before
  // anything is written.
  if (wantPages) {
    const auto names = nut::romPageFileNames(romExt, module, inputs);
    if (!names)
      fatalMessage(names.error());
    outputs.insert(outputs.end(), names->begin(), names->end());
  }
  common::refuseOutputsNamingOneFile(outputs);
  // A bad page changes nothing the run writes, only its status: a script
  // tells a bad module from a good one by it.
  const bool checksumsOk = !settings.verifyChecksums || verifyModuleChecksums(std::cout, *plugin);
  std::optional<translator::linker::XROMFunctions> functions;
  if (wantExport || wantSummary)
    functions = xromDefinition(settings.noSecondaries, *plugin);
  // The outputs replace their files together, or none does.
  common::StagedFiles staged;
  if (wantExport)
    if (const auto written =
            translator::target::nut::rpn::writeXROM(staged, exportFile, functions->def);
        !written)
      fatalMessage(written.error());
  if (wantDescription)
    if (const auto written =
            nut::writeModFileDesc(staged, nut::xpModFile(), descriptionFile, module);
        !written)
      fatalMessage(written.error());
  if (wantPages)
    if (const auto written = nut::writeROMPages(staged, romExt, module, inputs); !written)
      fatalMessage(written.error());
  refuseOverwritingOtherFiles(staged, [&](const std::string& path) -> std::string {
    if (path == exportFile || path == descriptionFile)
      return "give other names with -e NAME, or remove it";
    return "leave the ROM pages out with --no-extract-rom-pages, or remove it";
  });
  const std::string summary = wantSummary ? summaryText(*functions, settings.addressDigits) : "";
  staged.commit();
  std::cout << summary << std::flush;
  return checksumsOk ? 0 : 1;
}

// The page names key the ROM page files' images: two pages of one name
// would take one image and leave the other page without its own.
void refuseRepeatedPageNames(const std::string& description, const nut::ModFile& module) {
  std::map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < module.pages.size(); ++i)
    if (const auto [at, fresh] = first.emplace(module.pages[i].pageName, i + 1); !fresh)
      fatalMessage(description + ": pages " + std::to_string(at->second) + " and " +
                   std::to_string(i + 1) + " are both named " +
                   nut::shownText(module.pages[i].pageName));
}

// What the encoder refuses of the module, each distinct message once and
// named by the description, as one fatal error.
[[noreturn]] void refuseModule(const std::string& description,
                               const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages)
    if (std::ranges::find(lines, description + ": " + message) == lines.end())
      lines.push_back(description + ": " + message);
  fatalMessageLines(lines);
}

// Whether the description reads and lists no pages: a module that is
// built without page files.
bool describesNoPages(const std::string& description) {
  const auto module = nut::readModFileDesc(description);
  return module && module->pages.empty();
}

int assembleModule(std::optional<OutputFormat> format, const std::string& description,
                   const std::vector<std::string>& romFiles) {
  const std::string output = assembledModulePath(description);
  std::vector<std::string> inputs{description};
  inputs.insert(inputs.end(), romFiles.begin(), romFiles.end());
  common::refuseOutputsNamingInputs({output}, inputs);
  auto module = nut::readModFileDesc(description);
  if (!module)
    fatalMessage(module.error());
  if (module->pages.size() != romFiles.size())
    pageCountMismatch(module->pages.size(), romFiles.size());
  refuseRepeatedPageNames(description, *module);
  // A module without pages (extended memory alone) has no page files.
  const std::vector<NumberedPage> pages =
      romFiles.empty() ? std::vector<NumberedPage>{}
                       : readROMPages(romFiles.front(), {romFiles.begin() + 1, romFiles.end()}, 1);
  nut::MemoryImages table;
  for (std::size_t i = 0; i < pages.size(); ++i)
    table.emplace(module->pages[i].pageName, pages[i]);
  auto bytes = nut::encodeModule(format, *module, table);
  if (!bytes)
    refuseModule(description, bytes.error());
  common::StagedFiles staged;
  staged.stage(output, *bytes);
  refuseOverwritingOtherFiles(
      staged, [](const std::string&) -> std::string { return "rename it, or remove it"; });
  staged.commit();
  return 0;
}

} // namespace

ModuleTarget moduleTarget(const NutOptions& options) {
  const auto config = translator::target::nut::configNut(options);
  return {config.hexAddressFormat.hexWidth + config.extraAddressDigitsLinker};
}

bool outputWanted(const std::vector<common::options::ModuleOutputSelection>& choices,
                  ModuleOutput output) {
  const auto selected = [](const auto& c) { return c.selected; };
  const auto is = [output](bool mark) {
    return [output, mark](const auto& c) { return c.selected == mark && c.output == output; };
  };
  if (std::ranges::any_of(choices, selected))
    return std::ranges::any_of(choices, is(true));
  return std::ranges::none_of(choices, is(false));
}

namespace {
std::string outputBase(const ExtractSettings& settings, const std::string& modulePath) {
  return dropExtension(settings.exportsFile ? *settings.exportsFile : baseName(modulePath));
}
} // namespace

std::string descriptionPath(const ExtractSettings& settings, const std::string& modulePath) {
  return outputBase(settings, modulePath) + std::string(nut::modDescExt);
}

std::string exportPath(const ExtractSettings& settings, const std::string& modulePath) {
  return outputBase(settings, modulePath) + std::string(nut::modExportExt);
}

std::string assembledModulePath(const std::string& descriptionPath) {
  return dropExtension(baseName(descriptionPath)) + std::string(mod1Ext);
}

int runPendra(const NutOptions& options, const ModuleTarget& target,
              const std::vector<std::string>& files) {
  const std::string& first = files.front();
  const auto isModule = [&](std::string_view ext) {
    return !partitionByExtension(ext, {first}).first.empty();
  };
  if ((isModule(mod1Ext) || isModule(mod2Ext)) && files.size() > 1)
    extraFilesError({files.begin() + 1, files.end()});
  if (isModule(mod1Ext) || isModule(mod2Ext))
    return extractModule({.verifyChecksums = options._optVerifyChecksums,
                          .choices = options._optModuleExtract,
                          .exportsFile = options._optExportsFile,
                          .noSecondaries = options._optNoSecondaries,
                          .addressDigits = target.addressDigits},
                         first);
  const auto [descriptions, rest] = partitionByExtension(nut::modDescExt, files);
  if (descriptions.size() != 1)
    usageError();
  const auto [romFiles, leftovers] = partitionByExtension(romExt, rest);
  if (romFiles.empty() && !(leftovers.empty() && describesNoPages(descriptions.front())))
    usageError();
  if (!leftovers.empty())
    extraFilesError(leftovers);
  return assembleModule(options._optOutputFormat, descriptions.front(), romFiles);
}

} // namespace vornale::tools::pendra
