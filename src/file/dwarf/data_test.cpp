/*
 * Checks how the DWARF integer wrappers print, how ranges of them run, and what a malformed-input
 * report writes and returns. CapturedDiagnostics is created before badDWARF is called, so that the
 * reported line can be read back from it.
 */
#include "file/dwarf/data.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::file::dwarf {
namespace {

using common::show;
using common::showPrec;

TEST(DwarfValueTypes, ShowInRecordFormParenthesisedAsArguments) {
  EXPECT_EQ(show(RefDIE{12}), "RefDIE {refNode = 12}");
  EXPECT_EQ(show(MachineAddress{4096}), "MachineAddress {unMachineAddress = 4096}");
  EXPECT_EQ(show(MachineAddress{-1}), "MachineAddress {unMachineAddress = -1}");
  EXPECT_EQ(show(LocationListIndex{7}), "LocationListIndex {unLocationListIndex = 7}");
  EXPECT_EQ(showPrec(11, RangeListIndex{0}), "(RangeListIndex {unRangeListIndex = 0})");
  EXPECT_EQ(showPrec(11, MachineAddress{-3}), "(MachineAddress {unMachineAddress = -3})");
}

TEST(DwarfValueTypes, IndexRangesRunAsIntegerRanges) {
  EXPECT_EQ(valueRange(RangeListIndex{3}, RangeListIndex{5}),
            (std::vector<RangeListIndex>{{3}, {4}, {5}}));
  EXPECT_TRUE(valueRange(RangeListIndex{5}, RangeListIndex{3}).empty());
  // Starts and ends at the largest integer: valueRange leaves its loop once i equals last, before
  // an increment that would overflow, so one element comes back.
  EXPECT_EQ(valueRange(MachineAddress{INT64_MAX}, MachineAddress{INT64_MAX}).size(), 1u);
  EXPECT_LT(LocationListIndex{1}, LocationListIndex{2});
}

TEST(BadDWARF, ReportsTheMessageAndYieldsTheFallback) {
  const common::testing::CapturedDiagnostics diagnostics;
  const int v = badDWARF("cannot lookup reference", 42);
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"bad DWARF: cannot lookup reference"});
  EXPECT_EQ(v, 42);
}

} // namespace
} // namespace vornale::file::dwarf
