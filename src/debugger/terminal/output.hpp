#pragma once
// The two writers of the terminal front end: every text that it writes to
// the terminal goes through them, and they copy it into the log file first
// while logging is on. Each write holds the state cell, so that no two
// writes interleave. Neither flushes the terminal: the callers do where it
// must be seen. While a line is edited at the prompt, a write goes above it
// and is flushed (`platform::line_editor::writeAbovePrompt`).
//
// A failed write to the log file ends logging, so that the terminal keeps
// its output and the session goes on: "failed to write log file NAME: TEXT"
// goes once to standard error, the log file is given up (the kernel is told
// that logging is off) and `_logHandle` cleared, and the terminal copy is
// still written.

#include "debugger/terminal/state.hpp"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

// `handle` is stdout or stderr; a failed write raises `common::IOFailure`.
void putLogged(StateCell& cState, std::FILE* handle, std::string_view text);
// The same with one line feed after the text, in both copies.
void putLoggedLn(StateCell& cState, std::FILE* handle, std::string_view text);

// Writes "failed to write log file PATH: TEXT" on standard error.
void reportLogFailure(const std::string& path, const std::exception& failure);

// The state after its log file failed to take a text: the failure told, the
// log abandoned and `_logHandle` cleared.
CmdState withoutFailedLog(const CmdState& state, const std::exception& failure);

} // namespace vornale::debugger::kernel::interaction::terminal
