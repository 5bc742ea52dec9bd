#pragma once
// Target records and configurations for the tests: a target with the
// Nut's registers and address facts whose widths, byte orders and step size
// each test chooses, and the Nut's own record for either core.

#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/assembler/new_as_config.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vornale::translator::assembler::testing {

using target::nut::Reg;

// The address relocation of the test targets: 4-byte fields.
inline constexpr RelID addressRel{14};
// Another relocation, of one storage unit.
inline constexpr RelID unitRel{4};

inline RelocationDesc relocationOfSize(RelID id, std::uint64_t size) {
  RelocationDesc desc = unusedRelocation(id);
  desc.relSize = {size};
  return desc;
}

inline RelocationTable testRelocations() {
  return relocationTable({relocationOfSize(unitRel, 1), relocationOfSize(addressRel, 4)});
}

struct Widths {
  std::int64_t opcode = 10;
  std::int64_t data = 10;
  clang::Endian endian = clang::Endian::BigEndian;
  std::optional<std::int64_t> external = std::nullopt;
  std::optional<std::int64_t> list = std::nullopt;
  std::int64_t multiplies = 1;
  std::optional<clang::Endian> listFileEndian = std::nullopt;
};

inline std::optional<common::BitSize> bits(std::optional<std::int64_t> n) {
  if (!n)
    return std::nullopt;
  return common::BitSize{*n};
}

inline TargetConfigRecord record(const Widths& w) {
  return TargetConfigRecord{bits(w.external), bits(w.list),      {w.opcode},   {w.data},
                            w.endian,         testRelocations(), w.multiplies, w.listFileEndian};
}

// The Nut's own record: 10-bit words stored in 16 bits, listed with 10 bits
// on the Nut core and 16 on the VUZE core.
inline TargetConfigRecord nutRecord(target::nut::CPU core) {
  return record({.external = 16, .list = core == target::nut::CPU::Nut ? 10 : 16});
}

inline AsConfig<Reg> configFor(const TargetConfigRecord& tcr,
                               std::optional<clang::Endian> endianOption = std::nullopt,
                               common::BitSize addressSize = {16},
                               common::BitSize segmentSize = noSegmentSize) {
  target::nut::NutOptions options = target::nut::defaultOptionsNut();
  options._optEndian = endianOption;
  return newAsConfig<Reg>(
      clang::Arch::ArchNut, tcr, addressSize, segmentSize, addressRel, {}, Reg::PC, std::nullopt,
      Reg::Reg_SP, [](Reg) { return std::int64_t{1}; }, file::dwarf::noSplitRegisterRule<Reg>,
      noBlockedRegisters<Reg>, {}, {}, options);
}

inline AsConfig<Reg> configFor(const Widths& w) { return configFor(record(w)); }

} // namespace vornale::translator::assembler::testing

namespace vornale::translator::assembler::testing {

// The text of the failure the call raises; empty when it raises none.
template <typename F> std::string failureOf(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The bytes an operation appends.
template <typename F> std::string bytesOf(F&& write) {
  common::ByteBuilder out;
  write(out);
  return out.bytes();
}

} // namespace vornale::translator::assembler::testing
