// The object writer's sections for the Nut: those that depend on its register
// type alone, and the line-number section of the assembler's instructions.

#include "object/nut/instruction.hpp"
#include "translator/object_writer/object_writer.hpp"
#include "translator/target/nut/asm_instruction.hpp"

#include <type_traits>

namespace vornale::file::elf::object_writer_detail {

using translator::target::nut::Reg;

// An explicit instantiation needs the template's body in view, and it puts the generated code into
// this translation unit. The signature names no instruction type, so one instantiation per
// register type is enough.
template BuiltSection debugInfoSection<Reg>(const translator::assembler::AsConfig<Reg>& config,
                                            const SectionRunner& run,
                                            const dwarf::ToolSpecificDebugInfo<Reg>& debugInfo,
                                            const SectionRecord& record);
template BuiltSection debugFrameSection<Reg>(const translator::assembler::AsConfig<Reg>& config,
                                             const SectionRunner& run,
                                             const dwarf::ToolSpecificDebugInfo<Reg>& debugInfo,
                                             const SectionRecord& record);

// The instantiation below is spelled with the alias. If the alias came to mean another type, that
// instantiation would serve the other type and callers passing AsmInstrNut fragments would not be
// matched by it; this stops the build instead.
static_assert(std::is_same_v<NutAssemblerInstr, translator::target::nut::AsmInstrNut>);

// Unlike the two above, this one takes fragments of instructions, so it is instantiated for the
// instruction type as well.
template BuiltSection debugLineSection<Reg, NutAssemblerInstr>(
    const translator::assembler::AsConfig<Reg>& config, const SectionRunner& run,
    const std::string& compileDir, const std::vector<std::string>& includeDirectories,
    const std::string& primarySource,
    const std::vector<dwarf::SectionFragment<NutAssemblerInstr>>& kept,
    const SectionRecord& record);

} // namespace vornale::file::elf::object_writer_detail
