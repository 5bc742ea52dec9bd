#pragma once
// The record of the return watch (see cpu_return_watch.hpp), for the
// sources that keep it: the watch's judgement, the trace of the return
// address through the registers and the processor's cycle, which picks
// the handlers by it.

#include "debugger/cpu/cpu_return_watch.hpp"
#include "simulator/util.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut::return_watch_detail {

using simulator::Word;

// The tags of a digit: where its value came from. A register's tags are a
// word laid out as the register, four bits for each of its digits; a return
// stack entry's, four bits for each of the address's digits.
enum DigitTag : std::uint8_t {
  // The call's return address, or a count from it.
  FromReturn = 1,
  // An address the stack held before the call, taken off by the callee.
  FromEarlier = 2,
  // An entry of the stack from before the call, still in its place there:
  // the callers' own frames.
  CallersFrame = 4,
  // A word the callee read (CXISA) through an address from those above:
  // the caller's inline words.
  ReadThrough = 8,
};

// The tag in every digit of a register's word, or of an entry's.
constexpr Word everyDigit(DigitTag tag) { return Word{0x11111111111111} * tag; }
constexpr AddressTrace everyAddressDigit(DigitTag tag) {
  return static_cast<AddressTrace>(0x1111 * tag);
}

// How far the watch follows the data registers that hold such digits: the
// oldest goes first, as if the callee had let it go.
inline constexpr std::size_t tracedDataRegisters = 32;

// Where the digits of the processor's data came from while a call is
// watched.
struct ReturnTrace {
  // A, B, C, M and N, in the order of their selectors.
  std::array<Word, 5> registers{};
  // The return stack's entries, the most recent first, as the state's
  // stack; the slots past its entries are 0.
  std::array<AddressTrace, 4> stack{};
  // The data registers (by their address) whose digits carry a tag.
  std::vector<std::pair<std::uint16_t, Word>> dataRegisters;
  // Whether a register or a data register carries a tag: the register
  // instructions are followed only then.
  bool registersHold = false;

  friend bool operator==(const ReturnTrace&, const ReturnTrace&) = default;
};

// A call the callee made once it took its return address off: the calls
// open before it, so that its return lands among them, and its return
// address.
struct CalleeCall {
  std::int64_t openBefore;
  std::uint16_t returnAddress;
};

// As many of the callee's calls as are kept at once: the oldest goes when
// a new one finds them all still to come back.
inline constexpr std::size_t keptCalleeCalls = 8;

struct ReturnWatch {
  // The calls open before the call.
  std::int64_t callerLevel = 0;
  std::uint16_t returnAddress = 0;
  std::uint16_t callSite = 0;
  // Whether the watched call has pushed its return address.
  bool called = false;
  WatchedCode code;
  // The callee's calls still to come back, the latest last.
  std::vector<CalleeCall> calleeCalls;
  ReturnTrace trace;
};

// Whether a register or a data register carries a tag.
inline bool registersCarryTags(const ReturnTrace& trace) {
  if (!trace.dataRegisters.empty())
    return true;
  for (const Word tags : trace.registers)
    if (tags != 0)
      return true;
  return false;
}

// Whether the watched state's registers carry tags, so that its register
// instructions are followed.
inline bool tracingRegisters(const WatchSlot& watch) { return watch->trace.registersHold; }

} // namespace vornale::debugger::target::nut::return_watch_detail
