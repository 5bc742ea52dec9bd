#include "debugger/mi/set_show.hpp"

#include "common/show.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/mi/interpreter_context.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

using namespace common::parse;

namespace {

// The console entry of `consoleWord` and the words read, or the failure of
// the words: "not <adjective> parameter: " and the words up to the first
// one not found. Then `value`, labelled "argument to " and the first word
// quoted, read all or nothing and handed to the entry's parser.
ArgParser<Command> setShowEntry(std::string consoleWord, std::string adjective,
                                ArgParser<std::string> value) {
  return primitive([consoleWord = std::move(consoleWord), adjective = std::move(adjective),
                    value = std::move(value)](const State& s) -> Reply<Command> {
    Steps steps(s);
    const ArgumentParserState* state = *steps(argumentParserState());
    const std::optional<std::string> first = steps(word());
    if (!first)
      return steps.failure();
    if (state->interpreterContext == nullptr) {
      steps(fail<Command>("no console commands to look parameters up in"));
      return steps.failure();
    }
    // A further word that the tree asks for and the line does not have fails
    // the entry with the error of `word`.
    bool wordMissing = false;
    const auto entry =
        console::parameterCommandDesc(state->interpreterContext->commandTree, consoleWord, *first,
                                      [&]() -> std::expected<std::string, std::string> {
                                        if (auto next = steps(word()))
                                          return std::move(*next);
                                        wordMissing = true;
                                        return std::unexpected(std::string());
                                      });
    if (wordMissing)
      return steps.failure();
    if (!entry) {
      steps(fail<Command>("not " + adjective + " parameter: " + entry.error()));
      return steps.failure();
    }
    const console::CommandDescPtr desc = *entry;
    // A setting whose value is one of its words ("breakpoint pending on")
    // is complete when the line ends with them.
    if (steps.state().atEnd())
      if (auto command =
              desc->cdParser(state->programDebugInfo, state->sourceLanguage, std::nullopt, ""))
        return steps.success(std::move(*command));
    std::string argumentLabel = "argument to ";
    common::showStringLiteral(argumentLabel, *first);
    const auto built = andThen(value, [state, desc](const std::string& text) -> ArgParser<Command> {
      const auto parse = [&](std::string_view argument) {
        return desc->cdParser(state->programDebugInfo, state->sourceLanguage, std::nullopt,
                              argument);
      };
      auto command = parse(text);
      // A setting whose value is part of its name ("set logging on") takes
      // no value in the console and refuses one; the value that the machine
      // interface always requires is then ignored, or the setting could not
      // be reached from here at all.
      if (!command)
        if (auto withoutValue = parse(""))
          command = std::move(withoutValue);
      if (!command)
        return fail<Command>(std::move(command.error()));
      return pure(std::move(*command));
    });
    const std::optional<Command> command = steps(label(argumentLabel, attempt(built)));
    if (!command)
      return steps.failure();
    return steps.success(std::move(*command));
  });
}

} // namespace

const ArgParser<Command>& setArguments() {
  static const ArgParser<Command> parser = setShowEntry("set", "settable", parseStringSpace());
  return parser;
}

const ArgParser<Command>& showArguments() {
  static const ArgParser<Command> parser = setShowEntry("show", "showable", pure(std::string()));
  return parser;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
