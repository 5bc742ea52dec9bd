/*
 * Pins down the exact text of stack frames and their parts, and the failures of the field readers
 * of `BlockSlots`. Expected strings are assembled from `sizeText`, so the nested size records are
 * spelled in one place. Forms are checked at top level and, for slots, dynamic parts and one
 * block, also as an argument, where parentheses appear. The last test reads fields from
 * alternatives that have them and from others that do not.
 */
#include "translator/compiler/cg/stack_data.hpp"

#include "common/base_types.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::stack_data_test {
namespace {

using test_targets::PairReg;
using type_test::expectInternalError;
using Slot = BlockSlots<PairReg>;
using R = StackRegionIdent;

common::StorageSize bytes(std::uint64_t n) { return {n}; }

// "StorageSize {unStorageSize = n}"
std::string sizeText(std::uint64_t n) {
  return "StorageSize {unStorageSize = " + std::to_string(n) + "}";
}

// Variable 3 at byte 2 of the automatic area, which shows as `(varIdentSSA #3,(2,AutoArea))`.
VariablePlaces oneVariable() {
  VariablePlaces places;
  places.emplace(il::VarIdentSSA{3}, std::pair{expr::Expr(expr::Value{2}), R::AutoArea});
  return places;
}

// The empty frames still name all three fields; an empty map reads `fromList []`.
TEST(StackFramesText, NoFramesShowThreeEmptyMaps) {
  EXPECT_EQ(common::show(noStackFrames<PairReg>),
            "StackFrames {stacks = fromList [], variables = fromList [], inStack = fromList []}");
}

// Slots and RegisterSlots show as records with field names, the other alternatives as a
// constructor name followed by its values. The variant itself adds nothing to the text.
TEST(StackFramesText, SlotsShowInTheirAlternativesForms) {
  struct Case {
    Slot slots;
    std::string top;
    std::string argument;
  };
  // r1 comes before p23 although the case below lists p23 first: the map sorts its registers by
  // the order of the enumeration.
  const std::string regs = "RegisterSlots {registerBlockSize = " + sizeText(3) +
                           ", registerOffsets = fromList [(r1," + sizeText(0) + "),(p23," +
                           sizeText(1) + ")]}";
  const std::vector<Case> cases = {
      {Slots{bytes(0)}, "Slots {slotPointer = " + sizeText(0) + "}",
       "(Slots {slotPointer = " + sizeText(0) + "})"},
      {SomeSpace{bytes(4)}, "SomeSpace (" + sizeText(4) + ")", "(SomeSpace (" + sizeText(4) + "))"},
      // Both fields parenthesised, the empty map too.
      {AutoSlots{{}, bytes(0)}, "AutoSlots (fromList []) (" + sizeText(0) + ")",
       "(AutoSlots (fromList []) (" + sizeText(0) + "))"},
      {AutoSlots{oneVariable(), bytes(4)},
       "AutoSlots (fromList [(varIdentSSA #3,(2,AutoArea))]) (" + sizeText(4) + ")",
       "(AutoSlots (fromList [(varIdentSSA #3,(2,AutoArea))]) (" + sizeText(4) + "))"},
      {DynamicSlots{}, "DynamicSlots []", "(DynamicSlots [])"},
      {DynamicSlots{{Spill{bytes(8)}, CallBlock{bytes(4)}}},
       "DynamicSlots [Spill (" + sizeText(8) + "),CallBlock (" + sizeText(4) + ")]",
       "(DynamicSlots [Spill (" + sizeText(8) + "),CallBlock (" + sizeText(4) + ")])"},
      // The size before the offsets, the registers in their order.
      {RegisterSlots<PairReg>{bytes(3), {{PairReg::p23, bytes(1)}, {PairReg::r1, bytes(0)}}}, regs,
       "(" + regs + ")"},
      {RegisterSlots<PairReg>{},
       "RegisterSlots {registerBlockSize = " + sizeText(0) + ", registerOffsets = fromList []}",
       "(RegisterSlots {registerBlockSize = " + sizeText(0) + ", registerOffsets = fromList []})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(c.slots), c.top);
    // Precedence 11 asks for the form used as a constructor's argument, which puts parentheses
    // around records as well as plain constructors.
    EXPECT_EQ(common::showPrec(11, c.slots), c.argument);
  }
}

TEST(StackFramesText, DynamicPartsShowTheirKindAndSize) {
  struct Case {
    Dynamic part;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Spill{bytes(1)}, "Spill (" + sizeText(1) + ")"},
      {CallBlock{bytes(2)}, "CallBlock (" + sizeText(2) + ")"},
      {StackGarbage{bytes(3)}, "StackGarbage (" + sizeText(3) + ")"},
      {Temporary{bytes(4)}, "Temporary (" + sizeText(4) + ")"},
      {ReturnSpace{bytes(5)}, "ReturnSpace (" + sizeText(5) + ")"},
  };
  // The sizes in the table run from 1 to 5 in step with this counter, so a case added or moved
  // must keep that sequence.
  std::uint64_t n = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(common::show(c.part), c.text);
    EXPECT_EQ(common::showPrec(11, c.part), "(" + c.text + ")");
    EXPECT_EQ(dynamicSize(c.part).unStorageSize, n++);
  }
}

// An absent alignment shows as `Nothing`, a present one as `Just` with the record in parentheses.
TEST(StackFramesText, BlocksShowTheirParameterAlignmentAsAnOptional) {
  const StackBlock<PairReg> autoArea{R::AutoArea, Slots{bytes(0)}, Alignment{2}, std::nullopt};
  const std::string autoText =
      "StackBlock {blockKey = AutoArea, blockSlots = Slots {slotPointer = " + sizeText(0) +
      "}, blockAlign = Alignment {alignTo = 2}, blockParamAlign = Nothing}";
  EXPECT_EQ(common::show(autoArea), autoText);
  EXPECT_EQ(common::showPrec(11, autoArea), "(" + autoText + ")");

  // The two alignments differ, 1 for the block and 4 for its parameters, so swapping the fields
  // would change the text.
  const StackBlock<PairReg> params{R::ParametersIn, Slots{bytes(6)}, Alignment{1}, Alignment{4}};
  EXPECT_EQ(
      common::show(params),
      "StackBlock {blockKey = ParametersIn, blockSlots = Slots {slotPointer = " + sizeText(6) +
          "}, blockAlign = Alignment {alignTo = 1}, blockParamAlign = Just (Alignment "
          "{alignTo = 4})}");
}

// Maps are sorted by key whatever the order of insertion, while `stackRegionOrder` keeps the order
// it was given. That list, not the map, therefore tells how the regions of a stack follow each
// other.
TEST(StackFramesText, MapsShowInKeyOrderAndListsInTheirOwn) {
  const auto block = [](R r) {
    return StackBlock<PairReg>{r, Slots{bytes(0)}, Alignment{1}, std::nullopt};
  };
  const auto blockText = [](const std::string& r) {
    return "StackBlock {blockKey = " + r + ", blockSlots = Slots {slotPointer = " + sizeText(0) +
           "}, blockAlign = Alignment {alignTo = 1}, blockParamAlign = Nothing}";
  };
  // AutoArea is listed and inserted first, yet ParametersIn is declared earlier in the
  // enumeration. The list shows `[AutoArea,ParametersIn]` and the map starts with ParametersIn.
  Stack<PairReg> stack{{R::AutoArea, R::ParametersIn}, {}};
  stack.stackRegions.emplace(R::AutoArea, block(R::AutoArea));
  stack.stackRegions.emplace(R::ParametersIn, block(R::ParametersIn));
  const std::string stackText = "Stack {stackRegionOrder = [AutoArea,ParametersIn], stackRegions = "
                                "fromList [(ParametersIn," +
                                blockText("ParametersIn") + "),(AutoArea," + blockText("AutoArea") +
                                ")]}";
  EXPECT_EQ(common::show(stack), stackText);

  StackFrames<PairReg> frames{{}, oneVariable(), {}};
  // CPUStack goes in first but shows second, because CStack is the smaller key.
  frames.stacks.emplace(StackIdent::CPUStack, Stack<PairReg>{});
  frames.stacks.emplace(StackIdent::CStack, stack);
  // `inStack` is filled by hand and names ReturnAddress on a CPUStack that has no regions. Showing
  // frames does not compare the three maps with each other, so this prints as it stands.
  frames.inStack[R::ReturnAddress] = {StackIdent::CPUStack};
  frames.inStack[R::ParametersIn] = {StackIdent::CStack};
  EXPECT_EQ(common::show(frames.inStack),
            "fromList [(ParametersIn,[CStack]),(ReturnAddress,[CPUStack])]");
  EXPECT_EQ(common::show(frames),
            "StackFrames {stacks = fromList [(CStack," + stackText +
                "),(CPUStack,Stack {stackRegionOrder = [], stackRegions = fromList []})], "
                "variables = fromList [(varIdentSSA #3,(2,AutoArea))], inStack = fromList "
                "[(ParametersIn,[CStack]),(ReturnAddress,[CPUStack])]}");
}

// Each reader returns the field when the variant holds the matching alternative and otherwise
// fails with the name of the field it was asked for.
TEST(SlotsFields, FieldsOfOneAlternativeFailOnTheOthers) {
  // Declared as `Slot` because the readers deduce the register type from the whole variant; a bare
  // `AutoSlots` would not match their parameter.
  const Slot autoSlots = AutoSlots{{}, bytes(0)};
  const Slot slots = Slots{bytes(7)};
  const Slot regs = RegisterSlots<PairReg>{bytes(2), {{PairReg::r0, bytes(1)}}};
  const Slot dynamic = DynamicSlots{};
  const Slot space = SomeSpace{bytes(4)};

  EXPECT_EQ(slotPointer(slots).unStorageSize, 7u);
  EXPECT_EQ(registerBlockSize(regs).unStorageSize, 2u);
  EXPECT_EQ(registerOffsets(regs).at(PairReg::r0).unStorageSize, 1u);

  struct Case {
    std::function<void()> call;
    std::string field;
  };
  // `slotPointer` is tried on all four alternatives that lack it, the two register fields on two
  // alternatives each. The results can be dropped, as the calls are expected to throw before
  // returning.
  const std::vector<Case> cases = {
      {[&] { slotPointer(autoSlots); }, "slotPointer"},
      {[&] { slotPointer(regs); }, "slotPointer"},
      {[&] { slotPointer(dynamic); }, "slotPointer"},
      {[&] { slotPointer(space); }, "slotPointer"},
      {[&] { registerBlockSize(slots); }, "registerBlockSize"},
      {[&] { registerBlockSize(space); }, "registerBlockSize"},
      {[&] { registerOffsets(slots); }, "registerOffsets"},
      {[&] { registerOffsets(autoSlots); }, "registerOffsets"},
  };
  for (const auto& c : cases)
    expectInternalError(c.call, "internal error: No match in record selector " + c.field);
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_data_test
