#pragma once
// The stack listings: the variables of the selected frame ("stack-list-
// locals", "stack-list-variables", "info locals"), the arguments of every
// frame of a range ("stack-list-arguments") and the frames of a range with,
// for a full backtrace, every frame's variables and their values
// ("stack-list-frames", "backtrace full").

#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/interaction/response.hpp"

#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

// The per-frame answers of one listing, all `RespVariables` or all
// `RespVariableValues`, as one answer keyed by frame level; the shared
// fields are the first's. An empty list, or another answer, is an internal
// error.
interaction::Response
singleResponse(const std::vector<std::pair<FrameId, interaction::Response>>& frames);

void addStackListingCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
