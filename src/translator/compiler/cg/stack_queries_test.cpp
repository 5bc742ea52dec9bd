/*
 * Checks the queries over stack frames: block sizes, region offsets, the places of variables and
 * saved registers, the size of the automatic area and the merging of blocks. Most frames are built
 * by hand through oneStack, which fills the stacks, the holder lists and the variables directly,
 * so a test can also set up states such as a region that is held but not placed. Offsets come back
 * as expressions, and valueOf turns them into numbers. Tables of cases pin single results and
 * error texts, and the last test compares the offset queries with the layout of random frames.
 */
#include "translator/compiler/cg/stack.hpp"

#include "common/base_types.hpp"
#include "common/expression/operator.hpp"
#include "common/show.hpp"
#include "common/symbol.hpp"
#include "object/alignment.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::stack_queries_test {
namespace {

using test_targets::PairReg;
using type_test::expectInternalError;
using Frames = StackFrames<PairReg>;
using Block = StackBlock<PairReg>;
using R = StackRegionIdent;

// The smallest size that turns negative as a signed 64-bit offset. Two of them add up to 0 in 64
// bits, so the cases can reach both the sign change and the wrap.
constexpr std::uint64_t twoTo63 = std::uint64_t{1} << 63;

Block block(R key, BlockSlots<PairReg> slots, std::uint64_t align = 1,
            std::optional<Alignment> paramAlign = std::nullopt) {
  return {key, std::move(slots), Alignment{align}, paramAlign};
}

Block sized(R key, std::uint64_t size) { return block(key, Slots{{size}}); }

// One stack of the given order holding the given blocks (regions listed
// without a block have none); the order's regions are held by it.
Frames oneStack(StackIdent s, std::vector<R> order, std::vector<Block> blocks,
                VariablePlaces variables = {}) {
  Frames frames;
  // The order is copied here and not moved, because the loop that fills inStack still walks it.
  Stack<PairReg> stack{order, {}};
  for (Block& b : blocks)
    stack.stackRegions.emplace(b.blockKey, std::move(b));
  frames.stacks.emplace(s, std::move(stack));
  // Assigning the list, instead of appending to it, leaves a region named twice in the order with
  // a single holder. The cases with repeated regions need that, since stackOf fails for a region
  // with two holder entries.
  for (const R r : order)
    frames.inStack[r] = {s};
  frames.variables = std::move(variables);
  return frames;
}

// An expression that is not a value records a test failure and yields 0, so the caller's
// comparison goes on without following a null pointer.
std::int64_t valueOf(const expr::Expr& e) {
  const auto* v = e.get<expr::Value>();
  EXPECT_NE(v, nullptr) << common::show(e);
  return v ? v->value : 0;
}

// The size is read from the slots alone. The save block reports its 5 bytes although r0 is noted
// at offset 40, so register offsets have no influence on it.
TEST(BlockSize, EachKindOfSlotsHasItsSize) {
  struct Case {
    std::string name;
    BlockSlots<PairReg> slots;
    std::uint64_t size;
  };
  // The five dynamic parts have sizes 1, 2, 4, 8 and 16, each a bit of its own, so a kind left out
  // of the sum of 31 can be told from the wrong result.
  const std::vector<Case> cases = {
      {"laid out", AutoSlots{{}, {14}}, 14},
      {"pushed", Slots{{6}}, 6},
      {"saved registers", RegisterSlots<PairReg>{{5}, {{PairReg::r0, {40}}}}, 5},
      {"no dynamic parts", DynamicSlots{}, 0},
      {"dynamic parts of any kind", DynamicSlots{{Spill{{4}}, ReturnSpace{{12}}}}, 16},
      {"every dynamic kind",
       DynamicSlots{
           {Spill{{1}}, CallBlock{{2}}, StackGarbage{{4}}, Temporary{{8}}, ReturnSpace{{16}}}},
       31},
      {"dynamic parts wrapping", DynamicSlots{{Temporary{{~std::uint64_t{0}}}, CallBlock{{3}}}}, 2},
      {"some space", SomeSpace{{9}}, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(blockSize(block(R::AutoArea, c.slots)).unStorageSize, c.size) << c.name;
}

TEST(OffsetTo, SumsTheBlocksBeforeTheRegion) {
  struct Case {
    std::string name;
    std::vector<R> order;
    std::vector<Block> blocks;
    R region;
    std::int64_t offset;
  };
  const std::vector<R> withAdjust = {R::StackPointerAdjust, R::SpillArea, R::StackCFA,
                                     R::ReturnAddress,      R::StackCFA2, R::AutoArea};
  // The adjustment's 16 bytes and the spill area's 8 make 24, and 8 once the adjustment is left
  // out. ReturnAddress gets the full 24 although it stands between the two call-frame regions.
  // None of these three has a block, so AutoArea stays at 24 as well.
  const std::vector<Block> adjustBlocks = {block(R::StackPointerAdjust, SomeSpace{{16}}),
                                           sized(R::SpillArea, 8)};
  // A repeated region adds its block at each mention before the target: 3 + 1 + 3 = 7. Where the
  // target itself is repeated, the sum stops at its first place, after 3 bytes. For the large
  // sizes, 2^63 + 8 reads back as the smallest signed value plus 8, and 2^63 + 2^63 + 5 wraps to
  // 5.
  const std::vector<Case> cases = {
      {"the first region", {R::AutoArea, R::SpillArea}, {sized(R::AutoArea, 5)}, R::AutoArea, 0},
      // The call-frame regions leave the adjustment out, the others count it.
      {"StackCFA", withAdjust, adjustBlocks, R::StackCFA, 8},
      {"ReturnAddress", withAdjust, adjustBlocks, R::ReturnAddress, 24},
      {"StackCFA2", withAdjust, adjustBlocks, R::StackCFA2, 8},
      {"AutoArea", withAdjust, adjustBlocks, R::AutoArea, 24},
      {"a region without a block counts 0",
       {R::SpillArea, R::ParametersIn, R::AutoArea},
       {sized(R::SpillArea, 3)},
       R::AutoArea,
       3},
      {"a region twice before counts twice",
       {R::SpillArea, R::ParametersIn, R::SpillArea, R::AutoArea},
       {sized(R::SpillArea, 3), sized(R::ParametersIn, 1)},
       R::AutoArea,
       7},
      {"the first of two places",
       {R::SpillArea, R::AutoArea, R::ParametersIn, R::AutoArea},
       {sized(R::SpillArea, 3), sized(R::ParametersIn, 1), sized(R::AutoArea, 2)},
       R::AutoArea,
       3},
      {"2^63 bytes before come out negative",
       {R::SpillArea, R::AutoArea, R::ReturnAddress},
       {sized(R::SpillArea, twoTo63), sized(R::AutoArea, 8)},
       R::ReturnAddress,
       std::numeric_limits<std::int64_t>::min() + 8},
      {"sizes wrap at 2^64",
       {R::SpillArea, R::AutoArea, R::ReturnAddress},
       {sized(R::SpillArea, twoTo63), sized(R::AutoArea, twoTo63 + 5)},
       R::ReturnAddress,
       5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueOf(offsetTo(c.region, oneStack(StackIdent::CStack, c.order, c.blocks))),
              c.offset)
        << c.name;
}

TEST(OffsetTo, OnlyTheHoldingStackCounts) {
  Frames frames = oneStack(StackIdent::CStack, {R::SpillArea, R::AutoArea},
                           {sized(R::SpillArea, 4), sized(R::AutoArea, 2)});
  // Offsets start from 0 in each stack. ReturnAddress therefore lies at 32, after the parameters
  // of its own stack, and the 6 bytes of CStack are not added. AutoArea stays at 4 in turn.
  frames.stacks.emplace(StackIdent::CPUStack,
                        Stack<PairReg>{{R::ParametersIn, R::ReturnAddress},
                                       {{R::ParametersIn, sized(R::ParametersIn, 32)}}});
  frames.inStack[R::ParametersIn] = {StackIdent::CPUStack};
  frames.inStack[R::ReturnAddress] = {StackIdent::CPUStack};
  EXPECT_EQ(valueOf(offsetTo(R::AutoArea, frames)), 4);
  EXPECT_EQ(valueOf(offsetTo(R::ReturnAddress, frames)), 32);
}

TEST(OffsetTo, ARegionItsStackDoesNotPlaceFails) {
  Frames frames = oneStack(StackIdent::CStack, {R::AutoArea}, {sized(R::AutoArea, 4)});
  // Held by the stack, absent from its order.
  frames.inStack[R::SpillArea] = {StackIdent::CStack};
  expectInternalError([&] { offsetTo(R::SpillArea, frames); },
                      "internal error: offsetTo: SpillArea is not in the region order of its "
                      "stack");
  // StackCFA has no entry in inStack, so finding its stack already fails and no region order is
  // consulted.
  expectInternalError([&] { offsetTo(R::StackCFA, frames); },
                      "internal error: stackOf: region StackCFA held by 0 stacks");
}

TEST(LookupStackedVariable, AddsTheRegionsOffsetToThePosition) {
  const expr::Expr symbolic = expr::Identifier{common::Symbol("frame_top")};
  VariablePlaces places;
  places.emplace(il::VarIdentSSA{1}, std::pair{expr::Expr(expr::Value{12}), R::AutoArea});
  places.emplace(il::VarIdentSSA{2}, std::pair{symbolic, R::AutoArea});
  places.emplace(il::VarIdentSSA{3}, std::pair{expr::Expr(expr::Value{2}), R::ParametersIn});
  places.emplace(il::VarIdentSSA{4}, std::pair{expr::Expr(expr::Value{0}), R::StackCFA});
  // The 40 bytes of SpillArea put AutoArea at 40 and ParametersIn at 46. Variable 1 at position 12
  // thus lies at 52 and variable 3 at position 2 lies at 48, although ParametersIn has no block.
  const Frames frames = oneStack(StackIdent::CStack, {R::SpillArea, R::AutoArea, R::ParametersIn},
                                 {sized(R::SpillArea, 40), sized(R::AutoArea, 6)}, places);

  const auto numeric = lookupStackedVariable(il::VarIdentSSA{1}, frames);
  ASSERT_TRUE(numeric);
  EXPECT_EQ(valueOf(numeric->first), 52);
  EXPECT_EQ(numeric->second, R::AutoArea);
  const auto parameter = lookupStackedVariable(il::VarIdentSSA{3}, frames);
  ASSERT_TRUE(parameter);
  EXPECT_EQ(valueOf(parameter->first), 48);
  EXPECT_EQ(parameter->second, R::ParametersIn);

  // Not a value: an addition with the region's offset on the right.
  const auto placed = lookupStackedVariable(il::VarIdentSSA{2}, frames);
  ASSERT_TRUE(placed);
  // A symbolic position cannot be folded with the 40 bytes in front of it, so the result keeps
  // both operands.
  const auto* sum = placed->first.get<expr::Binary>();
  ASSERT_NE(sum, nullptr) << common::show(placed->first);
  EXPECT_EQ(sum->op.op, common::expression::Op::Add);
  EXPECT_TRUE(identical(sum->left, symbolic));
  EXPECT_EQ(valueOf(sum->right), 40);
  EXPECT_EQ(placed->second, R::AutoArea);

  // A variable without a place gives an empty result, whereas one whose region no stack holds is
  // an internal error. Callers cannot rely on the optional to cover the second case.
  EXPECT_FALSE(lookupStackedVariable(il::VarIdentSSA{9}, frames));
  expectInternalError([&] { lookupStackedVariable(il::VarIdentSSA{4}, frames); },
                      "internal error: stackOf: region StackCFA held by 0 stacks");
}

// SpillArea of 6 bytes, then the save block: r1 at 0, r0 at 2, p23 at 3.
Frames savedFrames() {
  using enum PairReg;
  // In the whole stack the save block covers bytes 6 to 10 and AutoArea bytes 11 to 13. StackCFA
  // is in the order without a block, which the tests of missing blocks use.
  return oneStack(
      StackIdent::CStack, {R::SpillArea, R::SavedRegisters, R::AutoArea, R::StackCFA},
      {sized(R::SpillArea, 6),
       block(R::SavedRegisters, RegisterSlots<PairReg>{{5}, {{r1, {0}}, {r0, {2}}, {p23, {3}}}}),
       sized(R::AutoArea, 3)});
}

TEST(OffsetToSaveRegister, AddsTheSlotToTheRegionsOffset) {
  using enum PairReg;
  // The expected offsets are 6 + 0, 6 + 2 and 6 + 3, with the 6 bytes of SpillArea in front.
  const std::vector<std::pair<PairReg, std::int64_t>> cases = {{r1, 6}, {r0, 8}, {p23, 9}};
  for (const auto& [reg, offset] : cases)
    EXPECT_EQ(valueOf(offsetToSaveRegister(R::SavedRegisters, reg, savedFrames())), offset)
        << common::show(reg);
  // Region offset and slot offset wrap as one 64-bit sum.
  const Frames far =
      oneStack(StackIdent::CStack, {R::SpillArea, R::SavedRegisters},
               {sized(R::SpillArea, twoTo63),
                block(R::SavedRegisters, RegisterSlots<PairReg>{{1}, {{r2, {twoTo63 + 1}}}})});
  // 2^63 + (2^63 + 1) leaves 1 after the wrap. The slot offset lies far beyond the block size of
  // 1, and the query does not compare the two.
  EXPECT_EQ(valueOf(offsetToSaveRegister(R::SavedRegisters, r2, far)), 1);
}

TEST(OffsetToSaveRegister, TheRegisterMustBeSavedInASaveBlock) {
  using enum PairReg;
  Frames frames = savedFrames();
  expectInternalError(
      [&] { offsetToSaveRegister(R::SavedRegisters, r3, frames); },
      "internal error: offsetToSaveRegister: r3 is not saved in the block of SavedRegisters");
  // AutoArea holds plain Slots here, so its block is found but has no register offsets to look in.
  expectInternalError([&] { offsetToSaveRegister(R::AutoArea, r0, frames); },
                      "internal error: offsetToSaveRegister: the block of AutoArea is not a "
                      "register save block");
  expectInternalError([&] { offsetToSaveRegister(R::StackCFA, r0, frames); },
                      "internal error: offsetToSaveRegister: no block of StackCFA in its stack");
  // The region's offset is found first.
  frames.inStack[R::SavedRegisters2] = {StackIdent::CStack};
  expectInternalError([&] { offsetToSaveRegister(R::SavedRegisters2, r0, frames); },
                      "internal error: offsetTo: SavedRegisters2 is not in the region order of "
                      "its stack");
}

TEST(StackRegionSize, GivesTheHoldingStackAndTheBlocksSize) {
  Frames frames = savedFrames();
  frames.stacks.emplace(
      StackIdent::CPUStack,
      Stack<PairReg>{{R::ReturnAddress}, {{R::ReturnAddress, sized(R::ReturnAddress, 2)}}});
  frames.inStack[R::ReturnAddress] = {StackIdent::CPUStack};
  struct Case {
    R region;
    StackIdent stack;
    std::uint64_t size;
  };
  // The two find forms must agree with stackRegionSize whenever it succeeds: one gives the stack
  // of its pair, the other the size.
  for (const Case& c :
       {Case{R::SavedRegisters, StackIdent::CStack, 5}, Case{R::SpillArea, StackIdent::CStack, 6},
        Case{R::ReturnAddress, StackIdent::CPUStack, 2}}) {
    EXPECT_EQ(stackRegionSize(c.region, frames), (std::pair{c.stack, common::StorageSize{c.size}}))
        << common::show(c.region);
    EXPECT_EQ(findStackRegionSize(c.region, frames), common::StorageSize{c.size});
    EXPECT_EQ(findStackOf(c.region, frames), c.stack);
  }
}

TEST(StackRegionSize, ARegionWithoutABlockFailsWhereOffsetToCountsIt) {
  // A missing block counts as 0 while offsets are summed, but asking for its own size is an error.
  // StackCFA can thus have the offset 6 + 5 + 3 = 14 and still no size.
  Frames frames = savedFrames();
  // StackCFA is listed last and has no block.
  EXPECT_EQ(valueOf(offsetTo(R::StackCFA, frames)), 14);
  expectInternalError([&] { stackRegionSize(R::StackCFA, frames); },
                      "internal error: stackRegionSize: no block of StackCFA in its stack");
  EXPECT_FALSE(findStackRegionSize(R::StackCFA, frames));
  EXPECT_EQ(findStackOf(R::StackCFA, frames), StackIdent::CStack);

  // Where stackOf fails, so do both; the optional forms answer none.
  Frames twice = frames;
  // The same stack named twice makes two holder entries, which is as much of a failure as two
  // different stacks.
  twice.inStack[R::AutoArea] = {StackIdent::CStack, StackIdent::CStack};
  Frames lacking = frames;
  lacking.inStack[R::ReturnAddress] = {StackIdent::CPUStack};
  // These are the three ways in which stackOf fails: no holder, two holder entries, and a single
  // holder that is not among the stacks.
  const std::vector<std::pair<Frames, R>> unplaced = {
      {frames, R::ReturnAddress}, {twice, R::AutoArea}, {lacking, R::ReturnAddress}};
  for (const auto& [f, region] : unplaced) {
    EXPECT_FALSE(findStackOf(region, f)) << common::show(region);
    EXPECT_FALSE(findStackRegionSize(region, f)) << common::show(region);
    EXPECT_THROW(stackRegionSize(region, f), common::MyException);
  }
}

TEST(AutoAreaSize, IsTheSizeOfTheBlockKeyedAutoArea) {
  EXPECT_EQ(valueOf(autoAreaSize(noStackFrames<PairReg>)), 0);
  // Neither stack holds one, and nothing else is asked: no failure.
  EXPECT_EQ(
      valueOf(autoAreaSize(oneStack(StackIdent::CStack, {R::SpillArea}, {sized(R::SpillArea, 8)}))),
      0);
  Frames both =
      oneStack(StackIdent::CStack, {R::AutoArea}, {block(R::AutoArea, AutoSlots{{}, {12}})});
  // The holder list still names CStack alone, yet the size 20 of the block in CPUStack is the
  // answer. The query goes by the keys of the blocks and not by inStack, and it does not add the
  // two sizes to 32.
  both.stacks.emplace(StackIdent::CPUStack,
                      Stack<PairReg>{{R::AutoArea}, {{R::AutoArea, sized(R::AutoArea, 20)}}});
  EXPECT_EQ(valueOf(autoAreaSize(both)), 20);
  EXPECT_EQ(valueOf(autoAreaSize(
                oneStack(StackIdent::CStack, {R::AutoArea}, {sized(R::AutoArea, twoTo63)}))),
            std::numeric_limits<std::int64_t>::min());
}

TEST(MaximizeStackBlocks, CoversEveryBlock) {
  struct Case {
    std::string name;
    std::vector<Block> blocks;
    Block merged;
  };
  const Block autoSlots = block(R::AutoArea, AutoSlots{{}, {12}}, 4, Alignment{2});
  // A merge of several blocks yields Slots, with the key and parameter alignment of the first
  // block and the maxima of size and alignment, which may come from different blocks. In the third
  // case the sizes 6, 12 and 2 give 12, and the alignments 1, 4 and 8 give 8. With equal sizes the
  // second block's parameter alignment of 4 is dropped, because the first block has none. A signed
  // comparison would take 2^63 for less than 1 in the last case.
  const std::vector<Case> cases = {
      {"one AutoSlots block stays as it is", {autoSlots}, autoSlots},
      {"the first key and parameter alignment, the largest size and alignment",
       {block(R::SpillArea, Slots{{8}}, 4), block(R::AutoArea, Slots{{16}}, 2, Alignment{8})},
       block(R::SpillArea, Slots{{16}}, 4)},
      {"contents are not carried over",
       {block(R::SavedRegisters, RegisterSlots<PairReg>{{6}, {{PairReg::r0, {0}}}}, 1,
              Alignment{4}),
        autoSlots, block(R::SpillAndParameters, DynamicSlots{{Spill{{2}}}}, 8)},
       block(R::SavedRegisters, Slots{{12}}, 8, Alignment{4})},
      {"equal sizes",
       {block(R::AutoArea, SomeSpace{{6}}, 2), block(R::SpillArea, Slots{{6}}, 2, Alignment{4})},
       block(R::AutoArea, Slots{{6}}, 2)},
      {"sizes compare unsigned",
       {sized(R::SpillArea, 1), sized(R::AutoArea, twoTo63)},
       sized(R::SpillArea, twoTo63)},
  };
  // The shown text has the key, the kind of slots and both alignments, so one comparison covers
  // the whole block and tells AutoSlots from Slots of equal size.
  for (const auto& c : cases)
    EXPECT_EQ(common::show(maximizeStackBlocks(c.blocks)), common::show(c.merged)) << c.name;
  expectInternalError([] { maximizeStackBlocks(std::vector<Block>{}); },
                      "internal error: maximizeStackBlocks no blocks");
}

// Random frames of one stack of distinct regions: a region lies where the
// one before it ends, and a saved register and a stacked variable lie at
// their place inside their region.
TEST(FrameQueries, AgreeWithTheLayoutOfRandomFrames) {
  // The fixed seed makes a failing frame come up again on the next run with the same standard
  // library.
  std::mt19937_64 random(299);
  std::uniform_int_distribution<std::uint64_t> size(0, 40);
  const std::vector<R> every = common::allValues<R>();
  for (int run = 0; run < 300; ++run) {
    std::vector<R> order = every;
    std::shuffle(order.begin(), order.end(), random);
    // Cutting a shuffled list of all regions keeps them distinct, and the 1 added to the remainder
    // keeps the order from being empty.
    order.resize(1 + random() % order.size());
    std::vector<Block> blocks;
    std::map<PairReg, common::StorageSize> saved;
    for (const PairReg r : common::allValues<PairReg>())
      if (random() % 2)
        saved.emplace(r, common::StorageSize{size(random)});
    VariablePlaces places;
    for (const R r : order) {
      // About one region in four is left without a block, and without a variable too, so that
      // offsets are also summed across gaps.
      if (random() % 4 == 0)
        continue;
      if (r == R::SavedRegisters)
        blocks.push_back(block(r, RegisterSlots<PairReg>{{size(random)}, saved}));
      else
        blocks.push_back(
            block(r, DynamicSlots{{Spill{{size(random)}}, Temporary{{size(random)}}}}));
      // The number of variables placed so far serves as the next variable's number, so the numbers
      // run 0, 1, 2 without a clash.
      places.emplace(
          il::VarIdentSSA{static_cast<std::int64_t>(places.size())},
          std::pair{expr::Expr(expr::Value{static_cast<std::int64_t>(size(random))}), r});
    }
    const Frames frames = oneStack(StackIdent::CPUStack, order, blocks, places);
    const Stack<PairReg>& stack = frames.stacks.at(StackIdent::CPUStack);

    // Without an adjustment before them the call-frame regions count like
    // any other.
    const auto adjust = std::ranges::find(order, R::StackPointerAdjust);
    const auto callFrame = [](R r) { return r == R::StackCFA || r == R::StackCFA2; };
    // Neighbours are compared, so the loop ends one region early to keep next inside the order. An
    // order of one region has no pair to check.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      const R next = order[i + 1];
      // Once the adjustment lies at or before this region, a call-frame region leaves it out while
      // another region counts it, so the two offsets need not differ by the region's own size.
      // Without an adjustment the iterator is the end of the order, which lies behind each i, and
      // the pair is checked.
      if ((callFrame(order[i]) || callFrame(next)) && adjust <= order.begin() + i)
        continue;
      const auto held = stack.stackRegions.find(order[i]);
      const std::int64_t own =
          held == stack.stackRegions.end()
              ? 0
              : static_cast<std::int64_t>(blockSize(held->second).unStorageSize);
      EXPECT_EQ(valueOf(offsetTo(next, frames)), valueOf(offsetTo(order[i], frames)) + own);
    }
    // SavedRegisters may have been cut from the order or left without a block, and the query would
    // then fail instead of giving an offset.
    if (stack.stackRegions.contains(R::SavedRegisters)) {
      for (const auto& [reg, slot] : saved)
        EXPECT_EQ(valueOf(offsetToSaveRegister(R::SavedRegisters, reg, frames)),
                  valueOf(offsetTo(R::SavedRegisters, frames)) +
                      static_cast<std::int64_t>(slot.unStorageSize));
    }
    // Variables were placed only in regions of the order, so each lookup must succeed. The
    // call-frame regions need no exception here, as both sides use the same offsetTo.
    for (const auto& [v, place] : places) {
      const auto found = lookupStackedVariable(v, frames);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->second, place.second);
      EXPECT_EQ(valueOf(found->first),
                valueOf(place.first) + valueOf(offsetTo(place.second, frames)));
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_queries_test
