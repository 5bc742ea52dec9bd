#pragma once
// The MI form of the records that many answers and events carry: leaves of
// texts, numbers and addresses, source files, thread groups, threads, stack
// frames and breakpoints, with their keys in the order MI clients expect
// and the keys of absent information left out. Addresses are shown by the
// target configuration's `showFullAddress` for the machine interface.

#include "common/loc.hpp"
#include "debugger/info/source_file.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/interpreter/mi/output.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/description.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

// How expressions name the Nut registers, for breakpoint conditions and
// locations shown as text.
using ExpressionDisplayContext = std::function<std::string(const translator::target::nut::Reg&)>;

MiResult result(std::string name, MiValue value);
MiValue stringLeaf(std::string text);
MiValue integerLeaf(std::int64_t n);
MiValue addressLeaf(const DebuggerConfig& config, const FullAddress& address);

// The text after the last "/" of the path; all of it without one.
std::string lastPathComponent(const std::string& path);

// "file" (the last component of the recorded name), "fullname" and, with
// a position, "line".
std::vector<MiResult>
sourceFileResults(const std::optional<common::Pos<info::SourceFileInfo>>& position,
                  const info::SourceFileInfo& file);

// "id".
std::vector<MiResult> threadGroupResults(const ThreadGroup& group);
// "id" and "pid" (-1 without a process).
std::vector<MiResult> threadGroupProcessResults(const ThreadGroup& group);
// "id" (the thread) and "group-id".
std::vector<MiResult> threadResults(ThreadGroupId group, ThreadId thread);

// "frame" = {level, addr, and with a source position func (when the
// function is known), args=[], file, fullname, line}.
MiResult frameResultAt(std::int64_t level, const DebuggerConfig& config, const Location& location);
MiResult frameResult(const DebuggerConfig& config, const Location& location);

// "bkpt" = {number, type, disp, enabled, addr ("<PENDING>" without an
// address), func, file, fullname, line as the resolver finds them, cond
// when there is one, times, original-location}; nothing for the step,
// exit and semihosting breakpoints.
std::optional<MiResult> breakpointResult(const ExpressionDisplayContext& context,
                                         const DebuggerConfig& config,
                                         const LocationFunction& resolver,
                                         const Breakpoint& breakpoint);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
