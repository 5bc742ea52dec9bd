#pragma once
// The command-line pieces of the Nut tools: their default options, the
// mnemonic-set switch and the core choice that the assembler offers.

#include "common/configuration.hpp"
#include "common/options/record.hpp"
#include "object/nut/instruction.hpp"

#include <vector>

namespace vornale::translator::target::nut {

using NutOptions = common::options::Options<CPU>;
using NutOptionEntry = common::OptionEntry<CPU>;

// Every default, with the core Nut.
const NutOptions& defaultOptionsNut();

// --jda: the JDA mnemonic set.
NutOptionEntry optionJDA();

// --core CORE: Nut or VUZE.
std::vector<NutOptionEntry> commonOptions();

} // namespace vornale::translator::target::nut

// The Nut options' copies, moves and destructor are compiled once, in
// options.cpp.
extern template struct vornale::common::options::Options<vornale::translator::target::nut::CPU>;
