#pragma once
// The demo program that gorvel assembles with debug information, and the
// debug information the debugger builds of an assembled object, read for
// the Nut under the default options.

#include "debugger/kernel/pending_types.hpp"
#include "run_program.hpp"

#include <expected>
#include <memory>
#include <string>

namespace vornale::e2e {

// Copies examples/gorvel/demo.s into `dir` and assembles it there with
// debug information: the object's path, or what gorvel wrote on standard
// error.
std::expected<std::string, std::string> assembleDemo(const ScratchDirectory& dir);

// The debug information of the object at `object`, with its symbols; the
// first failure's text otherwise. An object is not placed: its symbol
// values are code addresses as they are.
std::expected<std::shared_ptr<const debugger::kernel::ProgramDebugInfo>, std::string>
objectDebugInfo(const std::string& object);

} // namespace vornale::e2e
