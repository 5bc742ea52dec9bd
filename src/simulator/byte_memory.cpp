#include "simulator/byte_memory.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The room beyond the highest address: the widest access.
constexpr std::uint64_t accessReach = 8;

std::uint8_t* at(const ByteMemorySlice* slice, std::uint64_t address) {
  return slice->data + ((address & slice->address_mask) - slice->low_address);
}

// The shift of byte i of an N-byte quantity in either order.
template <std::size_t N, bool BigEndian> constexpr unsigned shiftOf(std::size_t i) {
  return 8 * static_cast<unsigned>(BigEndian ? N - 1 - i : i);
}

// The order is chosen once, outside the byte loop, so that the compiler
// turns the little-endian loop into one load or store.
template <std::size_t N, bool BigEndian> std::uint64_t assemble(const std::uint8_t* at) {
  std::array<std::uint8_t, N> bytes;
  std::memcpy(bytes.data(), at, N);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < N; ++i)
    value |= std::uint64_t{bytes[i]} << shiftOf<N, BigEndian>(i);
  return value;
}

template <std::size_t N, bool BigEndian> void split(std::uint8_t* at, std::uint64_t value) {
  std::array<std::uint8_t, N> bytes;
  for (std::size_t i = 0; i < N; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> shiftOf<N, BigEndian>(i));
  std::memcpy(at, bytes.data(), N);
}

template <std::size_t N> std::uint64_t load(const ByteMemorySlice* slice, std::uint64_t address) {
  return slice->big_endian ? assemble<N, true>(at(slice, address))
                           : assemble<N, false>(at(slice, address));
}

template <std::size_t N>
void store(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value) {
  if (slice->big_endian)
    split<N, true>(at(slice, address), value);
  else
    split<N, false>(at(slice, address), value);
}

} // namespace

extern "C" {

ByteMemorySlice* _hs_malloc_slice(int big_endian, std::uint64_t address_mask,
                                  std::uint64_t low_address, std::uint64_t high_address) {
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
