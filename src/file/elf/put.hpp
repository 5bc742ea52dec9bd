#pragma once
// The field writers of one byte order: every fixed-width field of an ELF32
// structure and of section contents is appended through them, so that the
// byte order is decided in one place.

#include "common/bytes.hpp"
#include "common/clang/endian.hpp"

#include <cstdint>

namespace vornale::file::elf {

struct PutRecord {
  void (*putWord16)(common::Bytes&, std::uint16_t);
  // The low 24 bits of the value.
  void (*putWord24)(common::Bytes&, std::uint32_t);
  void (*putWord32)(common::Bytes&, std::uint32_t);
  void (*putWord64)(common::Bytes&, std::uint64_t);
  void (*putHalf)(common::Bytes&, std::uint16_t);
  void (*putAddr)(common::Bytes&, std::uint32_t);
  void (*putOffset)(common::Bytes&, std::uint32_t);
  void (*putWord)(common::Bytes&, std::uint32_t);
};

// The writers of a little- or big-endian target; any other byte order is an
// internal error.
const PutRecord& putRecord(translator::clang::Endian endian);

} // namespace vornale::file::elf
