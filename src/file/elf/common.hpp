#pragma once
// The identification bytes that start every ELF file and the machine field
// of its header.

#include "common/byte_reader.hpp"
#include "common/clang/arch.hpp"
#include "common/clang/endian.hpp"
#include "file/elf/data.hpp"

#include <cstdint>
#include <optional>

namespace vornale::file::elf {

struct Identification {
  EI_CLASS fileClass;
  translator::clang::Endian endian;
};

// Reads the 16 identification bytes and checks them in this order: the
// magic number ("not an ELF file"), the class ("expecting 32 bit ELF"), the
// data encoding ("undefined ELF encoding") and the version ("incorrect ELF
// file version"). All 16 bytes are read first ("not enough bytes"). A
// result is always ELFCLASS32 with little or big endian.
Identification getIdentifier(common::ByteReader& in);

// The family of an ELF machine code; nothing for a code without one.
std::optional<translator::clang::Arch> decodeArch(std::uint16_t machine);

} // namespace vornale::file::elf
