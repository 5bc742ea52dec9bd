/*
 * Checks how stack frames are built from descriptions and how they change afterwards: the first
 * block of each region, the lists of holding stacks, the saving and popping of registers, and the
 * pushing of values into slots. An operation hands back its result as new frames or a new block,
 * so the tests chain calls by feeding one result into the next. The tests of building, saving and
 * pushing each end with random input that is compared with a simple model, such as a list of saved
 * pieces or a running slot start. Expected failures are checked by their internal error text.
 */
#include "translator/compiler/cg/stack.hpp"

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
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

// The fields are filled by position, and their sequence differs from the parameters here: the
// region order comes fourth, after both alignments. By default there is no parameter alignment and
// the adjustment is 0 bytes.
StackDescription describe(StackIdent s, std::vector<R> order, std::uint64_t align = 2,
                          std::optional<Alignment> paramAlign = std::nullopt,
                          std::uint64_t adjust = 0) {
  return {s, Alignment{align}, paramAlign, std::move(order), common::StorageSize{adjust}};
}

// Spells out the shown form by hand, so the expected texts do not depend on the show function they
// are compared with.
std::string sizeText(std::uint64_t n) {
  return "StorageSize {unStorageSize = " + std::to_string(n) + "}";
}

// The slots each region starts with, written out.
std::string initialSlotsText(R r, std::uint64_t adjust) {
  // Of all the slots only SomeSpace takes up the adjustment. A region not named here is expected
  // to start with Slots at pointer 0, so one that starts with another kind needs its own case.
  switch (r) {
  case R::SavedRegisters:
  case R::SavedRegisters2:
    return "RegisterSlots {registerBlockSize = " + sizeText(0) + ", registerOffsets = fromList []}";
  case R::SpillAndParameters: return "DynamicSlots []";
  case R::StackPointerAdjust: return "SomeSpace (" + sizeText(adjust) + ")";
  default: return "Slots {slotPointer = " + sizeText(0) + "}";
  }
}

// The number counts entries in the holder list and not different stacks, so a region named twice
// by one stack is held by 2.
std::string heldBy(R r, int n) {
  return "internal error: stackOf: region " + common::show(r) + " held by " + std::to_string(n) +
         " stacks";
}

TEST(NewStackFrames, ShowsEveryDescribedRegionWithItsInitialBlock) {
  const Frames frames = newStackFrames<PairReg>(
      {describe(StackIdent::CStack, {R::ParametersIn, R::StackPointerAdjust}, 2, Alignment{4}, 3)},
      {});
  // The literal pins the whole text of the frames. The adjustment of 3 appears only as SomeSpace,
  // and the parameter alignment of 4 only in the block of ParametersIn, while both blocks have the
  // alignment 2.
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
  // Equal counts mean that each region got a block of its own. The test stops here otherwise,
  // since the lookups below would throw for a region without one.
  ASSERT_EQ(stack.stackRegions.size(), everyRegion.size());
  for (const R r : everyRegion) {
    const StackBlock<PairReg>& block = stack.stackRegions.at(r);
    EXPECT_EQ(block.blockKey, r);
    EXPECT_EQ(common::show(block.blockSlots), initialSlotsText(r, 5)) << common::show(r);
    EXPECT_EQ(block.blockAlign, Alignment{8});
    // Only the parameter block carries the parameter alignment.
    EXPECT_EQ(block.blockParamAlign,
              r == R::ParametersIn ? std::optional<Alignment>(Alignment{2}) : std::nullopt);
    // A new block counts as empty exactly when it has Slots, whose pointer starts at 0. The save
    // blocks, dynamic blocks and the adjustment are not empty for blockEmpty, even with nothing in
    // them.
    EXPECT_EQ(blockEmpty(block), std::holds_alternative<Slots>(block.blockSlots));
  }
}

TEST(NewStackFrames, KeepsTheVariablesGiven) {
  VariablePlaces places;
  places.emplace(il::VarIdentSSA{5}, std::pair{expr::Expr(expr::Value{4}), R::AutoArea});
  // There are no descriptions, so no stack holds AutoArea, and the variable placed in it is still
  // taken over without a check.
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
  // Sharing ReturnAddress does not hinder the lookup of AutoArea, which has one holder entry.
  EXPECT_EQ(stackOf(R::AutoArea, shared).first, StackIdent::CStack);

  // A region twice in one order: one block, the stack listed twice.
  const Frames twice =
      newStackFrames<PairReg>({describe(StackIdent::CStack, {R::SpillArea, R::SpillArea})}, {});
  EXPECT_EQ(twice.stacks.at(StackIdent::CStack).stackRegions.size(), 1u);
  EXPECT_EQ(twice.stacks.at(StackIdent::CStack).stackRegionOrder,
            (std::vector<R>{R::SpillArea, R::SpillArea}));
  EXPECT_EQ(twice.inStack.at(R::SpillArea),
            (std::vector<StackIdent>{StackIdent::CStack, StackIdent::CStack}));
  // stackOf does not merge equal entries, so a region named twice in one order cannot be looked up
  // at all, although it has a single block.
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
  // The two descriptions of CPUStack are not neighbours and name no regions, and they are refused
  // all the same.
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
  // The holder list still names CPUStack after this. The region has its one holder, so the failure
  // comes from the missing stack and has a message different from the one about the number of
  // holders.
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
  // Slots at 0 stand beside other kinds of size 0, because the kind counts as well as the size:
  // AutoSlots and SomeSpace of 0 bytes are not empty, and neither are DynamicSlots without parts.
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
    // Gives 0, 1 or 2 descriptions. With two stacks to choose from, two descriptions often name
    // the same one, so the refusal is tested too.
    const int count = small(random) % 3;
    for (int i = 0; i < count; ++i) {
      std::vector<R> order;
      const int length = small(random);
      // Regions are drawn with repetition, so one order can name a region several times and its
      // holder list then has several entries.
      for (int j = 0; j < length; ++j)
        order.push_back(everyRegion[regionIndex(random)]);
      // One draw decides both whether there is a parameter alignment and what it is: 5 gives an
      // alignment of 5, while 6 gives none.
      const std::uint64_t p = number(random);
      config.push_back({common::toEnum<StackIdent>(small(random) % 2), Alignment{number(random)},
                        p % 2 ? std::optional<Alignment>(Alignment{p}) : std::nullopt, order,
                        common::StorageSize{number(random)}});
    }
    // There are at most two descriptions, so comparing the first with the second finds each clash.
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
      // The set drops repeated regions, since blocks are kept one per region. An order of
      // AutoArea, AutoArea, SpillArea must have two blocks, while the stack's own order keeps all
      // three entries.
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
      // Putting each mention in front rebuilds the expected list with the latest first. Two
      // mentions by CStack followed by one by CPUStack give CPUStack, CStack, CStack.
      std::vector<StackIdent> holders;
      for (const StackDescription& d : config)
        for (const R named : d.regionOrder)
          if (named == r)
            holders.insert(holders.begin(), d.stack);
      // A region that no description names must have no entry at all, not an entry with an empty
      // list.
      const auto entry = frames.inStack.find(r);
      if (holders.empty()) {
        EXPECT_EQ(entry, frames.inStack.end());
      } else {
        ASSERT_NE(entry, frames.inStack.end());
        EXPECT_EQ(entry->second, holders);
      }
      // What counts is one mention over all the descriptions. With none, or with two or more,
      // stackOf must fail and report that very number.
      if (holders.size() == 1) {
        const auto [id, stack] = stackOf(r, frames);
        EXPECT_EQ(id, holders.front());
        EXPECT_TRUE(stack.stackRegions.contains(r));
      } else {
        expectInternalError([&] { stackOf(r, frames); },
                            heldBy(r, static_cast<int>(holders.size())));
      }
    }
    // The EXPECT checks let the loop go on, so this ends the test after the first failing run
    // instead of repeating similar failures for the runs left.
    if (testing::Test::HasFailure())
      return;
  }
}

// --- Register save blocks

const common::StorageSize two{2};
const common::StorageSize four{4};

// The save block starts with size 0 and no registers. AutoArea has plain Slots and serves the
// tests that need a block of the wrong kind.
Frames saveFrames() {
  return newStackFrames<PairReg>({describe(StackIdent::CStack, {R::AutoArea, R::SavedRegisters})},
                                 {});
}

// The reference points into the frames given, so it must not be kept longer than they live. A
// missing stack or region, or a block of another kind, makes this throw.
const RegisterSlots<PairReg>& saveSlots(const Frames& frames, StackIdent s = StackIdent::CStack,
                                        R region = R::SavedRegisters) {
  return std::get<RegisterSlots<PairReg>>(frames.stacks.at(s).stackRegions.at(region).blockSlots);
}

std::map<PairReg, std::uint64_t> offsetsOf(const RegisterSlots<PairReg>& slots) {
  std::map<PairReg, std::uint64_t> offsets;
  for (const auto& [r, offset] : slots.registerOffsets)
    offsets.emplace(r, offset.unStorageSize);
  return offsets;
}

TEST(RegisterSaveBlock, TheRegisterSavedLastLiesAtZero) {
  using enum PairReg;
  // Saving r0 with 2 bytes places it at 0. Saving r1 with 4 bytes then moves r0 up to 4 and puts
  // r1 at 0, in a block of 2 + 4 = 6 bytes.
  const Frames a = insertInRegisterSaveBlock(R::SavedRegisters, r0, two, saveFrames());
  const Frames ab = insertInRegisterSaveBlock(R::SavedRegisters, r1, four, a);
  EXPECT_EQ(offsetsOf(saveSlots(ab)), (std::map<PairReg, std::uint64_t>{{r0, 4}, {r1, 0}}));
  EXPECT_EQ(saveSlots(ab).registerBlockSize.unStorageSize, 6u);
  EXPECT_EQ(common::show(saveSlots(ab)), "RegisterSlots {registerBlockSize = " + sizeText(6) +
                                             ", registerOffsets = fromList [(r0," + sizeText(4) +
                                             "),(r1," + sizeText(0) + ")]}");

  // Popping takes the 4 bytes given off both the block size and the offsets of the remaining
  // registers, so r0 returns from 4 to 0 and 2 bytes are left. The size must therefore be the one
  // that r1 was saved with.
  const Frames popped = popFromRegisterSaveBlock(R::SavedRegisters, r1, four, ab);
  EXPECT_EQ(offsetsOf(saveSlots(popped)), (std::map<PairReg, std::uint64_t>{{r0, 0}}));
  EXPECT_EQ(saveSlots(popped).registerBlockSize.unStorageSize, 2u);
  // The frames given stay as they were.
  EXPECT_EQ(common::show(ab.stacks),
            common::show(insertInRegisterSaveBlock(R::SavedRegisters, r1, four, a).stacks));
  EXPECT_EQ(offsetsOf(saveSlots(a)), (std::map<PairReg, std::uint64_t>{{r0, 0}}));
  // The other regions, the order and the holders are untouched.
  EXPECT_EQ(common::show(ab.stacks.at(StackIdent::CStack).stackRegions.at(R::AutoArea)),
            common::show(saveFrames().stacks.at(StackIdent::CStack).stackRegions.at(R::AutoArea)));
  EXPECT_EQ(common::show(ab.inStack), common::show(saveFrames().inStack));
}

TEST(RegisterSaveBlock, OnlyTheRegisterAtZeroCanBePopped) {
  using enum PairReg;
  // In these frames r0 is saved but lies at 4, and r2 is not saved at all. Both pops fail with the
  // same message, so the text does not tell a buried register from one that was never saved.
  const Frames ab = insertInRegisterSaveBlock(
      R::SavedRegisters, r1, four,
      insertInRegisterSaveBlock(R::SavedRegisters, r0, two, saveFrames()));
  expectInternalError([&] { popFromRegisterSaveBlock(R::SavedRegisters, r0, two, ab); },
                      "internal error: popFromRegisterSaveBlock: r0 is not at offset 0 of "
                      "SavedRegisters");
  expectInternalError([&] { popFromRegisterSaveBlock(R::SavedRegisters, r2, two, ab); },
                      "internal error: popFromRegisterSaveBlock: r2 is not at offset 0 of "
                      "SavedRegisters");
}

TEST(RegisterSaveBlock, SavingARegisterAgainMovesItToZero) {
  using enum PairReg;
  Frames frames = saveFrames();
  frames = insertInRegisterSaveBlock(R::SavedRegisters, r0, two, frames);
  frames = insertInRegisterSaveBlock(R::SavedRegisters, r1, four, frames);
  // Before this call r1 lies at 0 and r0 at 4, in 6 bytes. The new 2 bytes move r1 to 2, and r0's
  // entry is replaced by offset 0. Its older bytes are not given back, so the block grows to 8.
  frames = insertInRegisterSaveBlock(R::SavedRegisters, r0, two, frames);
  // r0's first place, bytes 6 and 7, belongs to no register now.
  EXPECT_EQ(offsetsOf(saveSlots(frames)), (std::map<PairReg, std::uint64_t>{{r0, 0}, {r1, 2}}));
  EXPECT_EQ(saveSlots(frames).registerBlockSize.unStorageSize, 8u);
}

TEST(RegisterSaveBlock, BlocksOfOtherSlotsFail) {
  using enum PairReg;
  expectInternalError(
      [] { insertInRegisterSaveBlock(R::AutoArea, r0, two, saveFrames()); },
      "internal error: insertInRegisterSaveBlock: the block of AutoArea is not a register save "
      "block");
  // Popping from a block of the wrong kind fails with the general text for a missing record field,
  // whereas saving has a message that names the region.
  expectInternalError([] { popFromRegisterSaveBlock(R::AutoArea, r0, two, saveFrames()); },
                      "internal error: No match in record selector registerOffsets");
}

TEST(RegisterSaveBlock, ChangesEveryStackThatHoldsTheRegion) {
  using enum PairReg;
  // No stack holds SavedRegisters2: the frames come back as they were.
  const Frames frames = saveFrames();
  // Unlike stackOf, the two operations do not fail for a region without a holder, so a wrong
  // region passes unnoticed here.
  EXPECT_EQ(common::show(insertInRegisterSaveBlock(R::SavedRegisters2, r0, two, frames)),
            common::show(frames));
  EXPECT_EQ(common::show(popFromRegisterSaveBlock(R::SavedRegisters2, r0, two, frames)),
            common::show(frames));

  // Both stacks hold SavedRegisters2; only CStack holds SavedRegisters.
  const Frames both = newStackFrames<PairReg>(
      {describe(StackIdent::CStack, {R::SavedRegisters, R::SavedRegisters2}),
       describe(StackIdent::CPUStack, {R::SavedRegisters2})},
      {});
  // The inner call runs first, so r3 is saved with 2 bytes and is then moved to 4 by the 4 bytes
  // of p01. Both stacks must end up with the same offsets.
  const Frames saved = insertInRegisterSaveBlock(
      R::SavedRegisters2, p01, four, insertInRegisterSaveBlock(R::SavedRegisters2, r3, two, both));
  const std::map<PairReg, std::uint64_t> expected{{r3, 4}, {p01, 0}};
  EXPECT_EQ(offsetsOf(saveSlots(saved, StackIdent::CStack, R::SavedRegisters2)), expected);
  EXPECT_EQ(offsetsOf(saveSlots(saved, StackIdent::CPUStack, R::SavedRegisters2)), expected);
  EXPECT_TRUE(saveSlots(saved, StackIdent::CStack, R::SavedRegisters).registerOffsets.empty());
  // One pop must take p01 off both stacks. If one of them were skipped, its r3 would still lie at
  // 4 and its block would still have 6 bytes.
  const Frames popped = popFromRegisterSaveBlock(R::SavedRegisters2, p01, four, saved);
  for (const StackIdent s : {StackIdent::CStack, StackIdent::CPUStack}) {
    EXPECT_EQ(offsetsOf(saveSlots(popped, s, R::SavedRegisters2)),
              (std::map<PairReg, std::uint64_t>{{r3, 0}}));
    EXPECT_EQ(saveSlots(popped, s, R::SavedRegisters2).registerBlockSize.unStorageSize, 2u);
  }
}

// Random saves and restores against a list of the saved pieces, top first:
// each piece a size and the register that owns it, if one still does. A
// register's offset is the sum of the sizes above its piece, the block's
// size the sum of all.
TEST(RegisterSaveBlock, AgreesWithAStackOfSavedPieces) {
  // A piece whose register was saved again loses its owner but stays in the list, because its
  // bytes still count in the block size and in the offsets of the pieces below it.
  struct Piece {
    std::optional<PairReg> owner;
    std::uint64_t size;
  };
  const std::vector<PairReg> regs = common::allValues<PairReg>();
  std::mt19937_64 random(295);
  std::uniform_int_distribution<std::size_t> pick(0, regs.size() - 1);
  // Sizes start at 1, because a piece of 0 bytes would leave the register below it at offset 0 as
  // well, and the model looks only at the front piece to decide what can be popped.
  std::uniform_int_distribution<std::uint64_t> size(1, 8);
  std::uniform_int_distribution<int> action(0, 9);
  for (int run = 0; run < 200; ++run) {
    Frames frames = saveFrames();
    std::vector<Piece> pieces;
    for (int step = 0; step < 40; ++step) {
      const PairReg r = regs[pick(random)];
      const int a = action(random);
      // Actions 0 to 4 save a register and 5 to 9 pop one, so about half of the steps do each and
      // the block both grows and shrinks.
      if (a < 5) {
        const std::uint64_t n = size(random);
        frames = insertInRegisterSaveBlock(R::SavedRegisters, r, common::StorageSize{n}, frames);
        // The older piece must lose its owner before the new one is put in front. The other way
        // round, the loop would strip the new piece too, and the register would have no place in
        // the model.
        for (Piece& p : pieces)
          if (p.owner == r)
            p.owner.reset();
        pieces.insert(pieces.begin(), Piece{r, n});
      } else {
        // The top register, or (now and then) another one.
        const bool top = !pieces.empty() && pieces.front().owner && a < 9;
        const PairReg victim = top ? *pieces.front().owner : r;
        // A register drawn at random may happen to own the front piece, and its pop must then
        // succeed, so this goes by the owner and not by how the register was chosen. A front piece
        // without an owner equals no register: no pop can succeed until another register is saved
        // on top.
        const bool atZero = !pieces.empty() && pieces.front().owner == victim;
        if (atZero) {
          frames = popFromRegisterSaveBlock(R::SavedRegisters, victim,
                                            common::StorageSize{pieces.front().size}, frames);
          pieces.erase(pieces.begin());
        } else {
          expectInternalError(
              [&] {
                // The size passed here has no bearing on the result, since the register's offset
                // already makes the pop fail.
                popFromRegisterSaveBlock(R::SavedRegisters, victim, common::StorageSize{1}, frames);
              },
              "internal error: popFromRegisterSaveBlock: " + common::show(victim) +
                  " is not at offset 0 of SavedRegisters");
        }
      }
      // The total before a piece is added is that piece's offset. Pieces of 2 bytes for r1, 3
      // without an owner and 4 for r0 give r1 at 0, r0 at 5 and a block of 9 bytes.
      std::map<PairReg, std::uint64_t> offsets;
      std::uint64_t total = 0;
      for (const Piece& p : pieces) {
        if (p.owner)
          offsets.emplace(*p.owner, total);
        total += p.size;
      }
      // Each step builds on the frames of the one before, so the test stops at the first
      // difference and names its run and step.
      ASSERT_EQ(offsetsOf(saveSlots(frames)), offsets) << "run " << run << " step " << step;
      ASSERT_EQ(saveSlots(frames).registerBlockSize.unStorageSize, total);
    }
  }
}

// --- Pushing

QualType structType() { return type_test::plain(Struct{Tag{TagIdent{1}, "s"}}); }

// Both alignments are set, and differ from each other, so that a push that changed, dropped or
// swapped them would show in the resulting block.
StackBlock<PairReg> slotsAt(std::uint64_t pointer, R region = R::ParametersIn) {
  return {region, Slots{{pointer}}, Alignment{2}, Alignment{4}};
}

TEST(Push, PlacesTheValueInTheNextSlot) {
  using clang::Endian;
  using type_test::charType;
  using type_test::intType;
  // The 16 bits of this type do not decide its slot. Its case passes a size of 3 with alignment 2,
  // which takes 4 bytes and leaves the value at 0: it is not moved to the end, because it is not
  // narrower than the alignment.
  const QualType shortType =
      type_test::plain(Signed{common::BitSize{16}, clang::IntegerKind::IntegerShort, std::nullopt});
  const QualType pointerType = type_test::pointerTo(charType);
  const QualType enumType = type_test::plain(Enum<NoAnnotation>{Tag{TagIdent{2}, "e"}, {}, {}});
  // Size and alignment are handed to push and need not fit the type, which matters only for
  // whether the value is a scalar. The position is where the value lies, and next is the pointer
  // that the following push starts from.
  struct Case {
    std::string what;
    Endian endian;
    QualType type;
    std::uint64_t size;
    // Both 0 and 1 mean no padding: a size of 3 at pointer 5 leads to 8 either way.
    std::uint64_t align;
    std::uint64_t pointer;
    std::uint64_t position;
    std::uint64_t next;
  };
  // A slot is the size rounded up to a multiple of the alignment, so 6 bytes with alignment 4 take
  // the pointer from 8 to 16. A big-endian scalar narrower than its alignment goes to the slot's
  // end: the char behind the typedef has 1 byte and alignment 4, its slot runs from 6 to 10, and
  // it lies at 9. Structs and void stay at the start, as does each type under the other byte
  // orders.
  const std::vector<Case> cases = {
      {"little-endian, padded slot", Endian::LittleEndian, intType, 6, 4, 8, 8, 16},
      {"big-endian char at the high end", Endian::BigEndian, charType, 1, 2, 0, 1, 2},
      {"big-endian struct at the start", Endian::BigEndian, structType(), 1, 2, 0, 0, 2},
      {"big-endian, alignment not above size", Endian::BigEndian, intType, 4, 4, 0, 0, 4},
      {"big-endian, alignment below the size", Endian::BigEndian, shortType, 3, 2, 0, 0, 4},
      {"the pointer is not aligned first", Endian::LittleEndian, intType, 4, 4, 2, 2, 6},
      {"alignment 0", Endian::BigEndian, charType, 3, 0, 5, 5, 8},
      {"alignment 1", Endian::BigEndian, charType, 3, 1, 5, 5, 8},
      {"big-endian typedef of char", Endian::BigEndian, type_test::alias("c", charType), 1, 4, 6, 9,
       10},
      {"big-endian pointer", Endian::BigEndian, pointerType, 2, 4, 0, 2, 4},
      {"big-endian enum", Endian::BigEndian, enumType, 1, 4, 0, 3, 4},
      {"big-endian bool", Endian::BigEndian, type_test::plain(Bool{}), 1, 2, 0, 1, 2},
      {"big-endian void", Endian::BigEndian, type_test::plain(Void{}), 1, 2, 0, 0, 2},
      {"big-endian empty scalar", Endian::BigEndian, charType, 0, 4, 4, 4, 4},
      {"PDP-endian char", Endian::PDPEndian, charType, 1, 2, 0, 0, 2},
      {"unknown-endian char", Endian::UnknownEndian, charType, 1, 2, 0, 0, 2},
  };
  for (const Case& c : cases) {
    const auto [location, block] = push(c.endian, c.type, common::StorageSize{c.size},
                                        Alignment{c.align}, slotsAt(c.pointer, R::SpillArea));
    // The test must stop here if the location is not a value, since the next check follows this
    // pointer.
    ASSERT_NE(location.first.get<expr::Value>(), nullptr) << c.what;
    EXPECT_EQ(location.first.get<expr::Value>()->value, static_cast<std::int64_t>(c.position))
        << c.what;
    EXPECT_EQ(location.second, R::SpillArea) << c.what;
    // Comparing the shown text of the whole block proves that a push moves the pointer and leaves
    // the key and both alignments as they were.
    EXPECT_EQ(common::show(block), common::show(StackBlock<PairReg>{R::SpillArea, Slots{{c.next}},
                                                                    Alignment{2}, Alignment{4}}))
        << c.what;
  }
}

TEST(Push, OnlyBlocksOfSlotsTakeValues) {
  // These blocks are refused for their kind. It does not help that they have no contents yet.
  const std::vector<BlockSlots<PairReg>> others = {AutoSlots{{}, {0}}, RegisterSlots<PairReg>{},
                                                   DynamicSlots{}, SomeSpace{{0}}};
  for (const auto& slots : others)
    expectInternalError(
        [&] {
          push(clang::Endian::LittleEndian, type_test::intType, common::StorageSize{2},
               Alignment{2}, StackBlock<PairReg>{R::ParametersIn, slots, Alignment{2}, {}});
        },
        "internal error: misconfigured push");
}

// Random pushes against an account of the bytes: the slots follow one
// another from the first pointer, each the size rounded up to the next
// multiple of the alignment, and the value lies inside its slot, at the
// slot's end for a big-endian scalar narrower than its alignment and at its
// start otherwise.
TEST(Push, SlotsFollowOneAnotherAndHoldTheirValues) {
  // The check below picks out the scalars by their index in this list: 0 for char, 1 for int and 4
  // for the pointer. Adding or moving a type means adjusting those numbers.
  const std::vector<QualType> types = {type_test::charType, type_test::intType, structType(),
                                       type_test::plain(Void{}),
                                       type_test::pointerTo(type_test::intType)};
  const std::vector<clang::Endian> endians = common::allValues<clang::Endian>();
  std::mt19937_64 random(2950);
  std::uniform_int_distribution<std::size_t> typeAt(0, types.size() - 1);
  std::uniform_int_distribution<std::size_t> endianAt(0, endians.size() - 1);
  std::uniform_int_distribution<std::uint64_t> size(0, 9);
  // The range includes alignments that are not powers of two, so the rounding has to work with
  // multiples and not with bit masks. A size of 4 with alignment 3 takes 6 bytes.
  std::uniform_int_distribution<std::uint64_t> align(0, 8);
  for (int run = 0; run < 300; ++run) {
    const clang::Endian endian = endians[endianAt(random)];
    const std::uint64_t start = size(random);
    StackBlock<PairReg> block = slotsAt(start);
    std::uint64_t slotStart = start;
    for (int step = 0; step < 12; ++step) {
      const std::size_t t = typeAt(random);
      const std::uint64_t n = size(random);
      const std::uint64_t a = align(random);
      // The block is moved into the call and gets its new value from next right after, so it must
      // not be read in between. The binding is not const, which lets next be moved in turn.
      auto [location, next] =
          push(endian, types[t], common::StorageSize{n}, Alignment{a}, std::move(block));
      block = std::move(next);
      std::uint64_t slotLength = n;
      // Finds the slot's length by counting up, without a rounding formula: 5 with alignment 4
      // goes 6, 7, 8. The test for a > 1 has to come first, because a remainder by 0 is undefined.
      while (a > 1 && slotLength % a != 0)
        ++slotLength;
      const std::uint64_t slotEnd = slotStart + slotLength;
      ASSERT_EQ(slotPointer(block.blockSlots).unStorageSize, slotEnd);
      const auto position = static_cast<std::uint64_t>(location.first.get<expr::Value>()->value);
      ASSERT_GE(position, slotStart);
      // Together with the lower bound this keeps each value inside its slot. As the slots join end
      // to end, no two values can overlap.
      ASSERT_LE(position + n, slotEnd);
      const bool scalar = t == 0 || t == 1 || t == 4;
      // An empty scalar stays at the start, hence n > 0. A scalar as wide as its alignment or
      // wider stays there too: 5 bytes with alignment 4 lie at the start of 8, with the 3 bytes of
      // padding behind them.
      if (endian == clang::Endian::BigEndian && scalar && n < a && n > 0)
        ASSERT_EQ(position + n, slotEnd) << "run " << run << " step " << step;
      else
        ASSERT_EQ(position, slotStart) << "run " << run << " step " << step;
      ASSERT_EQ(location.second, R::ParametersIn);
      slotStart = slotEnd;
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_test
