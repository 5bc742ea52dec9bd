/*
 * Checks the frame-state model and the helpers that work on call-frame instructions, without
 * encoding or decoding any bytes. States are built by chained setters, and bumpStack returns an
 * adjusted state that the tests compare with the one passed in. The remaining tests cover equality
 * of register rules, replacement of the addresses inside instructions, and the printed form of a
 * stack adjustment.
 */
#include "file/dwarf/cfi.hpp"

#include "file/dwarf/cfi_test_types.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::file::dwarf {
namespace cfi_test {
namespace {

using cfi_testing::internalErrorOf;
using cfi_testing::reg;
using cfi_testing::TestReg;
using Expr = XDwarfExpr<std::uint64_t>;
using Rule = RegisterRule<TestReg, Expr>;
using State = CFI<TestReg, Expr>;
using Instruction = DW_CFA<std::uint64_t, TestReg, std::string>;

// A missing entry does not count as zero: bumping by 4 must not create an entry of 4.
TEST(CallFrameModel, BumpingAStackWithoutEntryLeavesTheStateAlone) {
  const State bumped = bumpStack({StackIdent::CStack, 4}, emptyCFI<TestReg, Expr>());
  EXPECT_TRUE(bumped._dynamicOffset.empty());
  EXPECT_TRUE(bumped._registerRules.empty());
  EXPECT_FALSE(bumped._framePointer);
}

TEST(CallFrameModel, BumpingMovesOnlyTheNamedStack) {
  const State state = State{}
                          .dynamicOffset({{StackIdent::CStack, DynStackCount{10}},
                                          {StackIdent::CPUStack, DynStackCount{6}}})
                          .registerRules({{reg(3), RR_Offset{4}}})
                          .framePointer(reg(7));
  // The delta is signed: 6 - 2 leaves 4 on CPUStack, while CStack keeps its 10.
  const State bumped = bumpStack({StackIdent::CPUStack, -2}, state);
  EXPECT_EQ(std::get<DynStackCount>(bumped.dynamicOffset().at(StackIdent::CPUStack)).count, 4);
  EXPECT_EQ(std::get<DynStackCount>(bumped.dynamicOffset().at(StackIdent::CStack)).count, 10);
  EXPECT_EQ(bumped.registerRules(), state.registerRules());
  EXPECT_EQ(bumped.framePointer(), reg(7));
}

// INT64_MAX + 1 has to give INT64_MIN. Plain signed addition would be undefined behaviour here, so
// the bump must not rely on it.
TEST(CallFrameModel, BumpingWrapsInSixtyFourBits) {
  const State state = State{}.dynamicOffset({{StackIdent::CStack, DynStackCount{INT64_MAX}}});
  EXPECT_EQ(std::get<DynStackCount>(
                bumpStack({StackIdent::CStack, 1}, state).dynamicOffset().at(StackIdent::CStack))
                .count,
            INT64_MIN);
}

TEST(CallFrameModel, BumpingAnExpressionAdjustmentIsAnInternalError) {
  const State state = State{}.dynamicOffset(
      {{StackIdent::CStack, DynStackExprCFI<TestReg, Expr>{[](TestReg) { return Expr{}; }}}});
  // An expression has no count to add to. internalErrorOf returns "no failure" when nothing is
  // thrown, so this comparison also catches a bump that silently succeeds.
  EXPECT_EQ(internalErrorOf([&] {
              bumpStack({StackIdent::CStack, 1}, state);
            }),
            "bumpStack: the dynamic offset of CStack is an expression");
  // Only the entry of the bumped stack matters; the expression on CStack does no harm when
  // CPUStack is bumped.
  EXPECT_NO_THROW(bumpStack({StackIdent::CPUStack, 1}, state));
}

TEST(CallFrameModel, RulesAreEqualWhenAlternativeAndFieldsAgree) {
  EXPECT_EQ(Rule{RR_Offset{4}}, Rule{RR_Offset{4}});
  EXPECT_NE(Rule{RR_Offset{4}}, Rule{RR_Offset{5}});
  // Equal numbers are not enough: from here on, several pairs carry the same value and differ only
  // in the kind of rule.
  EXPECT_NE(Rule{RR_Offset{4}}, Rule{RR_OffsetInc{4}});
  EXPECT_NE(Rule{RR_Offset{4}}, Rule{RR_ValOffset{4}});
  EXPECT_NE(Rule{RR_SavedReturn{0}}, Rule{RR_SavedReturnInc{}});
  EXPECT_EQ(Rule{RR_Register<TestReg>{reg(2)}}, Rule{RR_Register<TestReg>{reg(2)}});
  EXPECT_NE(Rule{RR_Register<TestReg>{reg(2)}}, Rule{RR_Register<TestReg>{reg(3)}});
  const Expr lit1 = DwarfExpr<std::uint64_t>({op<std::uint64_t>(OpKind::DW_OP_lit1)});
  EXPECT_EQ(Rule{RR_Expr<Expr>{lit1}}, Rule{RR_Expr<Expr>{lit1}});
  EXPECT_NE(Rule{RR_Expr<Expr>{lit1}}, Rule{RR_ValExpr<Expr>{lit1}});
  // A default-constructed expression differs from one that holds an operation.
  EXPECT_NE(Rule{RR_Expr<Expr>{lit1}}, Rule{RR_Expr<Expr>{}});
}

TEST(CallFrameModel, AddressMappingChangesOnlySetLoc) {
  const CFA<std::uint64_t, TestReg, std::string> list{
      {DW_CFA_set_loc<std::string>{"a"}, DW_CFA_advance_loc{3}, DW_CFA_nop{}}};
  // "a" has size 1, so its address becomes 1 + 40 = 41. The mapping also changes the address type,
  // from string to std::size_t.
  const auto mapped = mapAddress([](const std::string& a) { return a.size() + 40; }, list);
  const CFA<std::uint64_t, TestReg, std::size_t> expected{
      {DW_CFA_set_loc<std::size_t>{41}, DW_CFA_advance_loc{3}, DW_CFA_nop{}}};
  EXPECT_EQ(mapped, expected);
  const Instruction def = DW_CFA_def_cfa<TestReg>{reg(1), 2};
  // def_cfa carries no address, so it comes back with its fields intact even though the
  // replacement, 7, has another type than the original string addresses.
  EXPECT_EQ(std::get<DW_CFA_def_cfa<TestReg>>(replaceAddress(7, def)),
            (DW_CFA_def_cfa<TestReg>{reg(1), 2}));
  EXPECT_EQ(replaceAddress(std::string("b"), list),
            (CFA<std::uint64_t, TestReg, std::string>{
                {DW_CFA_set_loc<std::string>{"b"}, DW_CFA_advance_loc{3}, DW_CFA_nop{}}}));
}

TEST(CallFrameModel, DynamicStackAdjustmentTextForm) {
  using Dyn = DynStackCFI<TestReg, Expr>;
  // Neither the high precedence nor the minus sign puts parentheses around the text.
  EXPECT_EQ(common::showPrec(11, Dyn{DynStackCount{-8}}), "dynamic stack CFI: -8");
  EXPECT_EQ(common::show(Dyn{DynStackCount{12}}), "dynamic stack CFI: 12");
  // The text for an expression is fixed, so printing works although no function has been set.
  EXPECT_EQ(common::show(Dyn{DynStackExprCFI<TestReg, Expr>{}}), "dynamic stack CFI: DWARF expr");
}

} // namespace
} // namespace cfi_test
} // namespace vornale::file::dwarf
