#pragma once
// What the terminal front end gives the line editor: the history file in
// the tool's data directory, automatic history, and TAB completion over the
// console command tree that the state holds at that moment.

#include "debugger/terminal/state.hpp"
#include "platform/line_editor/line_editor.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// NAME.history in the data directory, for the tool name NAME.
std::filesystem::path historyFilePath(const std::filesystem::path& dataDirectory,
                                      const std::string& toolName);

// The console completion of the line, the text left of the cursor given
// reversed, over the command tree, debug information and language that the
// state holds now; the state is read, never changed.
std::pair<std::string, std::vector<platform::line_editor::Candidate>>
completeConsoleWord(StateCell& cState, const std::string& leftReversed, const std::string& right);

// Completion through `completeConsoleWord`, the history file, automatic
// history on. `cState` must outlive the session.
platform::line_editor::SessionSettings lineEditorSettings(StateCell& cState,
                                                          const std::filesystem::path& historyFile);

} // namespace vornale::debugger::kernel::interaction::terminal
