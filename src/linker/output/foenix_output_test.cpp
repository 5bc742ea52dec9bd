/*
 * Checks the PGZ encoder byte for byte through the template that takes whole memories, so the step
 * from memory to segment is covered too. Small helpers build memories, options and expected bytes,
 * and one wrapper runs them through the dump. The tables then cover the layout of the file, the
 * choice of signature and width by target, and the values that no longer fit a field.
 */
#include "linker/output/foenix_output.hpp"

#include "common/options/record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace foenix_output_test {
namespace {

using clang::Arch;

// The memory and options templates need type arguments, but the PGZ path reads neither relocations
// nor core data, so empty types are enough.
struct RelocKind {};
using Mem = Memory<RelocKind>;
struct NoCore {};

// The range is inclusive: 3 bytes at 0x1000 give 0x1000 to 0x1002. Only its first address reaches
// the file; the length field comes from the size of the contents.
Mem segment(std::uint64_t low, Bytes contents) {
  Mem m{};
  m.m_key = MemoryId{"M", std::nullopt};
  m.m_range = AddressRange{low, low + contents.size() - 1};
  m.m_contents = std::move(contents);
  return m;
}

// Builds the string from numbers so that zero bytes are kept; a C string literal converted to a
// string would end at the first one.
Bytes bytes(std::initializer_list<unsigned> values) {
  Bytes out;
  for (const unsigned v : values)
    out += static_cast<char>(v);
  return out;
}

common::options::Options<NoCore> optionsFor(Target target) {
  common::options::Options<NoCore> options{};
  options._optTarget = target;
  return options;
}

// The options carry nothing but the target, since that is the one option the dump reads.
std::expected<Bytes, std::string> dump(Target target, Arch arch, int addressSize,
                                       const std::vector<Mem>& memories,
                                       std::optional<std::uint64_t> entry) {
  return dumpFoenixProgram(optionsFor(target), arch, addressSize, memories, entry);
}

TEST(FoenixProgram, SegmentsThenTheOptionalStartSegment) {
  struct Case {
    const char* what;
    Arch arch;
    int addressSize;
    std::vector<Mem> memories;
    std::optional<std::uint64_t> entry;
    Bytes file;
  };
  const Bytes abc = bytes({0xAA, 0xBB, 0xCC});
  // Expected bytes can be read field by field. In the 32-bit case 0x20000 is 00 00 02 00 and the
  // length 2 is 02 00 00 00, followed by the contents 01 02, the entry address again and four zero
  // bytes. The last case gives the higher address first, so sorting the memories would make it
  // fail.
  const std::vector<Case> cases{
      {"24-bit, no entry",
       Arch::Arch65816,
       24,
       {segment(0x1000, abc)},
       std::nullopt,
       bytes({0x5A, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00}) + abc},
      {"24-bit with entry",
       Arch::Arch65816,
       24,
       {segment(0x1000, abc)},
       0x1000,
       bytes({0x5A, 0x00, 0x10, 0x00, 0x03, 0x00, 0x00}) + abc +
           bytes({0x00, 0x10, 0x00, 0x00, 0x00, 0x00})},
      {"32-bit with entry",
       Arch::ArchM68K,
       32,
       {segment(0x20000, bytes({1, 2}))},
       0x20000,
       bytes({0x7A, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x02,
              0x00, 0x00, 0x00, 0x00, 0x00})},
      {"no memories, 24-bit entry",
       Arch::Arch65816,
       24,
       {},
       0x123456,
       bytes({0x5A, 0x56, 0x34, 0x12, 0, 0, 0})},
      {"no memories, 32-bit entry",
       Arch::ArchM68K,
       32,
       {},
       0x12345678,
       bytes({0x7A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0})},
      {"no memories, no entry", Arch::ArchM68K, 32, {}, std::nullopt, bytes({0x7A})},
      {"two memories far apart, in the order given",
       Arch::Arch65816,
       24,
       {segment(0x8000, "x"), segment(0x10, "yz")},
       std::nullopt,
       bytes({0x5A, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00}) + "x" +
           bytes({0x10, 0x00, 0x00, 0x02, 0x00, 0x00}) + "yz"},
  };
  for (const Case& c : cases) {
    const auto file = dump(Target::TargetEmbedded, c.arch, c.addressSize, c.memories, c.entry);
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(file.has_value()) << c.what << ": " << file.error();
    EXPECT_EQ(*file, c.file) << c.what;
  }
  // One signature byte, 3 for the address, 3 for the length and 3 of contents make 10, with
  // nothing after them when there is no entry.
  EXPECT_EQ(dump(Target::TargetEmbedded, Arch::Arch65816, 24, {segment(0x1000, abc)}, std::nullopt)
                ->size(),
            10U);
}

TEST(FoenixProgram, SignatureAndFieldWidthByTarget) {
  struct Case {
    int addressSize;
    Arch arch;
    Target target;
    std::optional<char> signature;
  };
  // The rows with no signature sit next to accepted ones: the 6502 swaps its accepted sizes
  // between MEGA65 and F256, whereas the 65816 needs exactly 24 bits and the M68K exactly 32.
  const std::vector<Case> cases{
      {32, Arch::Arch6502, Target::TargetMega65, 'z'},
      {16, Arch::Arch6502, Target::TargetF256, 'Z'},
      {24, Arch::Arch6502, Target::TargetC64, 'Z'},
      {24, Arch::Arch65816, Target::TargetC256, 'Z'},
      {24, Arch::Arch65816, Target::TargetMega65, 'Z'},
      {32, Arch::ArchM68K, Target::TargetA2560K, 'z'},
      {16, Arch::Arch6502, Target::TargetMega65, std::nullopt},
      {32, Arch::Arch6502, Target::TargetF256, std::nullopt},
      {16, Arch::Arch65816, Target::TargetC256, std::nullopt},
      {24, Arch::ArchM68K, Target::TargetA2560U, std::nullopt},
      {16, Arch::ArchNut, Target::TargetEmbedded, std::nullopt},
  };
  for (const Case& c : cases) {
    // Without memories the file is just the signature and the start segment, so its size reveals
    // the field width: 1 + 2 * 4 = 9 or 1 + 2 * 3 = 7. The entry address 0 also shows that a zero
    // entry counts as present.
    const auto entryFile = [&] { return dump(c.target, c.arch, c.addressSize, {}, 0); };
    if (c.signature) {
      const Bytes file = entryFile().value();
      EXPECT_EQ(file[0], *c.signature) << c.addressSize;
      EXPECT_EQ(file.size(), *c.signature == 'z' ? 9U : 7U) << c.addressSize;
    } else {
      EXPECT_FALSE(entryFile().has_value()) << c.addressSize;
    }
  }
  EXPECT_EQ(dump(Target::TargetMega65, Arch::Arch6502, 16, {}, {}).error(),
            "PGZ output is not possible for Arch6502 with 16-bit addresses on MEGA65");
}

TEST(FoenixProgram, FieldsTooWideAreRefused) {
  struct Case {
    std::vector<Mem> memories;
    std::optional<std::uint64_t> entry;
    std::string error;
  };
  // Each row breaks a different field of a 3-byte form whose largest value is 0xFFFFFF. The length
  // case needs real contents of 0x1000000 bytes, as the length is taken from them.
  const std::vector<Case> cases{
      {{segment(0x1000010, "a")}, std::nullopt, "address 0x1000010 does not fit pgz output"},
      {{segment(0x10, "a")}, 0x1000000, "entry address 0x1000000 does not fit pgz output"},
      {{segment(0, Bytes(0x1000000, '\0'))},
       std::nullopt,
       "segment length 0x1000000 does not fit pgz output"},
  };
  for (const Case& c : cases) {
    const auto file = dump(Target::TargetC256, Arch::Arch65816, 24, c.memories, c.entry);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
  // The largest address that fits is accepted for both the segment and the entry; each field is
  // checked by itself.
  const auto top =
      dump(Target::TargetC256, Arch::Arch65816, 24, {segment(0xFFFFFF, "a")}, 0xFFFFFF);
  EXPECT_EQ(top.value(), bytes({0x5A, 0xFF, 0xFF, 0xFF, 1, 0, 0, 'a', 0xFF, 0xFF, 0xFF, 0, 0, 0}));
  // For the 4-byte form the first refused value is 0x100000000, whose low 32 bits are all zero, so
  // a cast without the check would write entry address 0.
  const auto wide = dump(Target::TargetA2560K, Arch::ArchM68K, 32, {}, 0x100000000);
  EXPECT_EQ(wide.error(), "entry address 0x100000000 does not fit pgz output");
}

} // namespace
} // namespace foenix_output_test
} // namespace vornale::translator::linker
