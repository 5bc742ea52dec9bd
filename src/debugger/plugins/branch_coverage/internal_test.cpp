/*
 * Checks the tables behind the plugin: which attributes yield branches to watch, which outcomes
 * each branch must show, and how instrumented branches become the two maps of the coverage state.
 * It also covers how plugin records compare and print, and the functions that replace one field of
 * a branch record. No driver or core is involved; the tests build plain values and compare
 * results, and calls that must fail go through internalErrorOf.
 */
#include "debugger/plugins/branch_coverage/internal.hpp"

#include "debugger/cpu/decode.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/kernel/scripts/plugin.hpp"
#include "debugger/kernel/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::debugger::plugin::branch_coverage {
namespace {

namespace in = translator::target::nut;
using kernel::BPId;
using kernel::BPNo;
using translator::IAttr;

FullAddress code(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

const Styles both{Style::Taken, Style::NotTaken};

// Expects both outcomes and has seen none. The instruction is only compared here; nothing asks
// whether it would jump.
BranchLocation branchAt(FullAddress address, std::int64_t breakpoint) {
  return BranchLocation{address, target::Instruction{in::WPTOG{}}, both, BPNo{breakpoint}, {}};
}

// The address and the number go into both the breakpoint and the branch record, and must agree
// because the two maps are built from them.
InstrumentedBranch instrumented(FullAddress address, std::int64_t number) {
  kernel::Breakpoint breakpoint;
  breakpoint.bpId = BPNo{number};
  breakpoint.bpAddress = address;
  return {{BPNo{number}, breakpoint}, {address, branchAt(address, number)}};
}

TEST(PluginRecords, ComparedAndOrderedByNameAlone) {
  const lua::Plugin a{"same", [](const kernel::KernelState& s) { return s; }};
  // One record has a function and the other has none, so their equality must come from the name.
  const lua::Plugin b{"same", nullptr};
  EXPECT_EQ(a, b);
  const auto named = [](std::string name) { return lua::Plugin{std::move(name), nullptr}; };
  EXPECT_LT(named("alpha"), named("beta"));
  // Strings compare by character code, so upper case sorts first: B is 66 and a is 97.
  EXPECT_LT(named("B"), named("a"));
  EXPECT_EQ((lua::DormantPlugin{"x", nullptr}), (lua::DormantPlugin{"x", nullptr}));
}

TEST(PluginRecords, TextFormsAreTheNamesInBrackets) {
  EXPECT_EQ(lua::pluginText(lua::DormantPlugin{std::string(myName), nullptr}), "branch-coverage");
  const std::vector<lua::Plugin> two{{"a", nullptr}, {"b", nullptr}};
  EXPECT_EQ(lua::pluginListText(two), "[a,b]");
  EXPECT_EQ(lua::pluginListText(std::vector<lua::DormantPlugin>{}), "[]");
}

TEST(BranchRecords, AccessorsReplaceOneFieldAndKeepTheOthers) {
  const BranchLocation fresh = branchAt(code(0x10), 3);
  EXPECT_TRUE(fresh._blOccured.empty());
  // Differs from the old address in number, memory kind and bank, so a partly replaced address
  // would be noticed.
  const FullAddress moved{Address{0x2345}, MemoryKind::Data, Bank{2}};
  const BranchLocation changed = withBlAddress(fresh, moved);
  EXPECT_EQ(changed._blAddress, moved);
  EXPECT_EQ(changed._blInstr, fresh._blInstr);
  EXPECT_EQ(changed._blStyle, fresh._blStyle);
  EXPECT_EQ(changed._blBreakpoint, fresh._blBreakpoint);
  EXPECT_EQ(changed._blOccured, fresh._blOccured);
  // Comparing with _blStyle works because branchAt expects both outcomes, the same set that is
  // passed in here.
  EXPECT_EQ(withBlOccured(fresh, both)._blOccured, fresh._blStyle);
  EXPECT_TRUE(newBranchCoverage._bcBreakpoints.empty());
  EXPECT_TRUE(newBranchCoverage._bcInstrumented.empty());
}

TEST(BranchTable, BranchesToInstrumentByAttributeThenListOrder) {
  const FullAddress a1 = code(0x30), a2 = code(0x10), u = code(0x40), c = code(0x05);
  struct Case {
    AttributeTable table;
    std::vector<std::pair<FullAddress, Styles>> branches;
    bool none;
  };
  // Addresses of one attribute keep their list order, so 0x30 stays ahead of 0x10. In the fourth
  // case the unconditional branch comes out first although it is written second. An attribute with
  // an empty list adds nothing, even one that marks no branch.
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{{IAttr::IA_Cond, {}}}, {}, true},
      {{{IAttr::IA_Cond, {a1, a2}}}, {{a1, both}, {a2, both}}, false},
      {{{IAttr::IA_Cond, {c}}, {IAttr::IA_Uncond, {u}}}, {{u, {Style::Taken}}, {c, both}}, false},
      {{{IAttr::IA_Data1, {}}, {IAttr::IA_Cond, {c}}}, {{c, both}}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(branchesToInstrument(cases[i].table), cases[i].branches) << "case " << i;
    EXPECT_EQ(noBranchesFound(cases[i].table), cases[i].none) << "case " << i;
  }
}

TEST(BranchTable, AnAttributeThatMarksNoBranchIsAnInternalError) {
  // The same attribute is accepted with an empty list in the test above; a single address makes it
  // an error.
  EXPECT_TRUE(internalErrorOf([] { branchesToInstrument({{IAttr::IA_Data1, {code(1)}}}); }));
  EXPECT_TRUE(internalErrorOf([] { expectedStyles(IAttr::IA_Empty); }));
  EXPECT_EQ(expectedStyles(IAttr::IA_Uncond), Styles{Style::Taken});
}

TEST(BranchTable, CoverageKeepsEveryBreakpointAndTheLaterBranchOfAnAddress) {
  // The numbers differ, so both breakpoints are kept; the address is the same, so the record of 4
  // replaces that of 3.
  const BranchCoverage coverage =
      buildBranchCoverage({instrumented(code(0x10), 3), instrumented(code(0x10), 4)});
  EXPECT_EQ(coverage._bcBreakpoints.size(), 2u);
  EXPECT_TRUE(coverage._bcBreakpoints.contains(BPId{BPNo{3}}));
  EXPECT_TRUE(coverage._bcBreakpoints.contains(BPId{BPNo{4}}));
  ASSERT_EQ(coverage._bcInstrumented.size(), 1u);
  EXPECT_EQ(coverage._bcInstrumented.at(code(0x10))._blBreakpoint, BPId{BPNo{4}});
  EXPECT_TRUE(buildBranchCoverage({})._bcInstrumented.empty());
}

TEST(BranchTable, CoverageWalksBranchesInAscendingAddressOrder) {
  // Addresses fall while numbers rise, so ascending addresses can come neither from the input
  // order nor from the numbers.
  const BranchCoverage coverage = buildBranchCoverage(
      {instrumented(code(0x30), 1), instrumented(code(0x20), 2), instrumented(code(0x10), 3)});
  std::vector<FullAddress> order;
  for (const auto& [address, branch] : coverage._bcInstrumented)
    order.push_back(address);
  EXPECT_EQ(order, (std::vector<FullAddress>{code(0x10), code(0x20), code(0x30)}));
}

TEST(BranchTable, NotTakenMembership) {
  EXPECT_FALSE(containsNotTaken({}));
  EXPECT_FALSE(containsNotTaken({Style::Taken}));
  EXPECT_TRUE(containsNotTaken({Style::NotTaken}));
  // Asks for membership, not equality: NotTaken counts even when Taken is there as well.
  EXPECT_TRUE(containsNotTaken(both));
}

} // namespace
} // namespace vornale::debugger::plugin::branch_coverage
