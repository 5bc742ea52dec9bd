/*
 * Builds the Nut default options and the command-line entries that change them, and holds the one
 * compiled instance of the options record.
 */
#include "object/nut/options.hpp"

#include "common/options.hpp"
#include "common/options/choice_options.hpp"

template struct vornale::common::options::Options<vornale::translator::target::nut::CPU>;

namespace vornale::translator::target::nut {

const NutOptions& defaultOptionsNut() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const NutOptions defaults = common::options::defaultOptions(defaultCPU);
  return defaults;
}

NutOptionEntry optionJDA() {
  return common::switchEntry<CPU>({.longName = "jda", .help = "Use the JDA mnemonic set"},
                                  [](NutOptions o) {
                                    o._optJDA = true;
                                    return o;
                                  });
}

std::vector<NutOptionEntry> commonOptions() {
  return {common::options::coreOption<CPU>(defaultCPU, {CPU::Nut, CPU::VUZE})};
}

} // namespace vornale::translator::target::nut
