#pragma once
// A console word tree for the lookup and completion tests. Every parser
// records what it was handed as the text of an `Echo` command: the command's
// name, "/" and the modifier text when a modifier was given, and the argument
// text in parentheses, as "print/x(a)".

#include "common/unicode.hpp"
#include "debugger/console/structure.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console::testing {

// What a test shows of a command: the recorded text of an `Echo`, the name of
// any other alternative.
inline std::string describeCommand(const Command& command) {
  if (const auto* echo = std::get_if<Echo>(&command.command))
    return echo->text;
  return std::string(commandName(command.index()));
}

// The modifier text that a test formatter read, carried by its renderer.
inline std::string modifierText(const DisplayFormatter& formatter) {
  return formatter([](char32_t c) { return c; }).render(0);
}

// Reads any modifier but "q".
inline std::expected<DisplayFormatter, std::string> testFormatter(std::string_view modifier) {
  if (modifier == "q")
    return std::unexpected(std::string("unrecognized modifier: q"));
  return DisplayFormatter{[text = std::string(modifier)](const CharMapping&) {
    return WordFormatter{Format::FormatRaw, [text](std::uint64_t) { return text; }};
  }};
}

using ArgumentCheck = std::function<bool(std::string_view)>;

inline bool anyArgument(std::string_view) { return true; }
inline bool blankArgument(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return common::isSpaceChar(c); });
}
inline bool numberArgument(std::string_view text) {
  return std::ranges::all_of(
      text, [](char c) { return (c >= '0' && c <= '9') || common::isSpaceChar(c); });
}
inline bool notBadArgument(std::string_view text) { return !text.starts_with("bad"); }

// A parser that refuses what `accepts` refuses with "NAME: bad argument".
inline CommandParser recordingParser(std::string name, ArgumentCheck accepts) {
  return [name = std::move(name), accepts = std::move(accepts)](
             const ProgramDebugInfo*, common::Language, const std::optional<DisplayFormatter>& formatter,
             std::string_view argument) -> std::expected<Command, std::string> {
    if (!accepts(argument))
      return std::unexpected(name + ": bad argument");
    std::string text = name;
    if (formatter)
      text += "/" + modifierText(*formatter);
    return Command{Echo{text + "(" + std::string(argument) + ")"}};
  };
}

// The calls of the test completer: the word it was given (reversed, as the
// line editor hands it over) and the text right of the cursor.
using CompleterCalls = std::vector<std::pair<std::string, std::string>>;

// Offers "foo.elf" (finished) and "f" (not finished), and records its calls.
inline CompletionFunction recordingCompleter(std::shared_ptr<CompleterCalls> calls) {
  return [calls = std::move(calls)](const std::string& leftReversed, const std::string& right) {
    calls->emplace_back(leftReversed, right);
    return std::pair<std::string, std::vector<Completion>>{
        "ignored", {{"foo.elf", "foo.elf", true}, {"f", "f", false}}};
  };
}

struct TestTree {
  ConsoleCommandTree tree;
  // The name each entry was inserted under.
  std::map<const CommandDesc*, std::string> names;
  std::shared_ptr<CompleterCalls> completerCalls = std::make_shared<CompleterCalls>();

  void add(const std::string& name, CommandDesc desc) {
    std::istringstream in(name);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
      words.push_back(word);
    auto entry = std::make_shared<const CommandDesc>(std::move(desc));
    names[entry.get()] = name;
    tree = insertCommand(words, entry, std::move(tree));
  }
  void add(const std::string& name, ArgumentCheck accepts) {
    add(name, CommandDesc{recordingParser(name, std::move(accepts)), std::nullopt, std::nullopt});
  }
};

// print (with a formatter), delete and delete display, down and
// down-silently, s and step, set endian auto/big/little, info breakpoints,
// display and registers, display (which refuses arguments beginning with
// "bad") and file (with a completer).
inline TestTree makeTestTree() {
  TestTree t;
  t.add("print", CommandDesc{recordingParser("print", anyArgument), testFormatter, std::nullopt});
  t.add("delete", numberArgument);
  t.add("delete display", blankArgument);
  t.add("down", blankArgument);
  t.add("down-silently", blankArgument);
  t.add("s", blankArgument);
  t.add("step", blankArgument);
  for (const char* name : {"set endian auto", "set endian big", "set endian little",
                           "info breakpoints", "info display", "info registers"})
    t.add(name, blankArgument);
  t.add("display", notBadArgument);
  t.add("file", CommandDesc{recordingParser("file", anyArgument), std::nullopt,
                            recordingCompleter(t.completerCalls)});
  return t;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console::testing
