/*
 * Checks the TOS program file byte by byte, from the public entry point down to the relocation
 * table. Small helpers build memories with optional relocated contents and, separately, the header
 * a file should begin with; most tests join such a header with the expected image and table and
 * compare the result with what dumpTOSProgram returns. Other tests cover the table function alone,
 * the error text for a field outside the image and the internal errors for broken input from
 * placement.
 */
#include "linker/output/tos_output.hpp"

#include "file/elf/test_failure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {
namespace tos_output_test {
namespace {

using file::elf::test_failure::internalMessage;

// An empty type is enough for the relocation kind, since the writer reads only the offset and the
// target name of a relocation.
struct RelocKind {};
using Mem = Memory<RelocKind>;
using T = SectionType;

// Builds a memory over the inclusive range first to last. Relocations are stored only together
// with contents: to give a memory relocations but no bytes, a test passes an empty string and not
// std::nullopt.
Mem memory(const std::string& name, std::vector<SectionType> kinds, std::uint64_t first,
           std::uint64_t last, std::optional<Bytes> contents = std::nullopt,
           std::vector<std::pair<std::uint64_t, std::string>> relocs = {},
           OutputFormat format = OutputFormat::TOS) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_placementKey = PlacementKey{std::nullopt, std::move(kinds)};
  m.m_range = AddressRange{first, last};
  if (contents) {
    // Indexing creates the entry for the format, so a memory without contents has none at all,
    // which the writer tells apart from an entry with empty contents.
    RelocOutput<RelocKind>& output = m.m_relocOutput[format];
    output.relocContents = *contents;
    for (auto& [offset, target] : relocs)
      output.loadTimeRelocs.push_back({offset, target, RelocKind{}});
  }
  return m;
}

// Used where the data holds zero bytes, which would end a plain string literal early.
Bytes bytes(std::initializer_list<unsigned> values) {
  Bytes out;
  for (const unsigned v : values)
    out += static_cast<char>(v);
  return out;
}

// Puts the 28 bytes together by shifts, without the writer's own output functions, so an error in
// byte order there cannot cancel out here.
Bytes header(std::uint32_t text, std::uint32_t data, std::uint32_t bss, bool relocated) {
  Bytes out = bytes({0x60, 0x1A});
  for (const std::uint32_t field : {text, data, bss, 0U, 0U, 6U})
    out += bytes({field >> 24, (field >> 16) & 0xFF, (field >> 8) & 0xFF, field & 0xFF});
  return out + bytes({0, relocated ? 0U : 1U});
}

Bytes written(const std::vector<Mem>& memories) {
  const auto file = dumpTOSProgram(memories);
  EXPECT_TRUE(file.has_value()) << file.error();
  return file.value_or(Bytes{});
}

// The field at offset 4 holds 0x10 and DATA starts at 0x100, so the image must hold 0x110 there.
// The size is 28 for the header, 256 and 64 for the parts, and 5 for a table of one position and
// its end byte: 353.
TEST(TOSProgram, RelocatesTextIntoDataAndEndsWithTheTable) {
  Bytes text(256, '\x11');
  text.replace(4, 4, bytes({0, 0, 0, 0x10}));
  const Bytes data(64, '\x22');
  const Bytes file = written({memory("TEXT", {T::TEXT}, 0x0, 0xFF, text, {{4, "DATA"}}),
                              memory("DATA", {T::DATA}, 0x100, 0x13F, data)});
  Bytes image = text + data;
  image.replace(4, 4, bytes({0, 0, 1, 0x10}));
  EXPECT_EQ(file.size(), 353U);
  EXPECT_EQ(file, header(0x100, 0x40, 0, true) + image + bytes({0, 0, 0, 4, 0}));
}

// The memories are given in falling address order, so the result also depends on the sort. No end
// byte follows the data, as there is no table at all.
TEST(TOSProgram, WithoutRelocationsTheFileEndsAfterTheData) {
  const Bytes file = written(
      {memory("DATA", {T::DATA}, 0x3, 0x4, "de"), memory("TEXT", {T::TEXT}, 0x0, 0x2, "abc")});
  EXPECT_EQ(file, header(3, 2, 0, false) + "abcde");
}

TEST(TOSProgram, MemoryKindsDecideWhereBytesGo) {
  struct Case {
    const char* what;
    std::vector<Mem> memories;
    Bytes expected;
  };
  // The two bss ranges add 0x1000 and 0x100. The entry under Hunk carries a relocation too; had it
  // been read, the header would announce a table.
  const std::vector<Case> cases{
      {"text and data together count as text",
       {memory("M", {T::TEXT, T::DATA}, 0, 1, "ab")},
       header(2, 0, 0, false) + "ab"},
      {"read-only data counts as text",
       {memory("R", {T::RODATA}, 0, 1, "ab")},
       header(2, 0, 0, false) + "ab"},
      {"data with bss, no-init and data twice add nothing",
       {memory("A", {T::DATA, T::BSS}, 0, 1, "ab"), memory("B", {T::NOINIT}, 2, 3, "cd"),
        memory("C", {T::DATA, T::DATA}, 4, 5, "ef"), memory("D", {}, 6, 7, "gh")},
       header(0, 0, 0, false)},
      {"a data memory below a text memory still follows it",
       {memory("D", {T::DATA}, 0, 1, "dd"), memory("X", {T::TEXT}, 0x10, 0x11, "tt")},
       header(2, 2, 0, false) + "ttdd"},
      {"of text memories with one first address the shorter comes first",
       {memory("L", {T::TEXT}, 0, 3, "long"), memory("S", {T::TEXT}, 0, 1, "sh")},
       header(6, 0, 0, false) + "shlong"},
      {"bss memories add their range sizes, with or without relocated output",
       {memory("B1", {T::BSS}, 0x8000, 0x8FFF), memory("B2", {T::BSS}, 0x9000, 0x90FF, "")},
       header(0, 0, 0x1100, false)},
      {"entries under another format are not read",
       {memory("B", {T::BSS}, 0, 0xF, "xxxx", {{0, "B"}}, OutputFormat::Hunk)},
       header(0, 0, 0x10, false)},
  };
  // The description is printed on failure, since all the cases share one check.
  for (const Case& c : cases)
    EXPECT_EQ(written(c.memories), c.expected) << c.what;
}

// X adds no bytes, but its relocation lands at position 4, the start of its range, which is inside
// the image of T. Z starts at 0x100, so the longword 2 there becomes 0x102.
TEST(TOSProgram, RelocationsOfAMemoryOfNoKindStillCount) {
  const Bytes text = bytes({0, 0, 0, 1, 0, 0, 0, 2});
  const Bytes file = written({memory("T", {T::TEXT}, 0, 7, text),
                              memory("X", {T::DATA, T::BSS}, 4, 7, "", {{0, "Z"}}),
                              memory("Z", {T::BSS}, 0x100, 0x1FF)});
  EXPECT_EQ(file,
            header(8, 0, 0x100, true) + bytes({0, 0, 0, 1, 0, 0, 1, 2}) + bytes({0, 0, 0, 4, 0}));
}

// The offsets are given as 8 and 0 and must come out as position 0 and a step of 8. D starts at
// 12: 0xFFFFFFFF plus 12 wraps to 11, and 5 plus 12 is 17.
TEST(TOSProgram, RelocationsAreSortedWithinAMemoryAndWrapAt32Bits) {
  const Bytes text = bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 5});
  const Bytes file = written({memory("T", {T::TEXT}, 0, 11, text, {{8, "D"}, {0, "D"}}),
                              memory("D", {T::DATA}, 12, 13, "dd")});
  EXPECT_EQ(file, header(12, 2, 0, true) + bytes({0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 17}) + "dd" +
                      bytes({0, 0, 0, 0, 8, 0}));
}

TEST(GemdosRelocationTable, DistancesFromTheFirstPosition) {
  struct Case {
    std::vector<std::uint64_t> positions;
    Bytes table;
  };
  // The distances lie around the limits of the coding. 254 still fits in one byte, 256 needs the
  // byte 1 and a rest of 2, 508 leaves a rest of 254, and 510 needs the byte 1 twice. The last
  // case shows the first position cut to 32 bits.
  const std::vector<Case> cases{
      {{0}, bytes({0, 0, 0, 0, 0})},
      {{0, 254}, bytes({0, 0, 0, 0, 0xFE, 0})},
      {{0, 256}, bytes({0, 0, 0, 0, 1, 2, 0})},
      {{0, 260}, bytes({0, 0, 0, 0, 1, 6, 0})},
      {{0, 508}, bytes({0, 0, 0, 0, 1, 0xFE, 0})},
      {{0, 510}, bytes({0, 0, 0, 0, 1, 1, 2, 0})},
      {{8, 0x10C}, bytes({0, 0, 0, 8, 1, 6, 0})},
      {{2, 3, 258}, bytes({0, 0, 0, 2, 1, 0xFF, 0})},
      {{0x100000008}, bytes({0, 0, 0, 8, 0})},
  };
  // The last position identifies the failing case.
  for (const Case& c : cases)
    EXPECT_EQ(gemdosRelocationTable(c.positions), c.table) << c.positions.back();
}

TEST(TOSProgram, PositionsThatDoNotRiseAreAnInternalError) {
  const std::vector<Mem> twice{
      memory("T", {T::TEXT}, 0, 31, Bytes(32, '\0'), {{16, "T"}, {16, "T"}})};
  // Two relocations of one field give the same position, which already breaks the rule that
  // positions rise.
  EXPECT_EQ(internalMessage([&] { (void)dumpTOSProgram(twice); }),
            "GEMDOS bad relocation order: [16,16]");
  // Overlapping memories whose relocations come out falling.
  const std::vector<Mem> falling{memory("A", {T::TEXT}, 0, 31, Bytes(32, '\0'), {{20, "A"}}),
                                 memory("B", {T::TEXT}, 4, 35, Bytes(32, '\0'), {{0, "A"}})};
  // Offsets are sorted only within a memory. A comes first with position 20, and then B, which
  // starts at 4, adds position 4.
  EXPECT_EQ(internalMessage([&] { (void)dumpTOSProgram(falling); }),
            "GEMDOS bad relocation order: [20,4]");
}

TEST(TOSProgram, AFieldOutsideTheImageIsRefused) {
  struct Case {
    std::vector<Mem> memories;
    std::string error;
  };
  // In the first case position 6 leaves only two bytes of the eight. In the second the whole image
  // is shorter than a longword, and the relocation comes from a memory that adds no bytes. In the
  // third the start address 0x1000 itself makes the position 4096.
  const std::vector<Case> cases{
      {{memory("T", {T::TEXT}, 0, 7, Bytes(8, '\0'), {{6, "T"}})},
       "TOS relocation at position 6 lies outside the program image of 8 bytes"},
      {{memory("T", {T::TEXT}, 0, 1, "ab"), memory("X", {T::BSS, T::DATA}, 2, 9, "", {{0, "T"}})},
       "TOS relocation at position 2 lies outside the program image of 2 bytes"},
      {{memory("T", {T::TEXT}, 0x1000, 0x1007, Bytes(8, '\0'), {{0, "T"}})},
       "TOS relocation at position 4096 lies outside the program image of 8 bytes"},
  };
  for (const Case& c : cases) {
    const auto file = dumpTOSProgram(c.memories);
    // Has to stop the test on failure, because reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), c.error);
  }
  // The counterpart that must pass: position 4 is the last one at which a longword fits in 8
  // bytes. T starts at 0, so its bytes stay zero.
  EXPECT_EQ(written({memory("T", {T::TEXT}, 0, 7, Bytes(8, '\0'), {{4, "T"}})}),
            header(8, 0, 0, true) + Bytes(8, '\0') + bytes({0, 0, 0, 4, 0}));
}

// The first memory is text without an entry under TOS; the second has contents but names a target
// that is not in the link.
TEST(TOSProgram, BrokenPlacementInvariantsAreInternalErrors) {
  EXPECT_EQ(
      internalMessage([] { (void)dumpTOSProgram(std::vector{memory("T", {T::TEXT}, 0, 1)}); }),
      "TOS output: memory 'T' has no relocated contents");
  EXPECT_EQ(internalMessage([] {
              (void)dumpTOSProgram(
                  std::vector{memory("T", {T::TEXT}, 0, 3, Bytes(4, '\0'), {{0, "nowhere"}})});
            }),
            "TOS output: a load-time relocation refers to unknown memory 'nowhere'");
}

} // namespace
} // namespace tos_output_test
} // namespace vornale::translator::linker
