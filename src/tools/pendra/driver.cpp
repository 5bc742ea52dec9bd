#include "tools/pendra/driver.hpp"

#include "common/file_io.hpp"
#include "common/pretty.hpp"
#include "common/top_level.hpp"
#include "common/util.hpp"
#include "file/nut/mod_file.hpp"
#include "tools/pendra/checksum_report.hpp"
#include "tools/pendra/messages.hpp"
#include "tools/pendra/rom_page_files.hpp"
#include "translator/linker/xrom_layout.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/rpn/xrom.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

namespace vornale::tools::pendra {

namespace {

using common::options::ModuleOutput;
using common::options::OutputFormat;
namespace nut = file::nut;

bool entryExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(path, error).type() !=
         std::filesystem::file_type::not_found;
}

// The outputs that do not exist yet: only these may be removed again when
// the run fails.
std::vector<std::string> freshOutputs(const std::vector<std::string>& outputs) {
  std::vector<std::string> out;
  std::ranges::copy_if(outputs, std::back_inserter(out),
                       [](const std::string& path) { return !entryExists(path); });
  return out;
}

// Runs the road under the guard that removes the outputs it created.
int runGuarded(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs,
               const std::function<int(const std::vector<std::string>& fresh)>& road) {
  common::refuseOutputsNamingInputs(outputs, inputs);
  const std::vector<std::string> fresh = freshOutputs(outputs);
  return common::guardOutputfiles(fresh, inputs, [&] { return road(fresh); });
}

translator::target::nut::rpn::XROMDef xromDefinition(bool noSecondaries,
                                                     const nut::Plugin& plugin) {
  auto def = translator::linker::xromLayout(noSecondaries, plugin);
  if (!def)
    fatalMessageLines(def.error());
  return std::move(*def);
}

void printSummary(const translator::target::nut::rpn::XROMDef& def, std::int64_t digits) {
  const int width = static_cast<int>(digits);
  const common::pretty::AddressPrinter adr = [width](std::uint64_t a) {
    return common::hex(width, a);
  };
  const int column = 2 * static_cast<int>(adr(0).size()) + 1;
  const auto summary = translator::linker::xromSummary(def.entries, adr, column);
  if (!summary)
    std::cout << "no XROM summary possible" << std::endl;
  else
    std::cout << common::pretty::showPretty(summary->second) << std::endl;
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
  return runGuarded(outputs, inputs, [&](const std::vector<std::string>&) {
    auto plugin = nut::loadModuleFile(modulePath);
    if (!plugin)
      fatalMessage(plugin.error());
    const nut::ModFile& module = nut::modfile(*plugin);
    // Every page file name is known, and refused when pages clash, before
    // anything is written.
    if (wantPages)
      if (const auto names = nut::romPageFileNames(romExt, module, inputs); !names)
        fatalMessage(names.error());
    if (settings.verifyChecksums)
      verifyModuleChecksums(std::cout, *plugin);
    std::optional<translator::target::nut::rpn::XROMDef> def;
    if (wantExport || wantSummary)
      def = xromDefinition(settings.noSecondaries, *plugin);
    if (wantExport)
      if (const auto written = translator::target::nut::rpn::writeXROM(exportFile, *def); !written)
        fatalMessage(written.error());
    if (wantDescription)
      if (const auto written = nut::writeModFileDesc(nut::xpModFile(), descriptionFile, module);
          !written)
        fatalMessage(written.error());
    if (wantPages)
      if (const auto written = nut::writeROMPages(romExt, module, inputs); !written)
        fatalMessage(written.error());
    if (wantSummary)
      printSummary(*def, settings.addressDigits);
    return 0;
  });
}

int assembleModule(std::optional<OutputFormat> format, const std::string& description,
                   const std::vector<std::string>& romFiles) {
  const std::string output = assembledModulePath(description);
  std::vector<std::string> inputs{description};
  inputs.insert(inputs.end(), romFiles.begin(), romFiles.end());
  return runGuarded({output}, inputs, [&](const std::vector<std::string>& fresh) {
    auto module = nut::readModFileDesc(description);
    if (!module)
      fatalMessage(module.error());
    if (module->pages.size() != romFiles.size())
      pageCountMismatch(module->pages.size(), romFiles.size());
    const std::vector<NumberedPage> pages =
        readROMPages(romFiles.front(), {romFiles.begin() + 1, romFiles.end()}, 1);
    // A later page entry of the same name replaces an earlier one.
    nut::MemoryImages table;
    for (std::size_t i = 0; i < pages.size(); ++i)
      table.insert_or_assign(module->pages[i].pageName, pages[i]);
    const common::Bytes bytes = common::terminationSupport(fresh, inputs)
                                    .exitOnMessages(nut::encodeModule(format, *module, table));
    common::replaceFile(output, bytes);
    return 0;
  });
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
  if (romFiles.empty())
    usageError();
  if (!leftovers.empty())
    extraFilesError(leftovers);
  return assembleModule(options._optOutputFormat, descriptions.front(), romFiles);
}

} // namespace vornale::tools::pendra
