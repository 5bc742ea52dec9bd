#include "file/elf/data.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "file/elf/names.hpp"
#include "file/elf/section_record.hpp"
#include "file/elf/test_failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::file::elf {
namespace {

using common::SectionType;
using enum ELFSectionType;
using enum SectionAttributeFlags;
using translator::clang::Arch;

TEST(ELFSectionTypeCodes, VendorTypesUseTheirOwnCodesAndUnknownCodesReadAsNull) {
  EXPECT_EQ(elfSectionTypeCode(SHT_VENDOR_INFO), 0x8000000Au);
  EXPECT_EQ(elfSectionTypeFromCode(0x8000000A), SHT_VENDOR_INFO);
  EXPECT_EQ(elfSectionTypeCode(SHT_VENDOR_CONFIG_INFO), 0x8000000Bu);
  EXPECT_EQ(elfSectionTypeFromCode(12), SHT_NULL);
  EXPECT_EQ(elfSectionTypeFromCode(13), SHT_NULL);
  EXPECT_EQ(elfSectionTypeCode(SHT_NULL), 0u);
  EXPECT_EQ(elfSectionTypeFromCode(8), SHT_NOBITS);
}

TEST(ELFSectionTypeCodes, StepsFollowTheCodes) {
  EXPECT_EQ(succELFSectionType(SHT_DYNSYM), SHT_NULL);
  EXPECT_EQ(succELFSectionType(SHT_NOBITS), SHT_REL);
  EXPECT_EQ(predELFSectionType(SHT_VENDOR_CONFIG_INFO), SHT_VENDOR_INFO);
  EXPECT_EQ(predELFSectionType(SHT_PROGBITS), SHT_NULL);
}

TEST(ELFCodes, OutOfRangeCodesNameTheTypeAndTheRange) {
  EXPECT_EQ(common::toEnum<ET_TYPE>(1), ET_TYPE::ET_REL);
  EXPECT_THAT([] { common::toEnum<ET_TYPE>(5); },
              testing::ThrowsMessage<common::ProgramError>(testing::HasSubstr(
                  "toEnum{ET_TYPE}: tag (5) is outside of enumeration's range (0,4)")));
  EXPECT_THROW(common::toEnum<EI_CLASS>(3), common::ProgramError);
  EXPECT_THROW(common::toEnum<EI_DATA>(3), common::ProgramError);
  EXPECT_THROW(common::toEnum<ProgramType>(7), common::ProgramError);
  EXPECT_THROW(common::toEnum<SectionAttributeFlags>(3), common::ProgramError);
  EXPECT_THROW(common::succ(ET_TYPE::ET_CORE), common::ProgramError);
  EXPECT_EQ(common::show(ET_TYPE::ET_REL), "ET_REL");
  EXPECT_EQ(common::show(SHT_PROGBITS), "SHT_PROGBITS");
  EXPECT_EQ(common::show(SHF_ALLOC), "SHF_ALLOC");
}

TEST(SectionKind, FollowsTypeAndFlags) {
  struct Case {
    ELFSectionType type;
    std::vector<SectionAttributeFlags> flags;
    std::optional<SectionType> kind;
  };
  const std::vector<Case> cases = {
      {SHT_PROGBITS, {SHF_ALLOC, SHF_EXECINSTR, SHF_WRITE}, SectionType::TEXT},
      {SHT_PROGBITS, {SHF_WRITE, SHF_ALLOC}, SectionType::DATA},
      {SHT_PROGBITS, {SHF_ALLOC}, SectionType::RODATA},
      {SHT_PROGBITS, {}, SectionType::RODATA},
      {SHT_NOBITS, {SHF_WRITE}, SectionType::BSS},
      {SHT_NOBITS, {SHF_ALLOC}, std::nullopt},
      {SHT_SYMTAB, {SHF_ALLOC}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sectionType(c.type, c.flags), c.kind) << common::show(c.flags);
}

TEST(SectionIndices, RealSectionsLieBetweenUndefinedAndTheReservedIndices) {
  for (std::uint16_t n : {0, 0xFFF1, 0xFFF2, 0xFFFF})
    EXPECT_FALSE(relocSectionIndex(SectionIndexNumber{n})) << n;
  EXPECT_FALSE(relocSectionIndex(SectionIndexInitializer{1}));
  EXPECT_TRUE(relocSectionIndex(SectionIndexNumber{1}));
  EXPECT_TRUE(relocSectionIndex(SectionIndexNumber{0xFFF0}));
  EXPECT_EQ(unSectionIndex(SectionIndexInitializer{7}), 0xFFF3);
  EXPECT_EQ(unSectionIndex(SectionIndexNumber{9}), 9);
  EXPECT_LT(SectionIndex{SectionIndexNumber{0xFFFF}}, SectionIndex{SectionIndexInitializer{0}});
}

TEST(SectionIndices, RangesIndexWithSixteenBitArithmetic) {
  const SectionIndex lo = SectionIndexNumber{10};
  const SectionIndex hi = SectionIndexNumber{20};
  EXPECT_EQ(rangeIndex(lo, hi, SectionIndexNumber{12}), 2);
  EXPECT_EQ(rangeIndex(lo, hi, SectionIndexNumber{9}), 65535);
  EXPECT_TRUE(inRange(lo, hi, SectionIndexNumber{20}));
  EXPECT_FALSE(inRange(lo, hi, SectionIndexNumber{21}));
  EXPECT_TRUE(indexRange(hi, lo).empty());
  EXPECT_EQ(indexRange(lo, SectionIndexNumber{11}),
            (std::vector<SectionIndex>{SectionIndexNumber{10}, SectionIndexNumber{11}}));
  EXPECT_TRUE(test_failure::internalMessage([&] { indexRange(lo, SectionIndexInitializer{3}); }));
}

TEST(SectionIndices, PlusRangesAreRowMajor) {
  const SectionIndexPlus lo{TUIndex{0}, SectionIndexNumber{1}};
  const SectionIndexPlus hi{TUIndex{1}, SectionIndexNumber{2}};
  const auto range = indexRange(lo, hi);
  ASSERT_EQ(range.size(), 4u);
  EXPECT_EQ(range[1], (SectionIndexPlus{TUIndex{0}, SectionIndexNumber{2}}));
  EXPECT_EQ(range[2], (SectionIndexPlus{TUIndex{1}, SectionIndexNumber{1}}));
  EXPECT_EQ(rangeIndex(lo, hi, range[3]), 3);
}

TEST(SymbolIdents, GlobalsFollowTheLocals) {
  EXPECT_EQ(unSymbolIdent(5, SymbolGlobal{0}), 5u);
  EXPECT_EQ(unSymbolIdent(5, SymbolLocal{3}), 3u);
  EXPECT_EQ(unSymbolIdent(2, SymbolGlobal{0xFFFFFFFF}), 1u);
}

TEST(SectionIndexText, ShowsConstructorsAndRecords) {
  EXPECT_EQ(common::show(SectionIndex{SectionIndexNumber{3}}), "SectionIndex 3");
  EXPECT_EQ(common::show(SectionIndex{SectionIndexInitializer{2}}), "SectionIndexInitializer 2");
  EXPECT_EQ(common::show(std::optional<SectionIndex>{SectionIndexNumber{3}}),
            "Just (SectionIndex 3)");
  EXPECT_EQ(common::show(TUIndex{4}), "TUIndex {unTUIndex = 4}");
  EXPECT_EQ(common::show(SectionIndexPlus{TUIndex{1}, SectionIndexNumber{2}}),
            "SectionIndexPlus {sip_tuIndex = TUIndex {unTUIndex = 1}, sip_index = SectionIndex 2}");
}

TEST(MachineTable, GivesEachFamilyItsCode) {
  EXPECT_EQ(machine(Arch::ArchNut), 0x4159);
  EXPECT_EQ(machine(Arch::ArchM68K), 4);
  EXPECT_EQ(machine(Arch::Arch65816), 257);
  EXPECT_EQ(machine(Arch::Arch6809), 0x415A);
  EXPECT_EQ(test_failure::internalMessage([] { machine(Arch::ArchNone); }),
            "ELF needs help with: ");
  EXPECT_EQ(test_failure::internalMessage([] { machine(Arch::Arch45gs02); }),
            "ELF needs help with: 45GS02");
}

TEST(TagTables, LaterPairsWinInTheTableKeyedByThem) {
  const auto empty = tagTables<int>({});
  EXPECT_TRUE(empty.toCode.empty());
  EXPECT_TRUE(empty.fromCode.empty());
  const auto tables = tagTables<char>({{'A', 1}, {'B', 1}});
  EXPECT_EQ(tables.fromCode.at(1), 'B');
  EXPECT_EQ(tables.toCode.at('A'), 1);
  EXPECT_EQ(tables.toCode.at('B'), 1);
}

TEST(ExtensionKeys, LocationsSortBeforeSpecialSymbolsAndPlainSectionsFirst) {
  const ExtSymKey far = ExtSymKeyLoc{SectionIndexNumber{1}, 0xFFFF};
  const ExtSymKey special = ExtSymKeySpec{common::intern("__special")};
  EXPECT_LT(far, special);
  EXPECT_LT((ExtSymKey{ExtSymKeyLoc{SectionIndexNumber{1}, 2}}),
            (ExtSymKey{ExtSymKeyLoc{SectionIndexNumber{2}, 0}}));
  EXPECT_LT((ExtSymKey{ExtSymKeyLoc{SectionIndexNumber{0xFFF0}, 9}}),
            (ExtSymKey{ExtSymKeyLoc{SectionIndexInitializer{0}, 0}}));
}

TEST(SectionRecords, StartEmptyAndChangeOneFieldAtATime) {
  SectionRecord record = emptySectionRecord;
  EXPECT_TRUE(record._extSymTab.symtabMap.empty());
  EXPECT_TRUE(record._extSymTab.symtabList.empty());
  EXPECT_TRUE(record._abbrevTable.empty());
  EXPECT_TRUE(record._lineProgramOffsets.empty());
  record._lineProgramOffsets.push_back(4);
  record._abbrevTable = {{"x", 1}};
  EXPECT_EQ(record._lineProgramOffsets, std::vector<std::uint64_t>{4});
  EXPECT_EQ(magicNumber, std::string_view("\x7f"
                                          "ELF"));
}

} // namespace
} // namespace vornale::file::elf
