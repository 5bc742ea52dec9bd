/*
 * Builds the console's first group of settings commands as descriptors and passes the command tree
 * through one insertion after another. A "set" descriptor pairs a value parser with a function
 * that makes the parameter, while a "show" descriptor takes no argument and holds a ready value of
 * its kind. The two completers receive the text left of the cursor reversed, so that its last word
 * comes first. Descriptors keep the address of the configuration, not a copy.
 */
#include "debugger/console/settings_commands.hpp"

#include "common/utf8.hpp"
#include "platform/line_editor/line_editor.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

// The bytes of the word before the cursor: the reversed left text up to its
// first blank or tab.
std::size_t lastWordLength(const std::string& leftReversed) {
  // With no blank or tab, find_first_of gives npos, the largest size_t, so the minimum is the
  // whole length; an empty text gives 0. The text "set x", a tab and "on" arrives with "no" in
  // front of the tab and gives 2.
  return std::min(leftReversed.find_first_of(" \t"), leftReversed.size());
}

CommandDescPtr valueSetting(const DebuggerConfig& config, const auto& valueParser,
                            auto alternative) {
  return sharedDesc(settingCommandDesc(config, valueParser, alternative));
}

CommandDescPtr showing(Parameter placeholder) {
  return sharedDesc(noArgs(Show{std::move(placeholder)}));
}

SearchPath searchPathOf(std::vector<std::string> directories) { return {std::move(directories)}; }

} // namespace

// The pointee is const, so a completer has to be put into the descriptor before this call, as
// onOffSetting does.
CommandDescPtr sharedDesc(CommandDesc desc) {
  return std::make_shared<const CommandDesc>(std::move(desc));
}

const CompletionFunction& onOffCompleter() {
  static const CompletionFunction completer = [](const std::string& leftReversed,
                                                 const std::string&) {
    const std::size_t length = lastWordLength(leftReversed);
    // Just the word cut off is turned back for the comparison. An empty word is a prefix of both
    // values, so both are offered.
    const std::string word = common::reverseCharacters(leftReversed.substr(0, length));
    std::vector<Completion> offers;
    for (const char* value : {"on", "off"})
      if (std::string_view(value).starts_with(word))
        offers.push_back({value, value, true});
    // The kept text stays reversed: for "set pagination of" the length is 2 and " noitanigap tes"
    // is returned.
    return std::pair{leftReversed.substr(length), std::move(offers)};
  };
  return completer;
}

const CompletionFunction& fileNameCompleter() {
  static const CompletionFunction completer = [](const std::string& leftReversed,
                                                 const std::string& right) {
    auto [kept, names] = platform::line_editor::completeFileName(leftReversed, right);
    std::vector<Completion> offers;
    offers.reserve(names.size());
    for (auto& name : names)
      offers.push_back({std::move(name.replacement), std::move(name.display), name.isFinished});
    return std::pair{std::move(kept), std::move(offers)};
  };
  return completer;
}

ConsoleCommandTree insertSettingsCommands(const DebuggerConfig& config, ConsoleCommandTree tree) {
  using Path = std::vector<std::string>;
  const auto add = [&tree](Path name, CommandDescPtr desc) {
    // insertCommand takes the tree over and its result is stored back, so each add builds on the
    // one before.
    tree = insertCommand(name, std::move(desc), std::move(tree));
  };
  // The return type is spelled out because argumentCommandDesc needs a parser of Command, and the
  // body alone would give a Set.
  const auto logFile = [](std::string path) -> Command { return Set{LogFile{std::move(path)}}; };
  // Second names that set a value have descriptors of their own.
  const auto inferiorTTY = [&config] {
    return valueSetting(config, filepath(), [](std::string device) { return InferiorTTY{device}; });
  };
  const auto setAsync = [&config] {
    return onOffSetting(config, [](bool on) { return MIAsync{on}; });
  };
  const CommandDescPtr showAsync = showing(MIAsync{false});

  // Here "on" and "off" end the name and are not parsed values, so text after them is refused and
  // "set logging o" is ambiguous with "overwrite".
  add({"set", "logging", "on"}, sharedDesc(noArgs(Set{Logging{true}})));
  add({"set", "logging", "off"}, sharedDesc(noArgs(Set{Logging{false}})));
  add({"set", "logging", "overwrite"},
      onOffSetting(config, [](bool on) { return LoggingOverwrite{on}; }));
  add({"set", "logging", "file"},
      sharedDesc(argumentCommandDesc(config, parseFilepath(logFile), fileNameCompleter())));
  add({"set", "logging", "commands"},
      onOffSetting(config, [](bool on) { return LoggingCommands{on}; }));
  add({"show", "logging"}, showing(Logging{false}));
  add({"set", "inferior-tty"}, inferiorTTY());
  add({"tty"}, inferiorTTY());
  add({"show", "inferior-tty"}, showing(InferiorTTY{""}));
  add({"set", "height"},
      valueSetting(config, decint(), [](std::int64_t lines) { return PageHeight{lines}; }));
  add({"show", "height"}, showing(PageHeight{0}));
  add({"set", "non-stop"}, onOffSetting(config, [](bool on) { return NonStop{on}; }));
  add({"show", "non-stop"}, showing(NonStop{false}));
  add({"set", "pagination"}, onOffSetting(config, [](bool on) { return Pagination{on}; }));
  add({"show", "pagination"}, showing(Pagination{false}));
  // parseStringSpace keeps trailing blanks and quotes: "set prompt   (x) " sets "(x) ".
  add({"set", "prompt"},
      valueSetting(config, parseStringSpace(), [](std::string text) { return Prompt{text}; }));
  add({"show", "prompt"}, showing(Prompt{""}));
  add({"set", "mi-async"}, setAsync());
  add({"set", "target-async"}, setAsync());
  // Both names hold the same pointer, unlike the two "set" names above, whose descriptors are
  // built by separate calls.
  add({"show", "mi-async"}, showAsync);
  add({"show", "target-async"}, showAsync);
  add({"set", "auto-solib-add"}, onOffSetting(config, [](bool on) { return AutoSOLibAdd{on}; }));
  add({"show", "auto-solib-add"}, showing(AutoSOLibAdd{false}));
  add({"set", "directories"},
      valueSetting(config, parsePathList(), [](std::vector<std::string> paths) {
        return Directories{searchPathOf(std::move(paths))};
      }));
  add({"show", "directories"}, showing(Directories{emptySearchPath}));
  add({"set", "solib-search-path"},
      valueSetting(config, parsePathList(), [](std::vector<std::string> paths) {
        return SharedLibraryPaths{searchPathOf(std::move(paths))};
      }));
  add({"show", "solib-search-path"}, showing(SharedLibraryPaths{emptySearchPath}));
  add({"set", "stop-on-solib-events"},
      valueSetting(config, decint(), [](std::int64_t n) { return StopOnSOLibEvents{n}; }));
  add({"show", "stop-on-solib-events"}, showing(StopOnSOLibEvents{0}));
  return tree;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
