/*
 * Checks how breakpoint identifiers print and sort, how a list of breakpoints is split by kind,
 * how addresses go into a breakpoint and come back out, and how creation options are decoded. The
 * cases work on plain values with no target behind them. `userBreakpoint` supplies the starting
 * breakpoint for the address tests, which set an address on it and look at what else changed.
 * `condition` and `written` supply conditions that are compared by pointer, so the decoding tests
 * can tell which condition came through without parsing one.
 */
#include "debugger/kernel/breakpoint.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

// The two ends of the number range go into the ordering test, since a comparison that subtracts,
// or that gives the internal kinds reserved numbers, would go wrong there first.
constexpr std::int64_t maxNumber = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minNumber = std::numeric_limits<std::int64_t>::min();

TEST(BPId, Texts) {
  // Precedence 11 is that of a function argument in Haskell's `show`, where a negative number gets
  // parentheses; an identifier prints as a bare -1 even there.
  const std::pair<BPId, const char*> cases[] = {
      {BPNo{-1}, "-1"},   {BPNo{0}, "0"},       {BPNo{42}, "42"},
      {BPStep{}, "step"}, {BPExit{}, "exit()"}, {BPSemiHosting{}, "semi-hosting"},
  };
  for (const auto& [id, text] : cases)
    EXPECT_EQ(common::showPrec(11, id), text);
  EXPECT_EQ(common::show(std::vector<BPId>{BPNo{3}, BPStep{}}), "[3,step]");
  EXPECT_EQ(common::show(std::vector<BPId>{BPNo{-3}, BPExit{}}), "[-3,exit()]");
}

TEST(BPId, OrderedMapListsUserBreakpointsByNumberThenStepExitSemiHosting) {
  std::map<BPId, int> byId;
  // Inserted out of order, so the key order below can come from nothing but the comparison of the
  // identifiers.
  for (const BPId& id : std::vector<BPId>{BPSemiHosting{}, BPNo{maxNumber}, BPExit{}, BPNo{-1},
                                          BPStep{}, BPNo{0}, BPNo{minNumber}})
    byId[id] = 0;
  std::vector<BPId> keys;
  for (const auto& [id, unused] : byId)
    keys.push_back(id);
  EXPECT_EQ(keys, (std::vector<BPId>{BPNo{minNumber}, BPNo{-1}, BPNo{0}, BPNo{maxNumber}, BPStep{},
                                     BPExit{}, BPSemiHosting{}}));
  // The kind decides before the number does: even the greatest number comes before the step
  // breakpoint.
  EXPECT_LT(BPId{BPNo{maxNumber}}, BPId{BPStep{}});
  EXPECT_NE(BPId{BPNo{1}}, BPId{BPNo{2}});
}

TEST(BreakpointKeepStatus, Texts) {
  EXPECT_EQ(common::show(BreakpointKeepStatus::BreakpointKeep), "keep");
  EXPECT_EQ(common::showPrec(11, BreakpointKeepStatus::BreakpointDelete), "del");
}

using Element = std::pair<BPId, std::string>;
// The partition takes its element type as a template parameter and learns an element's identifier
// through this function.
BPId identityOf(const Element& e) { return e.first; }

TEST(PartitionBreakpoints, SplitsByKindKeepingTheFirstInternalOne) {
  // The exit and semi-hosting kinds occur twice with different texts, which shows which of the two
  // is kept. The user numbers 5, 1 and -2 are not ascending, so a sort would show too.
  const std::vector<Element> elements = {
      {BPNo{5}, "five"},           {BPExit{}, "first exit"},
      {BPStep{}, "step"},          {BPNo{1}, "one"},
      {BPExit{}, "second exit"},   {BPSemiHosting{}, "semi"},
      {BPSemiHosting{}, "semi 2"}, {BPNo{-2}, "minus two"},
  };
  const BreakpointKinds<Element> kinds = partitionBreakpoints(identityOf, elements);
  EXPECT_EQ(kinds.exitBreakpoint->second, "first exit");
  EXPECT_EQ(kinds.stepBreakpoint->second, "step");
  EXPECT_EQ(kinds.semiHostingBreakpoint->second, "semi");
  // List order is kept: the elements at 0, 3 and 7 have the numbers 5, 1 and -2. A negative number
  // still counts as a user breakpoint, and the second exit and semi-hosting elements do not end up
  // here.
  EXPECT_EQ(kinds.userBreakpoints, (std::vector<Element>{elements[0], elements[3], elements[7]}));
}

TEST(PartitionBreakpoints, EmptyListGivesNothing) {
  const BreakpointKinds<Element> kinds = partitionBreakpoints(identityOf, std::vector<Element>{});
  EXPECT_FALSE(kinds.stepBreakpoint);
  EXPECT_FALSE(kinds.exitBreakpoint);
  EXPECT_FALSE(kinds.semiHostingBreakpoint);
  EXPECT_TRUE(kinds.userBreakpoints.empty());
}

// Number 7, hit count 3, ignore count 2 and thread 1 all differ, so a setter that mixed up two
// fields would be noticed. No address is set, which the location test relies on.
Breakpoint userBreakpoint() {
  Breakpoint b;
  b.bpId = BPNo{7};
  b.bpActive = true;
  b.bpKeepStatus = BreakpointKeepStatus::BreakpointDelete;
  b.bpHitCount = 3;
  b.bpIgnoreCount = 2;
  b.bpThread = 1;
  return b;
}

TEST(SetbpAddress, StoresTheAddressAsACodeAddress) {
  // Data memory is given on purpose: the setter replaces the memory kind by code and keeps the
  // address and the bank.
  const FullAddress data{Address{0x1234}, MemoryKind::Data, Bank{2}};
  const Breakpoint b = setbpAddress(userBreakpoint(), data);
  EXPECT_EQ(b.bpAddress, (FullAddress{Address{0x1234}, MemoryKind::Code, Bank{2}}));
  EXPECT_EQ(b.bpId, BPId{BPNo{7}});
  EXPECT_EQ(b.bpKeepStatus, BreakpointKeepStatus::BreakpointDelete);
  EXPECT_EQ(b.bpHitCount, 3);
  EXPECT_EQ(b.bpIgnoreCount, 2);
  EXPECT_EQ(b.bpThread, 1);
  // A missing bank stays missing; the memory kind is again the one part that changes.
  const FullAddress noBank{Address{9}, MemoryKind::CpuInternal, std::nullopt};
  EXPECT_EQ(setbpAddress(userBreakpoint(), noBank).bpAddress,
            (FullAddress{Address{9}, MemoryKind::Code, std::nullopt}));
}

TEST(SetbpAddresses, TheFirstIsTheAddressTheOthersFollowAllInCodeSpace) {
  const auto at = [](std::uint64_t n, MemoryKind kind) {
    return FullAddress{Address{n}, kind, std::nullopt};
  };
  const Breakpoint b =
      setbpAddresses(userBreakpoint(),
                     {at(7, MemoryKind::Code), at(12, MemoryKind::Data), at(20, MemoryKind::Code)});
  // The first address goes into `bpAddress` and the rest, in order, into `bpMoreAddresses`;
  // `breakpointAddresses` joins the two again as 7, 12, 20.
  EXPECT_EQ(b.bpAddress, at(7, MemoryKind::Code));
  EXPECT_EQ(b.bpMoreAddresses,
            (std::vector<FullAddress>{at(12, MemoryKind::Code), at(20, MemoryKind::Code)}));
  EXPECT_EQ(breakpointAddresses(b),
            (std::vector<FullAddress>{at(7, MemoryKind::Code), at(12, MemoryKind::Code),
                                      at(20, MemoryKind::Code)}));
  EXPECT_EQ(b.bpHitCount, 3);
  // One address, or none, leaves no further ones.
  const Breakpoint one = setbpAddress(b, at(9, MemoryKind::Code));
  // `b` held three addresses, so this also shows that 12 and 20 are cleared and do not trail
  // behind the new 9.
  EXPECT_EQ(breakpointAddresses(one), (std::vector<FullAddress>{at(9, MemoryKind::Code)}));
  // An empty list takes away the address itself, not just the further ones, and
  // `breakpointAddresses` then gives an empty list.
  const Breakpoint none = setbpAddresses(b, {});
  EXPECT_FALSE(none.bpAddress);
  EXPECT_TRUE(none.bpMoreAddresses.empty());
  EXPECT_TRUE(breakpointAddresses(none).empty());
}

TEST(AddBreakpointLocation, ResolvesOnlyABreakpointWithAnAddress) {
  // Captured by reference, so the count is right even if the resolver is copied on its way in.
  int calls = 0;
  const auto resolve = [&calls](const Location& l) {
    ++calls;
    return l.locAdr._address._unAddress;
  };
  // With no address there is no location to build, so the breakpoint comes back with no result and
  // the resolver does not run.
  const auto [pending, none] = addBreakpointLocation(resolve, userBreakpoint());
  EXPECT_FALSE(none);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pending.bpId, BPId{BPNo{7}});

  const Breakpoint placed =
      setbpAddress(userBreakpoint(), FullAddress{Address{0x80}, MemoryKind::Code, Bank{1}});
  const auto [same, resolved] = addBreakpointLocation(resolve, placed);
  // Counts both calls together: none for the breakpoint without an address, one for this one.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(resolved, 0x80u);
  EXPECT_EQ(same.bpAddress, placed.bpAddress);
}

// Distinct conditions that nothing looks into: the decoder only moves them.
ParsedCondition condition(int n) {
  // The address of a tag is the identity of a condition: equal `n` give equal pointers, different
  // `n` different ones. `n` must be 0 to 3.
  static const int tags[4] = {};
  // The pointer shares ownership with `owner` while pointing at a tag, so releasing the last copy
  // never tries to delete the tag.
  static const auto owner = std::make_shared<int>(0);
  using Expression = ParsedCondition::element_type;
  return ParsedCondition(owner, reinterpret_cast<Expression*>(&tags[n]));
}

// The text is the number itself: `written(2)` is "2" with `condition(2)`, so one expected number
// checks both halves.
WrittenCondition written(int n) { return {std::to_string(n), condition(n)}; }

// The text a listing shows: as written, without the white space around it
// and the double quotes around a whole expression, which MI clients write.
TEST(WrittenCondition, KeepsTheTextAsWrittenWithinItsBlanksAndQuotes) {
  // Blanks inside the text stay. Outer blanks go before the quotes are looked for, as the third
  // row's blank follows its closing quote, and again after, as in the fourth row. A lone quote is
  // not a pair, and the last row starts with a single quote, so both are left as they are.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"count  >  2", "count  >  2"},
      {" \t count == 3  ", "count == 3"},
      {"\"count == 3\" ", "count == 3"},
      {"\"  x \"", "x"},
      {"\"", "\""},
      {"'\"'", "'\"'"},
  };
  for (const auto& [text, shown] : rows) {
    const WrittenCondition read = writtenCondition(text, condition(1));
    EXPECT_EQ(read.text, shown) << text;
    EXPECT_EQ(read.parsed, condition(1)) << text;
  }
}

TEST(AttributeDecode, Rows) {
  struct Row {
    const char* name;
    std::vector<BreakpointCreateAttribute> options;
    std::optional<std::int64_t> ignore;
    std::optional<std::int64_t> thread;
    // The number given to `written`, from which both the expected text and the expected pointer
    // are made.
    std::optional<int> condition;
    // The flags stand for ignore count, thread and condition, in that order.
    DecodedAttributesFailures failures;
  };
  // A valued option given more than once yields no value and sets its flag, even when the values
  // agree, as with 4 and 4. The other options still decode: the same row keeps thread 2.
  const Row rows[] = {
      {"empty", {}, std::nullopt, std::nullopt, std::nullopt, {}},
      {"temporary, disabled, one condition",
       {TemporaryBreakpoint{}, DisabledBreakpoint{}, BreakpointCondition{written(1)}},
       std::nullopt,
       std::nullopt,
       1,
       {}},
      {"two equal ignore counts and one thread",
       {BreakpointIgnore{4}, BreakpointSpecificThread{2}, BreakpointIgnore{4}},
       std::nullopt,
       2,
       std::nullopt,
       {true, false, false}},
      {"three conditions",
       {BreakpointCondition{written(1)}, BreakpointIgnore{9}, BreakpointCondition{written(2)},
        BreakpointCondition{written(3)}},
       9,
       std::nullopt,
       std::nullopt,
       {false, false, true}},
      {"two threads, payload-free options only otherwise",
       {HardwareBreakpoint{}, BreakpointSpecificThread{1}, TracePoint{},
        BreakpointSpecificThread{2}, AllowPendingBreakpoint{}},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {false, true, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The second argument is handed back beside the condition; a string serves here because it can
    // be compared.
    const auto [decoded, failures] = attributeDecode(row.options, std::string("context"));
    EXPECT_EQ(decoded._ignoreCountAttr, row.ignore);
    EXPECT_EQ(decoded._specificThreadAttr, row.thread);
    // An assertion that stops the row, because the checks below dereference the decoded condition.
    ASSERT_EQ(decoded._conditionExprAttr.has_value(), row.condition.has_value());
    if (row.condition) {
      EXPECT_EQ(decoded._conditionExprAttr->first.parsed, condition(*row.condition));
      EXPECT_EQ(decoded._conditionExprAttr->first.text, std::to_string(*row.condition));
      EXPECT_EQ(decoded._conditionExprAttr->second, "context");
    }
    EXPECT_EQ(failures, row.failures);
  }
}

TEST(AttributeDecode, NoValuedOptionsGiveNoBreakpointAttributes) {
  const auto [decoded, failures] = attributeDecode(
      std::vector<BreakpointCreateAttribute>{TemporaryBreakpoint{}}, ConditionContextFunction{});
  // The condition is checked for absence on both sides, while the other two attributes are
  // compared directly.
  const BreakpointAttributes& none = noBreakpointAttributes<ConditionContextFunction>;
  EXPECT_EQ(decoded._ignoreCountAttr, none._ignoreCountAttr);
  EXPECT_EQ(decoded._specificThreadAttr, none._specificThreadAttr);
  EXPECT_FALSE(none._conditionExprAttr);
  EXPECT_FALSE(decoded._conditionExprAttr);
  EXPECT_EQ(failures, DecodedAttributesFailures{});
}

TEST(HasOption, TestsPayloadFreeOptionsByAlternative) {
  // The option looked for comes second, so the search has to go past a valued option of another
  // alternative.
  const std::vector<BreakpointCreateAttribute> options = {BreakpointIgnore{1},
                                                          TemporaryBreakpoint{}};
  EXPECT_TRUE(hasOption(options, TemporaryBreakpoint{}));
  EXPECT_FALSE(hasOption(options, DisabledBreakpoint{}));
  EXPECT_FALSE(hasOption({}, TemporaryBreakpoint{}));
}

TEST(BreakpointColumns, TheSevenColumnsInListingOrder) {
  const std::vector<ColumnHeader> expected = {
      {7, -1, "number", "Num"},  {14, -1, "type", "Type"},       {4, -1, "disp", "Disp"},
      {3, -1, "enabled", "Enb"}, {12, -1, "Lua", "Lua/plug-in"}, {10, -1, "addr", "Address"},
      {0, 2, "what", "What"},
  };
  // Copied into a vector so that both sides have one type; a column added, dropped or moved then
  // fails like a changed one.
  EXPECT_EQ(std::vector<ColumnHeader>(breakpointColumns.begin(), breakpointColumns.end()),
            expected);
}

} // namespace
} // namespace vornale::debugger::kernel
