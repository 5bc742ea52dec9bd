#include "debugger/cpu/cpu_registers.hpp"

#include "simulator/util.hpp"

namespace vornale::debugger::target::nut {

namespace in = translator::target::nut;

namespace {

constexpr unsigned registerDigits = 14;

// C := C op A. After an instruction that left BugCY the result's digit 0
// also lands in digit 13 of both C and A.
template <typename Operation> RunState logic(NutState& state, Operation operation) {
  const Word r = operation(state._c, state._a);
  if (state._cpuMode == CpuMode::BugCY) {
    const Word sign = (r & 0xF) << 52;
    state._c = simulator::mask52(r) | sign;
    state._a = simulator::mask52(state._a) | sign;
  } else {
    state._c = r;
  }
  return completeOrdinary(state);
}

} // namespace

RunState executeRegister(const in::CLRST&, NutState& state) {
  state._stl = 0;
  return completeOrdinary(state);
}

RunState executeRegister(const in::CLRABC&, NutState& state) {
  state._a = 0;
  state._b = 0;
  state._c = 0;
  return completeOrdinary(state);
}

RunState executeRegister(const in::SETHEX& instr, NutState& state) {
  state._hexmode = instr.hex;
  return completeOrdinary(state);
}

RunState executeRegister(const in::RCR<std::uint16_t>& instr, NutState& state) {
  // The decoder gives counts up to 15; rotating by the count modulo the
  // register's digits keeps both shifts within the word.
  const unsigned n = instr.value % registerDigits;
  state._c = simulator::mask56((state._c >> (4 * n)) | (state._c << (4 * (registerDigits - n))));
  return completeOrdinary(state);
}

RunState executeRegister(const in::AND&, NutState& state) {
  return logic(state, [](Word c, Word a) { return c & a; });
}

RunState executeRegister(const in::OR&, NutState& state) {
  return logic(state, [](Word c, Word a) { return c | a; });
}

} // namespace vornale::debugger::target::nut
