// Fuzz target of the machine-interface session's line handling, on any
// bytes split into lines: each line is fitted as a start-up line would be
// and carried out as an MI input line, against the console command tree of
// the simulator target; the lines after it are the input that a command
// block reads. What reaches the kernel is drained.
//
// Every line is either handed on or answered with a failure whose text is
// a record line or a console message, and nothing raises.

#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/terminal/line_interpreter.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/state.hpp"
#include "fuzz_check.hpp"
#include "object/nut/instruction.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace interaction = vornale::debugger::kernel::interaction;
namespace console = interaction::interpreter::console;
namespace mi = interaction::interpreter::mi;
using namespace interaction::terminal;
using console::testing::nutConfig;

// The lines that follow, as a command block reads them.
class RemainingLines final : public LineSource {
public:
  explicit RemainingLines(std::vector<std::string>& lines) : lines_(lines) {}
  std::optional<std::string> readLine(std::string_view) override {
    if (next_ == lines_.size())
      return std::nullopt;
    return lines_[next_++];
  }
  bool isTerminal() const override { return false; }
  LineHistory history() const override { return {}; }
  void setHistory(LineHistory) override {}
  std::size_t next_ = 0;

private:
  std::vector<std::string>& lines_;
};

std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, end));
    if (end == std::string_view::npos)
      break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// No line can make this text: it holds a line feed.
const std::string drainMarker = "drained\n";

bool isDrainMarker(const interaction::Command& command) {
  const auto* echo = std::get_if<interaction::Echo>(&command.command);
  return echo != nullptr && echo->text == drainMarker;
}

std::string registerName(vornale::translator::target::nut::Reg reg) {
  return std::string(vornale::translator::target::nut::regText(reg));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto tree = std::make_shared<const ConsoleCommandTree>(
      console::consoleCommands(vornale::debugger::expression::nutRegisterDescription(), nutConfig(),
                               true, console::testing::targetCommands(nutConfig())));
  static const auto decoder = std::make_shared<const mi::MIDecoder>(nutConfig());
  // Where a command block's instructions go.
  static std::FILE* const blockOutput = std::fopen("/dev/null", "w");
  StateCell cell{newCmdState(tree, {})};
  vornale::debugger::kernel::CommandChannel commands;
  const LineInterpreter setup{
      vornale::common::options::Interpreter::MI,
      cell,
      commands,
      decoder,
      registerName,
      {},
      blockOutput,
      {},
      {},
      [] { return vornale::debugger::kernel::interaction::BreakpointTable{}; }};
  std::vector<std::string> lines =
      splitLines(std::string_view(reinterpret_cast<const char*>(data), size));
  RemainingLines input(lines);
  while (input.next_ < lines.size()) {
    const std::string& line = lines[input.next_++];
    const std::string fitted =
        line.empty() ? line : adaptTo(vornale::common::options::Interpreter::MI, line);
    const LineOutcome outcome = executeMILine(setup, input, fitted, readInterpreterContext(cell));
    if (!outcome && outcome.error().interpreter == vornale::common::options::Interpreter::MI)
      check(!outcome.error().text.empty());
    // The kernel takes everything: the channel stays empty.
    commands.write({interaction::noToken, interaction::Echo{drainMarker}});
    while (!isDrainMarker(commands.read().second)) {
    }
  }
  return 0;
}
