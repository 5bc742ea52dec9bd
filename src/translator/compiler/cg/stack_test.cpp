#include "translator/compiler/cg/stack.hpp"

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::stack_test {
namespace {

using test_targets::PairReg;
using type_test::expectInternalError;
using Frames = StackFrames<PairReg>;
using R = StackRegionIdent;

const std::vector<R> everyRegion = common::allValues<R>();

StackDescription describe(StackIdent s, std::vector<R> order, std::uint64_t align = 2,
                          std::optional<Alignment> paramAlign = std::nullopt,
                          std::uint64_t adjust = 0) {
  return {s, Alignment{align}, paramAlign, std::move(order), common::StorageSize{adjust}};
}

std::string sizeText(std::uint64_t n) {
  return "StorageSize {unStorageSize = " + std::to_string(n) + "}";
}

// The slots each region starts with, written out.
std::string initialSlotsText(R r, std::uint64_t adjust) {
  switch (r) {
  case R::SavedRegisters:
  case R::SavedRegisters2:
    return "RegisterSlots {registerBlockSize = " + sizeText(0) + ", registerOffsets = fromList []}";
  case R::SpillAndParameters: return "DynamicSlots []";
  case R::StackPointerAdjust: return "SomeSpace (" + sizeText(adjust) + ")";
  default: return "Slots {slotPointer = " + sizeText(0) + "}";
  }
}

std::string heldBy(R r, int n) {
  return "internal error: stackOf: region " + common::show(r) + " held by " + std::to_string(n) +
         " stacks";
}

TEST(NewStackFrames, ShowsEveryDescribedRegionWithItsInitialBlock) {
  const Frames frames = newStackFrames<PairReg>(
      {describe(StackIdent::CStack, {R::ParametersIn, R::StackPointerAdjust}, 2, Alignment{4}, 3)},
      {});
  EXPECT_EQ(
      common::show(frames),
      "StackFrames {stacks = fromList [(CStack,Stack {stackRegionOrder = "
      "[ParametersIn,StackPointerAdjust], stackRegions = fromList [(ParametersIn,StackBlock "
      "{blockKey = ParametersIn, blockSlots = Slots {slotPointer = StorageSize {unStorageSize "
      "= 0}}, blockAlign = Alignment {alignTo = 2}, blockParamAlign = Just (Alignment "
      "{alignTo = 4})}),(StackPointerAdjust,StackBlock {blockKey = StackPointerAdjust, "
      "blockSlots = SomeSpace (StorageSize {unStorageSize = 3}), blockAlign = Alignment "
      "{alignTo = 2}, blockParamAlign = Nothing})]})], variables = fromList [], inStack = "
      "fromList [(ParametersIn,[CStack]),(StackPointerAdjust,[CStack])]}");
}

TEST(NewStackFrames, EveryRegionStartsWithItsOwnSlots) {
  const Frames frames = newStackFrames<PairReg>(
      {describe(StackIdent::CPUStack, everyRegion, 8, Alignment{2}, 5)}, {});
  const Stack<PairReg>& stack = frames.stacks.at(StackIdent::CPUStack);
  ASSERT_EQ(stack.stackRegions.size(), everyRegion.size());
  for (const R r : everyRegion) {
    const StackBlock<PairReg>& block = stack.stackRegions.at(r);
    EXPECT_EQ(block.blockKey, r);
    EXPECT_EQ(common::show(block.blockSlots), initialSlotsText(r, 5)) << common::show(r);
    EXPECT_EQ(block.blockAlign, Alignment{8});
    // Only the parameter block carries the parameter alignment.
    EXPECT_EQ(block.blockParamAlign,
              r == R::ParametersIn ? std::optional<Alignment>(Alignment{2}) : std::nullopt);
    EXPECT_EQ(blockEmpty(block), std::holds_alternative<Slots>(block.blockSlots));
  }
}

TEST(NewStackFrames, KeepsTheVariablesGiven) {
  VariablePlaces places;
  places.emplace(il::VarIdentSSA{5}, std::pair{expr::Expr(expr::Value{4}), R::AutoArea});
  const Frames frames = newStackFrames<PairReg>({}, places);
  EXPECT_EQ(common::show(stackFrameVariables(frames)), "fromList [(varIdentSSA #5,(4,AutoArea))]");
}

TEST(NewStackFrames, EdgeDescriptions) {
  // No descriptions: nothing holds any region.
  const Frames none = newStackFrames<PairReg>({}, {});
  EXPECT_TRUE(none.stacks.empty());
  EXPECT_TRUE(none.inStack.empty());
  for (const R r : everyRegion)
    expectInternalError([&] { stackOf(r, none); }, heldBy(r, 0));

  // An empty region order: a stack without regions, holding none.
  const Frames empty = newStackFrames<PairReg>({describe(StackIdent::CStack, {})}, {});
  EXPECT_EQ(common::show(empty.stacks),
            "fromList [(CStack,Stack {stackRegionOrder = [], stackRegions = fromList []})]");
  EXPECT_TRUE(empty.inStack.empty());

  // A region of two stacks: both hold it, the later first.
  const Frames shared =
      newStackFrames<PairReg>({describe(StackIdent::CStack, {R::AutoArea, R::ReturnAddress}),
                               describe(StackIdent::CPUStack, {R::ReturnAddress})},
                              {});
  EXPECT_EQ(shared.inStack.at(R::ReturnAddress),
            (std::vector<StackIdent>{StackIdent::CPUStack, StackIdent::CStack}));
  expectInternalError([&] { stackOf(R::ReturnAddress, shared); }, heldBy(R::ReturnAddress, 2));
  EXPECT_EQ(stackOf(R::AutoArea, shared).first, StackIdent::CStack);

  // A region twice in one order: one block, the stack listed twice.
  const Frames twice =
      newStackFrames<PairReg>({describe(StackIdent::CStack, {R::SpillArea, R::SpillArea})}, {});
  EXPECT_EQ(twice.stacks.at(StackIdent::CStack).stackRegions.size(), 1u);
  EXPECT_EQ(twice.stacks.at(StackIdent::CStack).stackRegionOrder,
            (std::vector<R>{R::SpillArea, R::SpillArea}));
  EXPECT_EQ(twice.inStack.at(R::SpillArea),
            (std::vector<StackIdent>{StackIdent::CStack, StackIdent::CStack}));
  expectInternalError([&] { stackOf(R::SpillArea, twice); }, heldBy(R::SpillArea, 2));
}

TEST(NewStackFrames, TwoDescriptionsOfOneStackAreRefused) {
  expectInternalError(
      [] {
        newStackFrames<PairReg>({describe(StackIdent::CStack, {R::AutoArea}),
                                 describe(StackIdent::CStack, {R::StackCFA})},
                                {});
      },
      "internal error: stack frames: two descriptions of CStack");
  expectInternalError(
      [] {
        newStackFrames<PairReg>({describe(StackIdent::CPUStack, {}),
                                 describe(StackIdent::CStack, {}),
                                 describe(StackIdent::CPUStack, {})},
                                {});
      },
      "internal error: stack frames: two descriptions of CPUStack");
}

TEST(StackOf, FindsTheOneHolderAndFailsWhenItsStackIsMissing) {
  const Frames frames =
      newStackFrames<PairReg>({describe(StackIdent::CStack, {R::AutoArea, R::ParametersIn}),
                               describe(StackIdent::CPUStack, {R::ReturnAddress})},
                              {});
  const auto [id, stack] = stackOf(R::ReturnAddress, frames);
  EXPECT_EQ(id, StackIdent::CPUStack);
  EXPECT_EQ(stack.stackRegionOrder, std::vector<R>{R::ReturnAddress});
  EXPECT_EQ(stackOf(R::ParametersIn, frames).second.stackRegionOrder,
            (std::vector<R>{R::AutoArea, R::ParametersIn}));

  Frames lacking = frames;
  lacking.stacks.erase(StackIdent::CPUStack);
  expectInternalError(
      [&] { stackOf(R::ReturnAddress, lacking); },
      "internal error: stackOf: stack CPUStack of region ReturnAddress is not in the frames");
}

TEST(BlockEmpty, OnlySlotsAtPointerZeroAreEmpty) {
  struct Case {
    BlockSlots<PairReg> slots;
    bool empty;
  };
  const std::vector<Case> cases = {
      {Slots{{0}}, true},      {Slots{{4}}, false},         {RegisterSlots<PairReg>{}, false},
      {DynamicSlots{}, false}, {AutoSlots{{}, {0}}, false}, {SomeSpace{{0}}, false},
      {SomeSpace{{4}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blockEmpty(StackBlock<PairReg>{R::AutoArea, c.slots, Alignment{1}, std::nullopt}),
              c.empty)
        << common::show(c.slots);
}

// Random descriptions against what they say: every described stack holds a
// block per region of its order with the region's initial slots, the
// regions' holders are the describing stacks in reverse order, and stackOf
// finds exactly the regions that one description names once.
TEST(NewStackFrames, AgreesWithTheDescriptions) {
  std::mt19937_64 random(287);
  std::uniform_int_distribution<std::size_t> regionIndex(0, everyRegion.size() - 1);
  std::uniform_int_distribution<int> small(0, 6);
  std::uniform_int_distribution<std::uint64_t> number(0, 16);
  for (int run = 0; run < 500; ++run) {
    StackConfiguration config;
    const int count = small(random) % 3;
    for (int i = 0; i < count; ++i) {
      std::vector<R> order;
      const int length = small(random);
      for (int j = 0; j < length; ++j)
        order.push_back(everyRegion[regionIndex(random)]);
      const std::uint64_t p = number(random);
      config.push_back({common::toEnum<StackIdent>(small(random) % 2), Alignment{number(random)},
                        p % 2 ? std::optional<Alignment>(Alignment{p}) : std::nullopt, order,
                        common::StorageSize{number(random)}});
    }
    const bool duplicate = config.size() == 2 && config[0].stack == config[1].stack;
    if (duplicate) {
      expectInternalError([&] { newStackFrames<PairReg>(config, {}); },
                          "internal error: stack frames: two descriptions of " +
                              common::show(config[0].stack));
      continue;
    }
    const Frames frames = newStackFrames<PairReg>(config, {});
    EXPECT_EQ(frames.stacks.size(), config.size());
    for (const StackDescription& d : config) {
      const Stack<PairReg>& stack = frames.stacks.at(d.stack);
      EXPECT_EQ(stack.stackRegionOrder, d.regionOrder);
      const std::set<R> named(d.regionOrder.begin(), d.regionOrder.end());
      EXPECT_EQ(stack.stackRegions.size(), named.size());
      for (const R r : named) {
        const StackBlock<PairReg>& block = stack.stackRegions.at(r);
        EXPECT_EQ(block.blockKey, r);
        EXPECT_EQ(common::show(block.blockSlots),
                  initialSlotsText(r, d.adjustmentSpace.unStorageSize));
        EXPECT_EQ(block.blockAlign, d.blockAlignment);
        EXPECT_EQ(block.blockParamAlign,
                  r == R::ParametersIn ? d.parameterAlignment : std::nullopt);
      }
    }
    for (const R r : everyRegion) {
      std::vector<StackIdent> holders;
      for (const StackDescription& d : config)
        for (const R named : d.regionOrder)
          if (named == r)
            holders.insert(holders.begin(), d.stack);
      const auto entry = frames.inStack.find(r);
      if (holders.empty()) {
        EXPECT_EQ(entry, frames.inStack.end());
      } else {
        ASSERT_NE(entry, frames.inStack.end());
        EXPECT_EQ(entry->second, holders);
      }
      if (holders.size() == 1) {
        const auto [id, stack] = stackOf(r, frames);
        EXPECT_EQ(id, holders.front());
        EXPECT_TRUE(stack.stackRegions.contains(r));
      } else {
        expectInternalError([&] { stackOf(r, frames); },
                            heldBy(r, static_cast<int>(holders.size())));
      }
    }
    if (testing::Test::HasFailure())
      return;
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_test
