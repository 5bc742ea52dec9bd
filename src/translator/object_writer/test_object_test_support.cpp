/*
 * Builds an object for tests by passing the given units, includes, language and required symbols
 * to objectCode, along with settings that do not come from the parameters.
 */
#include "translator/object_writer/test_object.hpp"

namespace vornale::file::elf::test_object {

ObjectCode WriterInputs::object(const std::string&, const std::vector<Section>& units,
                                const std::vector<std::string>& includes,
                                common::Language language,
                                const std::vector<common::Symbol>& requiredSymbols) const {
  // Both generic callbacks answer nothing whatever they are asked.
  return objectCode<Reg, CPU, Instr>(
      [](CPU core) { return common::show(core); }, [](const auto&) { return std::nullopt; },
      [](const auto&) { return std::nullopt; }, config, language, options, debugInfo, "/w",
      includes, units, environment, runtimeAttributes, {}, requiredSymbols);
}

} // namespace vornale::file::elf::test_object
