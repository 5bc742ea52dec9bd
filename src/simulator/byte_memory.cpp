/*
 * Creates, fills and frees slices of target memory, and reads or writes quantities of 1, 2, 3, 4
 * or 8 bytes in them. A slice begins with _hs_malloc_slice and ends with _hs_free_slice; in
 * between, _hs_set_start_address places the fill pointer and successive _hs_initialize_chunk_part
 * calls copy bytes there and move it on. The sized reads and writes don't use that pointer: they
 * pass a width to load or store, which branches on the slice's byte order and hands the masked
 * position to assemble or split.
 */
#include "simulator/byte_memory.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// The room beyond the highest address: the widest access.
constexpr std::uint64_t accessReach = 8;

// The mask is applied before low_address is subtracted, so a masked address must not be below
// low_address. With mask 0xFFFF and low_address 0, address 0x12345 gives data + 0x2345.
std::uint8_t* at(const ByteMemorySlice* slice, std::uint64_t address) {
  return slice->data + ((address & slice->address_mask) - slice->low_address);
}

// The shift of byte i of an N-byte quantity in either order.
template <std::size_t N, bool BigEndian> constexpr unsigned shiftOf(std::size_t i) {
  return 8 * static_cast<unsigned>(BigEndian ? N - 1 - i : i);
}

// The quantity is assembled in an integer of its own width, one shifted
// byte after another, with the order chosen once: the compiler makes the
// little-endian 32- and 64-bit cases one load or store (and the
// big-endian ones a load and a byte swap).
template <std::size_t N>
using Quantity = std::conditional_t<(N <= 4), std::uint32_t, std::uint64_t>;

template <std::size_t N, bool BigEndian, std::size_t... I>
std::uint64_t assemble(const std::uint8_t* source, std::index_sequence<I...>) {
  std::array<std::uint8_t, N> bytes;
  // memcpy accepts any alignment of source.
  std::memcpy(bytes.data(), source, N);
  // Each byte is widened before its shift, because a byte promoted to int can't be shifted by the
  // 32 to 56 bits that N = 8 needs. Big-endian bytes 0x12, 0x34 give 0x12 << 8 | 0x34 = 0x1234.
  return ((Quantity<N>{bytes[I]} << shiftOf<N, BigEndian>(I)) | ...);
}

// The cast to one byte drops everything above the N bytes: 0xAB1234 with N = 2 in big-endian order
// stores 0x12, 0x34.
template <std::size_t N, bool BigEndian, std::size_t... I>
void split(std::uint8_t* target, std::uint64_t value, std::index_sequence<I...>) {
  std::array<std::uint8_t, N> bytes;
  ((bytes[I] = static_cast<std::uint8_t>(value >> shiftOf<N, BigEndian>(I))), ...);
  std::memcpy(target, bytes.data(), N);
}

template <std::size_t N> std::uint64_t load(const ByteMemorySlice* slice, std::uint64_t address) {
  constexpr auto bytes = std::make_index_sequence<N>{};
  return slice->big_endian ? assemble<N, true>(at(slice, address), bytes)
                           : assemble<N, false>(at(slice, address), bytes);
}

template <std::size_t N>
void store(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  constexpr auto bytes = std::make_index_sequence<N>{};
  if (slice->big_endian)
    split<N, true>(at(slice, address), value, bytes);
  else
    split<N, false>(at(slice, address), value, bytes);
}

} // namespace

extern "C" {

ByteMemorySlice* _hs_malloc_slice(int big_endian, std::uint64_t address_mask,
                                  std::uint64_t low_address, std::uint64_t high_address) {
  // The order test comes first because the unsigned difference would wrap for a reversed range.
  // The second test keeps the sum passed to malloc below from wrapping to a tiny size.
  if (high_address < low_address ||
      high_address - low_address > std::numeric_limits<std::size_t>::max() - accessReach)
    return nullptr;
  auto* slice = static_cast<ByteMemorySlice*>(std::malloc(sizeof(ByteMemorySlice)));
  if (!slice)
    return nullptr;
  slice->data = static_cast<std::uint8_t*>(std::malloc(high_address - low_address + accessReach));
  if (!slice->data) {
    std::free(slice);
    return nullptr;
  }
  slice->low_address = low_address;
  slice->address_mask = address_mask;
  // Only the low byte of the flag counts: 0x100 becomes 0, little-endian, and -1 becomes 0xFF,
  // big-endian.
  slice->big_endian = static_cast<std::uint8_t>(big_endian);
  slice->fill = slice->data;
  return slice;
}

void _hs_free_slice(ByteMemorySlice* slice) {
  std::free(slice->data);
  std::free(slice);
}

void _hs_set_start_address(ByteMemorySlice* slice, std::uint64_t address) {
  slice->fill = slice->data + (address - slice->low_address);
}

void _hs_initialize_chunk_part(ByteMemorySlice* slice, const std::uint8_t* source,
                               std::int32_t length) {
  // This must precede the cast below, which would turn -1 into a huge size.
  if (length <= 0)
    return;
  std::memcpy(slice->fill, source, static_cast<std::size_t>(length));
  slice->fill += length;
}

std::uint64_t _hs_byte_memory_read8(const ByteMemorySlice* slice, std::uint64_t address) {
  return load<1>(slice, address);
}
std::uint64_t _hs_byte_memory_read16(const ByteMemorySlice* slice, std::uint64_t address) {
  return load<2>(slice, address);
}
std::uint64_t _hs_byte_memory_read24(const ByteMemorySlice* slice, std::uint64_t address) {
  return load<3>(slice, address);
}
std::uint64_t _hs_byte_memory_read32(const ByteMemorySlice* slice, std::uint64_t address) {
  return load<4>(slice, address);
}
std::uint64_t _hs_byte_memory_read64(const ByteMemorySlice* slice, std::uint64_t address) {
  return load<8>(slice, address);
}

void _hs_byte_memory_write8(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  store<1>(slice, address, value);
}
void _hs_byte_memory_write16(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  store<2>(slice, address, value);
}
void _hs_byte_memory_write24(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  store<3>(slice, address, value);
}
void _hs_byte_memory_write32(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  store<4>(slice, address, value);
}
void _hs_byte_memory_write64(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  store<8>(slice, address, value);
}

} // extern "C"
