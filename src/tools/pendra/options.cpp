#include "tools/pendra/options.hpp"

#include "common/options.hpp"
#include "linker/driver/options.hpp"

namespace vornale::tools::pendra {

namespace {

using common::options::ModuleOutput;
using common::options::OutputFormat;
using translator::target::nut::CPU;

NutOptionEntry selection(std::string name, std::string help, ModuleOutput output, bool selected) {
  return common::switchEntry<CPU>({.longName = std::move(name), .help = std::move(help)},
                                  [output, selected](NutOptions o) {
                                    o._optModuleExtract.push_back({selected, output});
                                    return o;
                                  });
}

// The switch that asks for an output and the one that refuses it: at most
// one of them may be given.
NutOptionEntry extractPair(const std::string& name, std::string help, std::string noHelp,
                           ModuleOutput output) {
  return common::cli::alt(selection(name, std::move(help), output, true),
                          selection("no-" + name, std::move(noHelp), output, false));
}

} // namespace

std::vector<NutOptionEntry> pendraOptions(const common::ToolArch& tool) {
  namespace options = common::options;
  std::vector<NutOptionEntry> out{
      common::flagEntry<CPU>({.longName = "verify-checksums",
                              .shortName = 'c',
                              .help = "Verify the checksum in each ROM page"},
                             options::optVerifyChecksums),
      extractPair("extract-module-descriptor", "Extract module header meta data",
                  "Do not extract module header meta data", ModuleOutput::ModuleDescriptor),
      extractPair("extract-module-export", "Extract a module exports file",
                  "Do not extract a module exports file", ModuleOutput::ModuleExport),
      extractPair("extract-rom-pages", "Extract individual ROM pages to files",
                  "Do not extract individual ROM pages to files", ModuleOutput::ModulePages),
      extractPair("summary", "Show FAT summary", "Do not show FAT summary",
                  ModuleOutput::ModuleSummary),
      common::flagEntry<CPU>(
          {.longName = "no-secondaries", .help = "Do not look for secondary FATs"},
          options::optNoSecondaries),
  };
  // The link's options build the module; pendra writes no list file.
  for (NutOptionEntry& entry : translator::linker::linkOptions<CPU>(
           tool, {OutputFormat::Mod1File, OutputFormat::Mod2File}, OutputFormat::Mod1File, {}))
    out.push_back(std::move(entry));
  return out;
}

} // namespace vornale::tools::pendra
