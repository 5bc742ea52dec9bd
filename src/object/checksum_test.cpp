/*
 * Checks the ROM checksum against worked sums, for 64-bit and for 16-bit words, then its lookup by
 * name and the text of a definition. The last test covers the address lookup of vector entries,
 * which comes from translator/vector.hpp.
 */
#include "object/checksum.hpp"

#include "common/show.hpp"
#include "translator/vector.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vornale::translator {
namespace {

struct ChecksumCase {
  const char* what;
  std::vector<std::int64_t> words;
  std::int64_t expected;
};

TEST(NegSumCarry, ChecksumsOfWordSequences) {
  // End-around carry makes the sum of ones repeat every 1023 words: 4095 is 4 * 1023 + 3, so the
  // sum ends at 3 and its negation is 0x400 - 3 = 0x3FD.
  const std::vector<ChecksumCase> cases = {
      {"no words", {}, 0},
      {"one", {1}, 0x3FF},
      {"0x3FF", {0x3FF}, 1},
      {"carry wraps 1024 to 1", {0x3FF, 1}, 0x3FF},
      {"4095 ones", std::vector<std::int64_t>(4095, 1), 0x3FD},
      {"4095 zeros", std::vector<std::int64_t>(4095, 0), 0},
      {"1, 2, 3", {1, 2, 3}, 1018},
      {"bits above the tenth are ignored", {0x400, 0x401}, 0x3FF},
      {"-1 counts as 0x3FF", {-1}, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(negSumCarry(c.words), c.expected) << c.what;
}

TEST(NegSumCarry, WorksOnTheWordTypeOfROMPages) {
  const std::vector<std::uint16_t> page(4095, 1);
  // The result has the word type of the range, here 16 bits wide.
  EXPECT_EQ(negSumCarry(page), std::uint16_t{0x3FD});
  const std::array<std::uint16_t, 2> carry{0x3FF, 1};
  EXPECT_EQ(negSumCarry(carry), std::uint16_t{0x3FF});
}

TEST(ChecksumFunction, OnlyHp41IsKnown) {
  const auto hp41 = checksumFunction("hp41");
  ASSERT_TRUE(hp41);
  EXPECT_EQ(hp41->first, 1u);
  EXPECT_EQ(hp41->second({1, 2, 3}), 1018);
  // The name must match exactly, so case and a trailing blank both count.
  for (const char* name : {"HP41", "hp41 ", "", "Hp41"})
    EXPECT_FALSE(checksumFunction(name)) << '"' << name << '"';
}

TEST(ChecksumDef, ShowsAsItsNameWhateverItHolds) {
  const ChecksumDef def{0x3FF, 1, checksumFunction("hp41")->second, 7};
  EXPECT_EQ(common::show(def), "ChecksumDef");
  EXPECT_EQ(common::show(std::vector<ChecksumDef>{def, def}), "[ChecksumDef,ChecksumDef]");
}

TEST(Vector, AddressOfFixedEntriesOnly) {
  EXPECT_EQ(vectorAddressOf(VectorAddress{0x4000}), 0x4000u);
  // An entry given by name has no fixed address to answer.
  EXPECT_EQ(vectorAddressOf(VectorName{"reset"}), std::nullopt);
  EXPECT_EQ(noVectorEntry(42), std::nullopt);
  EXPECT_EQ(noVectorEntry(std::string("reset")), std::nullopt);
}

} // namespace
} // namespace vornale::translator
