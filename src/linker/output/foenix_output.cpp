/*
 * Encodes segments as PGZ bytes in a fixed sequence: processor, address size and system pick a
 * field width or an error, then every address and length and the entry address are checked against
 * that width, and only then are bytes appended. The one width governs the checks, the field writer
 * and the signature letter. Because the checks run first, the narrowing casts in the writer cannot
 * lose set bits.
 */
#include "linker/output/foenix_output.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "file/elf/put.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker {

namespace {

using clang::Arch;

// The field width in bytes: 4 for the "z" form, 3 for the "Z" form; the
// error of a processor that neither form serves.
std::expected<int, std::string> fieldWidth(Target target, Arch arch, int addressSize) {
  const bool mega65 = target == Target::TargetMega65;
  if ((arch == Arch::Arch6502 && mega65 && addressSize == 32) ||
      (arch == Arch::ArchM68K && addressSize == 32))
    return 4;
  // The system matters for the 6502 alone. On MEGA65 a 16-bit 6502 matches neither test and gets
  // the error, while a 24-bit 65816 is accepted on any system.
  if ((arch == Arch::Arch6502 && !mega65 && addressSize < 32) ||
      (arch == Arch::Arch65816 && addressSize == 24))
    return 3;
  return std::unexpected(
      fmt::format("PGZ output is not possible for {} with {}-bit addresses on {}",
                  common::enumName(arch), addressSize, common::enumName(target)));
}

std::expected<void, std::string> fits(std::string_view what, std::uint64_t value, int width) {
  // With width 3 the shift is 24 bits: 0xFFFFFF leaves 0 and passes, 0x1000010 leaves 1 and is
  // refused.
  if (value >> (8 * width) != 0)
    return std::unexpected(fmt::format("{} 0x{:X} does not fit pgz output", what, value));
  return {};
}

std::expected<void, std::string> checkFields(const std::vector<PGZSegment>& segments,
                                             std::optional<std::uint64_t> entry, int width) {
  for (const PGZSegment& segment : segments) {
    if (auto ok = fits("address", segment.address, width); !ok)
      return ok;
    if (auto ok = fits("segment length", segment.contents->size(), width); !ok)
      return ok;
  }
  if (entry)
    return fits("entry address", *entry, width);
  return {};
}

} // namespace

std::expected<Bytes, std::string> dumpFoenixSegments(Target target, Arch arch, int addressSize,
                                                     const std::vector<PGZSegment>& segments,
                                                     std::optional<std::uint64_t> entry) {
  const auto form = fieldWidth(target, arch, addressSize);
  if (!form)
    return std::unexpected(form.error());
  const int width = *form;
  if (auto ok = checkFields(segments, entry, width); !ok)
    return std::unexpected(ok.error());
  const auto& put = file::elf::putRecord(clang::Endian::LittleEndian);
  const auto field = [&](Bytes& out, std::uint64_t value) {
    if (width == 4)
      put.putWord32(out, static_cast<std::uint32_t>(value));
    else
      put.putWord24(out, static_cast<std::uint32_t>(value));
  };
  Bytes out{width == 4 ? "z" : "Z"};
  for (const PGZSegment& segment : segments) {
    field(out, segment.address);
    field(out, segment.contents->size());
    out += *segment.contents;
  }
  // Presence is tested, not the value, so an entry address of 0 still gets its start segment.
  if (entry) {
    field(out, *entry);
    field(out, 0);
  }
  return out;
}

} // namespace vornale::translator::linker
