#pragma once
// Byte-addressed memory slices: a byte buffer for a range of target
// addresses, loaded in chunks, and read and written as 8-, 16-, 24-, 32-
// and 64-bit quantities in either byte order. Plain C functions that the
// debugger program exports for code loaded into it.
//
// Every access works at the position (address AND address_mask) -
// low_address of the buffer; nothing is checked: the caller keeps addresses
// within the slice's range. The buffer has 8 bytes beyond the range's
// highest address, so that any access starting in the range stays inside.
// A slice has no lock.

#include <cstdint>

extern "C" {

struct ByteMemorySlice {
  std::uint8_t* data;
  std::uint64_t low_address;
  std::uint64_t address_mask;
  // Nonzero: most significant byte first.
  std::uint8_t big_endian;
  // Where the next loaded chunk goes.
  std::uint8_t* fill;
};

// A slice for low_address to high_address with uninitialised contents and
// fill at its start. Null, with nothing allocated, when memory is
// exhausted, when high_address is below low_address or when the range's
// byte count does not fit.
ByteMemorySlice* _hs_malloc_slice(int big_endian, std::uint64_t address_mask,
                                  std::uint64_t low_address, std::uint64_t high_address);
void _hs_free_slice(ByteMemorySlice* slice);

// The next chunk goes to `address` (no mask applied).
void _hs_set_start_address(ByteMemorySlice* slice, std::uint64_t address);
// Copies `length` bytes to fill and advances it past them; a length of 0 or
// below copies nothing.
void _hs_initialize_chunk_part(ByteMemorySlice* slice, const std::uint8_t* source,
                               std::int32_t length);

std::uint64_t _hs_byte_memory_read8(const ByteMemorySlice* slice, std::uint64_t address);
std::uint64_t _hs_byte_memory_read16(const ByteMemorySlice* slice, std::uint64_t address);
std::uint64_t _hs_byte_memory_read24(const ByteMemorySlice* slice, std::uint64_t address);
std::uint64_t _hs_byte_memory_read32(const ByteMemorySlice* slice, std::uint64_t address);
std::uint64_t _hs_byte_memory_read64(const ByteMemorySlice* slice, std::uint64_t address);

// Store the low 1, 2, 3, 4 or 8 bytes of value.
void _hs_byte_memory_write8(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value);
void _hs_byte_memory_write16(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value);
void _hs_byte_memory_write24(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value);
void _hs_byte_memory_write32(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value);
void _hs_byte_memory_write64(ByteMemorySlice* slice, std::uint64_t address, std::uint64_t value);

} // extern "C"
