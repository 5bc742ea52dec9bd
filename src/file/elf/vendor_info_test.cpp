/*
 * Builds vendor sections with a runner that refuses address relocations, passes the first run's
 * bytes through the finisher, and compares the result with expected bytes. The expected strings
 * fix the header, the codes given to the abbreviations and the order of entries and table, so a
 * change in any of these shows up here. Fragment entries are also checked field by field, without
 * encoding.
 */
#include "file/elf/vendor_info.hpp"

#include "file/dwarf/test_hex.hpp"
#include "file/elf/test_failure.hpp"

#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using dwarf::test_bytes::hex;
using translator::assembler::FragmentAttribute;
using translator::clang::Endian;

// Any request for an address relocation raises an internal error and so fails the test that caused
// it.
SectionRunner runner(Endian endian, std::uint64_t addressSize = 4) {
  return SectionRunner(endian, common::StorageSize{addressSize},
                       [](std::uint64_t, const translator::RelSymbol&,
                          const ExtensionSymTab&) -> std::pair<ExtensionSymTab, ObjectRelocation> {
                         common::internalError("no address relocations expected");
                       });
}

// The header is complete only after the finisher; the first run leaves zeros for length and table
// offset.
common::Bytes finished(const BuiltSection& built) { return built.finisher(built.bytes); }

dwarf::DIE_OptionSettings coreOnly() {
  dwarf::DIE_OptionSettings settings{};
  settings._optsetting_core = "NUT";
  // An empty list that is present, not an absent one: it is encoded as the block 01 00.
  settings._optsetting_enabled_qualifiers = std::vector<common::options::Qualifier>{};
  return settings;
}

TEST(VendorConfigInfo, HoldsTheRootAndTheOptionSettingsInBothByteOrders) {
  // One body serves both byte orders, as only the header fields here depend on them. The first
  // line is the entries: code 02 with the language, code 01 with "NUT" and the empty list, then
  // the 0 that closes the root. These 12 bytes put the table at 22 (0x16), and the 45 bytes in
  // total give the length 41 (0x29).
  const std::string body = "02 81 81 02 "
                           "01 4e 55 54 00 01 00 00 "
                           "02 cf a0 01 01 13 0f 00 00 "
                           "01 d5 a0 01 00 8b 41 08 8d 41 09 00 00 "
                           "00";
  EXPECT_EQ(hex(finished(writeVendorConfigInfo(common::Language::Assembly, coreOnly(),
                                               runner(Endian::BigEndian), emptySectionRecord))),
            "00 00 00 29 00 01 00 00 00 16 " + body);
  EXPECT_EQ(hex(finished(writeVendorConfigInfo(common::Language::Assembly, coreOnly(),
                                               runner(Endian::LittleEndian), emptySectionRecord))),
            "29 00 00 00 01 00 16 00 00 00 " + body);
}

TEST(VendorInfo, ListsTheFragmentsUnderTheirOwnEntryAndClosesEachSiblingList) {
  const auto fragment =
      fragmentEntry(SectionIndexNumber{2}, std::nullopt, {FragmentAttribute::Root});
  const auto built = writeVendorInfo(common::Language::RPN, runner(Endian::BigEndian), {fragment},
                                     {}, {}, {}, emptySectionRecord);
  EXPECT_TRUE(built.relocations.empty());
  // Entries take 21 bytes, so the table starts at 31 (0x1f); 101 bytes in total give the length 97
  // (0x61). The fragment 02 02 01 is code 2, section 2 and the root flag; the 00 after it closes
  // the fragments entry, and the last 00 of that line closes the root. The table is not in the
  // order of its codes: the root's declaration comes first with code 07.
  EXPECT_EQ(hex(finished(built)), "00 00 00 61 00 01 00 00 00 1f "
                                  "07 80 81 02 06 00 05 01 00 04 01 00 03 02 02 01 00 01 01 00 00 "
                                  "07 cf a0 01 01 13 0f 00 00 "
                                  "03 d0 a0 01 01 00 00 "
                                  "02 d1 a0 01 00 82 41 0f 86 41 0c 00 00 "
                                  "06 d2 a0 01 00 80 41 09 00 00 "
                                  "05 d3 a0 01 00 81 41 09 00 00 "
                                  "01 d4 a0 01 00 88 41 09 00 00 "
                                  "04 d6 a0 01 00 8f 41 09 00 00 "
                                  "00");
}

TEST(VendorInfo, CarriesLineProgramOffsetsAttributesFormattersAndRequiredSymbols) {
  SectionRecord record = emptySectionRecord;
  record._lineProgramOffsets = {1, 0x1234};
  const auto built = finished(writeVendorInfo(
      common::Language::Assembly, runner(Endian::BigEndian), {},
      {translator::RTAttr{common::intern("stack"), "64"}},
      {{"printf", dwarf::Formatter::PrintFloat}}, {common::intern("_start")}, record));
  // A block of 0x10 bytes: two offsets of eight bytes each, low byte first even though the runner
  // is big endian.
  EXPECT_NE(
      built.find(dwarf::test_bytes::unhex("10 01 00 00 00 00 00 00 00 34 12 00 00 00 00 00 00")),
      std::string::npos);
  // Length 10 is the count 1, six bytes of "stack" and three of "64", each with its final zero.
  // The literal is split because \064 would be read as a single octal escape, and the size 11
  // keeps the embedded zeros.
  EXPECT_NE(built.find(std::string("\x0a\x01stack\0"
                                   "64\0",
                                   11)),
            std::string::npos);
  // Length 9: the count, seven bytes of name with its zero, and one byte for the formatter.
  EXPECT_NE(built.find(std::string("\x09\x01printf\0\x03", 10)), std::string::npos);
  EXPECT_NE(built.find(std::string("\x08\x01_start\0", 9)), std::string::npos);
}

TEST(VendorFragments, LaterAttributesWinAndAbsentOnesStayAbsent) {
  const auto reordered = fragmentEntry(SectionIndexNumber{3}, common::options::Qualifier{},
                                       {FragmentAttribute::Reorder, FragmentAttribute::NoReorder,
                                        FragmentAttribute::NoRoot, FragmentAttribute::NoInit});
  // Reorder came first and NoReorder replaced it; the result is a present false, unlike the absent
  // flags of the plain entry below.
  EXPECT_EQ(reordered._fs_reorder, false);
  EXPECT_EQ(reordered._fs_root, false);
  EXPECT_EQ(reordered._fs_noinit, true);
  EXPECT_EQ(reordered._fs_section, (std::optional<SectionIndex>{SectionIndexNumber{3}}));
  // No attribute sets an offset, and fragmentEntry leaves it absent.
  EXPECT_FALSE(reordered._fs_offset);
  const auto plain = fragmentEntry(SectionIndexNumber{3}, std::nullopt, {});
  EXPECT_FALSE(plain._fs_reorder);
  EXPECT_FALSE(plain._fs_root);
  EXPECT_FALSE(plain._fs_noinit);
  EXPECT_FALSE(plain._fs_qualifier);
}

TEST(VendorSections, NeedFourByteAddresses) {
  // The address size of 2 alone raises the error. Without an error internalMessage gives nothing,
  // which differs from the expected text.
  EXPECT_EQ(test_failure::internalMessage([] {
              writeVendorConfigInfo(common::Language::C, coreOnly(), runner(Endian::BigEndian, 2),
                                    emptySectionRecord);
            }),
            "need relocations");
}

} // namespace
} // namespace vornale::file::elf
