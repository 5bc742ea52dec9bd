/*
 * Appends integers to a byte buffer in a fixed width and byte order. Two constant tables of
 * function pointers, one little-endian and one big-endian, hold the writers. A caller gets the
 * table for its target from putRecord and writes through it without testing the byte order again.
 */
#include "file/elf/put.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"

#include <string>

namespace vornale::file::elf {

namespace {

// Each field is laid out in a buffer of its own and appended at once.
template <int Bytes> void little(common::Bytes& out, std::uint64_t v) {
  char field[Bytes];
  // Low byte first: little<3> of 0x123456 appends 56 34 12, and bits above the width are dropped.
  for (int i = 0; i < Bytes; ++i)
    field[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  out.append(field, Bytes);
}

template <int Bytes> void big(common::Bytes& out, std::uint64_t v) {
  char field[Bytes];
  for (int i = 0; i < Bytes; ++i)
    field[i] = static_cast<char>((v >> (8 * (Bytes - 1 - i))) & 0xFF);
  out.append(field, Bytes);
}

// Function pointers with different parameter types do not convert, so this wrapper gives the
// 64-bit writers the narrower signatures PutRecord declares.
template <void (*Put)(common::Bytes&, std::uint64_t), typename T> void as(common::Bytes& out, T v) {
  Put(out, v);
}

// Filled by position, so the entries must keep the member order of PutRecord.
constexpr PutRecord littleEndian{as<little<2>, std::uint16_t>, as<little<3>, std::uint32_t>,
                                 as<little<4>, std::uint32_t>, as<little<8>, std::uint64_t>,
                                 as<little<2>, std::uint16_t>, as<little<4>, std::uint32_t>,
                                 as<little<4>, std::uint32_t>, as<little<4>, std::uint32_t>};

constexpr PutRecord bigEndian{as<big<2>, std::uint16_t>, as<big<3>, std::uint32_t>,
                              as<big<4>, std::uint32_t>, as<big<8>, std::uint64_t>,
                              as<big<2>, std::uint16_t>, as<big<4>, std::uint32_t>,
                              as<big<4>, std::uint32_t>, as<big<4>, std::uint32_t>};

} // namespace

const PutRecord& putRecord(translator::clang::Endian endian) {
  switch (endian) {
  case translator::clang::Endian::LittleEndian: return littleEndian;
  case translator::clang::Endian::BigEndian: return bigEndian;
  default: break;
  }
  common::internalError("ELF files are little- or big-endian, not " +
                        std::string(common::enumName(endian)));
}

} // namespace vornale::file::elf
