/*
 * Checks the memory contents step on a four-word memory with two-byte big-endian units. Sections
 * carry different words for the linked image and for each load-time format, so the words found in
 * an image tell which source it was built from. The tests go through buildMemoryContents, which
 * makes the linked image first and derives the load-time image from the memory that results.
 */
#include "linker/image/load_time_image.hpp"

#include "linker/image/memory_units.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace load_time_image_test {
namespace {

using namespace testing;
using Words = std::vector<std::int64_t>;

// Both statics are built on the first call and shared by the tests after that.
const ImageCoding& nut() {
  static const auto config =
      assembler::testing::configFor(assembler::testing::nutRecord(target::nut::CPU::Nut));
  static const ImageCoding coding = imageCoding(config);
  return coding;
}

// High byte first, so the word 0x102 becomes the bytes 01 02; wordsOf reads them back the same
// way.
Bytes wordBytes(const Words& words) {
  Bytes bytes;
  for (const std::int64_t word : words) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

Words wordsOf(std::string_view image) { return contentsToUnits(clang::Endian::BigEndian, 2, image); }

// A code section of the words at the location, relocated for the formats
// to the other words.
Section code(const Bytes& name, std::uint64_t location, const Words& words,
             const std::map<OutputFormat, Words>& relocated = {}) {
  // The section size is the number of words, not bytes, because sizes count address units.
  Section s = section(name, ELFSectionType::SHT_PROGBITS, words.size());
  s.s_location = location;
  s.s_header.sh_data = wordBytes(words);
  for (const auto& [format, contents] : relocated)
    s.s_relocOutput.emplace(format, wordBytes(contents));
  return s;
}

// A memory of four words with a fill of 0 and the sections.
Mem page(std::vector<Section> sections) {
  // The range is inclusive, so {0, 3} is four words; the fill value also makes the tail be filled
  // up to address 3.
  Mem m = placedMemory("ROM", {0, 3}, std::move(sections));
  m.m_filler = 0;
  return m;
}

// The last field is left empty because the value is set only once an image has been built.
ChecksumDef hp41At(std::uint64_t address) {
  const auto function = checksumFunction("hp41");
  return ChecksumDef{address, function->first, function->second, std::nullopt};
}

// The false says that no module file is written, and the empty braces that there are no scatter
// memories.
std::pair<Mem, PlacementState> contentsFor(std::optional<OutputFormat> format, const Mem& memory) {
  return buildMemoryContents(MemoryContentsSettings{nut(), false, format}, {}, memory,
                             emptyPlacementState);
}

TEST(MemoryContents, OnlyAPrimaryLoadTimeFormatGetsASecondImage) {
  struct Row {
    std::optional<OutputFormat> format;
    bool loadTimeImage;
  };
  // At address 1 the two words leave one fill word before and one after them, so each image reads
  // 0, x, y, 0.
  const Mem memory = page({code("text", 1, {7, 8},
                                {{OutputFormat::Hunk, {17, 18}}, {OutputFormat::TOS, {27, 28}}})});
  for (const Row& row : {Row{std::nullopt, false}, Row{OutputFormat::Raw, false},
                         Row{OutputFormat::Mod1File, false}, Row{OutputFormat::Hunk, true},
                         Row{OutputFormat::TOS, true}}) {
    const auto [built, state] = contentsFor(row.format, memory);
    // The linked image keeps the section's own words whatever the format.
    EXPECT_EQ(wordsOf(built.m_contents), (Words{0, 7, 8, 0}));
    if (!row.loadTimeImage) {
      EXPECT_TRUE(built.m_relocOutput.empty());
      continue;
    }
    const Words expected = row.format == OutputFormat::Hunk ? Words{0, 17, 18, 0}
                                                            : Words{0, 27, 28, 0};
    // The section has contents for both formats, but just the requested one may get an entry.
    ASSERT_EQ(built.m_relocOutput.size(), 1u);
    EXPECT_EQ(wordsOf(built.m_relocOutput.at(*row.format).relocContents), expected);
  }
}

TEST(MemoryContents, EachImageCarriesTheChecksumOfItsOwnWords) {
  // Three words leave address 3 to the tail fill, and the checksum goes there. The third word
  // differs between the two contents, so the two checksums have different input.
  Mem memory = page({code("text", 0, {1, 2, 3}, {{OutputFormat::TOS, {1, 2, 5}}})});
  memory.m_checksum = hp41At(3);
  const auto [built, state] = contentsFor(OutputFormat::TOS, memory);
  EXPECT_EQ(state, emptyPlacementState);
  const Words linked = wordsOf(built.m_contents);
  const Words loadTime = wordsOf(built.m_relocOutput.at(OutputFormat::TOS).relocContents);
  EXPECT_EQ(linked[3], negSumCarry(Words{1, 2, 3}));
  EXPECT_EQ(loadTime[3], negSumCarry(Words{1, 2, 5}));
  // The memory records the linked image's value; the load-time checksum exists just in the bytes
  // of its image.
  EXPECT_EQ(built.m_checksum->actualChecksum, linked[3]);
}

TEST(MemoryContents, TheLoadTimeRelocationsOfTheMemoryStay) {
  Mem memory = page({code("text", 0, {1}, {{OutputFormat::Hunk, {1}}})});
  // The entry for Hunk exists before its image is built, so replacing the whole entry instead of
  // its contents would lose the relocation.
  memory.m_relocOutput[OutputFormat::Hunk].loadTimeRelocs = {{2, "ROM", NoReloc{}}};
  memory.m_relocOutput[OutputFormat::TOS].relocContents = "kept";
  const auto [built, state] = contentsFor(OutputFormat::Hunk, memory);
  ASSERT_EQ(built.m_relocOutput.at(OutputFormat::Hunk).loadTimeRelocs.size(), 1u);
  EXPECT_EQ(built.m_relocOutput.at(OutputFormat::Hunk).loadTimeRelocs[0].loadRelocOffset, 2u);
  EXPECT_EQ(built.m_relocOutput.at(OutputFormat::TOS).relocContents, "kept");
}

TEST(MemoryContents, AMemoryWithoutProgramBitsGetsNoLoadTimeEntry) {
  // The fill value set by page still yields a linked image here, but the load-time image depends
  // on program bits alone.
  Section bss = section("bss", ELFSectionType::SHT_NOBITS, 2);
  const auto [built, state] = contentsFor(OutputFormat::Hunk, page({bss}));
  EXPECT_TRUE(built.m_relocOutput.empty());
}

TEST(MemoryContents, AnEmittedSectionWithoutRelocatedContentsIsAnInternalError) {
  const Mem memory = page({code("text", 0, {1}, {{OutputFormat::Hunk, {1}}})});
  try {
    (void)contentsFor(OutputFormat::TOS, memory);
    // Without this line the test would pass when nothing is thrown.
    FAIL() << "no error";
  } catch (const common::MyException& e) {
    EXPECT_EQ(std::string(e.what()),
              "internal error: no contents relocated for output format tos in section 'text' of "
              "main.o");
  }
}

} // namespace
} // namespace load_time_image_test
} // namespace vornale::translator::linker
