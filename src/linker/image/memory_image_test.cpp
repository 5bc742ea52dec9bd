/*
 * Checks the image builder, the section stream beneath it and the checksum placement, mostly on
 * two-byte big-endian words. Small helpers make sections and memories from word lists, the build
 * runs from an empty placement state, and the resulting bytes are read back as words. Faults of
 * the linked program are expected as errors in the state or in the result, while broken guarantees
 * between linker steps are expected as internal errors caught by failureOf.
 */
#include "linker/image/memory_image.hpp"

#include "linker/image/memory_units.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "simulator/rom.hpp"
#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vornale::translator::linker {
namespace memory_image_test {
namespace {

using namespace testing;
using namespace std::literals;
using assembler::testing::failureOf;
using Words = std::vector<std::int64_t>;

// The Nut: units of two bytes, big-endian.
const assembler::AsConfig<assembler::testing::Reg>& nutConfig() {
  static const auto config =
      assembler::testing::configFor(assembler::testing::nutRecord(target::nut::CPU::Nut));
  return config;
}

const ImageCoding& nut() {
  static const ImageCoding coding = imageCoding(nutConfig());
  return coding;
}

// Splits each word high byte first, so 0x155 becomes 01 55; wordsOf is the inverse.
Bytes wordBytes(const Words& words) {
  Bytes bytes;
  for (const std::int64_t word : words) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

Words wordsOf(std::string_view image) {
  return contentsToUnits(clang::Endian::BigEndian, 2, image);
}

Words repeat(std::size_t count, std::int64_t word) { return Words(count, word); }

Words join(std::initializer_list<Words> parts) {
  Words joined;
  for (const Words& part : parts)
    joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// The size counts words while the data holds twice as many bytes, as the length check in the
// writer demands for this unit size.
Section code(const Bytes& name, std::uint64_t location, const Words& words) {
  Section s = section(name, ELFSectionType::SHT_PROGBITS, words.size());
  s.s_location = location;
  s.s_header.sh_data = wordBytes(words);
  return s;
}

// Carries no data: the image must get its units from the fill.
Section zeroed(const Bytes& name, std::uint64_t location, std::uint64_t size) {
  Section s = section(name, ELFSectionType::SHT_NOBITS, size);
  s.s_location = location;
  return s;
}

// Has the type of program bits but takes no room, so it must neither cause an image nor disturb
// its neighbours.
Section zeroSizedAt(std::uint64_t location) {
  Section s = section("empty", ELFSectionType::SHT_PROGBITS, 0);
  s.s_location = location;
  return s;
}

// Leaving out the filler matters: it means no fill value at all, which differs from a fill value
// of 0 in that the tail is not filled.
Mem placed(AddressRange range, std::vector<Section> sections,
           std::optional<std::int64_t> filler = std::nullopt) {
  Mem m = memoryOf("m");
  m.m_range = range;
  m.m_sections = std::move(sections);
  m.m_filler = filler;
  return m;
}

std::pair<Mem, PlacementState> build(const Mem& memory, bool moduleFileOutput = false,
                                     const ScatterMemories& scatter = {}) {
  return buildMemoryImage(nut(), moduleFileOutput, scatter, memory, emptyPlacementState);
}

// The area is one unit, and the last field stays empty until a build stores the computed value.
ChecksumDef hp41At(std::uint64_t address) {
  const auto function = checksumFunction("hp41");
  return ChecksumDef{address, function->first, function->second, std::nullopt};
}

TEST(BuildMemoryImage, LaysOutSectionsFillAndTail) {
  struct Row {
    std::string what;
    bool vectorArea;
    bool moduleFileOutput;
    std::optional<std::int64_t> filler;
    AddressRange range;
    std::vector<Section> sections;
    Words image;
    std::uint64_t imageStart;
  };
  const Words page = repeat(0x100, 7);
  // Together the rows vary what decides the layout: the order of the list, the fill value, module
  // output, the vector area, and sections without size or data. In the second row the sections are
  // listed in reverse and must be sorted; they end at address 6, so 10 fill words reach the end at
  // 0xF. In the row past the range end, the section ends at 5 in a range ending at 3, and no tail
  // is added.
  const std::vector<Row> rows{
      {"3-unit gap, no fill value",
       false,
       false,
       std::nullopt,
       {0, 0xF},
       {code("a", 0, {1, 2}), code("b", 5, {3})},
       {1, 2, 0, 0, 0, 3},
       0},
      {"3-unit gap, fill value to the end",
       false,
       false,
       0x155,
       {0, 0xF},
       {code("b", 5, {3}), code("a", 0, {1, 2})},
       join({{1, 2}, repeat(3, 0x155), {3}, repeat(10, 0x155)}),
       0},
      {"0xF00 tail: none without fill value",
       false,
       false,
       std::nullopt,
       {0, 0xFFF},
       {code("a", 0, page)},
       page,
       0},
      {"0xF00 tail: module output fills with 0",
       false,
       true,
       std::nullopt,
       {0, 0xFFF},
       {code("a", 0, page)},
       join({page, repeat(0xF00, 0)}),
       0},
      {"0xF00 tail: fill value",
       false,
       false,
       0x155,
       {0, 0xFFF},
       {code("a", 0, page)},
       join({page, repeat(0xF00, 0x155)}),
       0},
      {"last section beyond the range end",
       false,
       true,
       9,
       {0, 3},
       {code("a", 2, {1, 2, 3})},
       {9, 9, 1, 2, 3},
       0},
      {"zero-initialised lowest section",
       false,
       false,
       0x3FF,
       {0, 3},
       {zeroed("z", 0, 2), code("a", 2, {5})},
       {0x3FF, 0x3FF, 5, 0x3FF},
       0},
      {"sections of no size",
       false,
       false,
       std::nullopt,
       {0, 0xF},
       {section("e", ELFSectionType::SHT_PROGBITS, 0), code("a", 1, {4})},
       {0, 4},
       0},
      {"leading fill",
       false,
       false,
       std::nullopt,
       {0x100, 0x1FF},
       {code("a", 0x110, {1})},
       join({repeat(0x10, 0), {1}}),
       0x100},
      {"vector area",
       true,
       false,
       std::nullopt,
       {0x100, 0x1FF},
       {code("b", 0x112, {2}), code("a", 0x110, {1})},
       {1, 0, 2},
       0x110},
  };
  for (const Row& row : rows) {
    Mem m = placed(row.range, row.sections, row.filler);
    m.m_vectorArea = row.vectorArea;
    const auto [built, state] = build(m, row.moduleFileOutput);
    EXPECT_EQ(wordsOf(built.m_contents), row.image) << row.what;
    // The range start moves only for the vector area, to 0x110; the end stays as it was.
    EXPECT_EQ(built.m_range, (AddressRange{row.imageStart, row.range.second})) << row.what;
    EXPECT_EQ(state, emptyPlacementState) << row.what;
  }
}

TEST(BuildMemoryImage, OneByteUnitsRepeatTheFillByte) {
  const auto bytes = assembler::testing::configFor(
      assembler::testing::Widths{.opcode = 8, .data = 8, .endian = clang::Endian::LittleEndian});
  // With one-byte units the size of 2 equals the byte count, and fill takes the path that appends
  // a repeated character. One fill byte precedes address 1 and three follow up to address 5.
  Section a = section("a", ELFSectionType::SHT_PROGBITS, 2);
  a.s_location = 1;
  a.s_header.sh_data = "\x01\x02";
  const auto [built, state] = buildMemoryImage(imageCoding(bytes), false, {},
                                               placed({0, 5}, {a}, 0xEE), emptyPlacementState);
  EXPECT_EQ(built.m_contents, "\xEE\x01\x02\xEE\xEE\xEE"sv);
}

TEST(BuildMemoryImage, AFilledMemoryThatNoSectionUsesIsABlankPageWithItsChecksum) {
  // The range has 0x100 units: 0xFF fill words of 1, then the checksum in the last.
  Mem m = placed({0x100, 0x1FF}, {}, 1);
  m.m_checksum = hp41At(0x1FF);
  const auto [built, state] = build(m, true);
  EXPECT_EQ(state.ps_errors, std::vector<std::string>{});
  const Words ones(0xFF, 1);
  const std::int64_t checksum = negSumCarry(ones);
  EXPECT_EQ(wordsOf(built.m_contents), join({ones, {checksum}}));
  EXPECT_EQ(built.m_checksum->actualChecksum, checksum);
}

// A range one unit too long for each limit, and one whose unit count would wrap to 0 in 64 bits.
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct OversizedRow {
  const char* name;
  AddressRange range;
  bool moduleFileOutput;
  std::string error;
};

class OversizedMemory : public ::testing::TestWithParam<OversizedRow> {};

TEST_P(OversizedMemory, GetsNoImageAndAnErrorNamingTheLimit) {
  // The section and the fill value both call for an image, so an empty result can come only from
  // the size check. That check has to come before the fill, which for the largest range could not
  // be held in memory.
  const auto [built, state] =
      build(placed(GetParam().range, {code("c", GetParam().range.first, {1})}, 0),
            GetParam().moduleFileOutput);
  EXPECT_EQ(state.ps_errors, std::vector{GetParam().error});
  EXPECT_EQ(built.m_contents, "");
}

// A Nut word takes two bytes: an ELF32 file holds 0x80000000 of them.
INSTANTIATE_TEST_SUITE_P(
    Rows, OversizedMemory,
    ::testing::Values(
        OversizedRow{"PastAModulePage",
                     {0, 0x1000},
                     true,
                     "memory 'm' at 0-1000 is larger than the 0x1000 units of a module file page"},
        OversizedRow{"PastAnExecutable",
                     {0x10, 0x80000010},
                     false,
                     "memory 'm' at 10-80000010 is larger than the 0x80000000 units an ELF32 "
                     "executable holds"},
        OversizedRow{"TheWholeAddressSpace",
                     {0, ~std::uint64_t{0}},
                     false,
                     "memory 'm' at 0-ffffffffffffffff is larger than the 0x80000000 units an "
                     "ELF32 executable holds"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildMemoryImage, MemoryWithoutProgramBitsKeepsItsContents) {
  struct Row {
    std::string what;
    std::vector<Section> sections;
  };
  const std::vector<Row> rows{
      {"no sections", {}},
      {"sections of no size", {section("e", ELFSectionType::SHT_PROGBITS, 0)}},
      {"only zero-initialised sections", {zeroed("z", 0x110, 4)}},
  };
  for (const Row& row : rows) {
    // No fill value is given, and neither the checksum nor module output is reason enough to make
    // an image.
    Mem m = placed({0x100, 0x1FF}, row.sections);
    m.m_vectorArea = true;
    m.m_contents = "old";
    m.m_checksum = hp41At(0x1FF);
    const auto [built, state] = build(m, true);
    EXPECT_EQ(built.m_contents, "old") << row.what;
    EXPECT_FALSE(built.m_checksum->actualChecksum) << row.what;
    // Only a section with a size can move the start of a vector area, so the zero-initialised one
    // at 0x110 does so and the empty one does not.
    const std::uint64_t start = row.sections.empty() || row.sections[0].s_size == 0 ? 0x100 : 0x110;
    EXPECT_EQ(built.m_range, (AddressRange{start, 0x1FF})) << row.what;
  }
}

TEST(BuildMemoryImage, ScatterCopyStandsAtItsPlaceholder) {
  // The empty section sits exactly where s1 ends, at 0x8008, and must add nothing.
  Mem scattered = placed({0x8000, 0x80FF}, {code("s1", 0x8000, {1, 2, 3, 4, 5, 6, 7, 8}),
                                            zeroSizedAt(0x8008), code("s2", 0x8010, {9, 10})});
  // The memory's name S, not the target name flash, is what the placeholder looks up.
  scattered.m_key = key("S");
  scattered.m_scatterTo = "flash";
  Mem other = memoryOf("plain");
  // The memory without a scatter target is passed over, which leaves one entry.
  const ScatterMemories scatter = scatterMemories<NoReloc>({other, scattered});
  ASSERT_EQ(scatter.size(), 1U);

  Section placeholder = section("flash", ELFSectionType::SHT_PROGBITS, 0x100);
  placeholder.s_location = 0x200;
  // Eight bytes for 0x100 units would fail the length check if they were ever written, so the test
  // also shows that the placeholder's own data is ignored.
  placeholder.s_header.sh_data = "ownbytes";
  placeholder.s_scatterMemory = ScatterMemory{"S", {}};
  // Listed out of order to make the builder sort the placeholder before the section at 0x300.
  const Mem m = placed({0x1F0, 0x3FF}, {code("after", 0x300, {0x3FF}), placeholder});
  const auto [built, state] = build(m, false, scatter);
  // Word by word: 0x10 fill words from 0x1F0 to the placeholder at 0x200, s1 up to 0x207, fill up
  // to 0x20F, s2 at 0x210 and 0x211, then fill from 0x212 to the section at 0x300.
  EXPECT_EQ(wordsOf(built.m_contents), join({repeat(0x10, 0),
                                             {1, 2, 3, 4, 5, 6, 7, 8},
                                             repeat(8, 0),
                                             {9, 10},
                                             repeat(0x300 - 0x212, 0),
                                             {0x3FF}}));
}

TEST(BuildMemoryImage, ScatterMemoriesMustBeUnambiguous) {
  Mem a = placed({0x8000, 0x80FF}, {});
  a.m_key = key("S");
  a.m_scatterTo = "flash";
  Mem b = a;
  // The keys now differ, but both memories still bear the name S, and placeholders know only the
  // name.
  b.m_key.instance = ScatterIdentity{1};
  EXPECT_EQ(failureOf([&] {
              scatterMemories<NoReloc>({a, b});
            }),
            "internal error: scatter memory name 'S' borne by more than one memory");

  // A placeholder for S that also lies inside S. With one scatter memory the outer placeholder, at
  // depth 0, is expanded; the inner one, at depth 1, reaches the limit and stops what would be an
  // endless expansion.
  Section self = section("flash", ELFSectionType::SHT_PROGBITS, 0x100);
  self.s_location = 0x8000;
  self.s_scatterMemory = ScatterMemory{"S", {}};
  a.m_sections = {self};
  const ScatterMemories scatter = scatterMemories<NoReloc>({a});
  EXPECT_EQ(failureOf([&] {
              build(placed({0x8000, 0x80FF}, {self}), false, scatter);
            }),
            "internal error: image of memory 'm': scatter memory 'S' holds a copy of itself");
  // Without scatter memories the lookup must fail before the depth test, which would otherwise
  // report a copy of itself. Only the start of the message is compared.
  EXPECT_TRUE(failureOf([&] {
                build(placed({0x8000, 0x80FF}, {self}));
              }).starts_with("internal error: lookup of scatter memory failed at "));
}

TEST(BuildMemoryImage, RefusesSectionsThatWouldShiftTheImage) {
  Section odd = code("a", 0, {1, 2});
  // The s suffix keeps the zero bytes; a plain literal would end at the first of them.
  odd.s_header.sh_data = "\x00\x01\x00"s;
  Section bytesForUnits = code("a", 0, {1, 2});
  // As many bytes as the section has units, which is what a size mistaken for a byte count would
  // look like.
  bytesForUnits.s_header.sh_data = "\x00\x01"s;
  struct Row {
    AddressRange range;
    std::vector<Section> sections;
    std::string failure;
  };
  // The first two rows break the length rule, the others the address order. Of two sections at
  // address 4 the stable sort keeps the stored order, so c is the one reported, and the line break
  // in the other name is escaped in the message.
  const std::vector<Row> rows{
      {{0, 0xF},
       {odd},
       "internal error: image of memory 'm': section 'a' of main.o holds 3 bytes for 2 units of "
       "2 bytes"},
      {{0, 0xF},
       {bytesForUnits},
       "internal error: image of memory 'm': section 'a' of main.o holds 2 bytes for 2 units of "
       "2 bytes"},
      {{0, 0xF},
       {code("a", 0, {1, 2}), code("b", 1, {3})},
       "internal error: image of memory 'm': section 'b' of main.o at 1 lies below the end 2 of "
       "section 'a' of main.o"},
      {{0, 0xF},
       {code("a\nb", 4, {1}), code("c", 4, {2})},
       "internal error: image of memory 'm': section 'c' of main.o at 4 lies below the end 5 of "
       "section 'a\\x0ab' of main.o"},
      {{0x10, 0x1F},
       {code("a", 8, {1})},
       "internal error: image of memory 'm': section 'a' of main.o at 8 lies below the image "
       "start 10"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(failureOf([&] { build(placed(row.range, row.sections)); }), row.failure);
}

TEST(ImageStream, TakesSectionBytesFromTheGivenSource) {
  // These words differ from the 1 that both sections hold themselves, so the result shows which
  // source was read. The placeholder has no entry: asking for its bytes would throw from at().
  const std::map<Bytes, Bytes> relocated{{"a", wordBytes({0x11})}, {"s", wordBytes({0x22})}};
  const SectionBytes bytesOf = [&](const Section& s) -> const Bytes& {
    return relocated.at(s.s_header.sh_name);
  };
  Section placeholder = section("copy", ELFSectionType::SHT_PROGBITS, 4);
  placeholder.s_location = 2;
  placeholder.s_scatterMemory = ScatterMemory{"S", {}};
  // Section s lies 1 past the start of its memory, so it lands at 2 + 1 = 3, leaving addresses 1
  // and 2 to the fill.
  const ScatterMemories scatter{{"S", ScatterContents{0x40, {code("s", 0x41, {1})}}}};
  const Section a = code("a", 0, {1});
  const ImageLayout layout{"m", 3, false, wordBytes({0}), 2};
  EXPECT_EQ(wordsOf(imageStream(layout, scatter, bytesOf, 0, {a, placeholder})),
            (Words{0x11, 0, 0, 0x22}));
}

TEST(PlaceChecksum, StoresThePageSumInTheLastWordOfAPage) {
  Words words;
  // Values kept to ten bits: i = 146 gives 1025, which is stored as 1.
  for (std::int64_t i = 0; i < 0xFFF; ++i)
    words.push_back((i * 7 + 3) & 0x3FF);
  // The last word is a dummy for the checksum area and must be overwritten without entering the
  // sum.
  const Bytes image = wordBytes(join({words, {0x3FF}}));
  const auto result = placeChecksum(nut(), "page", image, 0, hp41At(0xFFF));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value, negSumCarry(words));
  EXPECT_EQ(result->image.size(), 0x2000U);
  EXPECT_EQ(wordsOf(result->image), join({words, {result->value}}));
  const Words placedWords = wordsOf(result->image);
  // The linker's result must also satisfy the simulator's check of a page, not just the sum
  // computed here.
  const std::vector<simulator::RomWord> rom(placedWords.begin(), placedWords.end());
  EXPECT_TRUE(simulator::verifyChecksum(rom));
}

TEST(PlaceChecksum, AreaAtTheImageStartCoversTheRest) {
  // Address 0x100 is the image start, so the offset is 0 and nothing stands before the area.
  const auto result = placeChecksum(nut(), "m", wordBytes({0x3FF, 1, 2, 3}), 0x100, hp41At(0x100));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->value, negSumCarry(Words{1, 2, 3}));
  EXPECT_EQ(wordsOf(result->image), (Words{result->value, 1, 2, 3}));
}

TEST(PlaceChecksum, OldAreaBytesDoNotChangeTheValue) {
  // The two images differ only in the word that the checksum replaces.
  const auto fill = placeChecksum(nut(), "m", wordBytes({5, 0x3FF, 6}), 0, hp41At(1));
  const auto zero = placeChecksum(nut(), "m", wordBytes({5, 0, 6}), 0, hp41At(1));
  ASSERT_TRUE(fill && zero);
  EXPECT_EQ(fill->value, zero->value);
  EXPECT_EQ(fill->image, zero->image);
}

TEST(PlaceChecksum, AreaOutsideTheImageIsAnError) {
  struct Row {
    std::uint64_t imageStart;
    std::uint64_t units;
    ChecksumDef checksum;
    std::string error;
  };
  ChecksumDef twoUnits = hp41At(0xFFE);
  // One unit fits at 0xFFE in an image of 0xFFF units, but two do not.
  twoUnits.chk_size = 2;
  // The first row starts exactly at the image end, the second runs one unit over it. The third
  // lies below the start, where 8 - 0x10 wraps to a huge offset. In the last, offset plus size
  // would wrap to 0, so a check by addition would accept it.
  const std::vector<Row> rows{
      {0, 0xFFF, hp41At(0xFFF), "checksum at fff outside the image of memory 'page'"},
      {0, 0xFFF, twoUnits, "checksum at ffe outside the image of memory 'page'"},
      {0x10, 0x10, hp41At(0x8), "checksum at 8 outside the image of memory 'page'"},
      {0, 0x10, hp41At(0xFFFFFFFFFFFFFFFF),
       "checksum at ffffffffffffffff outside the image of memory 'page'"},
  };
  for (const Row& row : rows) {
    const auto result =
        placeChecksum(nut(), "page", wordBytes(repeat(row.units, 1)), row.imageStart, row.checksum);
    ASSERT_FALSE(result) << row.error;
    EXPECT_EQ(result.error(), row.error);
  }
}

TEST(PlaceChecksum, EncodingMustFillTheArea) {
  // A copy, so that the shared coding keeps its own encoder.
  ImageCoding shortCoding = nut();
  shortCoding.encodeUnits = [](common::ByteBuilder& out, const assembler::ExtraBits&,
                               common::StorageSize, std::int64_t) { out.appendByte(0); };
  EXPECT_EQ(failureOf([&] {
              placeChecksum(shortCoding, "m", wordBytes({1, 2}), 0, hp41At(1));
            }),
            "internal error: checksum of memory 'm' encoded in 1 bytes for an area of 2 bytes");
}

TEST(BuildMemoryImage, ChecksummedPageHoldsItsPageSum) {
  // TAIL occupies 0xFF4 to 0xFFF and thus covers the checksum word, whose 0x3FF must give way to
  // the sum; the gap from 0x22 to 0xFF4 is filled with 0.
  Mem page = placed({0, 0xFFF},
                    {code("HEADER", 0, {0x101, 0x102}), code("Code", 2, repeat(0x20, 0x2AA)),
                     code("TAIL", 0xFF4, repeat(12, 0x3FF))},
                    0);
  page.m_checksum = hp41At(0xFFF);
  const auto [built, state] = build(page, true);
  EXPECT_EQ(state, emptyPlacementState);
  ASSERT_EQ(built.m_contents.size(), 0x2000U);
  const std::vector<std::uint16_t> words = memoryContents<std::uint16_t>(nutConfig(), built);
  EXPECT_TRUE(simulator::verifyChecksum(words));
  // 0x1FFE bytes are the 0xFFF words in front of the checksum.
  const Words sumOver = wordsOf(std::string_view(built.m_contents).substr(0, 0x1FFE));
  EXPECT_EQ(built.m_checksum->actualChecksum, negSumCarry(sumOver));
  EXPECT_EQ(words.back(), *built.m_checksum->actualChecksum);
}

TEST(BuildMemoryImage, ChecksumOutsideTheImageLeavesTheImageAndReportsIt) {
  // The vector area's image starts at its section, above the checksum area.
  Mem vectors = placed({0x100, 0x10F}, {code("v", 0x104, {1, 2})}, 0);
  vectors.m_vectorArea = true;
  vectors.m_checksum = hp41At(0x100);
  const auto [built, state] = build(vectors);
  // The image begins at 0x104, so two section words and ten fill words reach the end at 0x10F. It
  // is kept although the checksum could not be placed, and the error goes to the state.
  EXPECT_EQ(wordsOf(built.m_contents), join({{1, 2}, repeat(10, 0)}));
  EXPECT_FALSE(built.m_checksum->actualChecksum);
  EXPECT_EQ(state.ps_errors,
            std::vector<std::string>{"checksum at 100 outside the image of memory 'm'"});
}

} // namespace
} // namespace memory_image_test
} // namespace vornale::translator::linker
