#include "tools/quenlo/driver_outputs.hpp"

#include "translator/assembler/lang_style.hpp"
#include "translator/assembler/list.hpp"
#include "translator/assembler/list_split.hpp"
#include "translator/list/header.hpp"

namespace vornale::tools::quenlo {

namespace a = translator::assembler;
namespace rpn = translator::target::nut::rpn;

common::Bytes
programListing(const NutOptions& options,
               const common::Configuration<translator::target::nut::CPU>& configuration,
               const a::AsConfig<translator::target::nut::Reg>& target,
               const ProgramSections& sections, const rpn::RpnDisasmContext& context) {
  return a::listText<rpn::RpnInstructionSet>(
      target, configuration.toolArch, a::LangStyle::RPNStyle, sections,
      {{{translator::list::mainHeader(options, configuration)}, sections}}, a::sourcePosSplitter(),
      a::sourceLines({}), context);
}

} // namespace vornale::tools::quenlo
