/*
 * Exercises the ELF32 executable writer from computed offsets to a committed file on disk. Small
 * builders make segments, sections and symbols whose declared sizes match their bytes,
 * executableBytes turns them into one byte string, and FileView reads header fields back at their
 * ELF32 positions in the chosen byte order. Parameterised suites cover the layout, the program
 * start and the refused inputs, and single tests cover the string table, symbols and section
 * fields. The fixture tests go through writeExecutable and StagedFiles in a scratch directory,
 * where the outputs must be committed before readelf can open the result.
 */
#include "file/elf/execution_write.hpp"

#include "common/file_io.hpp"
#include "file/elf/test_failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <tuple>
#include <unistd.h>

namespace vornale::file::elf {
namespace {

using common::Bytes;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using translator::clang::Arch;
using translator::clang::Endian;

// Reads the fields of a written file in its byte order.
class FileView {
public:
  // Keeps a reference, not a copy, so the byte string must outlive the view.
  FileView(const Bytes& bytes, Endian endian) : bytes_(bytes), big_(endian == Endian::BigEndian) {}

  // Builds the value from its most significant byte down: a big-endian field is walked forwards, a
  // little-endian one backwards. The little-endian bytes 34 12 are read as 12, then 34, giving
  // 0x1234. The width must be at most 4, or the top bytes are shifted out; an offset past the end
  // throws through at() instead of reading stray memory.
  std::uint32_t field(std::uint64_t offset, int width) const {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      const int byte = big_ ? i : width - 1 - i;
      value = (value << 8) | static_cast<unsigned char>(bytes_.at(offset + byte));
    }
    return value;
  }
  std::uint32_t half(std::uint64_t offset) const { return field(offset, 2); }
  std::uint32_t word(std::uint64_t offset) const { return field(offset, 4); }

  // Byte 32 of the ELF32 header is e_shoff, so section lookups follow the offset the file itself
  // declares.
  std::uint32_t shoff() const { return word(32); }
  // Assumes the program header table directly follows the 52-byte file header. Fields are 4-byte
  // words, so programHeader(1, pFilesz) reads byte 52 + 32 + 16 = 100.
  std::uint32_t programHeader(std::size_t index, std::size_t field) const {
    return word(52 + 32 * index + 4 * field);
  }
  // Index 0 is the null section. With e_shoff at 52, sectionHeader(2, shSize) reads byte 52 + 80 +
  // 20 = 152.
  std::uint32_t sectionHeader(std::size_t index, std::size_t field) const {
    return word(shoff() + 40 * index + 4 * field);
  }
  Bytes slice(std::uint64_t offset, std::uint64_t size) const {
    return bytes_.substr(offset, size);
  }

private:
  const Bytes& bytes_;
  bool big_;
};

// Section header fields by position.
constexpr std::size_t shName = 0, shType = 1, shFlags = 2, shAddr = 3, shOffset = 4, shSize = 5,
                      shLink = 6, shInfo = 7, shAlign = 8, shEntsize = 9;
// Program header fields by position.
constexpr std::size_t pOffset = 1, pFilesz = 4, pAlign = 7;

// The start name here is the key the ProgramStart cases look for, and weak symbols are off, so
// public symbols come out global unless a test changes the target.
ExecutableTarget nutTarget(Endian endian = Endian::LittleEndian) {
  return {Arch::ArchNut, endian, "__program_start", false};
}

// Declares file and memory size equal to the contents, which the writer's length check accepts.
// The p_offset of 0 is a placeholder, since placement computes the real one.
Segment segment(Bytes contents, std::uint32_t align = 0) {
  // Taken before the contents are moved into the result; afterwards their size could no longer be
  // relied on.
  const auto size = static_cast<std::uint32_t>(contents.size());
  return {1, 0, 0x4000, 0x4000, size, size, 5, align, std::move(contents)};
}

// The declared size matches the contents, so a test that wants a mismatch or a no-bits size
// overwrites sh_size afterwards. The name must also be in the names handed to the writer.
CallerSection callerSection(const Bytes& name, Bytes contents,
                            ELFSectionType type = ELFSectionType::SHT_PROGBITS) {
  const std::uint64_t size = contents.size();
  return {name, type, {}, 0, 0, size, 0, 0, translator::noAlign, 0, std::move(contents)};
}

// A public function symbol of size 2. The default section 0xFFF1 is SHN_ABS, the index of an
// absolute symbol; the name given here is st_name and may differ from the map key.
ExecutableSymbolTableEntry symbol(const Bytes& name, std::uint64_t value,
                                  std::uint16_t section = 0xFFF1) {
  return SymbolEntry<Bytes, SectionIndex>{name,
                                          value,
                                          2,
                                          translator::Public{},
                                          translator::SymbolType{translator::SymFunc{}},
                                          SectionIndexNumber{section},
                                          "a.o"};
}

// An entry that may sit in the symbol map but must yield no `.symtab` entry and no start address.
ExecutableSymbolTableEntry sectionOperator(const Bytes& name) {
  return SectionOperatorEntry<Bytes>{
      translator::SectionOperator<Bytes>{translator::SectionOperatorKind::SectionStart, name}};
}

// One input shape with its offsets worked out by hand rather than by the writer's own arithmetic.
// For SegmentAndTwoSections: 52 + 32 puts the segment at 84, its 100 bytes put the section headers
// at 184, five headers of 40 put .strtab at 384, its 29 bytes put .symtab at 413, the null entry
// ends at 429, and sections of 10 and 6 bytes end the file at 445.
struct LayoutCase {
  std::string name;
  std::vector<std::uint32_t> segmentSizes;
  std::vector<std::pair<Bytes, std::uint64_t>> sections;
  std::uint32_t shoff;
  std::vector<std::uint32_t> segmentOffsets;
  // The offsets of sections 1 onward: .strtab, .symtab, the caller's.
  std::vector<std::uint32_t> sectionOffsets;
  std::uint32_t strtabSize;
  std::size_t fileSize;
};

class ExecutableLayout : public ::testing::TestWithParam<std::tuple<LayoutCase, Endian>> {};

// Builds the inputs from the case, then compares both the declared offsets and the bytes found at
// them, so a header that disagrees with the real position of its data fails too.
TEST_P(ExecutableLayout, PutsEveryRegionRightAfterThePreviousOne) {
  const auto& [c, endian] = GetParam();
  std::vector<Segment> segments;
  // Each segment is filled with its own digit, so swapped contents show up. The alignment of 4
  // must reach the header without moving anything: in TwoSegments the second segment starts at
  // 119, right after three bytes at 116.
  for (std::size_t i = 0; i < c.segmentSizes.size(); ++i)
    segments.push_back(segment(Bytes(c.segmentSizes[i], static_cast<char>('0' + i)), 4));
  ExecutableNames names;
  std::vector<CallerSection> sections;
  for (const auto& [name, size] : c.sections) {
    names.insert(name);
    // The filler is the letter after the dot, 't' for .text, so a section name here needs at least
    // two characters.
    sections.push_back(callerSection(name, Bytes(size, name[1])));
  }
  const Bytes bytes = executableBytes(nutTarget(endian), names, {}, segments, sections);
  const FileView file(bytes, endian);

  // Fatal on purpose of order: the reads below use offsets that make sense only in a file of the
  // expected size.
  ASSERT_EQ(bytes.size(), c.fileSize);
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x7f escape.
  EXPECT_EQ(bytes.substr(0, 4), "\x7f"
                                "ELF");
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[5], endian == Endian::LittleEndian ? 1 : 2);
  // The machine number 0x4159 compared as raw bytes, which checks the byte order without relying
  // on FileView.
  EXPECT_EQ(bytes.substr(18, 2), endian == Endian::LittleEndian ? "\x59\x41" : "\x41\x59");
  EXPECT_EQ(file.half(16), 2U);
  // e_phoff stays 52 even when there are no segments and the table is empty.
  EXPECT_EQ(file.word(28), 52U);
  EXPECT_EQ(file.shoff(), c.shoff);
  EXPECT_EQ(file.half(40), 52U);
  EXPECT_EQ(file.half(42), 32U);
  EXPECT_EQ(file.half(44), c.segmentSizes.size());
  EXPECT_EQ(file.half(46), 40U);
  // Three more than the caller's sections: the null section, .strtab and .symtab.
  EXPECT_EQ(file.half(48), c.sections.size() + 3);
  // Section names are looked up in section 1, the same string table that the symbols use.
  EXPECT_EQ(file.half(50), 1U);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(file.programHeader(i, pOffset), c.segmentOffsets[i]) << "segment " << i;
    EXPECT_EQ(file.programHeader(i, pFilesz), c.segmentSizes[i]);
    EXPECT_EQ(file.programHeader(i, pAlign), 4U);
    EXPECT_EQ(file.slice(c.segmentOffsets[i], c.segmentSizes[i]), segments[i].p_contents);
  }
  EXPECT_EQ(file.sectionHeader(0, shOffset), 0U);
  EXPECT_EQ(file.sectionHeader(0, shAlign), 1U);
  // The expected list starts at section 1, hence the shift by one against the header index.
  for (std::size_t i = 0; i < c.sectionOffsets.size(); ++i)
    EXPECT_EQ(file.sectionHeader(i + 1, shOffset), c.sectionOffsets[i]) << "section " << i + 1;
  EXPECT_EQ(file.sectionHeader(1, shSize), c.strtabSize);
  // The null entry alone.
  EXPECT_EQ(file.sectionHeader(2, shSize), 16U);
  // The first two expected offsets belong to .strtab and .symtab, so caller section i is at i + 2.
  for (std::size_t i = 0; i < sections.size(); ++i)
    EXPECT_EQ(file.slice(c.sectionOffsets[i + 2], sections[i].sh_size), sections[i].sh_data);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ExecutableLayout,
    ::testing::Combine(
        ::testing::Values(LayoutCase{"Empty", {}, {}, 52, {}, {172, 189}, 17, 205},
                          LayoutCase{"OneSegment", {10}, {}, 94, {84}, {214, 231}, 17, 247},
                          LayoutCase{
                              "TwoSegments", {3, 5}, {}, 124, {116, 119}, {244, 261}, 17, 277},
                          LayoutCase{"SegmentAndTwoSections",
                                     {100},
                                     {{".text", 10}, {".data", 6}},
                                     184,
                                     {84},
                                     {384, 413, 429, 439},
                                     29,
                                     445},
                          LayoutCase{"EmptySegmentAndSection",
                                     {0, 4},
                                     {{".a", 0}, {".b", 2}},
                                     120,
                                     {116, 116},
                                     {320, 343, 359, 359},
                                     23,
                                     361}),
        ::testing::Values(Endian::LittleEndian, Endian::BigEndian)),
    [](const auto& info) {
      // Each layout occurs twice, so the byte order is appended to keep the test names unique.
      return std::get<0>(info.param).name +
             (std::get<1>(info.param) == Endian::LittleEndian ? "Little" : "Big");
    });

// Offset 0 holds a null byte, so .strtab starts at 1, .symtab at 1 + 7 + 1 = 9, and the table ends
// at 17. Names of the caller that repeat these two must not add a second copy.
TEST(ExecutableStringTable, HoldsTheTwoTableNamesAndTheCallersNamesInByteOrder) {
  const StringTable none = executableStringTable({});
  EXPECT_EQ(none.size, 17U);
  EXPECT_EQ(none.lookup(".strtab"), 1U);
  EXPECT_EQ(none.lookup(".symtab"), 9U);

  const StringTable again = executableStringTable({".symtab", ".strtab"});
  EXPECT_EQ(again.size, 17U);
  EXPECT_EQ(again.lookup(".symtab"), 9U);

  // Bytes sort as unsigned values, so "B" comes before "a" and "\xff" comes last. The empty name
  // gets a string of its own at offset 1, which pushes .strtab to 2, yet its lookup answers 0.
  const StringTable table = executableStringTable({"ab", "a", "", "\xff", "B"});
  EXPECT_EQ(table.lookup(""), 0U);
  EXPECT_EQ(table.offsets.at(""), 1U);
  EXPECT_EQ(table.lookup(".strtab"), 2U);
  EXPECT_EQ(table.lookup("B"), 18U);
  EXPECT_EQ(table.lookup("a"), 20U);
  EXPECT_EQ(table.lookup("ab"), 22U);
  EXPECT_EQ(table.lookup("\xff"), 25U);
  EXPECT_EQ(table.size, 27U);

  Bytes contents;
  stringTableSection(table).sh_data(contents);
  // The length is passed explicitly because the literal contains null bytes that would end a plain
  // C string at once.
  EXPECT_EQ(contents, Bytes("\0\0.strtab\0.symtab\0B\0a\0ab\0\xff\0", 27));
}

// The key "a" carries the name "zed": the entry must be placed by its key, before "b", but point
// at the string "zed". The key itself is absent from the names, so looking it up instead would
// fail.
TEST(ExecutableSymbols, FollowTheKeysAndWriteTheirOwnNames) {
  ExecutableSymbolMap symbols;
  symbols.emplace("b", symbol("b", 0x20));
  symbols.emplace("a", symbol("zed", 0x10));
  symbols.emplace("c", symbol("c", 0x30, 7));
  symbols.emplace("__end", sectionOperator(".text"));
  const ExecutableNames names{"b", "c", "zed", ".text"};
  const Bytes bytes = executableBytes(nutTarget(Endian::BigEndian), names, symbols, {}, {});
  const FileView file(bytes, Endian::BigEndian);
  const StringTable strings = executableStringTable(names);

  const std::uint32_t symtab = file.sectionHeader(2, shOffset);
  // Four entries of 16 bytes: the null entry and three symbols, with the section operator left
  // out.
  EXPECT_EQ(file.sectionHeader(2, shSize), 64U);
  EXPECT_EQ(file.sectionHeader(2, shLink), 1U);
  // No local symbol: the first global one follows the null entry.
  EXPECT_EQ(file.sectionHeader(2, shInfo), 1U);
  EXPECT_EQ(file.sectionHeader(2, shEntsize), 16U);
  EXPECT_EQ(bytes.size(), symtab + 64);
  EXPECT_EQ(bytes.substr(symtab, 16), Bytes(16, '\0'));
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> written;
  // Starts after the null entry and picks st_name at byte 0, st_value at byte 4 and st_shndx at
  // byte 14 of each 16-byte entry.
  for (std::uint32_t at = symtab + 16; at < symtab + 64; at += 16)
    written.emplace_back(file.word(at), file.word(at + 4), file.half(at + 14));
  EXPECT_THAT(written, ElementsAre(std::tuple{strings.lookup("zed"), 0x10U, 0xFFF1U},
                                   std::tuple{strings.lookup("b"), 0x20U, 0xFFF1U},
                                   std::tuple{strings.lookup("c"), 0x30U, 7U}));
  // Global binding, function type; size 2.
  EXPECT_EQ(static_cast<unsigned char>(bytes[symtab + 16 + 12]), 0x12U);
  EXPECT_EQ(file.word(symtab + 16 + 8), 2U);
}

// Byte 12 of an entry is st_info, with the binding in the upper four bits and the type in the
// lower four. Weak binding 2 and function type 2 give 0x22, where the global binding gives 0x12.
TEST(ExecutableSymbols, WeakSymbolsSettingMakesPublicSymbolsWeak) {
  ExecutableTarget target = nutTarget();
  target.weakSymbols = true;
  const Bytes bytes = executableBytes(target, {"a"}, {{"a", symbol("a", 1)}}, {}, {});
  const FileView file(bytes, Endian::LittleEndian);
  EXPECT_EQ(static_cast<unsigned char>(bytes[file.sectionHeader(2, shOffset) + 16 + 12]), 0x22U);
}

// The total of 205 equals the Empty layout, 52 + 120 + 17 + 16, so the operator adds neither an
// entry nor a string.
TEST(ExecutableSymbols, SectionOperatorsAloneLeaveTheNullEntry) {
  const Bytes bytes = executableBytes(nutTarget(), {}, {{"s", sectionOperator(".text")}}, {}, {});
  EXPECT_EQ(FileView(bytes, Endian::LittleEndian).sectionHeader(2, shSize), 16U);
  EXPECT_EQ(bytes.size(), 205U);
}

struct StartCase {
  std::string name;
  ExecutableSymbolMap symbols;
  std::uint32_t expected;
};

class ProgramStart : public ::testing::TestWithParam<StartCase> {};

// The same value is expected in e_entry at byte 24 and e_flags at byte 36, and 0 in both when no
// start address is found.
TEST_P(ProgramStart, IsBothTheEntryAndTheFlags) {
  const StartCase& c = GetParam();
  ExecutableNames names;
  // Real symbols need their own name in the set, which may not be the key; section operators are
  // never written, so they contribute none.
  for (const auto& [key, entry] : c.symbols)
    if (const auto* s = std::get_if<SymbolEntry<Bytes, SectionIndex>>(&entry))
      names.insert(s->st_name);
  const Bytes bytes = executableBytes(nutTarget(), names, c.symbols, {}, {});
  const FileView file(bytes, Endian::LittleEndian);
  EXPECT_EQ(file.word(24), c.expected);
  EXPECT_EQ(file.word(36), c.expected);
}

// An address wider than the 32-bit field keeps its low half, 0x100005678 becoming 0x5678. The
// start symbol is found by map key, so an entry keyed `__program_start` but named "main" still
// supplies 0x42.
INSTANTIATE_TEST_SUITE_P(
    Starts, ProgramStart,
    ::testing::Values(
        StartCase{"Present", {{"__program_start", symbol("__program_start", 0x1234)}}, 0x1234},
        StartCase{"Absent", {{"main", symbol("main", 0x1234)}}, 0},
        StartCase{
            "Above32Bits", {{"__program_start", symbol("__program_start", 0x100005678)}}, 0x5678},
        StartCase{"SectionOperator", {{"__program_start", sectionOperator(".text")}}, 0},
        StartCase{"KeyCountsNotName", {{"__program_start", symbol("main", 0x42)}}, 0x42}),
    [](const auto& info) { return info.param.name; });

// The caller's fields must pass through, except sh_offset: the 999 is replaced by the computed
// position. The address 0x123456789 is cut to its low 32 bits, and the two flags combine as 2 + 1
// = 3.
TEST(ExecutableSections, KeepTheCallersFieldsAndOrder) {
  CallerSection frame = callerSection(".debug_frame", "fff");
  frame.sh_flags = {SectionAttributeFlags::SHF_ALLOC, SectionAttributeFlags::SHF_WRITE};
  frame.sh_addr = 0x123456789;
  frame.sh_offset = 999;
  frame.sh_link = 4;
  frame.sh_info = 5;
  frame.sh_addralign = translator::Alignment{8};
  frame.sh_entsize = 6;
  CallerSection config =
      callerSection(".vornale_config_info", "cc", ELFSectionType::SHT_VENDOR_CONFIG_INFO);
  const Bytes bytes = executableBytes(nutTarget(), {".debug_frame", ".vornale_config_info"}, {}, {},
                                      {frame, config});
  const FileView file(bytes, Endian::LittleEndian);
  const StringTable strings = executableStringTable({".debug_frame", ".vornale_config_info"});
  EXPECT_EQ(file.sectionHeader(3, shName), strings.lookup(".debug_frame"));
  EXPECT_EQ(file.sectionHeader(3, shType), 1U);
  EXPECT_EQ(file.sectionHeader(3, shFlags), 3U);
  EXPECT_EQ(file.sectionHeader(3, shAddr), 0x23456789U);
  // After the string table and the null symbol.
  EXPECT_EQ(file.sectionHeader(3, shOffset), 52U + 200 + strings.size + 16);
  EXPECT_EQ(file.sectionHeader(3, shLink), 4U);
  EXPECT_EQ(file.sectionHeader(3, shInfo), 5U);
  EXPECT_EQ(file.sectionHeader(3, shAlign), 8U);
  EXPECT_EQ(file.sectionHeader(3, shEntsize), 6U);
  EXPECT_EQ(file.sectionHeader(4, shName), strings.lookup(".vornale_config_info"));
  EXPECT_EQ(file.sectionHeader(4, shType), elfSectionTypeCode(config.sh_type));
  // The contents touch even though the first section asks for an alignment of 8, which is recorded
  // in its header but adds no padding.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "fffcc");
}

// The declared size of 8 has no bytes behind it, which is allowed for a no-bits section. It keeps
// that size in its header and shares its offset with .data, whose two bytes end the file.
TEST(ExecutableSections, NoBitsSectionTakesNoFileBytes) {
  CallerSection bss = callerSection(".bss", "", ELFSectionType::SHT_NOBITS);
  bss.sh_size = 8;
  const Bytes bytes =
      executableBytes(nutTarget(), {".bss", ".data"}, {}, {}, {bss, callerSection(".data", "dd")});
  const FileView file(bytes, Endian::LittleEndian);
  EXPECT_EQ(file.sectionHeader(3, shSize), 8U);
  EXPECT_EQ(file.sectionHeader(3, shOffset), file.sectionHeader(4, shOffset));
  EXPECT_EQ(bytes.size(), file.sectionHeader(4, shOffset) + 2);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "dd");
}

// Inputs the writer must refuse, with the exact message. Each case spoils a single thing, so the
// message can come from that check alone.
struct FailureCase {
  std::string name;
  ExecutableTarget target;
  ExecutableSymbolMap symbols;
  std::vector<Segment> segments;
  std::vector<CallerSection> sections;
  std::string message;
};

class ExecutableFailure : public ::testing::TestWithParam<FailureCase> {};

// The names are fixed to "a" and ".text", so a case triggers the missing-string error by using any
// other name.
TEST_P(ExecutableFailure, IsAnInternalError) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(test_failure::internalMessage([&] {
              executableBytes(c.target, {"a", ".text"}, c.symbols, c.segments, c.sections);
            }),
            c.message);
}

// Three bytes declared as four. The case puts it after a good segment, so the index 1 in the
// message shows that counting starts at 0.
Segment shortSegment() {
  Segment s = segment("abc");
  s.p_filesz = 4;
  return s;
}

// Three bytes declared as five, under a name that is in the set, so the failure is about the size
// and not the name.
CallerSection shortSection() {
  CallerSection s = callerSection(".text", "abc");
  s.sh_size = 5;
  return s;
}

// SymbolNameNotInTheSet keeps a valid key and spoils only the name, and its line break must appear
// escaped in the message.
INSTANTIATE_TEST_SUITE_P(
    Failures, ExecutableFailure,
    ::testing::Values(FailureCase{"SectionNameNotInTheSet",
                                  nutTarget(),
                                  {},
                                  {},
                                  {callerSection(".debug_info", "i")},
                                  "missing string in table: \".debug_info\""},
                      FailureCase{"SymbolNameNotInTheSet",
                                  nutTarget(),
                                  {{"a", symbol("b\n", 1)}},
                                  {},
                                  {},
                                  "missing string in table: \"b\\n\""},
                      FailureCase{
                          "ArchitectureWithoutMachine",
                          {Arch::Arch45gs02, Endian::LittleEndian, "__program_start", false},
                          {},
                          {},
                          {},
                          "ELF needs help with: 45GS02"},
                      FailureCase{"SegmentShorterThanItsFileSize",
                                  nutTarget(),
                                  {},
                                  {segment("ok"), shortSegment()},
                                  {},
                                  "ELF executable: segment 1 has 3 bytes for a file size of 4"},
                      FailureCase{"SectionShorterThanItsSize",
                                  nutTarget(),
                                  {},
                                  {},
                                  {shortSection()},
                                  "ELF executable: section \".text\" has 3 bytes for a size of 5"}),
    [](const auto& info) { return info.param.name; });

// A fresh directory, removed afterwards.
class ScratchFixture : public ::testing::Test {
protected:
  // mkdtemp writes the generated name over the X's in place, so it needs a modifiable string, and
  // dir_ is set from that string afterwards.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vornale-exec-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Directory iteration has no defined order, so comparing against an ordered list works here
  // because a single file is expected.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // The executable of a Nut module link: one processor-specific segment of
  // 30 bytes for two memories, a start symbol, debug information.
  void writeNutExecutable(common::StagedFiles& outputs, const std::string& file,
                          Endian endian = Endian::LittleEndian) const {
    auto options = common::options::defaultOptions(0);
    // The writer template reads just the endian member of the configuration, so a local struct is
    // enough.
    const struct { Endian endian; } config{endian};
    const Segment image{ptLoProc, 0, 0, 0, 30, 0x4000, pf_r | pf_x, 0, Bytes(30, '\x01')};
    writeExecutable(
        outputs, Arch::ArchNut, options, config,
        {"__program_start", "FN", ".debug_info", ".vornale_config_info"},
        {{"__program_start", symbol("__program_start", 0x4010)}, {"FN", symbol("FN", 0x4020)}},
        {image},
        {callerSection(".debug_info", Bytes(12, '\0')),
         callerSection(".vornale_config_info", "cfg", ELFSectionType::SHT_VENDOR_CONFIG_INFO)},
        path(file));
  }

  std::filesystem::path dir_;
};

// The standard output of the command, and its standard error apart.
std::pair<std::string, std::string> run(const std::string& command, const std::string& errors) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>'" + errors + "'").c_str(), "r"),
                                             pclose);
  std::string out;
  char buffer[4096];
  // A read may fill less than the buffer, so exactly n bytes are appended; a count of 0, at the
  // end or on an error, stops the loop.
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    out.append(buffer, n);
  // Closing the pipe waits for the command to finish, so its error file is complete before it is
  // read.
  pipe.reset();
  return {out, common::readFileBytes(errors)};
}

// Staging must leave the target path absent. After the commit the directory holds the executable
// alone, so no temporary may remain beside it.
TEST_F(ScratchFixture, ExecutableAppearsOnlyWhenTheOutputsAreCommitted) {
  common::StagedFiles outputs;
  writeNutExecutable(outputs, "m.elf");
  EXPECT_FALSE(std::filesystem::exists(path("m.elf")));
  outputs.commit();
  EXPECT_THAT(entries(), ElementsAre("m.elf"));
  // Header, program header, image, five section headers, the 69-byte string
  // table, the null symbol and two symbols, the two sections.
  EXPECT_EQ(std::filesystem::file_size(path("m.elf")), 52U + 32 + 30 + 200 + 69 + 48 + 12 + 3);
}

// The name .text is missing from the empty name set, so executableBytes fails while the argument
// of stage is still being evaluated and nothing gets staged. The inner block destroys the outputs
// before the directory is checked, so a temporary left behind by them would be seen.
TEST_F(ScratchFixture, FailedWriteLeavesTheEarlierFileAndNoTemporary) {
  common::replaceFile(path("m.elf"), "old");
  {
    common::StagedFiles outputs;
    auto options = common::options::defaultOptions(0);
    struct {
      Endian endian = Endian::BigEndian;
    } config;
    EXPECT_TRUE(test_failure::internalMessage([&] {
      writeExecutable(outputs, Arch::ArchNut, options, config, {}, {}, {},
                      {callerSection(".text", "t")}, path("m.elf"));
    }));
  }
  EXPECT_THAT(entries(), ElementsAre("m.elf"));
  EXPECT_EQ(common::readFileBytes(path("m.elf")), "old");
}

// An independent reader checks the same layout. The hexadecimal offsets follow from the sizes:
// 0x54 is 52 + 32, 0x13a adds the 30-byte image and 200 bytes of headers, 0x17f adds 69 string
// bytes, 0x1af adds three symbols, and 0x1bb adds the 12 bytes of .debug_info.
TEST_F(ScratchFixture, ReadelfReadsTheExecutableWithoutComplaint) {
  common::StagedFiles outputs;
  writeNutExecutable(outputs, "m.elf");
  outputs.commit();
  // The error file lands in the scratch directory after the commit and is removed with it.
  const auto [report, errors] = run("readelf -hlSsW '" + path("m.elf") + "'", path("errors"));
  EXPECT_EQ(errors, "");
  // Leaves off the first letter to match both "Warning" and "warning".
  EXPECT_THAT(report, Not(HasSubstr("arning")));
  EXPECT_THAT(report, ContainsRegex("Class: +ELF32\n"));
  EXPECT_THAT(report, ContainsRegex("Data: +2's complement, little endian\n"));
  EXPECT_THAT(report, ContainsRegex("Type: +EXEC \\(Executable file\\)\n"));
  EXPECT_THAT(report, ContainsRegex("Machine: +<unknown>: 0x4159\n"));
  EXPECT_THAT(report, ContainsRegex("Entry point address: +0x4010\n"));
  EXPECT_THAT(report, ContainsRegex("Flags: +0x4010\n"));
  EXPECT_THAT(report, ContainsRegex("Number of program headers: +1\n"));
  EXPECT_THAT(report, ContainsRegex("Number of section headers: +5\n"));
  EXPECT_THAT(report, ContainsRegex("Section header string table index: +1\n"));
  EXPECT_THAT(report, ContainsRegex("\n +LOPROC\\+0 +0x000054 0x00000000 0x00000000 0x0001e "
                                    "0x04000 R E 0\n"));
  EXPECT_THAT(report, ContainsRegex("\\[ 0\\] +NULL +00000000 000000 000000 00 +0 +0 +1\n"));
  EXPECT_THAT(report, ContainsRegex("\\[ 1\\] \\.strtab +STRTAB +00000000 00013a 000045 00 +0 +0 "
                                    "+1\n"));
  // Both symbols are global: the first of them, 1, is the table's sh_info.
  EXPECT_THAT(report, ContainsRegex("\\[ 2\\] \\.symtab +SYMTAB +00000000 00017f 000030 10 +1 +1 "
                                    "+1\n"));
  EXPECT_THAT(report, ContainsRegex("\\[ 3\\] \\.debug_info +PROGBITS +00000000 0001af 00000c "));
  EXPECT_THAT(report, ContainsRegex("\\[ 4\\] \\.vornale_config_info .* 0001bb 000003 "));
  EXPECT_THAT(report, ContainsRegex("Symbol table '\\.symtab' contains 3 entries"));
  EXPECT_THAT(report, ContainsRegex(" 0: 00000000 +0 NOTYPE +LOCAL +DEFAULT +UND \n"));
  // FN precedes __program_start because 'F' sorts before the underscore, although its address is
  // the higher one.
  EXPECT_THAT(report, ContainsRegex(" 1: 00004020 +2 FUNC +GLOBAL +DEFAULT +ABS FN\n"));
  EXPECT_THAT(report,
              ContainsRegex(" 2: 00004010 +2 FUNC +GLOBAL +DEFAULT +ABS __program_start\n"));
}

// The values must match the little-endian report; a field written in the wrong byte order would
// show up here with its bytes swapped.
TEST_F(ScratchFixture, ReadelfReadsTheBigEndianExecutableToo) {
  common::StagedFiles outputs;
  writeNutExecutable(outputs, "be.elf", Endian::BigEndian);
  outputs.commit();
  const auto [report, errors] = run("readelf -hlSsW '" + path("be.elf") + "'", path("errors"));
  EXPECT_EQ(errors, "");
  EXPECT_THAT(report, ContainsRegex("Data: +2's complement, big endian\n"));
  EXPECT_THAT(report, ContainsRegex("Machine: +<unknown>: 0x4159\n"));
  EXPECT_THAT(report, ContainsRegex("Entry point address: +0x4010\n"));
  EXPECT_THAT(report,
              ContainsRegex(" 2: 00004010 +2 FUNC +GLOBAL +DEFAULT +ABS __program_start\n"));
}

} // namespace
} // namespace vornale::file::elf
