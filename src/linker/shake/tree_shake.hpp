#pragma once
// The entry of tree shaking: the link's input files and library files are
// numbered and read, the C runtime library and the board support's
// libraries are added when C code needs them, and the reachability walk
// selects the objects, archive members and library variants of the link.

#include "common/configuration.hpp"
#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "linker/inputs/link_inputs.hpp"
#include "linker/shake/reachability_walk.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// The C runtime library and the board supports of the target for the
// program's settings: code model, core, double size, data model and target.
using AutomaticLibraries = std::pair<std::string, std::vector<BoardSupport>>;
using BoardSupportLookup = std::function<std::optional<AutomaticLibraries>(
    std::optional<common::options::CodeModel>, std::optional<std::string>,
    std::optional<std::string>, std::optional<common::options::DataModel>,
    common::options::Target)>;

// Every error message in report order, or the selection.
using TreeShakeResult = std::expected<TreeShakeSelection, std::vector<std::string>>;

// What tree shaking takes from the options.
struct TreeShakeOptions {
  DefinitionSettings definitions;
  std::string programRoot;
  std::vector<std::string> extraRoots;
  std::vector<std::pair<std::string, std::string>> rtattrs;
  bool initializeLargeData = false;
  bool noTreeShake = false;
  bool noDataInitTable = false;
  bool noAutoLibraries = false;
  common::options::Target target = common::options::Target::TargetEmbedded;
};

template <typename Core>
TreeShakeOptions treeShakeOptions(const common::options::Options<Core>& options) {
  return {definitionSettings(options),
          options._optProgramRoot,
          options._optExtraRoots,
          options._optRTAttr,
          options._optInitializeLargeData,
          options._optNoTreeShake,
          options._optSuppressDataInitTables,
          options._optNoAutoLibraries,
          options._optTarget};
}

// The library list completed for a link whose objects hold C code: the
// board support's libraries in front unless the list holds one that the
// board support accepts, then the C runtime library in front unless the
// list holds a "clib-" library. Names are compared without directories.
std::vector<std::string> completeLibraries(std::vector<std::string> libraries,
                                           const std::string& runtimeLibrary,
                                           const std::optional<BoardSupport>& boardSupport);

// The steps of tree shaking with the library directory and the object
// target of the link.
TreeShakeResult treeShakeIn(const TreeShakeOptions& options, const std::string& libraryDirectory,
                            const file::elf::ObjectTarget& target,
                            const BoardSupportLookup& boardSupportLookup, bool hosted,
                            const std::vector<std::string>& objects,
                            const std::vector<std::string>& libraries);

// Tree shaking of the object and archive inputs (command-line order) and
// the library files. Inputs that cannot be read are reported together and
// end it before anything else; the board-support lookup is asked unless
// `no-auto-libraries` is given.
template <typename Core, typename ConfigCore, typename Config>
TreeShakeResult treeShake(const common::options::Options<Core>& options,
                          const common::Configuration<ConfigCore>& configuration,
                          const Config& asConfig, const BoardSupportLookup& boardSupportLookup,
                          bool hosted, const std::vector<std::string>& objects,
                          const std::vector<std::string>& libraries) {
  return treeShakeIn(treeShakeOptions(options), common::systemLibrary(configuration),
                     file::elf::objectTarget(asConfig), boardSupportLookup, hosted, objects,
                     libraries);
}

} // namespace vornale::translator::linker
