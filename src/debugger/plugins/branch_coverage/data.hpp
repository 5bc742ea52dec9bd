#pragma once
// The records of the branch-coverage plug-in: the outcomes a branch can
// show, one instrumented branch with the outcomes it must show and those it
// has shown, and the plug-in's state, its breakpoints by identity and its
// branches by address.

#include "common/address.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/target/types.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string_view>

namespace vornale::debugger::plugin::branch_coverage {

// The name of the plug-in, dormant and active.
inline constexpr std::string_view myName = "branch-coverage";

// What a branch did when it was reached; an outcome set iterates in this
// order.
enum class Style : std::uint8_t {
  Taken,    // it went to its target
  NotTaken, // it fell through
};

using Styles = std::set<Style>;

struct BranchLocation {
  FullAddress _blAddress;
  // The instruction found at the address when it was instrumented.
  target::Instruction _blInstr;
  // The outcomes full coverage needs: both for a conditional branch, Taken
  // alone for one meant to be unconditional.
  Styles _blStyle;
  // The plug-in's breakpoint at the address.
  kernel::BPId _blBreakpoint;
  // The outcomes seen so far; empty when instrumented.
  Styles _blOccured;
};

struct BranchCoverage {
  std::map<kernel::BPId, kernel::Breakpoint> _bcBreakpoints;
  std::map<FullAddress, BranchLocation> _bcInstrumented;
};

inline const BranchCoverage newBranchCoverage{};

// Copies with one field replaced.
inline BranchLocation withBlAddress(BranchLocation location, FullAddress address) {
  location._blAddress = address;
  return location;
}
inline BranchLocation withBlInstr(BranchLocation location, target::Instruction instruction) {
  location._blInstr = instruction;
  return location;
}
inline BranchLocation withBlStyle(BranchLocation location, Styles styles) {
  location._blStyle = std::move(styles);
  return location;
}
inline BranchLocation withBlBreakpoint(BranchLocation location, kernel::BPId breakpoint) {
  location._blBreakpoint = breakpoint;
  return location;
}
inline BranchLocation withBlOccured(BranchLocation location, Styles styles) {
  location._blOccured = std::move(styles);
  return location;
}
inline BranchCoverage withBcBreakpoints(BranchCoverage coverage,
                                        std::map<kernel::BPId, kernel::Breakpoint> breakpoints) {
  coverage._bcBreakpoints = std::move(breakpoints);
  return coverage;
}
inline BranchCoverage withBcInstrumented(BranchCoverage coverage,
                                         std::map<FullAddress, BranchLocation> branches) {
  coverage._bcInstrumented = std::move(branches);
  return coverage;
}

} // namespace vornale::debugger::plugin::branch_coverage
