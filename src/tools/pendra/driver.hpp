#pragma once
// The module tool's action: take a module file (".mod", ".mod2") apart
// into its description, XROM export file, ROM page files and FAT summary,
// or put a module file together from a description (".moddesc") and the
// ROM page files (".rom") of its pages.

#include "common/options/internal.hpp"
#include "object/nut/options.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::tools::pendra {

using translator::target::nut::NutOptions;

// What the module tool needs of the Nut target: the digit count of
// addresses in the FAT summary (the address format's width plus the
// linker's extra digits).
struct ModuleTarget {
  std::int64_t addressDigits;
};

ModuleTarget moduleTarget(const NutOptions& options);

// Whether an output is produced: with a selecting entry, exactly the
// selected outputs; without one, every output that is not deselected.
bool outputWanted(const std::vector<common::options::ModuleOutputSelection>& choices,
                  common::options::ModuleOutput output);

// The settings of the take-apart road.
struct ExtractSettings {
  bool verifyChecksums = false;
  std::vector<common::options::ModuleOutputSelection> choices;
  std::optional<std::string> exportsFile;
  bool noSecondaries = false;
  std::int64_t addressDigits = 4;
};

// The description and export file names of a module taken apart: the
// "export-files" value or else the module's file name, without its
// extension, followed by ".moddesc" and ".modexport".
std::string descriptionPath(const ExtractSettings& settings, const std::string& modulePath);
std::string exportPath(const ExtractSettings& settings, const std::string& modulePath);

// The module file built from a description: its file name without the
// extension and ".mod", in the current directory.
std::string assembledModulePath(const std::string& descriptionPath);

// Chooses the road from the first file's extension and runs it. A road's
// outputs are committed together at its end, so a failed run writes
// nothing and leaves every file that existed before it. A road never
// replaces a file of an output's name that holds other bytes than the
// output: it writes nothing and names each such file with what to do. The
// result is 0 when the road completes.
int runPendra(const NutOptions& options, const ModuleTarget& target,
              const std::vector<std::string>& files);

} // namespace vornale::tools::pendra
