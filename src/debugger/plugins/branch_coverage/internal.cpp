/*
 * Does the table steps on either side of breakpoint placement: before it, addresses grouped by
 * attribute become a flat work list; after it, the placed branches become the two maps that hits
 * and the report work on.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::debugger::plugin::branch_coverage {

using translator::IAttr;

Styles expectedStyles(IAttr attribute) {
  switch (attribute) {
  case IAttr::IA_Uncond: return {Style::Taken};
  case IAttr::IA_Cond: return {Style::Taken, Style::NotTaken};
  default:
    common::internalError("branch coverage: attribute " +
                          std::to_string(static_cast<int>(attribute)) + " marks no branch");
  }
}

std::vector<std::pair<FullAddress, Styles>> branchesToInstrument(const AttributeTable& table) {
  std::vector<std::pair<FullAddress, Styles>> branches;
  for (const auto& [attribute, addresses] : table) {
    // Skipped before expectedStyles is asked, so an attribute that marks no branch raises the
    // error only when it has addresses.
    if (addresses.empty())
      continue;
    const Styles styles = expectedStyles(attribute);
    // With IA_Uncond at {a} and IA_Cond at {b, c}, the list is a with {Taken}, then b and c with
    // both outcomes.
    for (const FullAddress& address : addresses)
      branches.emplace_back(address, styles);
  }
  return branches;
}

bool noBranchesFound(const AttributeTable& table) {
  // An attribute may be present with an empty list, so a table that has keys can still hold no
  // branch.
  for (const auto& [attribute, addresses] : table)
    if (!addresses.empty())
      return false;
  return true;
}

BranchCoverage buildBranchCoverage(const std::vector<InstrumentedBranch>& branches) {
  BranchCoverage coverage;
  for (const auto& [breakpoint, branch] : branches) {
    coverage._bcBreakpoints.insert_or_assign(breakpoint.first, breakpoint.second);
    coverage._bcInstrumented.insert_or_assign(branch.first, branch.second);
  }
  return coverage;
}

} // namespace vornale::debugger::plugin::branch_coverage
