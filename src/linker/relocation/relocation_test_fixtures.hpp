#pragma once
// What the relocation engine and pass tests relocate with: relocation
// kinds of a given field size, the unit codings of real targets, and a group
// relocation that adds the addends of its relocations to the pattern's value
// and writes down what it was asked to do.

#include "common/exception.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "linker/relocation/relocation_engine.hpp"
#include "translator/assembler/unit_encoding.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vornale::translator::linker::testing {

inline constexpr RelID addressRel{0};

inline LoadRelocationDesc relocationKind(std::uint8_t number, std::uint64_t size) {
  LoadRelocationDesc kind{};
  kind.relID = RelID{number};
  kind.relSize = common::StorageSize{size};
  return kind;
}

// Kinds 0 (the address relocation, 2 bytes), 1 (one unit), 2 (two units)
// and 3 (three units).
inline LinkRelocationTable relocationKinds() {
  return {{RelID{0}, relocationKind(0, 2)},
          {RelID{1}, relocationKind(1, 1)},
          {RelID{2}, relocationKind(2, 2)},
          {RelID{3}, relocationKind(3, 3)}};
}

inline PatternCoding patternCoding(common::BitSize unitBits, std::int64_t unitBytes,
                                   clang::Endian endian) {
  const assembler::UnitCoding coding =
      assembler::unitCoding({unitBits, unitBytes, endian, addressRel, std::nullopt});
  return PatternCoding{static_cast<std::uint64_t>(unitBytes), addressRel, coding.decodeUnit,
                       coding.encodeUnit};
}

// 16-bit units of two bytes, big-endian.
inline PatternCoding wordCoding() {
  return patternCoding(common::BitSize{16}, 2, clang::Endian::BigEndian);
}

// The Nut: 10-bit words in two bytes, big-endian.
inline PatternCoding nutCoding() {
  return patternCoding(common::BitSize{10}, 2, clang::Endian::BigEndian);
}

inline SectionRelocation relocationAt(std::uint64_t offset, std::uint8_t number,
                                      std::int32_t addend) {
  SectionRelocation relocation{};
  relocation.r_offset = offset;
  relocation.r_reloc_type = RelID{number};
  relocation.r_addend = addend;
  return relocation;
}

inline Section sectionWith(const Bytes& name, Bytes bytes,
                           std::vector<SectionRelocation> relocations) {
  Section s = section(name, ELFSectionType::SHT_PROGBITS, bytes.size() / 2, "a.o");
  s.s_header.sh_data = std::move(bytes);
  s.s_relocation = std::move(relocations);
  return s;
}

// "PREFIX@OFFSET+A1+A2..." for every group applied, in the order applied.
inline std::string groupNote(const std::string& prefix,
                             const std::vector<SectionRelocation>& group) {
  std::string note = fmt::format("{}@{}", prefix, group.front().r_offset);
  for (const SectionRelocation& relocation : group)
    note += fmt::format("+{}", relocation.r_addend);
  return note;
}

// Adds the addends to the value, notes the group among the warnings, and
// asks for one load-time relocation per relocation, named by its addend.
inline GroupRelocator<NoReloc> addingRelocator(const std::string& prefix = "") {
  return [prefix](std::int64_t value, const std::vector<SectionRelocation>& group,
                  PlacementState state) {
    GroupResult<NoReloc> result{value, {}};
    for (const SectionRelocation& relocation : group) {
      result.value += relocation.r_addend;
      result.loadTimeRelocs.push_back(
          {relocation.r_offset, std::to_string(relocation.r_addend), NoReloc{}});
    }
    state = addPlacementWarning(std::move(state), groupNote(prefix, group));
    return std::pair{std::move(result), std::move(state)};
  };
}

inline std::vector<std::string> loadRelocNames(const std::vector<LoadReloc<NoReloc>>& relocs) {
  std::vector<std::string> names;
  for (const LoadReloc<NoReloc>& reloc : relocs)
    names.push_back(reloc.loadRelocIndex);
  return names;
}

inline std::string failureOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const common::MyException& e) {
    return e.what();
  }
  return "no failure";
}

} // namespace vornale::translator::linker::testing
