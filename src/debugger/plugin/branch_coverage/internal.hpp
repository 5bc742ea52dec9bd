#pragma once
// The pure table work of the branch-coverage plug-in: the outcomes a branch
// must show, the branches to instrument from the program's instructions by
// attribute, and the plug-in's state from the branches instrumented.

#include "debugger/plugin/branch_coverage/data.hpp"
#include "object/i_attr.hpp"

#include <map>
#include <utility>
#include <vector>

namespace vornale::debugger::plugin::branch_coverage {

// The program's instruction addresses by attribute.
using AttributeTable = std::map<translator::IAttr, std::vector<FullAddress>>;

// {Taken} for IA_Uncond, {Taken, NotTaken} for IA_Cond; an internal error
// for an attribute that marks no branch.
Styles expectedStyles(translator::IAttr attribute);

// Every address with the outcomes its attribute needs, in ascending
// attribute order (unconditional branches first), each list in its order.
// An empty list is skipped, whatever its attribute.
std::vector<std::pair<FullAddress, Styles>> branchesToInstrument(const AttributeTable& table);

// Whether the table holds no address at all.
bool noBranchesFound(const AttributeTable& table);

// A branch whose breakpoint was placed: the breakpoint, and the branch.
using InstrumentedBranch =
    std::pair<std::pair<kernel::BPId, kernel::Breakpoint>, std::pair<FullAddress, BranchLocation>>;

// The two maps built apart from the entries; a later entry replaces an
// earlier one with the same key in its map.
BranchCoverage buildBranchCoverage(const std::vector<InstrumentedBranch>& branches);

inline bool containsNotTaken(const Styles& styles) { return styles.contains(Style::NotTaken); }

} // namespace vornale::debugger::plugin::branch_coverage
