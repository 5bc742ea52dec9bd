#pragma once
// The RPN text of a program read from a raw program file, made so that
// compiling the text gives the program again.

#include "translator/target/nut/rpn/instruction.hpp"
#include "translator/target/nut/rpn/show.hpp"

#include <expected>
#include <string>

namespace vornale::translator::target::nut::rpn::compiler {

// The listing lines of the program's steps, each followed by a line feed;
// or, when the text of a step would read back as anything but that step
// (a global label with a key assigned, for example, whose text leaves the
// key out), one message per such step, at its step number.
std::expected<std::string, Messages> rpnText(const RpnDisasmContext& context,
                                             const Program& program);

} // namespace vornale::translator::target::nut::rpn::compiler
