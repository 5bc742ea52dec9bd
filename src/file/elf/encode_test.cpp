#include "file/elf/encode.hpp"

#include "file/dwarf/test_hex.hpp"
#include "file/elf/test_failure.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace encode_test {
namespace {

using dwarf::test_bytes::hex;
using translator::clang::Endian;
using enum SectionAttributeFlags;

TEST(FieldWriters, WriteEachWidthInTheTargetByteOrder) {
  common::Bytes little, big;
  putRecord(Endian::LittleEndian).putWord24(little, 0x01123456);
  putRecord(Endian::BigEndian).putWord24(big, 0x01123456);
  EXPECT_EQ(hex(little), "56 34 12");
  EXPECT_EQ(hex(big), "12 34 56");
  little.clear();
  big.clear();
  putRecord(Endian::LittleEndian).putHalf(little, 0x4159);
  putRecord(Endian::BigEndian).putHalf(big, 0x4159);
  EXPECT_EQ(hex(little), "59 41");
  EXPECT_EQ(hex(big), "41 59");
  big.clear();
  const PutRecord& put = putRecord(Endian::BigEndian);
  put.putAddr(big, 0x01020304);
  put.putOffset(big, 0x01020304);
  put.putWord(big, 0x01020304);
  put.putWord64(big, 0x0102030405060708);
  EXPECT_EQ(hex(big), "01 02 03 04 01 02 03 04 01 02 03 04 01 02 03 04 05 06 07 08");
  EXPECT_TRUE(test_failure::internalMessage([] { putRecord(Endian::PDPEndian); }));
  EXPECT_TRUE(test_failure::internalMessage([] { putRecord(Endian::UnknownEndian); }));
}

const Header objectHeader{ET_TYPE::ET_REL, 0x4159, 1, 0x100000000, 0, 52, 0, 52, 0, 0, 40, 6, 1};

TEST(FileHeader, BigEndianWritesMostSignificantByteFirst) {
  EXPECT_EQ(hex(encodeHeader(Endian::BigEndian, objectHeader)),
            "7f 45 4c 46 01 02 01 00 00 00 00 00 00 00 00 00 "
            "00 01 41 59 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 34 00 00 00 00 "
            "00 34 00 00 00 00 00 28 00 06 00 01");
}

TEST(FileHeader, LittleEndianWritesLeastSignificantByteFirst) {
  EXPECT_EQ(hex(encodeHeader(Endian::LittleEndian, objectHeader)),
            "7f 45 4c 46 01 01 01 00 00 00 00 00 00 00 00 00 "
            "01 00 59 41 01 00 00 00 00 00 00 00 00 00 00 00 34 00 00 00 00 00 00 00 "
            "34 00 00 00 00 00 28 00 06 00 01 00");
}

const SectionHeader<common::Bytes, int> textHeader{".text",
                                                   ELFSectionType::SHT_PROGBITS,
                                                   {SHF_ALLOC, SHF_EXECINSTR},
                                                   0x100000010,
                                                   0x124,
                                                   3,
                                                   0,
                                                   0,
                                                   translator::Alignment{2},
                                                   0,
                                                   0};

std::uint32_t textOffset(const common::Bytes& name) { return name == ".text" ? 0x11 : 0; }

TEST(SectionHeaders, EncodeTenWordsWithNameOffsetCodeAndFlagBits) {
  EXPECT_EQ(hex(encodeSectionHeader(Endian::BigEndian, textOffset, textHeader)),
            "00 00 00 11 00 00 00 01 00 00 00 06 00 00 00 10 00 00 01 24 "
            "00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00");
  EXPECT_EQ(hex(encodeSectionHeader(Endian::LittleEndian, textOffset, textHeader)),
            "11 00 00 00 01 00 00 00 06 00 00 00 10 00 00 00 24 01 00 00 "
            "03 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00");
  auto vendor = textHeader;
  vendor.sh_type = ELFSectionType::SHT_VENDOR_CONFIG_INFO;
  vendor.sh_flags = {SHF_WRITE};
  EXPECT_EQ(hex(encodeSectionHeader(Endian::BigEndian, textOffset, vendor).substr(4, 8)),
            "80 00 00 0b 00 00 00 01");
}

TEST(SectionHeaders, FixedHeadersCarryTheirTypesAndSizes) {
  const auto null = section0(0);
  EXPECT_EQ(null.sh_type, ELFSectionType::SHT_NULL);
  EXPECT_EQ(null.sh_addralign, translator::Alignment{1});
  const auto symtab = symTabSection(".symtab", 1, 32, 0);
  EXPECT_EQ(symtab.sh_type, ELFSectionType::SHT_SYMTAB);
  EXPECT_EQ(symtab.sh_entsize, 16u);
  EXPECT_EQ(symtab.sh_link, 1u);
  const auto strtab = strTabSection(".strtab", 9, 0);
  EXPECT_EQ(strtab.sh_type, ELFSectionType::SHT_STRTAB);
  EXPECT_EQ(strtab.sh_size, 9u);
  EXPECT_EQ(strtab.sh_entsize, 0u);
}

ObjectSymbolTableEntry symbol(translator::SymbolBinding bind,
                              std::optional<translator::SymbolType> type, SectionIndex section,
                              std::uint64_t value = 0x100000010) {
  return ObjectSymbolEntry{5, value, 0, bind, type, section, "a.o"};
}

TEST(SymbolTables, EncodeBindingAndTypeIntoTheInfoByte) {
  const PutRecord& big = putRecord(Endian::BigEndian);
  const auto publicFunction =
      symbol(translator::Public{}, translator::SymFunc{}, SectionIndexNumber{2});
  EXPECT_EQ(hex(putSymbolTable(false, big, {publicFunction})),
            "00 00 00 05 00 00 00 10 00 00 00 00 12 00 00 02");
  EXPECT_EQ(hex(putSymbolTable(true, big, {publicFunction})),
            "00 00 00 05 00 00 00 10 00 00 00 00 22 00 00 02");
  EXPECT_EQ(hex(putSymbolTable(false, putRecord(Endian::LittleEndian), {publicFunction})),
            "05 00 00 00 10 00 00 00 00 00 00 00 12 00 02 00");
  struct Case {
    translator::SymbolBinding bind;
    std::optional<translator::SymbolType> type;
    SectionIndex section;
    std::string info;
  };
  const std::vector<Case> cases = {
      {translator::Local{}, translator::SymSection{}, SectionIndexNumber{3}, "03 00 00 03"},
      {translator::Extern{}, std::nullopt, undefSI, "10 00 00 00"},
      {translator::Weak{}, translator::SymObject{}, absoluteSI, "21 00 ff f1"},
      {translator::Weak{}, translator::SymbolBucket{0x1D}, SectionIndexInitializer{1},
       "2d 00 ff f3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(putSymbolTable(false, big, {symbol(c.bind, c.type, c.section)}).substr(12)),
              c.info);
}

TEST(SymbolTables, RejectSectionOperatorsAndUnencodableBindings) {
  const PutRecord& big = putRecord(Endian::BigEndian);
  EXPECT_TRUE(test_failure::internalMessage([&] {
    putSymbolTable(
        false, big,
        {SectionOperatorEntry<std::uint32_t>{{translator::SectionOperatorKind::SectionStart, 1}}});
  }));
  EXPECT_TRUE(test_failure::internalMessage([&] {
    putSymbolTable(false, big, {symbol(translator::HiddenRefReturn{}, std::nullopt, undefSI)});
  }));
  EXPECT_TRUE(test_failure::internalMessage([&] {
    putSymbolTable(false, big, {symbol(translator::DynamicInitializer{1}, std::nullopt, undefSI)});
  }));
}

TEST(StringTables, OffsetsCountFromOneAndTheEmptyNameIsZero) {
  const StringTable table = makeStringTable({"a", "bc"});
  EXPECT_EQ(table.lookup("a"), 1u);
  EXPECT_EQ(table.lookup("bc"), 3u);
  EXPECT_EQ(table.lookup(""), 0u);
  EXPECT_EQ(table.size, 6u);
  EXPECT_EQ(hex(putStringTable({"a", "bc"})), "00 61 00 62 63 00");
  EXPECT_EQ(test_failure::internalMessage([&] { table.lookup("d\"e"); }),
            "missing string in table: \"d\\\"e\"");
  const StringTable empty = makeStringTable({});
  EXPECT_EQ(empty.size, 1u);
  EXPECT_EQ(empty.lookup(""), 0u);
  EXPECT_EQ(hex(putStringTable({})), "00");
  EXPECT_EQ(makeStringTable({"x", "x"}).lookup("x"), 3u);
}

// The sorted table holds each text once, in bytewise order, and gives each
// text the offset that the general table gives it when built from that order.
TEST(StringTables, TheSortedTableWritesEachTextOnceInOrder) {
  struct Case {
    std::vector<std::string_view> texts;
    std::vector<common::Bytes> sorted;
  };
  const std::vector<Case> cases{
      {{}, {}},
      {{""}, {""}},
      {{"a"}, {"a"}},
      {{"b", "a", "ab"}, {"a", "ab", "b"}},
      {{".text", "B", "", "a", "\xff", "a", ".text", ""}, {"", ".text", "B", "a", "\xff"}},
      // Texts that agree in their first eight bytes, or differ only by
      // trailing zero bytes, or by a byte of 0x80 or more.
      {{"abcdefghij", "abcdefgh", "abcdefghi", {"abcdefgh\0", 9}, "abcdefgh", "abcdefg\x80x"},
       {"abcdefgh", {"abcdefgh\0", 9}, "abcdefghi", "abcdefghij", "abcdefg\x80x"}},
      {{{"a\0", 2}, "a", {"a\0\0", 3}, "\x01", "a"}, {"\x01", "a", {"a\0", 2}, {"a\0\0", 3}}},
  };
  for (const Case& c : cases) {
    const SortedStringTable table = sortedStringTable(c.texts);
    EXPECT_EQ(table.bytes, putStringTable(c.sorted));
    const StringTable general = makeStringTable(c.sorted);
    ASSERT_EQ(table.offsets.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(table.offsets[i], general.lookup(common::Bytes(c.texts[i]))) << c.texts[i];
  }
}

} // namespace
} // namespace encode_test
} // namespace vornale::file::elf
