#include "file/elf/common.hpp"

#include "file/elf/names.hpp"

namespace vornale::file::elf {

Identification getIdentifier(common::ByteReader& in) {
  using translator::clang::Endian;
  const common::Bytes magic = in.getBytes(4);
  const std::uint8_t fileClass = in.getWord8();
  const std::uint8_t encoding = in.getWord8();
  const std::uint8_t version = in.getWord8();
  in.skip(9);
  if (magic != magicNumber)
    common::ByteReader::fail("not an ELF file");
  if (fileClass != 1)
    common::ByteReader::fail("expecting 32 bit ELF");
  if (encoding != 1 && encoding != 2)
    common::ByteReader::fail("undefined ELF encoding");
  if (version != 1)
    common::ByteReader::fail("incorrect ELF file version");
  return {EI_CLASS::ELFCLASS32, encoding == 1 ? Endian::LittleEndian : Endian::BigEndian};
}

std::optional<translator::clang::Arch> decodeArch(std::uint16_t machine) {
  for (const auto& [arch, code] : machineList)
    if (code == machine)
      return arch;
  return std::nullopt;
}

} // namespace vornale::file::elf
