// The object writer's sections that depend on the Nut's register type alone.

#include "file/elf/object_writer.hpp"
#include "translator/target/nut/instruction.hpp"

namespace vornale::file::elf::object_writer_detail {

using translator::target::nut::Reg;

// Explicit instantiation: the code for this register type is generated here, so other translation
// units can link to it. The template's definition must be visible at this point.
template BuiltSection debugInfoSection<Reg>(const translator::assembler::AsConfig<Reg>& config,
                                            const SectionRunner& run,
                                            const dwarf::ToolSpecificDebugInfo<Reg>& debugInfo,
                                            const SectionRecord& record);
// The parameter types must stay the same as the template's; otherwise this matches no template and
// does not compile.
template BuiltSection debugFrameSection<Reg>(const translator::assembler::AsConfig<Reg>& config,
                                             const SectionRunner& run,
                                             const dwarf::ToolSpecificDebugInfo<Reg>& debugInfo,
                                             const SectionRecord& record);

} // namespace vornale::file::elf::object_writer_detail
