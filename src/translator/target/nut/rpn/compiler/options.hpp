#pragma once
// The RPN compiler's own command-line options.

#include "object/nut/options.hpp"

#include <vector>

namespace vornale::translator::target::nut::rpn::compiler {

// --xeq-from-rom, --rpn-output, --raw-output, --no-fat and --prefix-labels.
std::vector<NutOptionEntry> optionsRPN();

} // namespace vornale::translator::target::nut::rpn::compiler
