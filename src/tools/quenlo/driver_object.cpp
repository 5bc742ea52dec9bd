#include "tools/quenlo/driver_outputs.hpp"

#include "common/language.hpp"
#include "common/options/clang.hpp"
#include "common/show.hpp"
#include "file/dwarf/tool_specific_debug_info.hpp"
#include "translator/object_writer/object_writer.hpp"

namespace vornale::tools::quenlo {

namespace a = translator::assembler;
namespace rpn = translator::target::nut::rpn;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

std::pair<common::Bytes, std::vector<std::string>>
programObject(const NutOptions& options,
              const common::Configuration<translator::target::nut::CPU>& configuration,
              const a::AsConfig<Reg>& target, const std::string& inputPath,
              const ProgramSections& sections, const a::Environment& environment) {
  const auto debugInfo = file::dwarf::unitDebugInfo<Reg>(
      configuration.toolArch, common::Language::RPN, configuration.compileDir, inputPath);
  // The compiler has no debug option: its objects always carry their
  // compile unit.
  NutOptions withDebugInfo = options;
  withDebugInfo._optDebugInfo = true;
  auto [user, system] = common::options::includeDirectories(options, configuration);
  user.insert(user.end(), system.begin(), system.end());
  file::elf::ObjectCode code = file::elf::objectCode<Reg, CPU, rpn::RpnInstr>(
      [](CPU core) { return common::show(core); },
      [](const NutOptions& o) { return o._optDataModel; },
      [](const NutOptions& o) { return o._optCodeModel; }, target, common::Language::RPN,
      withDebugInfo, debugInfo, configuration.compileDir, user, sections, environment, {}, {}, {});
  std::vector<std::string> messages;
  for (const file::elf::ObjectDiagnostic& d : code.diagnostics)
    messages.push_back(common::showDiagPosition(d.position.sourcePosition) + d.message);
  return {std::move(code.bytes), std::move(messages)};
}

} // namespace vornale::tools::quenlo
