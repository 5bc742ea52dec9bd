#pragma once
// The MI form of the records that many answers and events carry: leaves of
// texts, numbers and addresses, source files, thread groups, threads, stack
// frames and breakpoints; the lists of variables, frames, threads, modules
// and source files; the tables of breakpoints, registers, memory and
// disassembly; and the answers about variable objects. Keys stand in the
// order MI clients expect, and the keys of absent information are left
// out. Addresses are shown by the target configuration's `showFullAddress`
// for the machine interface.

#include "common/loc.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/symbols/source_file.hpp"
#include "debugger/target/description.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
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

// "frame" = {level, addr, func (when the function is known), and with a
// source position args=[], file, fullname, line}.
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

// ---- Lists of variables, frames, threads, modules and source files -------------

// The text of a value in the machine interface's single-line layout.
std::string singleLineText(const ShownValuePair& value);
// The C text of the type that a value is shown with.
std::string shownTypeText(const ShownValuePair& value);

// name ("???" for an entry without one), value and type; with an error
// text for the value, name and that text alone.
MiTuple variableValueTuple(const VariableValue& variable);
// name and type ("N/A" for an entry without type).
MiTuple variableTuple(const VariableName& variable);
// "frame" = {level, args = [variable value tuples]} for each frame, in
// ascending frame number.
std::vector<MiResult>
frameArgumentsResults(const std::map<FrameId, std::vector<VariableValue>>& frames);
// "frame" = {level, args = [variable tuples]} for each frame, in ascending
// frame number.
std::vector<MiResult>
frameVariablesResults(const std::map<FrameId, std::vector<VariableName>>& frames);
// name and pages.
MiTuple moduleTuple(const std::string& name, const std::vector<std::int64_t>& pages);
// {file, fullname} of each file, in the order of the recorded names.
std::vector<MiValue> sourceFileTuples(const info::SourceFiles& files);
// id, target-id ("process N" when the group has a process), state
// ("stopped" while the debugger is in control, else "running"), core when
// known, and the frame of the thread's location when it has one. `group` is
// null when the thread has none or it is unknown.
MiTuple threadTuple(const DebuggerConfig& config, const ThreadGroup* group, const Thread& thread);

// The value of a variable object as its listing shows it: "{...}" for a
// void, function, array or record type, "no valid value" without a type or
// a value, otherwise the single-line text.
std::string safeValueString(const expression::Variable& variable);
// The error text, or the single-line text of the value whatever its type.
std::string showVarValue(const expression::Variable& variable);

// ---- Tables of breakpoints, registers, memory and disassembly ------------------

// nr_rows (every entry), nr_cols, hdr (the columns of the breakpoint
// listing) and body (the user breakpoints, in the table's order).
MiTuple breakpointTable(const ExpressionDisplayContext& context, const DebuggerConfig& config,
                        const LocationFunction& resolver, const BreakpointTable& breakpoints);
// {number, value} of each register: the register's own display under the
// register format when it has one, zero-padded to its width under the
// zero-hexadecimal format.
std::vector<MiValue> registerValueTuples(const RespRegisterValues& answer);
// addr, nr-bytes, total-bytes, next-row, prev-row, next-page, prev-page
// and memory = [{addr, data, ascii when a fill character is given}], the
// words cut into rows of the column count (all in one row for a count
// below 1, which gives no row boundary).
std::vector<MiResult> memoryReadResults(const DebuggerConfig& config,
                                        const RespDataReadMemory& answer);
// {begin, end, offset, contents} of each block.
std::vector<MiValue> memoryBlockTuples(const DebuggerConfig& config,
                                       const RespDataReadMemoryBytes& answer);
// {address, func-name and offset with a symbol, opcodes when asked for,
// inst} of each instruction. A mixed source block is an internal error.
std::vector<MiValue> disassemblyTuples(const DebuggerConfig& config,
                                       const RespDisassembler& answer);

// ---- Answers about variable objects ----------------------------------------------

// name, numchild, value (as its listing shows it), type ("N/A" while not
// known), thread-id of a frame-bound object, has_more.
std::vector<MiResult> variableResults(const RespVariable& answer);
// "changelist" = [{name, value, in_scope, type_changed, new_type,
// new_num_children, has_more}], each key as the entry calls for it. The
// name is one word, as GDB writes it: MI result names hold no blanks, and
// clients look the list up under this name.
std::vector<MiResult> changeListResults(const RespChangeList& answer);
// "lang" and "exp" (the suffix of a child, else the expression's text).
std::vector<MiResult> expressionResults(const ExpressionDisplayContext& context,
                                        const DebuggerConfig& config,
                                        const expression::Variable& variable);
// "path_expr": the expression's text.
std::vector<MiResult> pathExpressionResults(const ExpressionDisplayContext& context,
                                            const DebuggerConfig& config,
                                            const expression::Variable& variable);
// has_more (children left after the range), numchild and children; the
// range is the answer's, else the parent's update range, and a missing or
// negative bound lists every child.
std::vector<MiResult> childListResults(const ExpressionDisplayContext& context,
                                       const DebuggerConfig& config,
                                       const RespVarListChildren& answer);

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
