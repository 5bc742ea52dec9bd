/*
 * Builds, starts, resets and prints the processor state. newNutState fills in ROM, RAM and bus and
 * then calls refreshHardware, which fits RAM and bus to the plugins attached to the ROM.
 * cpuStartUp brings the bus up to the current cycle count, and resetCPU puts back the counter,
 * mode and display that its carry rule looks at.
 */
#include "debugger/cpu/cpu.hpp"

#include "common/show.hpp"

#include <utility>

namespace vornale::debugger::target::nut {

namespace {

// The flag line that the start-up tests to bring the timer chip up to date;
// only its effect on the bus is wanted.
constexpr int startUpFlag = 13;

} // namespace

NutState::NutState() noexcept = default;
NutState::NutState(const NutState& other) = default;
NutState::NutState(NutState&& other) noexcept = default;
NutState& NutState::operator=(const NutState& other) = default;
NutState& NutState::operator=(NutState&& other) noexcept = default;
NutState::~NutState() = default;

NutState newNutState(const translator::target::nut::NutOptions& options,
                     simulator::Peripherals peripherals) {
  NutState state;
  state._mem = simulator::newROM();
  state._ram = simulator::newRAM(options);
  state._pers = std::move(peripherals);
  // Has to come last, because it reads the ROM, RAM and bus stored above. Its notification is
  // dropped here.
  refreshHardware(state);
  return state;
}

std::optional<simulator::Notification> refreshHardware(NutState& state) {
  std::vector<file::nut::Plugin> plugins;
  for (const simulator::AttachedPlugin& attached : state._mem._attachedPlugins)
    plugins.push_back(attached._attachedPlugin);
  // Both results are computed before either is stored, so RAM and bus are replaced together.
  simulator::RAM ram = simulator::ramUpdateHardware(state._ram, plugins);
  auto [bus, note] = simulator::peripheralUpdateHardware(state._pers, plugins);
  state._ram = std::move(ram);
  state._pers = std::move(bus);
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(note);
}

Location cpuStartUp(NutState& state) {
  simulator::Peripherals pers =
      simulator::peripheralFlagSet(state._fi, state._pers, state._cycles, startUpFlag).first;
  pers._phineas = simulator::bumpTimerWake(std::move(pers._phineas), state._cycles);
  // Only a start at address 0 in mode Off sets the carry: display off gives true, display on gives
  // false. Otherwise the carry is kept. The display is read from the updated bus, which state does
  // not hold yet.
  if (state._cpuMode == CpuMode::Off && state._pc == 0)
    state._carry = !pers._lcd._lcdOn;
  state._pers = std::move(pers);
  return stateLocation(state);
}

void setWake(std::function<void()> action, NutState& state) {
  state._pers._phineas = simulator::wakeAction(std::move(state._pers._phineas), std::move(action));
}

bool ison(const NutState& state) { return state._pers._lcd._lcdOn; }

// Carry, cycle count, registers and stack are kept. The result is a copy of the display, already
// switched off.
simulator::LCD resetCPU(NutState& state) {
  state._pc = 0;
  state._cpuMode = CpuMode::Off;
  state._pers._lcd._lcdOn = false;
  return state._pers._lcd;
}

// The precedence is ignored, so the text never gains parentheses. Counter and cycles are decimal,
// registers hexadecimal with C first.
void showsPrec(std::string& out, int, const NutState& state) {
  out += "PC=";
  out += std::to_string(state._pc);
  out += state._carry ? " CY=True" : " CY=False";
  out += " CYCLES=";
  out += std::to_string(state._cycles);
  out += " C=";
  out += simulator::hex14(state._c);
  out += " A=";
  out += simulator::hex14(state._a);
  out += " B=";
  out += simulator::hex14(state._b);
  out += " LCD=";
  common::shows(out, 0, state._pers._lcd);
}

} // namespace vornale::debugger::target::nut
