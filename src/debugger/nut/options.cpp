/*
 * Builds the table through which command-line words change an options record, each entry pairing
 * an option's spelling and help with the field it updates. The defaults passed in only feed the
 * help text; starting values come from the record given to the parser.
 */
#include "debugger/nut/options.hpp"

#include "common/options.hpp"

namespace vornale::debugger::target::nut {

using translator::target::nut::CPU;

std::vector<NutOptionEntry> optionsNut(const NutOptions& defaults) {
  namespace options = common::options;
  // Modules given in one run are stored in reverse, behind those already in the record: first.mod,
  // then a.mod and b.mod loaded, gives first.mod, b.mod, a.mod.
  return {
      common::appendingEntry<CPU>(
          common::cli::strOption({.longName = "load-module",
                                  .metavar = "FILE",
                                  .help = "Load module file (.mod extension)"}),
          options::optModules),
      // An empty name, which no file can have, is refused: the state would
      // be saved nowhere.
      options::appopt<NutOptions, std::string>(
          [](std::string file, NutOptions o) {
            return options::optStorageFile.replace(std::move(file), std::move(o));
          },
          common::cli::option(common::fileNameReader(),
                              {.longName = "save-state",
                               .metavar = "FILE",
                               .help = "Where to save calculator state (defaults to " +
                                       common::tickify(defaults._optStorageFile) + ")"})),
      common::flagEntry<CPU>({.longName = "extended-ram",
                              .help = "Provide RAM in the 400-FFF range (VUZE style RAM memory)"},
                             options::optVuzeRam),
  };
}

} // namespace vornale::debugger::target::nut
