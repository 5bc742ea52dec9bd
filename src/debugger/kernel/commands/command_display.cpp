#include "debugger/kernel/commands/command_display.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;
using target::DisplayExpressionTable;

namespace {

// Whether the command's list of numbers names the entry: an empty list
// names every entry.
bool names(const std::set<std::int64_t>& listed, std::int64_t number) {
  return listed.empty() || listed.contains(number);
}

// The numbers that name no entry of the table, in the order given, each
// once.
std::vector<std::int64_t> missingNumbers(const std::vector<std::int64_t>& numbers,
                                         const DisplayExpressionTable& table) {
  std::vector<std::int64_t> missing;
  for (const std::int64_t number : numbers)
    if (!table.contains(number) && std::ranges::find(missing, number) == missing.end())
      missing.push_back(number);
  return missing;
}

} // namespace

std::vector<std::int64_t> setDisplayExpressionsActive(const target::Driver& driver, bool active,
                                                      const std::vector<std::int64_t>& numbers) {
  const std::set<std::int64_t> listed(numbers.begin(), numbers.end());
  return atomically([&](Transaction& tx) {
    std::vector<std::int64_t> missing;
    target::updateDisplayExpressions(tx, driver, [&](DisplayExpressionTable table) {
      missing = missingNumbers(numbers, table);
      for (auto& [number, entry] : table)
        if (names(listed, number) && entry->deActive != active) {
          expression::DisplayExpression changed = *entry;
          changed.deActive = active;
          entry = std::make_shared<const expression::DisplayExpression>(std::move(changed));
        }
      return table;
    });
    return missing;
  });
}

namespace display_commands {
namespace {

// With an expression: shows its value, or why it cannot be evaluated, and
// stores it as an active entry; one that does not type-check answers the
// reason and is not stored (one that waits for the program to run is
// stored and shows nothing). Without one: shows the active entries.
// Nothing is stored when the frame cannot be selected.
void display(const CommandRun& run, const Display& command, KernelState& state) {
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>& thread,
                                         const std::optional<target::Core>&,
                                         const target::Driver& driver, const ActiveFrame& frame) {
    if (!command.expression) {
      answerDisplayExpressions(run, current, thread, atomically([&](Transaction& tx) {
                                 return target::activeDisplayExpressions(tx, driver);
                               }),
                               frame);
      return;
    }
    const auto entry =
        std::make_shared<const expression::DisplayExpression>(expression::DisplayExpression{
            true, command.expression,
            command.format ? std::optional<DisplayFormatter>(command.format) : std::nullopt});
    const auto value = firstDisplayValue(run.env.config, current, thread, *entry, frame);
    if (!value) {
      run.answers.sendAnswer(ErrorMessage{value.error()});
      return;
    }
    const std::int64_t number = target::insertDisplayExpression(driver, entry);
    RespDisplayExpressions answer;
    if (*value)
      answer.expressions.emplace_back(number, command.expression, std::move(**value));
    else
      answer.waiting.emplace(number, command.expression);
    run.answers.sendAnswer(std::move(answer));
  });
}

// Posts the stop record that a stop's displays were handed over with once
// they are answered, however the answer went, so that the stop is always
// told; unless it is told already.
class HeldStopPost {
public:
  HeldStopPost(const KernelState& state, std::shared_ptr<const TokenNotification> held)
      : driver_(state._driver), held_(std::move(held)) {}
  HeldStopPost(const HeldStopPost&) = delete;
  HeldStopPost& operator=(const HeldStopPost&) = delete;
  ~HeldStopPost() {
    if (held_ && driver_)
      atomically([&](Transaction& tx) { target::postHeldStop(tx, *driver_, held_); });
  }

private:
  std::shared_ptr<const target::Driver> driver_;
  std::shared_ptr<const TokenNotification> held_;
};

// The entries the command carries, active or not; the table is not read.
void displayExpressions(const CommandRun& run, const DisplayExpressions& command,
                        KernelState& state) {
  const HeldStopPost stop(state, command.heldStop);
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>& thread,
                                         const std::optional<target::Core>&, const target::Driver&,
                                         const ActiveFrame& frame) {
    answerDisplayExpressions(run, current, thread, command.expressions, frame);
  });
}

void displayInfo(const CommandRun& run, const DisplayInfo&, KernelState& state) {
  const DisplayExpressionTable table = atomically(
      [&](Transaction& tx) { return target::allDisplayExpressions(tx, *state._driver); });
  RespInfoDisplayExpressions answer;
  for (const auto& entry : table)
    answer.expressions.push_back(entry);
  run.answers.sendAnswer(std::move(answer));
}

// Numbers that name no display are told, one console line each; the
// others are deleted all the same.
void displayDelete(const CommandRun& run, const DisplayExpressionDelete& command,
                   KernelState& state) {
  const std::set<std::int64_t> listed(command.numbers.begin(), command.numbers.end());
  const std::vector<std::int64_t> missing = atomically([&](Transaction& tx) {
    std::vector<std::int64_t> notFound;
    target::updateDisplayExpressions(tx, *state._driver, [&](DisplayExpressionTable table) {
      notFound = missingNumbers(command.numbers, table);
      std::erase_if(table, [&](const auto& entry) { return names(listed, entry.first); });
      return table;
    });
    return notFound;
  });
  run.answers.reportNoDisplays(missing);
  run.answers.sendAnswer(RespDone{});
}

} // namespace
} // namespace display_commands

void addDisplayCommands(DispatchTable& table) {
  using namespace display_commands;
  setHandler<Display>(table, display);
  setHandler<DisplayExpressions>(table, displayExpressions);
  setHandler<DisplayInfo>(table, displayInfo);
  setHandler<DisplayExpressionDelete>(table, displayDelete);
  setHandler<DisplayExpressionEnable>(
      table, [](const CommandRun& run, const DisplayExpressionEnable& command, KernelState& state) {
        run.answers.reportNoDisplays(
            setDisplayExpressionsActive(*state._driver, true, command.numbers));
        run.answers.sendAnswer(RespDone{});
      });
  setHandler<DisplayExpressionDisable>(
      table,
      [](const CommandRun& run, const DisplayExpressionDisable& command, KernelState& state) {
        run.answers.reportNoDisplays(
            setDisplayExpressionsActive(*state._driver, false, command.numbers));
        run.answers.sendAnswer(RespDone{});
      });
}

} // namespace vornale::debugger::kernel
