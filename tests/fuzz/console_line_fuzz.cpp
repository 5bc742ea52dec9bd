// Fuzz target of the console's line lookup, on any bytes as the typed line,
// against the console's whole command table with the plug-in commands and
// the module commands of the simulator target. The line is looked up as
// entered and, split at a cursor that its last byte chooses, completed.
//
// Every lookup yields a command, a lookup failure with a non-empty text or a
// non-empty error text, and raises nothing.

#include "common/language.hpp"
#include "common/utf8.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/console/completion.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/console/match.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

namespace interaction = vornale::debugger::kernel::interaction;
namespace console = interaction::interpreter::console;

using console::testing::nutConfig;

const console::ConsoleCommandTree& commandTree() {
  static const console::ConsoleCommandTree tree =
      console::consoleCommands(vornale::debugger::expression::nutRegisterDescription(), nutConfig(),
                               true, console::testing::targetCommands(nutConfig()));
  return tree;
}

void lookUp(std::string_view line, bool completing) {
  const auto match =
      console::matchCommand(nullptr, vornale::common::Language::C, line, completing, commandTree());
  if (!match) {
    check(!match.error().empty());
    return;
  }
  if (!match->matchedCommand && (match->undefinedCommand || match->shortMatch))
    check(!console::showCommandLookupFailure(*match).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  lookUp(line, false);
  lookUp(line, true);
  const std::size_t cursor = size == 0 ? 0 : data[size - 1] % (size + 1);
  static const interaction::CompletionFunction complete =
      console::completion(commandTree(), nullptr, vornale::common::Language::C);
  complete(vornale::common::reverseCharacters(std::string(line.substr(0, cursor))),
           std::string(line.substr(cursor)));
  return 0;
}
