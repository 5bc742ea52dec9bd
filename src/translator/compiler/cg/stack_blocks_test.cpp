/*
 * Checks how stack blocks are created, inserted, gathered and sized, mostly by comparing the shown
 * text of whole blocks or frames, so that a difference in any shown field fails. Small builders
 * supply the descriptions, blocks, function types and sizing rules, and the tests vary the few
 * inputs they are about. The failure tests compare the message of the internal error, which tells
 * a failed region lookup from a failed read of the function's type or memory.
 */
#include "translator/compiler/cg/stack.hpp"

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "object/alignment.hpp"
#include "translator/compiler/cg/stack_data.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::stack_blocks_test {
namespace {

using common::options::Qualifier;
using test_targets::PairReg;
using type_test::alias;
using type_test::expectInternalError;
using type_test::intType;
using type_test::plain;
using type_test::pointerTo;
using Frames = StackFrames<PairReg>;
using Block = StackBlock<PairReg>;
using R = StackRegionIdent;
using TestFunction = Function<int, int, int, int, PairReg>;

// Shared by the tests of new blocks, return addresses and register saves, since all three look up
// the region's description in the same way and fail alike on none or several.
const std::string badRequest = "internal error: bad newStackBlock request";

// The default alignment 2 differs from the 1 of slotsBlock, so a block made from a description is
// not mistaken for a handmade one. `adjust` shows up only in a StackPointerAdjust block; the other
// regions tested start at size zero whatever it is.
StackDescription describe(StackIdent s, std::vector<R> order, std::uint64_t align = 2,
                          std::optional<Alignment> paramAlign = std::nullopt,
                          std::uint64_t adjust = 0) {
  return {s, Alignment{align}, paramAlign, std::move(order), common::StorageSize{adjust}};
}

// Leaves the parameter alignment empty, which fits the expected blocks here because only
// ParametersIn takes one over from its description.
Block slotsBlock(R key, std::uint64_t size, std::uint64_t align = 1) {
  return {key, Slots{{size}}, Alignment{align}, std::nullopt};
}

// CStack holds AutoArea and SpillArea, CPUStack SpillArea and ReturnAddress.
Frames twoStacks() {
  // The shared SpillArea is deliberate: frames may hold a region in two stacks, although asking
  // newStackBlock or stackOfPrime for that region with these descriptions would fail.
  return newStackFrames<PairReg>({describe(StackIdent::CStack, {R::AutoArea, R::SpillArea}),
                                  describe(StackIdent::CPUStack, {R::SpillArea, R::ReturnAddress})},
                                 {});
}

// The reference leads into `frames`, so pass frames that outlive its use. A stack or region that
// is absent makes at() throw, which fails the test rather than adding an entry.
const Block& blockOf(const Frames& frames, StackIdent s, R region) {
  return frames.stacks.at(s).stackRegions.at(region);
}

TEST(InsertStackBlock, ReplacesTheRegionInEveryStackThatHasIt) {
  struct Case {
    std::string name;
    Block block;
    // The stacks whose block of the region becomes the new one.
    std::vector<StackIdent> replaced;
  };
  // The new blocks must differ from the initial ones, or a missed replacement would go unnoticed.
  // SpillArea, for example, starts with size 0 and alignment 2 and is replaced by size 6 and
  // alignment 4.
  const std::vector<Case> cases = {
      {"a region no stack holds", slotsBlock(R::StackCFA, 4), {}},
      {"a region one stack holds", slotsBlock(R::AutoArea, 4), {StackIdent::CStack}},
      {"a region two stacks hold",
       slotsBlock(R::SpillArea, 6, 4),
       {StackIdent::CStack, StackIdent::CPUStack}},
  };
  const Frames before = twoStacks();
  for (const auto& c : cases) {
    const Frames after = insertStackBlock(c.block, before);
    Frames expected = before;
    // With an empty list the expected frames stay equal to `before`, so the first case demands
    // that a region no stack holds is dropped and not added.
    for (const StackIdent s : c.replaced)
      expected.stacks.at(s).stackRegions.at(c.block.blockKey) = c.block;
    // Orders, variables and holders are part of the text: none changes.
    EXPECT_EQ(common::show(after), common::show(expected)) << c.name;
  }
}

TEST(StackBlocks, GathersTheBlocksOfAllStacksByTheirKeys) {
  // Frames without stacks give an empty map, not an error.
  EXPECT_TRUE(stackBlocks(noStackFrames<PairReg>).empty());

  // The initial frames: one block per region, as newStackBlock makes it.
  const StackConfiguration config = {
      describe(StackIdent::CStack, {R::ParametersIn, R::StackPointerAdjust, R::AutoArea}, 2,
               Alignment{4}, 6),
      describe(StackIdent::CPUStack, {R::ReturnAddress, R::SavedRegisters})};
  const auto initial = stackBlocks(newStackFrames<PairReg>(config, {}));
  // Three regions in CStack and two in CPUStack, none shared, make five. The assertion also keeps
  // the loop below from passing on an empty map without comparing anything.
  ASSERT_EQ(initial.size(), 5u);
  for (const auto& [region, block] : initial)
    EXPECT_EQ(common::show(block), common::show(newStackBlock<PairReg>(config, region)))
        << common::show(region);

  // Both stacks hold SpillArea: CPUStack's block is kept.
  Frames both = twoStacks();
  // Sizes 2 and 8 differ so that the result tells which stack's block was kept.
  both.stacks.at(StackIdent::CStack).stackRegions.at(R::SpillArea) = slotsBlock(R::SpillArea, 2);
  both.stacks.at(StackIdent::CPUStack).stackRegions.at(R::SpillArea) = slotsBlock(R::SpillArea, 8);
  EXPECT_EQ(common::show(stackBlocks(both).at(R::SpillArea)),
            common::show(slotsBlock(R::SpillArea, 8)));

  // The key is the block's own, not that of the entry holding it.
  Frames misfiled = twoStacks();
  // The entry stays under ReturnAddress while the block inside calls itself AutoArea, a region
  // CStack holds as well.
  misfiled.stacks.at(StackIdent::CPUStack).stackRegions.at(R::ReturnAddress) =
      slotsBlock(R::AutoArea, 3);
  // ReturnAddress disappears because its only entry carried another key. AutoArea then has two
  // candidates, and CPUStack's block of size 3 wins over CStack's, as with SpillArea above.
  const auto gathered = stackBlocks(misfiled);
  EXPECT_FALSE(gathered.contains(R::ReturnAddress));
  EXPECT_EQ(common::show(gathered.at(R::AutoArea)), common::show(slotsBlock(R::AutoArea, 3)));
}

TEST(NewStackBlock, StartsAsTheDescriptionSays) {
  struct Case {
    R region;
    std::optional<Alignment> paramAlign;
    std::string slots;
    std::optional<Alignment> blockParamAlign;
  };
  const std::string zero = "StorageSize {unStorageSize = 0}";
  // The same description gives different blocks by region: parameter alignment 8 reaches
  // ParametersIn but not StackPointerAdjust, SavedRegisters2 or ReturnAddress, and the adjustment
  // of 6 reaches StackPointerAdjust alone.
  const std::vector<Case> cases = {
      {R::ParametersIn, Alignment{8}, "Slots {slotPointer = " + zero + "}", Alignment{8}},
      {R::ParametersIn, std::nullopt, "Slots {slotPointer = " + zero + "}", std::nullopt},
      {R::StackPointerAdjust, Alignment{8}, "SomeSpace (StorageSize {unStorageSize = 6})",
       std::nullopt},
      {R::SavedRegisters2, Alignment{8},
       "RegisterSlots {registerBlockSize = " + zero + ", registerOffsets = fromList []}",
       std::nullopt},
      {R::SpillAndParameters, std::nullopt, "DynamicSlots []", std::nullopt},
      {R::ReturnAddress, Alignment{8}, "Slots {slotPointer = " + zero + "}", std::nullopt},
  };
  for (const auto& c : cases) {
    // The region under test sits in the second description, whose alignment is 4. Taking the first
    // one by mistake would give the default alignment 2 and fail below.
    const StackConfiguration config = {
        describe(StackIdent::CStack, {R::AutoArea}),
        describe(StackIdent::CPUStack, {c.region, R::SpillArea}, 4, c.paramAlign, 6)};
    const Block block = newStackBlock<PairReg>(config, c.region);
    EXPECT_EQ(block.blockKey, c.region);
    EXPECT_EQ(common::show(block.blockSlots), c.slots) << common::show(c.region);
    EXPECT_EQ(block.blockAlign, Alignment{4}) << common::show(c.region);
    EXPECT_EQ(block.blockParamAlign, c.blockParamAlign) << common::show(c.region);
  }
}

TEST(NewStackBlock, EveryRegionStartsAsInTheInitialFrames) {
  // Taking the values from the enumeration brings a newly added region under this test without an
  // edit here.
  const std::vector<R> every = common::allValues<R>();
  // One description naming every region meets the one-match rule for each of them. Alignment 8,
  // parameter alignment 2 and adjustment 5 are all different, so mixing them up would show.
  const StackConfiguration config = {describe(StackIdent::CPUStack, every, 8, Alignment{2}, 5)};
  const Frames frames = newStackFrames<PairReg>(config, {});
  for (const R r : every)
    EXPECT_EQ(common::show(newStackBlock<PairReg>(config, r)),
              common::show(blockOf(frames, StackIdent::CPUStack, r)));
}

TEST(NewStackBlock, NeedsExactlyOneDescriptionOfTheRegion) {
  // SpillArea matches two descriptions and StackCFA none; with the empty configuration below, even
  // AutoArea has no match. All three must give the same error.
  const StackConfiguration twice = {describe(StackIdent::CStack, {R::AutoArea, R::SpillArea}),
                                    describe(StackIdent::CPUStack, {R::SpillArea})};
  expectInternalError([&] { newStackBlock<PairReg>(twice, R::SpillArea); }, badRequest);
  expectInternalError([&] { newStackBlock<PairReg>(twice, R::StackCFA); }, badRequest);
  expectInternalError([&] { newStackBlock<PairReg>({}, R::AutoArea); }, badRequest);
  // One description naming the region twice counts once.
  const StackConfiguration repeated = {
      describe(StackIdent::CPUStack, {R::SpillArea, R::AutoArea, R::SpillArea}, 4)};
  // The lookup counts descriptions, not mentions: SpillArea stands twice in one order and is still
  // a single match, so a block of size 0 with the description's alignment 4 comes back.
  EXPECT_EQ(common::show(newStackBlock<PairReg>(repeated, R::SpillArea)),
            common::show(slotsBlock(R::SpillArea, 0, 4)));
}

TEST(StackOfPrime, GivesTheStackOfTheOneDescription) {
  // AutoArea is named twice, but by one description, and so resolves to CStack. SpillArea is named
  // by two descriptions and StackCFA by none, and both of these fail.
  const StackConfiguration config = {
      describe(StackIdent::CStack, {R::AutoArea, R::SpillArea, R::AutoArea}),
      describe(StackIdent::CPUStack, {R::SpillArea, R::ReturnAddress})};
  EXPECT_EQ(stackOfPrime(R::AutoArea, config), StackIdent::CStack);
  EXPECT_EQ(stackOfPrime(R::ReturnAddress, config), StackIdent::CPUStack);
  const std::string unmatched =
      "internal error: Translator/Compiler/CG/Stack: Non-exhaustive patterns in function stackOf'";
  // Too many matches and no match share one message, which differs from that of newStackBlock
  // although the rule is the same.
  expectInternalError([&] { stackOfPrime(R::SpillArea, config); }, unmatched);
  expectInternalError([&] { stackOfPrime(R::StackCFA, config); }, unmatched);
}

// --- The return-address block -------------------------------------------------

QualType functionType(QualifierSet qualifiers) {
  // Gives the bare function type. Wrap it in pointerTo for a function declaration that
  // returnAddressBlock accepts; unwrapped, it serves as the type that must be rejected.
  return plain(FunType<NoAnnotation>{intType, {}, {}, {}, {}}, std::move(qualifiers));
}

TestFunction functionOfType(QualType type) {
  TestFunction f{};
  f._funDecl._funName = "f";
  f._funDecl._funType = std::move(type);
  return f;
}

// The function qualifier written on the function type, else NearFunction.
Qualifier qualifierOf(const QualType& function) {
  // An aliased function type must still yield its qualifier here, because returnAddressSize hands
  // over the pointee without desugaring it.
  for (const Qualifier q : qualifiers(function))
    if (q == Qualifier::FarFunction || q == Qualifier::BankedFunction)
      return q;
  // An unqualified function type therefore counts as near and finds the 16-bit memory below.
  return Qualifier::NearFunction;
}

// Near functions have 16-bit addresses, banked ones 24-bit; there is no far
// function memory. Sizes round down to whole bytes.
ReturnAddressSizing
sizing(std::optional<std::function<common::BitSize(Qualifier)>> stackReturnSize = std::nullopt,
       StackConfiguration stacks = {describe(StackIdent::CStack, {R::AutoArea}),
                                    describe(StackIdent::CPUStack, {R::ReturnAddress}, 4)}) {
  // Only near and banked functions get an entry, so asking for a far one without stack return
  // sizes ends in the missing-memory error.
  std::map<Qualifier, Memory<NoAnnotation>> memories;
  for (const auto& [q, bits] :
       {std::pair{Qualifier::NearFunction, 16}, {Qualifier::BankedFunction, 24}})
    memories.emplace(q, memory<NoAnnotation>(q, common::BitSize{bits}, common::BitSize{bits}, 0,
                                             segmentSize64K));
  return {std::move(stacks), std::move(stackReturnSize), qualifierOf, std::move(memories),
          [](common::BitSize b) {
            // The shift by 3 divides by 8 and drops the remainder: 24 bits give 3 bytes, 12 bits
            // give 1.
            return common::StorageSize{static_cast<std::uint64_t>(b.unBitSize) >> 3};
          }};
}

TEST(ReturnAddressBlock, IsFullWithTheReturnAddressOfTheFunctionsMemory) {
  struct Case {
    std::string name;
    ReturnAddressSizing sizing;
    QualType type;
    std::uint64_t size;
  };
  // Both sizes are chosen to be told apart from the memories: 12 bits give 1 byte where the near
  // memory would give 2, and 40 bits give 5 bytes for a qualifier that has no memory.
  const auto bySize = [](Qualifier q) {
    return common::BitSize{q == Qualifier::FarFunction ? 40 : 12};
  };
  // Without stack return sizes the result follows the memory: near 16 >> 3 = 2, banked 24 >> 3 =
  // 3. In the typedef case the outer alias must be resolved to find the pointer at all, and the
  // inner one to find the banked qualifier; missing the latter would give 2.
  const std::vector<Case> cases = {
      {"a near function", sizing(), pointerTo(functionType({})), 2},
      {"a banked function", sizing(), pointerTo(functionType({Qualifier::BankedFunction})), 3},
      {"through typedefs at both levels", sizing(),
       alias("fp", pointerTo(alias("ft", functionType({Qualifier::BankedFunction})))), 3},
      // A far function has no memory: the stack's return sizes spare its
      // lookup.
      {"the stack's return size", sizing(bySize), pointerTo(functionType({Qualifier::FarFunction})),
       5},
      {"the stack's return size before the memory's", sizing(bySize), pointerTo(functionType({})),
       1},
  };
  for (const auto& c : cases) {
    const Block block = returnAddressBlock(c.sizing, functionOfType(c.type));
    // The alignment 4 comes from the CPUStack description that sizing() supplies by default, not
    // from the function or its memory.
    EXPECT_EQ(common::show(block), common::show(slotsBlock(R::ReturnAddress, c.size, 4))) << c.name;
  }
}

TEST(ReturnAddressBlock, Failures) {
  // The type is a proper pointer to a function and ReturnAddress has one description, so only the
  // memory lookup can fail here.
  const TestFunction far = functionOfType(pointerTo(functionType({Qualifier::FarFunction})));
  expectInternalError([&] { returnAddressBlock(sizing(), far); },
                      "internal error: function memory not defined for FarFunction");

  // No description, or two, of ReturnAddress: found before the type is read.
  const TestFunction notAPointer = functionOfType(functionType({}));
  // Each input is wrong in two ways, the stacks and the type, so the message reveals which check
  // ran first. Swapping the two steps would raise the pattern error instead.
  for (const StackConfiguration& stacks :
       {StackConfiguration{describe(StackIdent::CStack, {R::AutoArea})},
        StackConfiguration{describe(StackIdent::CStack, {R::ReturnAddress}),
                           describe(StackIdent::CPUStack, {R::ReturnAddress})}})
    expectInternalError([&] { returnAddressBlock(sizing(std::nullopt, stacks), notAPointer); },
                        badRequest);

  // The default stacks describe ReturnAddress exactly once, so the lookup succeeds and the bare
  // function type is what fails.
  expectInternalError([&] { returnAddressBlock(sizing(), notAPointer); },
                      "internal error: Translator/Compiler/CG/Stack: Non-exhaustive patterns in "
                      "function returnAddressBlock");
}

// --- Complete register save blocks --------------------------------------------

TEST(InsertCompleteRegisterSaveBlock, PutsTheBlockIntoEveryStackThatHoldsTheRegion) {
  using enum PairReg;
  const StackConfiguration config = {
      describe(StackIdent::CStack, {R::SavedRegisters, R::AutoArea}, 4),
      describe(StackIdent::CPUStack, {R::SavedRegisters2})};
  // The configuration names SavedRegisters only once, as creating the new block requires, while
  // the frames hold it twice. The second entry is added by hand, and the block in it still carries
  // the key SavedRegisters2.
  Frames frames = newStackFrames<PairReg>(config, {});
  // Both stacks hold SavedRegisters, by the frames' own account.
  frames.stacks.at(StackIdent::CPUStack)
      .stackRegions.emplace(R::SavedRegisters, newStackBlock<PairReg>(config, R::SavedRegisters2));
  const std::map<PairReg, common::StorageSize> offsets = {{r0, {2}}, {p23, {0}}};

  const Frames saved = insertCompleteRegisterSaveBlock(config, R::SavedRegisters,
                                                       common::StorageSize{3}, offsets, frames);
  // Size and offsets come from the call, the alignment 4 from the description of SavedRegisters in
  // CStack. CPUStack gets the same block, although its own description has alignment 2.
  const Block expected{R::SavedRegisters, RegisterSlots<PairReg>{{3}, offsets}, Alignment{4},
                       std::nullopt};
  for (const StackIdent s : {StackIdent::CStack, StackIdent::CPUStack})
    EXPECT_EQ(common::show(blockOf(saved, s, R::SavedRegisters)), common::show(expected));
  // Inserting the save block must leave the other region of the same stack as it was.
  EXPECT_EQ(common::show(blockOf(saved, StackIdent::CStack, R::AutoArea)),
            common::show(blockOf(frames, StackIdent::CStack, R::AutoArea)));

  // Size 0: unchanged, even without any description of the region.
  for (const R region : {R::SavedRegisters, R::StackCFA})
    EXPECT_EQ(
        common::show(insertCompleteRegisterSaveBlock<PairReg>({}, region, {}, offsets, frames)),
        common::show(frames));
  // Size 1 is enough to leave the shortcut for size 0, so the description is now needed, and
  // StackCFA has none.
  expectInternalError(
      [&] {
        insertCompleteRegisterSaveBlock(config, R::StackCFA, common::StorageSize{1}, offsets,
                                        frames);
      },
      badRequest);
}

} // namespace
} // namespace vornale::translator::compiler::cg::stack_blocks_test
