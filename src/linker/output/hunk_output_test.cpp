/*
 * Tests the hunk output at two levels. The first test compares the single hunk made from one
 * memory, covering the choice between code, data, bss and none. The others encode whole files and
 * look at raw bytes, for the order of hunks, their numbering, a refused relocation and the file
 * without hunks. The helpers build memories whose contents identify them, so that the order can be
 * read back out of the encoded file.
 */
#include "linker/output/hunk_output.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace hunk_output_test {
namespace {

using file::hunk::Hunk;
using file::hunk::HunkKind;
using file::hunk::MemoryAny;
using testing::bssFragment;
using testing::dataFragment;
using testing::fragment;
using testing::fragmentKey;

struct RelocKind {};
using Mem = Memory<RelocKind>;
struct NoCore {};

// Gives a section the address and size that placement would set; the bss cases need both, since
// the hunk's size is worked out from them.
Section placed(Section section, std::uint64_t location, std::uint64_t size) {
  section.s_location = location;
  section.s_size = size;
  return section;
}

// Contents decide which path the memory takes: when given, even as an empty string, they create a
// relocation output entry under the format, and when absent the map stays empty and only a bss
// section can yield a hunk. The range always starts at 0x1000, from which bss sizes are counted.
Mem memory(const std::string& name, std::vector<Section> sections,
           std::optional<Bytes> contents = std::nullopt,
           std::vector<std::pair<std::uint64_t, std::string>> relocs = {},
           OutputFormat format = OutputFormat::Hunk) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_range = AddressRange{0x1000, 0x1FFF};
  m.m_sections = std::move(sections);
  if (contents) {
    RelocOutput<RelocKind>& output = m.m_relocOutput[format];
    output.relocContents = *contents;
    for (auto& [offset, target] : relocs)
      output.loadTimeRelocs.push_back({offset, target, RelocKind{}});
  }
  return m;
}

// A bss-like section marked no-init. It does not count as zero-initialised, so a memory that holds
// nothing else yields no hunk, which several tests below rely on.
Section noInitFragment(std::uint16_t index) {
  Section s = bssFragment(".noinit", 0, index);
  s.s_attributes = {assembler::FragmentAttribute::NoInit};
  return s;
}

TEST(MemoryHunk, KindsOfHunk) {
  struct Case {
    const char* what;
    Mem memory;
    std::optional<Hunk> hunk;
  };
  const Section code = fragment(".text", 0, 1);
  const Section data = dataFragment(".data", 0, 2);
  const Section bss = bssFragment(".bss", 0, 3);
  // Occupies no file space like bss, but carries the alloc flag without the write flag, and so
  // must not count as bss.
  const Section readOnlyNobits = fragment(".rnobits", 0, 4, file::elf::ELFSectionType::SHT_NOBITS,
                                          {file::elf::SectionAttributeFlags::SHF_ALLOC});
  // The rows run from memories with hunk contents, where sections only choose between code and
  // data, to those without, where a bss section is required. Contents stored under another format
  // are ignored, so that row falls back to a bss hunk of 4 bytes.
  const std::vector<Case> cases{
      {"code among data and bss", memory("M", {data, code, bss}, "abc", {{0, "M"}}),
       Hunk{HunkKind::HunkCode, MemoryAny{}, Bytes("abc"), {{0, "M"}}, "M"}},
      {"data beside bss", memory("M", {data, bss}, "ab"),
       Hunk{HunkKind::HunkData, MemoryAny{}, Bytes("ab"), {}, "M"}},
      {"no sections at all", memory("M", {}, ""),
       Hunk{HunkKind::HunkData, MemoryAny{}, Bytes(""), {}, "M"}},
      {"bss without relocated contents",
       memory("M", {placed(bss, 0x1000, 0x10), placed(code, 0x1020, 8)}),
       Hunk{HunkKind::HunkBSS, MemoryAny{}, file::hunk::HunkByteCount{0x28}, {}, "M"}},
      {"the highest end counts whatever section ends there",
       memory("M", {placed(bss, 0x1000, 0x10), placed(bssFragment(".b2", 0, 5), 0x1020, 8)}),
       Hunk{HunkKind::HunkBSS, MemoryAny{}, file::hunk::HunkByteCount{0x28}, {}, "M"}},
      {"contents under another format only",
       memory("M", {placed(bss, 0x1000, 4)}, "ab", {}, OutputFormat::TOS),
       Hunk{HunkKind::HunkBSS, MemoryAny{}, file::hunk::HunkByteCount{4}, {}, "M"}},
      {"no-init sections only", memory("M", {noInitFragment(6)}), std::nullopt},
      {"read-only nobits sections only", memory("M", {readOnlyNobits}), std::nullopt},
      {"code without relocated contents", memory("M", {code}), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(memoryHunk(c.memory), c.hunk) << c.what;
}

// The one-byte contents of the file's hunks in order; the memories that
// `named` makes hold the last character of their names.
std::vector<char> hunkOrder(const std::vector<Mem>& memories, const HunkSymbolTable& symbols,
                            const std::string& programStart = "__program_start") {
  common::options::Options<NoCore> options{};
  options._optProgramStart = programStart;
  const Bytes file = dumpHunkProgram(options, symbols, memories).value();
  // The hunk count is a big-endian 32-bit word at offset 8, so byte 11 is its lowest byte; this is
  // enough for fewer than 256 hunks.
  const std::size_t count = static_cast<unsigned char>(file[11]);
  std::vector<char> order;
  // The fixed part of the header takes 20 bytes and is followed by one 4-byte size per hunk; with
  // three hunks the first one begins at 32.
  std::size_t at = 20 + 4 * count;
  for (std::size_t i = 0; i < count; ++i) {
    // Each hunk here takes 16 bytes: its type, its length, the one content byte padded to 4, and
    // the end marker. The content byte therefore lies 8 bytes in. A relocation block would break
    // this fixed step, so the memories passed in must have none.
    order.push_back(file[at + 8]);
    at += 16;
  }
  return order;
}

// A memory whose one-byte contents are its name's last character.
Mem named(const std::string& name, std::vector<Section> sections) {
  return memory(name, std::move(sections), Bytes(1, name.back()));
}

// A table with one symbol that points at the given section. The lookup goes by the map key and
// reads only the section index.
HunkSymbolTable startIn(const Section& section, const std::string& name = "__program_start") {
  file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus> symbol{};
  symbol.st_name = name;
  symbol.st_shndx = section.s_index;
  return {{name, symbol}};
}

TEST(HunkProgram, StartMemoriesComeFirst) {
  const Section s1 = fragment(".t1", 0, 1);
  const Section s2 = fragment(".t2", 0, 2);
  const Section s3 = fragment(".t3", 0, 3);
  const std::vector<Mem> memories{named("M1", {s1}), named("M2", {s2}), named("M3", {s3})};
  EXPECT_EQ(hunkOrder(memories, startIn(s3)), (std::vector{'3', '1', '2'}));
  EXPECT_EQ(hunkOrder(memories, {}), (std::vector{'1', '2', '3'}));
  // The name is matched exactly, so a different case finds no start symbol and the order stays as
  // given.
  EXPECT_EQ(hunkOrder(memories, startIn(s3, "__PROGRAM_START")), (std::vector{'1', '2', '3'}));
  EXPECT_EQ(hunkOrder(memories, startIn(s3, "main"), "main"), (std::vector{'3', '1', '2'}));

  // The right name is present here, but as an entry that is not a symbol, so no memory is moved
  // forward.
  file::elf::SectionOperatorEntry<Bytes> sectionOperator{};
  EXPECT_EQ(hunkOrder(memories, {{"__program_start", sectionOperator}}),
            (std::vector{'1', '2', '3'}));

  // Two memories hold the start section. Both move to the front and keep their order among
  // themselves, so 2 and 3 precede 1.
  const std::vector<Mem> twoStarts{named("M1", {s1}), named("M2", {s2}), named("M3", {s3, s2})};
  EXPECT_EQ(hunkOrder(twoStarts, startIn(s2)), (std::vector{'2', '3', '1'}));
}

TEST(HunkProgram, MemoriesWithoutAHunkLeaveNoNumber) {
  const Section s1 = fragment(".t1", 0, 1);
  const Section s3 = fragment(".t3", 0, 3);
  // M2's hunk is not in the file, so M3 is hunk 1 and its relocation names it.
  const std::vector<Mem> memories{memory("M1", {s1}, Bytes(4, '\0'), {{0, "M3"}}),
                                  memory("M2", {noInitFragment(2)}), named("M3", {s3})};
  const Bytes file = dumpHunkProgram(common::options::Options<NoCore>{}, {}, memories).value();
  // Reads the header after its first 8 bytes: 2 hunks, the first numbered 0 and the last 1.
  EXPECT_EQ(file.substr(8, 12), Bytes("\0\0\0\x02\0\0\0\0\0\0\0\x01", 12));
  // The header with two sizes ends at 28, and M1's type, length and 4 content bytes end at 40,
  // where its relocation block begins: the block type, one relocation, target hunk 1, offset 0,
  // and a zero that closes the list.
  EXPECT_EQ(file.substr(40, 20), Bytes("\0\0\x03\xEC\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0\0", 20));
  // The start memory yields no hunk: the first hunk is the next that does.
  EXPECT_EQ(hunkOrder({named("M1", {s1}), memory("M2", {noInitFragment(2)}), named("M3", {s3})},
                      startIn(noInitFragment(2))),
            (std::vector{'1', '3'}));
}

// M2 holds only no-init data and gets no hunk, so M1's relocation has no number to refer to, and
// the encoder's error must reach the caller.
TEST(HunkProgram, ARelocationIntoAMemoryWithoutAHunkIsRefused) {
  const std::vector<Mem> memories{memory("M1", {fragment(".t", 0, 1)}, Bytes(4, '\0'), {{0, "M2"}}),
                                  memory("M2", {noInitFragment(2)})};
  const auto file = dumpHunkProgram(common::options::Options<NoCore>{}, {}, memories);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error(), "hunk relocation refers to unknown hunk 'M2'");
}

TEST(HunkProgram, NoHunksGiveAnEmptyFile) {
  const auto file =
      dumpHunkProgram(common::options::Options<NoCore>{}, {}, std::vector{memory("M", {})});
  // With a count of 0 the last hunk number, count minus one, wraps to 0xFFFFFFFF, and no sizes or
  // hunks follow.
  EXPECT_EQ(file.value(), Bytes("\0\0\x03\xF3\0\0\0\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF", 20));
}

} // namespace
} // namespace hunk_output_test
} // namespace vornale::translator::linker
