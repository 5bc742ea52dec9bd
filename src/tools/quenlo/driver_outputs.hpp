#pragma once
// The two files of the object mode, each made in a source of its own, since
// each compiles a large generic writer for RPN programs: the listing
// (driver_listing.cpp) and the object (driver_object.cpp).

#include "common/bytes.hpp"
#include "common/configuration.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/environment.hpp"
#include "translator/assembler/node.hpp"
#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::tools::quenlo {

using translator::target::nut::NutOptions;
using ProgramSections = std::vector<translator::assembler::Section<
    translator::assembler::OpCode<translator::target::nut::rpn::RpnInstr>>>;

// The list file's text of the program's sections.
common::Bytes
programListing(const NutOptions& options,
               const common::Configuration<translator::target::nut::CPU>& configuration,
               const translator::assembler::AsConfig<translator::target::nut::Reg>& target,
               const ProgramSections& sections,
               const translator::target::nut::rpn::RpnDisasmContext& context);

// The object of the program's sections, always with its compile unit, and
// the messages of the symbols it cannot represent.
std::pair<common::Bytes, std::vector<std::string>>
programObject(const NutOptions& options,
              const common::Configuration<translator::target::nut::CPU>& configuration,
              const translator::assembler::AsConfig<translator::target::nut::Reg>& target,
              const std::string& inputPath, const ProgramSections& sections,
              const translator::assembler::Environment& environment);

} // namespace vornale::tools::quenlo
