/*
 * Two functions give a Nut link its forced option and its table encoding; the second leaves its
 * options argument unread, so `config` and the constants here alone shape the table rules.
 */
#include "linker/nut/nut_link_target.hpp"

#include "translator/target/nut/relocation.hpp"

namespace vornale::translator::linker {

target::nut::NutOptions nutOptionsAdjust(target::nut::NutOptions options) {
  options._optNoTreeShake = true;
  return options;
}

InitializeSections nutInitializeSections(const target::nut::NutOptions&,
                                         const assembler::AsConfig<target::nut::Reg>& config) {
  constexpr std::uint64_t wordBytes = 2;
  const auto word = [](DataModel) { return wordBytes; };
  return newInitializeSections(config, 1, word, word,
                               [](DataModel) { return target::nut::relCON(); });
}

} // namespace vornale::translator::linker
