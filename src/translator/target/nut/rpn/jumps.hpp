#pragma once
// Jumps to numbered labels: which label every numbered GTO and XEQ reaches,
// the shortest form that reaches it, and the distance in that form.

#include "translator/target/nut/rpn/instruction.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace vornale::translator::target::nut::rpn {

// How a program measures and encodes its jumps: in RAM by registers of 7
// bytes and bytes within a register, in a module (ROM) by bytes.
struct JumpRules {
  // The distance d (bytes) does not fit the two-byte form.
  bool (*longp)(std::int64_t d);
  // The displacement word of a jump form of 2 or 3 bytes over distance d.
  std::uint64_t (*encodeIt)(std::int64_t size, std::int64_t d);
  // The largest distance, either way, that the three-byte form holds.
  std::int64_t longLimit;
  // Whether every numbered jump needs its label. Module code cannot be
  // changed once built; the calculator compiles the jumps of a program in
  // RAM when it first runs them, and until then holds a jump whose label it
  // has not found with a distance of 0 (the encoding of distance 0).
  bool labelsRequired;
};

extern const JumpRules ramJumps;
extern const JumpRules romJumps;

// The jump data of one node of the distance model: a numbered label, a
// numbered jump or a run of other steps; the size is (current, largest).
struct InstrInfo {
  RpnInstr rpn;
  std::optional<std::int64_t> destination;
  std::int64_t offset;
  std::pair<std::int64_t, std::int64_t> size;
  friend bool operator==(const InstrInfo&, const InstrInfo&) = default;
};

// The program with every numbered GTO and XEQ resolved to its form and
// displacement, contexts kept; or the messages, each at the position of
// its step, about jumps without a label (where the rules require labels;
// one per step text), jumps too long for the long form, and machine-code
// steps (which have no size in bytes) before a numbered label or jump.
std::expected<Program, Messages> jumpOptimize(const JumpRules& rules, const Program& program);

} // namespace vornale::translator::target::nut::rpn
