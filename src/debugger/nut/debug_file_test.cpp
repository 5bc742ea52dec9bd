#include "debugger/nut/debug_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  return {Address{address}, MemoryKind::Code, bank ? std::optional{Bank{*bank}} : std::nullopt};
}

struct UnpackCase {
  std::uint64_t packed;
  FullAddress address;
};

TEST(UnpackAddress, MovesPlacedPageIndicesOnly) {
  const PageAllocation allocation = {
      {1, {0xC, std::nullopt}}, {2, {0x9, 2}}, {16, {0xF, 2}}, {255, {0xE, std::nullopt}}};
  const UnpackCase cases[] = {
      {0x00001234, code(0x1234)},    // absolute
      {0x000F1234, code(0x1234)},    // bits 16 to 19 are not part of it
      {0x10003456, code(0xC456)},    // index 1 on page 0xC
      {0x20008FFF, code(0x9FFF, 2)}, // index 2 on bank 2 of page 9
      {0x30001234, code(0x1234)},    // an index the module does not have
      {0x02100FFE, code(0xFFFE, 2)}, // index 16 (high bits 20 to 23) on bank 2 of page 0xF
      {0x00100FFE, code(0xFFFE, 2)}, // the same, its bank from the placement
      {0xF0F00123, code(0xE123)},    // index 255
      {0x0F200123, code(0x0123)},    // index 32, which the module does not have
  };
  for (const UnpackCase& c : cases)
    EXPECT_EQ(unpackAddress(allocation, c.packed), c.address) << std::hex << c.packed;
}

// An absolute address keeps the bank it was linked in (bits 24 to 27) where
// the module placed that bank of its page, and no other.
TEST(UnpackAddress, AnAbsoluteAddressKeepsTheBankItWasLinkedIn) {
  const PageAllocation allocation = {{1, {0, std::nullopt}}, {2, {9, 1}}, {3, {9, 2}}};
  const UnpackCase cases[] = {
      {0x01009004, code(0x9004, 1)}, {0x02009004, code(0x9004, 2)},
      {0x00009004, code(0x9004)}, // linked without banks
      {0x03009004, code(0x9004)}, // a bank the page does not have
      {0x01000004, code(0x0004)}, // a page without banks
      {0x0100A004, code(0xA004)}, // a page the module does not hold
  };
  for (const UnpackCase& c : cases)
    EXPECT_EQ(unpackAddress(allocation, c.packed), c.address) << std::hex << c.packed;
}

// A program says that it records no banks only when its symbols on banked
// pages name none.
TEST(UnrecordedBanks, NamesTheBankedPagesOfAProgramLinkedWithoutBanks) {
  using file::elf::TypedSymbol;
  const PageAllocation allocation = {{1, {0, std::nullopt}}, {2, {9, 1}}, {3, {9, 2}}};
  const auto symbols = [](std::vector<std::pair<std::string, std::uint64_t>> values) {
    std::multimap<std::string, TypedSymbol> table;
    for (const auto& [name, value] : values)
      table.emplace(name, TypedSymbol{value, translator::SymbolBinding{}, std::nullopt});
    return table;
  };
  EXPECT_EQ(unrecordedBanks("/p/k.elf", allocation, symbols({{"main", 4}, {"HI", 0x9004}})),
            "/p/k.elf: the program records no bank for the symbols and lines of banked page 9, "
            "which name no function there and are broken on in bank 1");
  EXPECT_EQ(unrecordedBanks("/p/k.elf", allocation,
                            symbols({{"main", 4}, {"HI", 0x01009004}, {"X", 0x9010}})),
            std::nullopt);
  EXPECT_EQ(unrecordedBanks("/p/k.elf", allocation, symbols({{"main", 4}})), std::nullopt);
  EXPECT_EQ(unrecordedBanks("/p/k.elf", {{1, {0, std::nullopt}}}, symbols({{"main", 4}})),
            std::nullopt);
}

// A function at 0x0010 of page 0 with a size of 8 words, a label of size 0
// at its section's end (0x0018), one at 0x9004 in bank 2 that the
// executable gives no size, its placed index 1 converted as the ROM placed
// it.
TEST(InFunctionMemory, HoldsOnlyTheFunctionsPageBankAndExtent) {
  const PageAllocation allocation = {{1, {0x9, 2}}};
  const FunctionSizes sizes = convertFunctionSizes(allocation, {{0x0010, 8}, {0x0018, 0}});
  ASSERT_EQ(sizes, (FunctionSizes{{code(0x0010), 8}, {code(0x0018), 0}}));
  struct Case {
    FullAddress function;
    FullAddress place;
    bool holds;
  };
  const Case cases[] = {
      {code(0x0010), code(0x0010), true},        // its first word
      {code(0x0010), code(0x0017), true},        // its last word
      {code(0x0010), code(0x0018), false},       // past its section: fill
      {code(0x0010), code(0x1000), false},       // the next page
      {code(0x0018), code(0x0018), true},        // the end label's own word
      {code(0x0018), code(0x0019), false},       // past the end label: fill
      {code(0x0018), code(0x0FFF), false},       // the rest of its page
      {code(0x9004, 2), code(0x9FFF, 2), true},  // no size: its whole page
      {code(0x9004, 2), code(0x9005, 1), false}, // another bank of the page
      {code(0x9004, 2), code(0x8005), false},    // another page
  };
  for (const Case& c : cases)
    EXPECT_EQ(inFunctionMemory(sizes, c.function, c.place), c.holds)
        << std::hex << c.function._address._unAddress << " " << c.place._address._unAddress;
}

// The code of each function of that executable: its size's words, an end
// label's own word, the rest of the page for a function without a size.
TEST(FunctionCode, SpansTheSizeTheEndLabelsWordOrTheRestOfThePage) {
  const PageAllocation allocation = {{1, {0x9, 2}}};
  const FunctionSizes sizes = convertFunctionSizes(allocation, {{0x0010, 8}, {0x0018, 0}});
  EXPECT_EQ(functionCode(sizes, code(0x0010)), (FullAddressRange{code(0x0010), Address{0x0017}}));
  EXPECT_EQ(functionCode(sizes, code(0x0018)), (FullAddressRange{code(0x0018), Address{0x0018}}));
  EXPECT_EQ(functionCode(sizes, code(0x9004, 2)),
            (FullAddressRange{code(0x9004, 2), Address{0x9FFF}}));
}

// An executable linked before the sizes gives every label size 0: it gives
// no sizes, and each label names the rest of its page.
TEST(InFunctionMemory, LabelsOfAnExecutableWithoutSizesNameTheRestOfTheirPage) {
  const FunctionSizes sizes = convertFunctionSizes({}, {{0x0010, 0}, {0x0018, 0}});
  EXPECT_TRUE(sizes.empty());
  EXPECT_TRUE(inFunctionMemory(sizes, code(0x0018), code(0x0FFF)));
  EXPECT_FALSE(inFunctionMemory(sizes, code(0x0018), code(0x1000)));
}

TEST(JoinDistinctMessages, KeepsTheFirstOfEachMessageInOrder) {
  EXPECT_EQ(joinDistinctMessages({}), "");
  EXPECT_EQ(joinDistinctMessages({"b", "a", "b", "c", "a"}), "b\na\nc");
}

} // namespace
} // namespace vornale::debugger::target::nut
