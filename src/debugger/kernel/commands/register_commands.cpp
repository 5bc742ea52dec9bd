#include "debugger/kernel/commands/register_commands.hpp"

#include "debugger/expression/data.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "object/nut/instruction.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {

using interaction::ErrorMessage;
using interaction::ListChangedRegisters;
using interaction::ListRegisterNames;
using interaction::ListRegisterValues;
using interaction::RespChangedRegisters;
using interaction::RespRegisterNames;
using interaction::RespRegisterValues;

namespace {

std::uint64_t rawBits(const frame::ViewValue& value) {
  // Registers never hold records, the one kind of value without raw bits.
  return expression::rawValueBits(value).value_or(0);
}

// Runs the rest of the command with the view of the thread's core.
template <typename F> void withCoreView(const CommandRun& run, KernelState& state, F&& rest) {
  run.control.withCoreFrame(
      state,
      [&](KernelState& current, const Thread&, const target::Core& core, const target::Driver&,
          const ActiveFrame& frame) { rest(current, (*frame.xtview)(core)); });
}

// GDB's answer to a register number that the target does not have.
constexpr const char* badRegisterNumberText = "bad register number";

// The numbers asked for that the table does not hold; none when all are.
bool asksBeyondTable(const std::vector<std::int64_t>& asked, const RegisterTable& table) {
  return std::ranges::any_of(asked, [&](std::int64_t number) { return !table.contains(number); });
}

// A register's name as the console lists it: an array element's with its
// suffix.
std::string entryName(const RegisterEntry& entry) {
  const auto& [reg, suffix] = entry.first;
  return std::string(translator::target::nut::regText(reg.treg)) + suffix.value_or("");
}

// Every number that has a value has its name at that index, the array
// elements too, so that a client pairs names and values by number. The
// names read no register: while the thread moves or sleeps, whose frames
// are not known, they are those of the core's own registers.
void listRegisterNames(const CommandRun& run, const ListRegisterNames& command,
                       KernelState& state) {
  run.control.withCoreFrame(state, [&](KernelState&, const Thread&, const target::Core& core,
                                       const target::Driver& driver, const ActiveFrame& frame) {
    const bool framesUnknown = run.control.registersMoved() || run.control.registersAsleep();
    const auto table =
        registerTable(framesUnknown ? driver.targetView(core) : (*frame.xtview)(core));
    if (!table) {
      run.answers.sendAnswer(ErrorMessage{table.error()});
      return;
    }
    if (asksBeyondTable(command.registers, *table)) {
      run.answers.sendAnswer(ErrorMessage{badRegisterNumberText});
      return;
    }
    std::vector<std::string> names;
    if (command.registers.empty())
      for (const auto& [number, entry] : *table)
        names.push_back(entryName(entry));
    for (const std::int64_t number : command.registers)
      names.push_back(entryName(table->at(number)));
    run.answers.sendAnswer(RespRegisterNames{std::move(names)});
  });
}

void listRegisterValues(const CommandRun& run, const ListRegisterValues& command,
                        KernelState& state) {
  withCoreView(run, state, [&](KernelState&, const frame::TargetView& view) {
    const auto table = registerTable(view);
    if (!table) {
      run.answers.sendAnswer(ErrorMessage{table.error()});
      return;
    }
    if (asksBeyondTable(command.registers, *table)) {
      run.answers.sendAnswer(ErrorMessage{badRegisterNumberText});
      return;
    }
    const std::set<std::int64_t> asked(command.registers.begin(), command.registers.end());
    RespRegisterValues answer{command.format([](char32_t c) { return c; }), {}};
    for (const auto& [number, entry] : *table)
      if (asked.empty() || asked.contains(number))
        answer.registers.emplace_back(number, entry);
    run.answers.sendAnswer(std::move(answer));
  });
}

// Keeps the values it saw for the next listing, also when it saw no change.
void listChangedRegisters(const CommandRun& run, KernelState& state) {
  withCoreView(run, state, [&](KernelState& current, const frame::TargetView& view) {
    const auto table = registerTable(view);
    if (!table) {
      run.answers.sendAnswer(ErrorMessage{table.error()});
      return;
    }
    RegisterValues seen;
    std::vector<std::int64_t> changed;
    const RegisterValues* latest = current._latestRegisterValues.get();
    for (const auto& [number, entry] : *table) {
      seen.emplace(number, entry.second);
      const bool known = latest && latest->contains(number);
      if (!known || latest->at(number) != entry.second)
        changed.push_back(number);
    }
    current = withField<&KernelState::_latestRegisterValues>(std::move(current), std::move(seen));
    run.answers.sendAnswer(RespChangedRegisters{std::move(changed)});
  });
}

} // namespace

std::expected<RegisterTable, std::string> registerTable(const frame::TargetView& view) {
  const auto plain = view.registerValues();
  if (!plain)
    return std::unexpected(plain.error());
  const auto arrays = view.registerArrays();
  if (!arrays)
    return std::unexpected(arrays.error());
  RegisterTable table;
  std::int64_t number = 0;
  for (const auto& [reg, value] : *plain)
    table.emplace(number++, RegisterEntry{{reg, std::nullopt}, rawBits(value)});
  for (const frame::ViewRegisterArray& array : *arrays)
    for (const auto& [index, value] : array._valueArray)
      table.emplace(number++, RegisterEntry{{array._arrayRegister, array._suffixPrinter(index)},
                                            rawBits(value)});
  return table;
}

void setRegisterListHandlers(DispatchTable& table) {
  setHandler<ListRegisterNames>(table, listRegisterNames);
  setHandler<ListRegisterValues>(table, listRegisterValues);
  setHandler<ListChangedRegisters>(table,
                                   [](const CommandRun& run, const ListChangedRegisters&,
                                      KernelState& state) { listChangedRegisters(run, state); });
}

} // namespace vornale::debugger::kernel
