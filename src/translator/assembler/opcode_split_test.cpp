/*
 * Checks the splitting, ordering, scaling and merging operations through configurations made by
 * configFor, so the wiring into AsConfig is exercised along with the arithmetic. Results are
 * compared as lists of optional numbers, in which an expression that has not been folded shows up
 * as an empty entry. Unsupported combinations are checked by the text of the internal error, and
 * the call that fails is the operation itself, not the building of the configuration. The
 * InsertValue fixture merges into three zero words, so its results show just the bits that were
 * added.
 */
#include "translator/assembler/opcode_split.hpp"

#include "common/symbol.hpp"
#include "object/expr/reduce.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vornale::translator::assembler {
namespace {

using namespace testing;
using clang::Endian;
using expr::Expr;

// Plain numbers of a list of expressions; a node gives nothing.
std::vector<std::optional<std::int64_t>> numbers(const std::vector<Expr>& units) {
  // An empty entry keeps its place in the list, so a comparison also catches a unit that was
  // expected to fold and did not.
  std::vector<std::optional<std::int64_t>> out;
  for (const Expr& e : units)
    out.push_back(e.is<expr::Value>() ? std::optional{e.get<expr::Value>()->value} : std::nullopt);
  return out;
}

std::vector<std::optional<std::int64_t>> values(std::initializer_list<std::int64_t> ns) {
  return {ns.begin(), ns.end()};
}

// The expression with the symbol x replaced by the value and folded.
Expr withX(const Expr& e, std::int64_t value) {
  // Nodes other than x go through baseReduce, which is what turns the shifts and masks into a
  // number once x has one.
  return expr::reduceExpr(
      [value](const Expr& n) {
        const expr::Identifier* id = n.get<expr::Identifier>();
        return id && id->name == common::intern("x") ? Expr(expr::Value{value})
                                                     : expr::baseReduce(n);
      },
      e);
}

TEST(SplitOpcode, OneUnitPerStepNeverSplitsOrMasks) {
  // PDPEndian is included because a one-unit step must not reach the byte order checks that refuse
  // it.
  for (Endian endian : {Endian::BigEndian, Endian::LittleEndian, Endian::PDPEndian}) {
    const AsConfig<Reg> config = configFor({.endian = endian});
    // 0x12345 is wider than a unit, so masking would show as lost digits.
    EXPECT_EQ(numbers(config.splitOpcode(expr::Value{0x12345})), values({0x12345}));
    EXPECT_EQ(config.orderOpcode("12345"), "12345");
  }
}

// The listing takes the words of a step of one unit as they are instead of
// splitting them: the word must come back whole and unchanged, an
// expression as the same node.
TEST(SplitOpcode, SplitsIntoItselfExactlyForOneUnitPerStep) {
  // A symbol rather than a number, since the same node coming back proves that no operator was
  // wrapped around it.
  const Expr later = expr::Identifier{common::intern("later")};
  for (const std::int64_t multiplies : {1, 2, 4}) {
    const AsConfig<Reg> config = configFor({.opcode = 8, .data = 8, .multiplies = multiplies});
    const bool itself = opcodeSplitsIntoItself(config.opcodeMultiplies);
    EXPECT_EQ(itself, multiplies == 1) << multiplies;
    const std::vector<Expr> units = config.splitOpcode(later);
    // The size is compared first; with 2 or 4 units it already makes the condition false, matching
    // itself.
    EXPECT_EQ(units.size() == 1 && &units.front().node() == &later.node(), itself) << multiplies;
  }
}

TEST(SplitOpcode, SplitsTwoUnitStepsInFileOrder) {
  const AsConfig<Reg> big = configFor({.opcode = 8, .data = 8, .multiplies = 2});
  EXPECT_EQ(numbers(big.splitOpcode(expr::Value{0x1234})), values({0x12, 0x34}));
  // Only the list order changes here, which shows that it takes precedence over the
  // configuration's own byte order for split units.
  const AsConfig<Reg> listedLittle =
      configFor({.opcode = 8, .data = 8, .multiplies = 2, .listFileEndian = Endian::LittleEndian});
  EXPECT_EQ(numbers(listedLittle.splitOpcode(expr::Value{0x1234})), values({0x34, 0x12}));
}

TEST(SplitSizedOpcode, SplitsByTheTableInFileOrder) {
  const AsConfig<Reg> big = configFor({.opcode = 8, .data = 8});
  // The row for 24 and 8 bits gives three units, peeled off as 0x45, 0x23, 0x01 and then reversed
  // for big-endian order.
  EXPECT_EQ(numbers(big.splitSizedOpcode({24}, expr::Value{0x12345})), values({0x01, 0x23, 0x45}));
  // A size equal to the opcode size bypasses the table and the mask, so the value keeps its bits
  // above the eighth.
  EXPECT_EQ(numbers(big.splitSizedOpcode({8}, expr::Value{0x12345})), values({0x12345}));
  const AsConfig<Reg> little = configFor({.opcode = 8, .data = 8, .endian = Endian::LittleEndian});
  EXPECT_EQ(numbers(little.splitSizedOpcode({24}, expr::Value{0x12345})),
            values({0x45, 0x23, 0x01}));
  const AsConfig<Reg> wide = configFor({.opcode = 16, .data = 16});
  // A negative value splits as its 64-bit two's complement pattern: the lowest 16 bits of -2 are
  // 0xFFFE and the units above are all ones.
  EXPECT_EQ(numbers(wide.splitSizedOpcode({64}, expr::Value{-2})),
            values({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFE}));
}

TEST(SplitSizedOpcode, SymbolicSplitsFoldToTheSplitOfTheValue) {
  const AsConfig<Reg> big = configFor({.opcode = 8, .data = 8});
  const std::vector<Expr> units = big.splitSizedOpcode({24}, expr::Identifier{common::intern("x")});
  ASSERT_EQ(units.size(), 3u);
  // Three empty entries: the units exist but are still operator nodes, as x has no value yet.
  EXPECT_EQ(numbers(units), (std::vector<std::optional<std::int64_t>>(3)));
  std::vector<Expr> folded;
  for (const Expr& unit : units)
    folded.push_back(withX(unit, 0x12345));
  EXPECT_EQ(numbers(folded), values({0x01, 0x23, 0x45}));
}

TEST(SplitSizedOpcode, AWiderListWidthKeepsMoreBitsPerUnit) {
  const AsConfig<Reg> config = configFor({.opcode = 8, .data = 8, .list = 12});
  // The shift stays at 8 bits while the mask is 12 bits wide, so the low unit is 0x1234 & 0xFFF =
  // 0x234 and the digit 2 appears in both units.
  EXPECT_EQ(numbers(config.splitSizedOpcode({16}, expr::Value{0x1234})), values({0x12, 0x234}));
}

TEST(SplitSizedOpcode, SizesOutsideTheTableAndOtherByteOrdersAreUnsupported) {
  const AsConfig<Reg> config = configFor(Widths{});
  EXPECT_EQ(failureOf([&] { config.splitSizedOpcode({16}, expr::Value{1}); }),
            "internal error: splitSizedOpcode: unsupported size 16 with opcodeSize 10");
  const AsConfig<Reg> pdp = configFor({.opcode = 8, .data = 8, .endian = Endian::PDPEndian});
  // Sizes 16 and 8 are in the table, so the call gets as far as ordering the units, and the error
  // names the byte order instead of the size.
  EXPECT_EQ(failureOf([&] { pdp.splitSizedOpcode({16}, expr::Value{1}); }),
            "internal error: unit split: unsupported byte order PDPEndian");
}

TEST(SplitSmallestData, ListsNarrowDataWithTheScaleOfItsShareOfAnOpcodeUnit) {
  const AsConfig<Reg> bytes = configFor({.opcode = 32, .data = 8});
  const SmallestData narrow = bytes.splitSmallestData({8});
  // The width equals the data size, so the value passes unmasked although it needs more than 8
  // bits.
  EXPECT_EQ(numbers(narrow.splitter(expr::Value{0x1122})), values({0x1122}));
  EXPECT_EQ(narrow.format.hexWidth, 2);
  // Four 8-bit items fill a 32-bit unit, so 3 scales to 3 * 4 = 12.
  EXPECT_EQ(narrow.format.subOpCodeScale(3), 12);
  EXPECT_EQ(narrow.perLine, 4);
  // Two 16-bit items fill the same unit, which halves the count per line.
  EXPECT_EQ(bytes.splitSmallestData({16}).perLine, 2);
  const SmallestData halfWords = configFor({.opcode = 16, .data = 8}).splitSmallestData({8});
  // With 16-bit units the share is two items, so 3 becomes 6.
  EXPECT_EQ(halfWords.format.subOpCodeScale(3), 6);
  EXPECT_EQ(halfWords.perLine, 4);
}

TEST(SplitSmallestData, DataOfTheDataWidthIsNotSplitEvenOutsideTheTable) {
  // Width 10 has no item count, yet splitting and formatting must work, because neither consults
  // it for data of the full width.
  const AsConfig<Reg> config = configFor({.opcode = 10, .data = 10});
  const SmallestData data = config.splitSmallestData({10});
  EXPECT_EQ(numbers(data.splitter(expr::Value{0x3FF})), values({0x3FF}));
  EXPECT_EQ(data.format.hexWidth, 3);
  // The missing count is stored here as an error value; asking for the scale below raises it as an
  // internal error.
  EXPECT_FALSE(data.perLine);
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this prefix.
  EXPECT_EQ(failureOf([&] {
              data.format.subOpCodeScale(1);
            }).rfind("internal error: splitSmallestData", 0),
            0u);
}

TEST(OpcodeMultiplier, ScalesBySupportedStepSizes) {
  EXPECT_EQ(configFor({.opcode = 8, .data = 8, .multiplies = 4}).opcodeMultiplier(5), 20u);
  EXPECT_EQ(configFor(Widths{}).opcodeMultiplier(5), 5u);
  // Building the configuration succeeds; the step of 3 is refused when the multiplier is called.
  const AsConfig<Reg> three = configFor({.opcode = 8, .data = 8, .multiplies = 3});
  EXPECT_EQ(failureOf([&] { three.opcodeMultiplier(1); }),
            "internal error: opcodeMultiplier: unsupported opcodeMultiplies 3");
}

TEST(OrderOpcode, ReversesBytePairsOfLittleEndianByteTargets) {
  const AsConfig<Reg> little =
      configFor({.opcode = 8, .data = 8, .endian = Endian::LittleEndian, .multiplies = 2});
  EXPECT_EQ(little.orderOpcode("123456"), "563412");
  // Pairs are counted from the front, so the odd digit 5 forms the last group and comes out first.
  EXPECT_EQ(little.orderOpcode("12345"), "53412");
  // Empty text needs its own check because the start index is computed from the size minus one.
  EXPECT_EQ(little.orderOpcode(""), "");
  EXPECT_EQ(configFor({.opcode = 8, .data = 8, .multiplies = 2}).orderOpcode("1234"), "1234");
  // Little-endian order with 16-bit units and a step of two is neither passed through nor
  // reversed, so ordering a text fails.
  const AsConfig<Reg> wideLittle =
      configFor({.opcode = 16, .data = 16, .endian = Endian::LittleEndian, .multiplies = 2});
  EXPECT_EQ(
      failureOf([&] { wideLittle.orderOpcode("12"); }).rfind("internal error: xorderOpcode", 0),
      0u);
}

class InsertValue : public ::testing::Test {
protected:
  const std::vector<Expr> words = {expr::Value{0}, expr::Value{0}, expr::Value{0}};
  std::vector<std::optional<std::int64_t>> insert(const AsConfig<Reg>& config, std::uint64_t width,
                                                  std::uint64_t offset, std::int64_t value) const {
    return numbers(config.insertValue({width}, offset, value, words));
  }
};

TEST_F(InsertValue, MergesIntoTheWordsTheFieldCovers) {
  const AsConfig<Reg> two = configFor({.opcode = 8, .data = 8, .multiplies = 2});
  // Offset 2 divided by 2 units per step selects the second word.
  EXPECT_EQ(insert(two, 2, 2, 0x1234), values({0, 0x1234, 0}));
  // One unit at offset 1 ends exactly at the end of its step, so the shift is 0, and the value is
  // cut to the 16-bit step, not to the 8-bit field.
  EXPECT_EQ(insert(two, 1, 1, 0x1234), values({0x1234, 0, 0}));
  EXPECT_EQ(insert(two, 4, 0, 0x12345678), values({0x1234, 0x5678, 0}));
  const AsConfig<Reg> twoLittle =
      configFor({.opcode = 8, .data = 8, .endian = Endian::LittleEndian, .multiplies = 2});
  // The same pieces as in big-endian order, with the least significant one going to the first
  // word.
  EXPECT_EQ(insert(twoLittle, 4, 0, 0x12345678), values({0x5678, 0x1234, 0}));
  const AsConfig<Reg> four = configFor({.opcode = 8, .data = 8, .multiplies = 4});
  // Offset 7 lies in the second word at unit 3, which shifts the value right by (3 - 1) * 8 = 16
  // bits.
  EXPECT_EQ(insert(four, 1, 7, 0x12345678), values({0, 0x1234, 0}));
}

TEST_F(InsertValue, OrsIntoEncodedWordsAndStopsAtTheEndOfTheList) {
  const AsConfig<Reg> two = configFor({.opcode = 8, .data = 8, .multiplies = 2});
  const std::vector<Expr> encoded = {expr::Value{0x0F00}};
  // The field covers two words but the list has one, so just the high piece is merged: 0x0F00 |
  // 0x1234 = 0x1F34.
  EXPECT_EQ(numbers(two.insertValue({4}, 0, 0x12345678, encoded)), values({0x1F34}));
  // Offset 8 would be word 4 of a list of three, so nothing changes.
  EXPECT_EQ(insert(two, 2, 8, 0x1234), values({0, 0, 0}));
  EXPECT_TRUE(two.insertValue({2}, 0, 1, {}).empty());
}

TEST_F(InsertValue, AFieldOfAWholeStepAtAnUnalignedOffsetIsAnInternalError) {
  const AsConfig<Reg> two = configFor({.opcode = 8, .data = 8, .multiplies = 2});
  // Width 2 fills a step of two units, and such a field may not start at the odd offset 1.
  EXPECT_EQ(failureOf([&] { insert(two, 2, 1, 0x1234); }),
            "internal error: offset not aligned with opcode fields");
}

} // namespace
} // namespace vornale::translator::assembler
