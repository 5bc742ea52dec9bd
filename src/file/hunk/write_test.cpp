#include "file/hunk/write.hpp"

#include "common/show.hpp"
#include "file/elf/test_failure.hpp"
#include "file/hunk/data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vornale::file::hunk {
namespace {

using common::Bytes;

// Big-endian longwords, then the raw bytes given after them.
Bytes longwords(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (const std::uint32_t word : words)
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>((word >> shift) & 0xFF);
  return out;
}

Hunk codeHunk(std::string name, Bytes contents, std::vector<HunkRelocation> relocs = {},
              HunkMemory memory = MemoryAny{}) {
  return Hunk{HunkKind::HunkCode, memory, std::move(contents), std::move(relocs), std::move(name)};
}

Hunk bssHunk(std::string name, HunkByteCount count, std::vector<HunkRelocation> relocs = {}) {
  return Hunk{HunkKind::HunkBSS, MemoryAny{}, count, std::move(relocs), std::move(name)};
}

Bytes written(const std::vector<Hunk>& hunks) {
  const auto file = writeHunkFile(HunkInfo{"", hunks});
  EXPECT_TRUE(file.has_value()) << file.error();
  return file.value_or(Bytes{});
}

TEST(HunkFile, NoHunksGiveTheTwentyByteHeader) {
  EXPECT_EQ(written({}), longwords({0x3F3, 0, 0, 0, 0xFFFFFFFF}));
}

TEST(HunkFile, OneCodeHunkRelocatedAgainstItself) {
  const Bytes file = written({codeHunk("text", "\x01\x02\x03\x04\x05", {{0, "text"}})});
  const Bytes expected = longwords({0x3F3, 0, 1, 0, 0, 2, 0x3E9, 2}) +
                         Bytes("\x01\x02\x03\x04\x05\0\0\0", 8) +
                         longwords({0x3EC, 1, 0, 0, 0, 0x3F2});
  EXPECT_EQ(file.size(), 64U);
  EXPECT_EQ(file, expected);
}

TEST(HunkFile, ContentsArePaddedToWholeLongwords) {
  struct Case {
    std::size_t length;
    std::uint32_t size;
    std::size_t padding;
  };
  for (const Case c : {Case{5, 2, 3}, Case{8, 2, 0}, Case{0, 0, 0}, Case{1, 1, 3}}) {
    const Bytes contents(c.length, '\x7F');
    const Bytes expected = longwords({0x3F3, 0, 1, 0, 0, c.size, 0x3E9, c.size}) + contents +
                           Bytes(c.padding, '\0') + longwords({0x3F2});
    EXPECT_EQ(written({codeHunk("h", contents)}), expected) << c.length;
  }
}

TEST(HunkFile, BssHunkIsThreeLongwordsWhateverItsRelocations) {
  const Bytes expected = longwords({0x3F3, 0, 1, 0, 0, 1, 0x3EB, 1, 0x3F2});
  EXPECT_EQ(written({bssHunk("bss", 1)}), expected);
  EXPECT_EQ(written({bssHunk("bss", 1, {{0, "nowhere"}})}), expected);
}

TEST(HunkFile, RelocationGroupsAscendByTargetNameWithSortedOffsets) {
  const Bytes file = written({codeHunk("B", Bytes(16, '\0'), {{12, "B"}, {4, "A"}, {0, "B"}}),
                              codeHunk("A", Bytes(4, '\0'))});
  const Bytes expected = longwords({0x3F3, 0, 2, 0, 1, 4, 1, 0x3E9, 4}) + Bytes(16, '\0') +
                         longwords({0x3EC, 1, 1, 4, 2, 0, 0, 12, 0, 0x3F2, 0x3E9, 1}) +
                         Bytes(4, '\0') + longwords({0x3F2});
  EXPECT_EQ(file, expected);
}

TEST(HunkFile, RelocationsAtOneOffsetAreAllWritten) {
  const Bytes file = written({codeHunk("h", Bytes(4, '\0'), {{0, "h"}, {0, "h"}})});
  EXPECT_EQ(file.substr(36), longwords({0x3EC, 2, 0, 0, 0, 0, 0x3F2}));
}

TEST(HunkFile, RelocationOffsetsKeepTheirLowThirtyTwoBits) {
  const Bytes file = written({codeHunk("h", Bytes(4, '\0'), {{0x100000008, "h"}})});
  EXPECT_EQ(file.substr(36), longwords({0x3EC, 1, 0, 8, 0, 0x3F2}));
}

TEST(HunkFile, MemoryBitsMarkOnlyTheSizeLongword) {
  struct Case {
    HunkMemory memory;
    Bytes sizeWords;
  };
  const std::vector<Case> cases{
      {MemoryAny{}, longwords({4})},
      {MemoryChip{}, longwords({0x40000004})},
      {MemoryFast{}, longwords({0x80000004})},
      {MemoryExtension{0x12345678}, longwords({0xC0000004, 0x12345678})},
  };
  for (const Case& c : cases) {
    const Bytes expected = longwords({0x3F3, 0, 1, 0, 0, 4, 0x3E9}) + c.sizeWords +
                           Bytes(16, '\0') + longwords({0x3F2});
    EXPECT_EQ(written({codeHunk("h", Bytes(16, '\0'), {}, c.memory)}), expected);
  }
  const Hunk chipBss{HunkKind::HunkBSS, MemoryChip{}, HunkByteCount{16}, {}, "b"};
  EXPECT_EQ(written({chipBss}), longwords({0x3F3, 0, 1, 0, 0, 4, 0x3EB, 0x40000004, 0x3F2}));
}

TEST(HunkFile, ANameOfTwoHunksReachesTheLaterOne) {
  const Bytes file = written({codeHunk("x", Bytes(4, '\0'), {{0, "x"}}), codeHunk("x", "")});
  EXPECT_EQ(file.substr(40, 20), longwords({0x3EC, 1, 1, 0, 0}));
}

TEST(HunkFile, DataHunkUsesItsOwnIdentifier) {
  const Hunk data{HunkKind::HunkData, MemoryAny{}, Bytes("\xAA\xBB\xCC\xDD"), {}, "d"};
  EXPECT_EQ(written({data}), longwords({0x3F3, 0, 1, 0, 0, 1, 0x3EA, 1, 0xAABBCCDD, 0x3F2}));
}

TEST(HunkFile, RefusesWhatItCannotEncode) {
  struct Case {
    std::vector<Hunk> hunks;
    std::string error;
  };
  const std::vector<Case> cases{
      {{codeHunk("text", Bytes(4, '\0'), {{0, "data"}})},
       "hunk relocation refers to unknown hunk 'data'"},
      {{codeHunk("text", Bytes(4, '\0')), bssHunk("big", 0xFFFFFFFD)}, "hunk 'big' is too large"},
  };
  for (const Case& c : cases) {
    const auto file = writeHunkFile(HunkInfo{"", c.hunks});
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
  // 2^30 - 1 longwords still fit beside the memory bits.
  EXPECT_EQ(written({bssHunk("big", 0xFFFFFFFC)}),
            longwords({0x3F3, 0, 1, 0, 0, 0x3FFFFFFF, 0x3EB, 0x3FFFFFFF, 0x3F2}));
}

TEST(HunkFile, KindAndContentsMustAgree) {
  const Hunk bssWithContents{HunkKind::HunkBSS, MemoryAny{}, Bytes("ab"), {}, "b"};
  const Hunk codeWithCount{HunkKind::HunkCode, MemoryAny{}, HunkByteCount{4}, {}, "c"};
  EXPECT_EQ(elf::test_failure::internalMessage([&] {
              (void)writeHunkFile({"", {bssWithContents}});
            }),
            "hunk 'b' of kind HunkBSS has contents instead of a byte count");
  EXPECT_EQ(elf::test_failure::internalMessage([&] {
              (void)writeHunkFile({"", {codeWithCount}});
            }),
            "hunk 'c' of kind HunkCode has a byte count instead of contents");
}

TEST(HunkFile, RelocationKindReadsAsReloc32) {
  EXPECT_EQ(common::show(HunkReloc::Reloc32), "Reloc32");
}

} // namespace
} // namespace vornale::file::hunk
