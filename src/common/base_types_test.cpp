#include "common/base_types.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace vornale::common {
namespace {

using Kinds = std::vector<SectionType>;
using enum SectionType;

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A record that holds sizes, to see their forms as fields and as arguments.
struct Holder {
  StorageSize size;
  BitSize bits;
};
void showsPrec(std::string& out, int prec, const Holder& h) {
  showConstructor(out, prec, "Holder", h.size, h.bits);
}

struct Field12 {};
BitSize bitSizeOf(const Field12&) { return {12}; }
static_assert(BitSized<Field12>);
static_assert(!BitSized<Holder>);

TEST(SectionType, OrdinalsAndConversionFailures) {
  EXPECT_EQ(ordinal(TEXT), 0);
  EXPECT_EQ(ordinal(NOINIT), 4);
  EXPECT_EQ(toEnum<SectionType>(3), RODATA);
  EXPECT_THAT([] { toEnum<SectionType>(5); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{SectionType}: tag (5) is outside of enumeration's range (0,4)")));
  EXPECT_THAT([] { toEnum<SectionType>(-1); },
              ThrowsMessage<ProgramError>(
                  StrEq("toEnum{SectionType}: tag (-1) is outside of enumeration's range (0,4)")));
  EXPECT_EQ(succ(RODATA), NOINIT);
  EXPECT_THAT([] { succ(NOINIT); },
              ThrowsMessage<ProgramError>(
                  StrEq("succ{SectionType}: tried to take `succ' of last tag in enumeration")));
  EXPECT_THAT([] { pred(TEXT); },
              ThrowsMessage<ProgramError>(
                  StrEq("pred{SectionType}: tried to take `pred' of first tag in enumeration")));
}

TEST(SectionType, RangesAndOrder) {
  EXPECT_EQ(enumFrom(BSS), (Kinds{BSS, DATA, RODATA, NOINIT}));
  EXPECT_EQ(enumFromThen(NOINIT, RODATA), (Kinds{NOINIT, RODATA, DATA, BSS, TEXT}));
  EXPECT_EQ(enumFromTo(DATA, BSS), Kinds{});
  EXPECT_EQ(enumFromThenTo(TEXT, DATA, NOINIT), (Kinds{TEXT, DATA, NOINIT}));
  Kinds kinds{RODATA, NOINIT, TEXT, DATA, BSS};
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (Kinds{TEXT, BSS, DATA, RODATA, NOINIT}));
  EXPECT_EQ(std::max(DATA, BSS), DATA);
}

TEST(SectionType, TextFormIsTheNameEverywhere) {
  EXPECT_EQ(show(RODATA), "RODATA");
  EXPECT_EQ(showPrec(11, NOINIT), "NOINIT");
  EXPECT_EQ(show(Kinds{TEXT, BSS}), "[TEXT,BSS]");
}

TEST(SectionType, GenericTraversalNumbersConstructorsFromOne) {
  EXPECT_EQ(dataTypeName(DATA), "SectionType");
  EXPECT_EQ(constructorName(BSS), "BSS");
  EXPECT_TRUE(constructorFieldNames(TEXT).empty());
  for (auto k : allValues<SectionType>())
    EXPECT_EQ(sectionTypeFromConstructorIndex(constructorIndex(k)), k);
  EXPECT_EQ(constructorIndex(TEXT), 1);
  EXPECT_EQ(constructorIndex(NOINIT), 5);
  EXPECT_EQ(sectionTypeFromConstructorIndex(0), NOINIT);
  EXPECT_EQ(sectionTypeFromConstructorIndex(99), NOINIT);
}

TEST(StorageSize, TextFormIsARecordParenthesisedAsArgument) {
  EXPECT_EQ(show(StorageSize{8}), "StorageSize {unStorageSize = 8}");
  EXPECT_EQ(showPrec(11, StorageSize{8}), "(StorageSize {unStorageSize = 8})");
  EXPECT_EQ(show(std::vector<StorageSize>{{1}, {2}}),
            "[StorageSize {unStorageSize = 1},StorageSize {unStorageSize = 2}]");
  EXPECT_EQ(show(StorageSize{0} - StorageSize{1}),
            "StorageSize {unStorageSize = 18446744073709551615}");
  EXPECT_EQ(show(Holder{{3}, {-8}}), "Holder (StorageSize {unStorageSize = 3}) -8");
  std::string record;
  showRecord(record, 0, "R", field("s", StorageSize{3}));
  EXPECT_EQ(record, "R {s = StorageSize {unStorageSize = 3}}");
}

TEST(StorageSize, UnsignedArithmeticWraps) {
  const StorageSize max = StorageSize{0} - StorageSize{1};
  EXPECT_EQ(max.unStorageSize, std::numeric_limits<std::uint64_t>::max());
  EXPECT_GT(max, StorageSize{1} << 63);
  EXPECT_EQ(max + StorageSize{2}, StorageSize{1});
  EXPECT_EQ(StorageSize{1} << 32 << 32, StorageSize{0});
  EXPECT_EQ(-StorageSize{0}, StorageSize{0});
  EXPECT_EQ(-StorageSize{5}, max - StorageSize{4});
  EXPECT_EQ(absoluteValue(max), max);
  EXPECT_EQ(signum(max), StorageSize{1});
  EXPECT_EQ(signum(StorageSize{0}), StorageSize{0});
  EXPECT_EQ(StorageSize{6} * StorageSize{7}, StorageSize{42});
  EXPECT_EQ(storageSizeFromInteger(Integer(-1)), max);
  EXPECT_EQ(storageSizeFromInteger(Integer("18446744073709551619")), StorageSize{3});
  EXPECT_EQ(dataTypeName(max), "StorageSize");
  EXPECT_EQ(constructorFieldNames(max)[0], "unStorageSize");
}

TEST(StorageSize, BitOperationsAreLogical) {
  const StorageSize top = StorageSize{1} << 63;
  EXPECT_EQ(top >> 63, StorageSize{1});
  EXPECT_EQ(top >> 64, StorageSize{0});
  EXPECT_EQ(StorageSize{1} << 64, StorageSize{0});
  EXPECT_EQ(rotateLeft(top, 1), StorageSize{1});
  EXPECT_EQ(rotateRight(StorageSize{1}, 1), top);
  EXPECT_EQ(setBit(StorageSize{0}, 4), StorageSize{16});
  EXPECT_EQ(clearBit(StorageSize{31}, 4), StorageSize{15});
  EXPECT_EQ(complementBit(StorageSize{1}, 0), StorageSize{0});
  EXPECT_TRUE(testBit(top, 63));
  EXPECT_FALSE(testBit(top, 64));
  EXPECT_EQ(popCount(~StorageSize{0}), 64);
  EXPECT_EQ((StorageSize{12} & StorageSize{10}) | (StorageSize{1} ^ StorageSize{3}),
            StorageSize{10});
  EXPECT_EQ(finiteBitSize(top), 64);
  EXPECT_FALSE(isSigned(top));
}

TEST(BitSize, TextFormIsTheBareNumber) {
  EXPECT_EQ(show(BitSize{32}), "32");
  EXPECT_EQ(show(BitSize{-8}), "-8");
  EXPECT_EQ(showPrec(11, BitSize{-8}), "-8");
  EXPECT_EQ(show(std::vector<BitSize>{{-1}, {2}}), "[-1,2]");
}

TEST(BitSize, SignedArithmeticWraps) {
  const BitSize min{std::numeric_limits<std::int64_t>::min()};
  const BitSize max{std::numeric_limits<std::int64_t>::max()};
  EXPECT_EQ(-min, min);
  EXPECT_EQ(absoluteValue(min), min);
  EXPECT_EQ(absoluteValue(BitSize{-3}), BitSize{3});
  EXPECT_EQ(max + BitSize{1}, min);
  EXPECT_EQ(min - BitSize{1}, max);
  EXPECT_EQ(max * BitSize{2}, BitSize{-2});
  EXPECT_EQ(signum(BitSize{-9}), BitSize{-1});
  EXPECT_EQ(signum(BitSize{0}), BitSize{0});
  EXPECT_EQ(signum(BitSize{9}), BitSize{1});
  EXPECT_LT(min, BitSize{0});
  EXPECT_EQ(bitSizeFromInteger(Integer("18446744073709551615")), BitSize{-1});
  EXPECT_EQ(constructorName(min), "BitSize");
  EXPECT_EQ(constructorFieldNames(min)[0], "unBitSize");
}

TEST(BitSize, RightShiftIsArithmetic) {
  EXPECT_EQ(BitSize{-8} >> 1, BitSize{-4});
  EXPECT_EQ(BitSize{-8} >> 64, BitSize{-1});
  EXPECT_EQ(BitSize{8} >> 64, BitSize{0});
  EXPECT_EQ(BitSize{-1} << 64, BitSize{0});
  EXPECT_EQ(BitSize{1} << 63, BitSize{std::numeric_limits<std::int64_t>::min()});
  EXPECT_EQ(popCount(BitSize{-1}), 64);
  EXPECT_TRUE(testBit(BitSize{-1}, 63));
  EXPECT_EQ(~BitSize{0}, BitSize{-1});
  EXPECT_TRUE(isSigned(BitSize{0}));
}

} // namespace
} // namespace vornale::common
