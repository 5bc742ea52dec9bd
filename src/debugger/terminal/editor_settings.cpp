/*
 * Builds the line editor's settings, whose completion callback queries the console completer under
 * the state's lock and converts its results to the editor's candidates.
 */
#include "debugger/terminal/editor_settings.hpp"

#include "debugger/console/completion.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

std::filesystem::path historyFilePath(const std::filesystem::path& dataDirectory,
                                      const std::string& toolName) {
  // An absolute `toolName` would replace `dataDirectory`, since `/` on paths drops the left side
  // then.
  return dataDirectory / (toolName + ".history");
}

std::pair<std::string, std::vector<platform::line_editor::Candidate>>
completeConsoleWord(StateCell& cState, const std::string& leftReversed, const std::string& right) {
  // The completer runs inside the locked read because it takes a bare pointer to the debug
  // information that the state holds.
  auto [kept, completions] = lockedRead(cState, [&](const CmdState& state) {
    // With no tree set, an empty one stands in, so the null pointer is not dereferenced.
    const interpreter::console::ConsoleCommandTree tree =
        state._commandTree ? *state._commandTree : interpreter::console::ConsoleCommandTree{};
    return interpreter::console::completion(tree, state._debugInfo.get(),
                                            state._language)(leftReversed, right);
  });
  std::vector<platform::line_editor::Candidate> candidates;
  for (Completion& completion : completions)
    candidates.push_back(
        {std::move(completion.replacement), std::move(completion.display), completion.isFinished});
  return {std::move(kept), std::move(candidates)};
}

platform::line_editor::SessionSettings
lineEditorSettings(StateCell& cState, const std::filesystem::path& historyFile) {
  // The state is captured by reference and read anew at each call, while the history path is
  // copied into the settings here.
  return {[&cState](const std::string& leftReversed, const std::string& right) {
            return completeConsoleWord(cState, leftReversed, right);
          },
          historyFile.string(), true};
}

} // namespace vornale::debugger::kernel::interaction::terminal
