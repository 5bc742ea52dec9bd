/*
 * Gives each Nut tool the one triple of archNut; the triple and the tool set are built once and
 * returned by reference, the two single tools anew on each call.
 */
#include "translator/target/nut/tools.hpp"

namespace vornale::translator::target::nut {

using common::newToolArch;
using common::Tool;

const common::ArchTriple& archNut() {
  static const common::ArchTriple triple{clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"};
  return triple;
}

const common::Tools& toolsNut() {
  // Built on the first call, which builds the triple first, whatever the order of static
  // initialisation.
  static const common::Tools tools{newToolArch(archNut(), Tool::Assembler, "gorvel"),
                                   newToolArch(archNut(), Tool::Quenloiler, "quenlo"),
                                   newToolArch(archNut(), Tool::Linker, "morkin"),
                                   newToolArch(archNut(), Tool::Debugger, "tavrel"), "nut"};
  return tools;
}

common::ToolArch pendraTool() { return newToolArch(archNut(), Tool::Pendra, "pendra"); }

common::ToolArch loxwenTool() { return newToolArch(archNut(), Tool::Loxwen, "loxwen"); }

} // namespace vornale::translator::target::nut
