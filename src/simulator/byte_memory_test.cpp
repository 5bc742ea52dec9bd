/*
 * Tests the slice functions against the raw buffer as well as against one another, so that a byte
 * order wrong in the same way in a read and its write is still noticed. Slices are made by
 * _hs_malloc_slice, held by a unique_ptr and asserted non-null before use. byteWise supplies an
 * expected value computed straight from the buffer, without the read functions.
 */
#include "simulator/byte_memory.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr std::uint64_t allOnes = std::numeric_limits<std::uint64_t>::max();

// unique_ptr doesn't call its deleter for a null pointer, so a refused allocation never reaches
// _hs_free_slice, which dereferences its argument.
struct SliceDeleter {
  void operator()(ByteMemorySlice* slice) const { _hs_free_slice(slice); }
};
using Slice = std::unique_ptr<ByteMemorySlice, SliceDeleter>;

Slice slice(bool bigEndian, std::uint64_t mask, std::uint64_t low, std::uint64_t high) {
  return Slice(_hs_malloc_slice(bigEndian ? 1 : 0, mask, low, high));
}

// The n-byte quantity at position p as the byte-wise definition gives it.
std::uint64_t byteWise(const ByteMemorySlice& s, std::uint64_t p, int n) {
  std::uint64_t v = 0;
  // Goes from the most significant byte down: for n = 3 in little-endian order it takes p + 2, p +
  // 1, then p.
  for (int i = 0; i < n; ++i)
    v = v << 8 | s.data[p + static_cast<std::uint64_t>(s.big_endian ? i : n - 1 - i)];
  return v;
}

TEST(ByteMemory, Write16StoresTheBytesInTheSlicesOrder) {
  struct Case {
    bool bigEndian;
    std::uint8_t first;
    std::uint8_t second;
  };
  for (const Case c : {Case{true, 0x12, 0x34}, Case{false, 0x34, 0x12}}) {
    const Slice s = slice(c.bigEndian, allOnes, 0x100, 0x1FF);
    ASSERT_TRUE(s);
    // The value is wider than the access on purpose: 0xAB must be dropped.
    _hs_byte_memory_write16(s.get(), 0x100, 0xAB1234);
    EXPECT_EQ(s->data[0], c.first);
    EXPECT_EQ(s->data[1], c.second);
    EXPECT_EQ(_hs_byte_memory_read16(s.get(), 0x100), 0x1234u);
    EXPECT_EQ(_hs_byte_memory_read8(s.get(), 0x101), c.second);
  }
}

TEST(ByteMemory, EveryWidthReadsBackTheLowBytesOfWhatWasWritten) {
  using Read = std::uint64_t (*)(const ByteMemorySlice*, std::uint64_t);
  using Write = void (*)(ByteMemorySlice*, std::uint64_t, std::uint64_t);
  struct Width {
    int n;
    Read read;
    Write write;
  };
  const std::array<Width, 5> widths = {{
      {1, _hs_byte_memory_read8, _hs_byte_memory_write8},
      {2, _hs_byte_memory_read16, _hs_byte_memory_write16},
      {3, _hs_byte_memory_read24, _hs_byte_memory_write24},
      {4, _hs_byte_memory_read32, _hs_byte_memory_write32},
      {8, _hs_byte_memory_read64, _hs_byte_memory_write64},
  }};
  const std::uint64_t value = 0x0102030405060708;
  for (bool bigEndian : {true, false})
    for (const Width& w : widths)
      // Aligned and unaligned positions alike, 2 among them for the 32-bit
      // access.
      for (std::uint64_t p : {0, 1, 2, 3, 8}) {
        const Slice s = slice(bigEndian, allOnes, 0x100, 0x1FF);
        ASSERT_TRUE(s);
        w.write(s.get(), 0x100 + p, value);
        // Eight bytes need a case of their own, since shifting a 64-bit 1 by 64 is undefined. For
        // n = 3 the mask is 0xFFFFFF and low is 0x060708.
        const std::uint64_t low = w.n == 8 ? value : value & ((std::uint64_t{1} << 8 * w.n) - 1);
        EXPECT_EQ(w.read(s.get(), 0x100 + p), low) << w.n << " " << p << " " << bigEndian;
        EXPECT_EQ(byteWise(*s, p, w.n), low) << w.n << " " << p << " " << bigEndian;
      }
}

TEST(ByteMemory, Read64AtTheHighestAddressStaysInTheBuffer) {
  const Slice s = slice(false, allOnes, 0x100, 0x1FF);
  ASSERT_TRUE(s);
  // Position 0xFF belongs to address 0x1FF, the last of the range; the next seven lie in the extra
  // room. They receive 1 to 8, so the little-endian result has 8 in its top byte.
  for (std::uint64_t p = 0xFF; p < 0xFF + 8; ++p)
    s->data[p] = static_cast<std::uint8_t>(p - 0xFF + 1);
  EXPECT_EQ(_hs_byte_memory_read64(s.get(), 0x1FF), 0x0807060504030201u);
}

TEST(ByteMemory, TheMaskReducesTheAddress) {
  const Slice s = slice(true, 0xFFFF, 0, 0xFFFF);
  ASSERT_TRUE(s);
  _hs_byte_memory_write8(s.get(), 0x12345, 0x5A);
  EXPECT_EQ(s->data[0x2345], 0x5A);
  EXPECT_EQ(_hs_byte_memory_read8(s.get(), 0x2345), 0x5Au);
}

TEST(ByteMemory, ChunksFollowOneAnother) {
  const Slice s = slice(true, allOnes, 0x100, 0x1FF);
  ASSERT_TRUE(s);
  const std::array<std::uint8_t, 4> four = {1, 2, 3, 4};
  const std::array<std::uint8_t, 2> two = {5, 6};
  _hs_set_start_address(s.get(), 0x180);
  _hs_initialize_chunk_part(s.get(), four.data(), 4);
  _hs_initialize_chunk_part(s.get(), two.data(), 2);
  EXPECT_EQ(_hs_byte_memory_read32(s.get(), 0x180), 0x01020304u);
  EXPECT_EQ(_hs_byte_memory_read16(s.get(), 0x184), 0x0506u);
  // The start address gives offset 0x80, and the chunks of 4 and 2 bytes add 6.
  EXPECT_EQ(s->fill, s->data + 0x86);
  _hs_initialize_chunk_part(s.get(), two.data(), -1);
  EXPECT_EQ(s->fill, s->data + 0x86);
}

TEST(ByteMemory, RefusesRangesThatCannotBeAllocated) {
  // With a 64-bit size_t this range passes the size test, so the null comes from malloc.
  EXPECT_EQ(_hs_malloc_slice(0, allOnes, 0, std::uint64_t{1} << 62), nullptr);
  EXPECT_EQ(_hs_malloc_slice(0, allOnes, 0, allOnes), nullptr);
  // The smallest difference that the size test refuses with a 64-bit size_t: 8 more bytes would
  // wrap the sum to 0.
  EXPECT_EQ(_hs_malloc_slice(0, allOnes, 0, allOnes - 7), nullptr);
  EXPECT_EQ(_hs_malloc_slice(0, allOnes, 0x200, 0x100), nullptr);
}

TEST(ByteMemory, KeepsTheLowByteOfTheFlag) {
  for (const auto& [flag, stored] :
       {std::pair{0x100, 0}, std::pair{0x101, 1}, std::pair{-1, 0xFF}}) {
    // Equal low and high addresses are a valid range of one address.
    const Slice s(_hs_malloc_slice(flag, allOnes, 0x100, 0x100));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->big_endian, stored);
    EXPECT_EQ(s->fill, s->data);
  }
}

} // namespace
