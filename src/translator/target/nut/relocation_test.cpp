/*
 * Checks the Nut relocation kinds on two sides: the bits their value functions yield for a place,
 * a target and an addend, and the diagnostics their use checks give for pairs of addresses. Value
 * tests go through a helper that calls the value function directly, so no placement check takes
 * part in them. Use checks are run separately on addresses built from a relocation index, a bank
 * and a memory name. Multi-word results are single integers with ten bits to a word, the first
 * word highest, which is why the expected values shift by 10.
 */
#include "translator/target/nut/relocation.hpp"

#include "object/expr/operators.hpp"
#include "object/expr/reduce.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::translator::target::nut {
namespace {

// Without a place the location counter stays unset, which suits absolute kinds; those that measure
// from the place, such as relClass3 and relPXQ, must then return an error.
std::expected<std::int64_t, expr::ExprError> valueAt(const RelocationDesc& kind,
                                                     std::optional<std::int64_t> place,
                                                     std::int64_t target, std::int64_t addend = 0) {
  RelocationContext context;
  if (place)
    context.locationCounter = expr::Value{*place};
  return kind.relPositionValue(context, expr::Value{target}, Addend{expr::Value{addend}});
}

// Records a failure but carries on, with -1 as the result, a value that none of the comparisons
// using this helper expects.
std::int64_t ok(const std::expected<std::int64_t, expr::ExprError>& v) {
  EXPECT_TRUE(v.has_value()) << (v ? "" : v.error().message);
  return v.value_or(-1);
}

TEST(NutRelocations, ListEighteenKindsNumberedByPosition) {
  ASSERT_EQ(relocations().size(), 18u);
  // These tables are indexed by kind number. The numbers are the relocation types of object files,
  // so a kind inserted in the middle of the list would renumber those after it and fail here.
  const std::uint64_t sizes[] = {2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 4, 0, 1, 1};
  const std::int64_t parts[] = {16, 16, 12, 12, 10, 16, 16, 16, 16,
                                12, 10, 8,  8,  16, 32, 32, 7,  10};
  const bool linkerOnly[] = {false, true,  true,  true,  false, false, false, false, false,
                             true,  false, false, false, true,  true,  true,  false, false};
  for (std::size_t i = 0; i < 18; ++i) {
    const RelocationDesc& d = relocations()[i];
    EXPECT_EQ(d.relID.unRelID, i);
    EXPECT_EQ(d.relSize.unStorageSize, sizes[i]) << i;
    EXPECT_EQ(d.relPartSize.unBitSize, parts[i]) << i;
    EXPECT_EQ(d.relLinkerOnly, linkerOnly[i]) << i;
    // The kind of size 0 still has one dotted form, so the list is never empty; otherwise there is
    // one for each word.
    EXPECT_EQ(d.relDotted.size(), sizes[i] == 0 ? 1 : sizes[i]) << i;
    EXPECT_EQ(d.relValueShift(12345), 12345);
  }
  EXPECT_TRUE(useRelocationXROM(13));
  EXPECT_FALSE(useRelocationXROM(14));
}

TEST(NutRelocations, Class1SplitsTheAddressBytes) {
  // 0x34 goes to bits 9..2 of the first word and 0x12 to the same bits of the second, giving the
  // words 0x0D0 and 0x048. Bits 1..0 of both stay clear.
  EXPECT_EQ(ok(valueAt(relClass1(), std::nullopt, 0x1234)), (0x34 << 12) | (0x12 << 2));
  EXPECT_FALSE(valueAt(relClass1(), std::nullopt, 0x10000));
}

TEST(NutRelocations, Class3BackwardJumpKeepsTheOpcodeBits) {
  // Eight words back: -8 in the seven bits 9..3, never a negative value.
  const std::int64_t back = ok(valueAt(relClass3(), 0x8010, 0x8008));
  // -8 is 0x78 in seven bits, so the field is 0x3C0. Without the mask the sign bits would run on
  // above bit 9 and spoil the word once combined with the opcode.
  EXPECT_EQ(back, (-8 & 0x7F) << 3);
  EXPECT_EQ((0x003 | back) & 0x7, 0x003);
  EXPECT_EQ(ok(valueAt(relClass3(), 0x8000, 0x8000 + 63)), 63 << 3);
  // The lowest displacement, -64, is 0x40 in seven bits; with 63 above, it marks both ends of the
  // range.
  EXPECT_EQ(ok(valueAt(relClass3(), 0x8040, 0x8000)), 0x40 << 3);
  const auto far = valueAt(relClass3(), 0x8000, 0x8000 + 64);
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().message, "value 64 is out of range, allowed range is -64 to 63");
  // A relative jump has no meaning without a place to measure from, so this is refused before any
  // range check.
  const auto absolute = valueAt(relClass3(), std::nullopt, 0x8000);
  ASSERT_FALSE(absolute);
  EXPECT_EQ(absolute.error().message, "absolute value not allowed here");
}

// A jump to a location, as code reduction asks: the distance within one
// fragment is decided directly; the answer and every message are those of
// the range-checked difference reduced as a tree.
TEST(NutRelocations, Class3JumpToALocationAgreesWithTheReducedDifference) {
  const auto loc = [](std::int64_t fragment, std::uint64_t offset) {
    return expr::Expr(expr::Reloc{expr::SectionID{1}, expr::FragmentID{fragment}, offset});
  };
  // The reference answer: it wraps target + addend - place in a signed 7-bit range check and
  // reduces the tree, with no shortcut for locations. The shift by 3 puts the value where
  // relClass3 puts it, and a Bottom hands over its error unchanged.
  const auto general = [](const expr::Expr& target, std::int64_t addend,
                          const expr::Expr& place) -> std::expected<std::int64_t, expr::ExprError> {
    const expr::Expr reduced = expr::reduceExpr(
        expr::baseReduce,
        expr::RangeCheck{expr::esub(expr::eadd(target, expr::Value{addend}), place),
                         expr::signedRangeCheck(7, [](std::int64_t n) { return n; }),
                         std::nullopt});
    if (const auto* v = reduced.get<expr::Value>())
      return v->value << 3;
    if (const auto* b = reduced.get<expr::Bottom>())
      return std::unexpected(b->bottomText);
    return unsolvableExpression;
  };
  struct Case {
    expr::Expr target;
    std::int64_t addend;
    expr::Expr place;
  };
  // In order: 8 forward, 8 back, the limits 63 and -64, then 64 and -65 just outside them, and 64
  // reached through the addend alone. The last two have no distance within one fragment: the
  // target lies in another fragment or is a plain number.
  const Case cases[] = {
      {loc(2, 0x18), 0, loc(2, 0x10)},      {loc(2, 0x08), 0, loc(2, 0x10)},
      {loc(2, 0x10), 63, loc(2, 0x10)},     {loc(2, 0x10), -64, loc(2, 0x10)},
      {loc(2, 0x50), 0, loc(2, 0x10)},      {loc(2, 0x10), 0, loc(2, 0x51)},
      {loc(2, 0x10), 64, loc(2, 0x10)},     {loc(3, 0x10), 0, loc(2, 0x10)},
      {expr::Value{0x10}, 0, loc(2, 0x10)},
  };
  for (const Case& c : cases) {
    RelocationContext context;
    context.locationCounter = c.place;
    const auto direct =
        relClass3().relPositionValue(context, c.target, Addend{expr::Value{c.addend}});
    const auto expected = general(c.target, c.addend, c.place);
    ASSERT_EQ(direct.has_value(), expected.has_value()) << common::show(c.target);
    if (direct) {
      EXPECT_EQ(*direct, *expected);
    } else {
      // The kind of error is compared along with the text, so the shortcut cannot turn a range
      // error into an unsolvable one unnoticed.
      EXPECT_EQ(std::pair(direct.error().kind, direct.error().message),
                std::pair(expected.error().kind, expected.error().message));
    }
  }
}

TEST(NutRelocations, PageCallsChooseTheRoutineByQuarter) {
  // Lays out three words: the two of an absolute call to routine w, then the low ten bits of the
  // target. The target's quarter is not in the last word; the choice of routine conveys it.
  const auto expected = [](std::int64_t w, std::int64_t r) {
    return ((((w & 0xFF) << 12) | ((w & 0xFF00) >> 6)) << 10) | (r & 0x3FF);
  };
  // The quarter compared is that of the word after the two-word call: 0x3FE + 2 is 0x400, in
  // quarter 1 like 0x410, so the same-quarter routine is used.
  EXPECT_EQ(ok(valueAt(relPXQ(), 0x3FE, 0x410)), expected(0x0FDE, 0x410));
  // Two words earlier, 0x3FC + 2 is 0x3FE, still in quarter 0, so the routine for quarter 1 is
  // chosen. Measuring from the call itself would give this result for both places.
  EXPECT_EQ(ok(valueAt(relPXQ(), 0x3FC, 0x410)), expected(0x23DB, 0x410));
  EXPECT_EQ(ok(valueAt(relPGO(), 0x3FC, 0xC10)), expected(0x23EB, 0xC10));
  EXPECT_EQ(ok(valueAt(relPGO(), 0x3FE, 0x410)), expected(0x0FDA, 0x410));
  EXPECT_EQ(valueAt(relPXQ(), std::nullopt, 0x410).error().message,
            "internal error: relocation cannot relocate non-values");
}

TEST(NutRelocations, DataAndTableKinds) {
  // The offset in the page is 0x123, split into 0x01 for the first word and 0x23 for the second.
  EXPECT_EQ(ok(valueAt(relFAT(), 0x8004, 0x8123)), (0x001 << 10) | 0x23);
  // (12 - 1) >> 1 is 5: the odd distance is rounded down by the shift.
  EXPECT_EQ(ok(valueAt(relFATSize(), 0x001, 0x002 + 2 * 5)), 5);
  EXPECT_FALSE(valueAt(relFATSize(), 0x001, 4096));
  EXPECT_EQ(ok(valueAt(relNib2(), std::nullopt, 0x1234)), 0x080);
  EXPECT_EQ(ok(valueAt(relNib0(), std::nullopt, 0x1234)), 0x100);
  // A data word takes signed and unsigned spellings alike, so -1 is accepted and masked to ten
  // bits, while 1024 fits neither.
  EXPECT_EQ(ok(valueAt(relCON(), std::nullopt, -1)), 0x3FF);
  EXPECT_FALSE(valueAt(relCON(), std::nullopt, 1024));
  EXPECT_EQ(ok(valueAt(relLow10(), std::nullopt, 0x1234)), 0x234);
  EXPECT_EQ(ok(valueAt(relLow8(), std::nullopt, 0x1234)), 0x34);
  EXPECT_EQ(ok(valueAt(relHigh8(), std::nullopt, 0x1234)), 0x12);
  // The addend joins in before the byte is taken: 0x1200 + 0x100 is 0x1300, so its high byte is
  // 0x13.
  EXPECT_EQ(ok(valueAt(relHigh8(), std::nullopt, 0x1200, 0x100)), 0x13);
  EXPECT_EQ(ok(valueAt(relLow12(), std::nullopt, 0x1234)), (0x1234 >> 2) & 0x3FF);
  EXPECT_EQ(ok(valueAt(relDebugAddress(), std::nullopt, 0x12345678)), 0x12345678);
  EXPECT_EQ(ok(valueAt(relShadow(), std::nullopt, 0xFFFF)), 0xFFFF);
  EXPECT_EQ(relShadow().relSize.unStorageSize, 0u);
}

// The count of the table's entries is what is checked, not the address of
// its end: the same table gives the same count in every page.
TEST(NutRelocations, FatSizeCountsTheEntriesInAnyPage) {
  struct Row {
    std::int64_t place;
    std::int64_t end;
    std::string result;
  };
  // The place is one word before an even address, so n entries span 2n + 1 words and the shift
  // drops the odd one. The last row gives (0x7FFF - 0x8001) >> 1, which is -1: an end before the
  // place is refused and not masked into a large count.
  const Row rows[] = {
      {0x0001, 0x0006, "2"},
      {0x8001, 0x8006, "2"},
      {0xF001, 0xF006, "2"},
      {0x8001, 0x8002 + 2 * 1023, "1023"},
      {0x8001, 0x8002 + 2 * 1024, "value 1024 is out of range, allowed range is 0 to 1023"},
      {0x8001, 0x7FFF, "value -1 is out of range, allowed range is 0 to 1023"},
  };
  for (const Row& row : rows) {
    const auto v = valueAt(relFATSize(), row.place, row.end);
    // Value and error message are both turned into text, so one column can hold either outcome.
    EXPECT_EQ(v ? std::to_string(*v) : v.error().message, row.result) << row.place;
  }
}

// A FAT entry holds its target's offset in the entry's own page.
TEST(NutRelocations, FatEntryTargetsOnlyItsOwnPage) {
  const std::string notSamePage = ".fat directive must refer to something inside same memory page";
  EXPECT_EQ(ok(valueAt(relFAT(), 0x8004, 0x8FFF)), (0x00F << 10) | 0xFF);
  // 0x9025 is 0x1025 past the page start 0x8000, beyond the largest offset 0xFFF; the next target
  // gives -1. Neither may be masked, as the entry would then point to a wrong place in its own
  // page.
  EXPECT_EQ(valueAt(relFAT(), 0x8004, 0x9025).error().message, notSamePage);
  EXPECT_EQ(valueAt(relFAT(), 0x8004, 0x7FFF).error().message, notSamePage);
}

TEST(NutRelocations, XromGivesModuleAndFunctionWords) {
  // XROM 5, function entry at 0x0006: function number 2.
  const auto v = relXROM().relPositionValue(
      noRelocationContext, expr::RelocationXROM{5, expr::Value{0x0006}}, Addend{expr::Value{0}});
  // 5 splits into 5 >> 2 = 1 and 5 & 3 = 1, and (6 - 2) >> 1 gives function 2, so the words are
  // 0x1A1 and 0x042.
  EXPECT_EQ(ok(v), ((0x1A0 + 1) << 10) | ((1 << 6) + 2));
  // A plain number carries no module number, so only a RelocationXROM expression can be resolved
  // by this kind.
  EXPECT_FALSE(valueAt(relXROM(), std::nullopt, 6));
}

// Giving a relocation index is what makes the address page relocatable. The offset is the same for
// all, so verdicts can differ only through the prefix.
Address placedAt(std::optional<std::int64_t> reloc, std::optional<std::int64_t> bank,
                 std::string memory = "") {
  AddressPrefix prefix;
  if (reloc)
    prefix.adrLoadReloc = MemoryRelocIndex{*reloc};
  prefix.adrBank = bank;
  prefix.adrMemory = std::move(memory);
  return PlacedAddress{prefix, 0x100};
}

// Errors and warnings both come out as their text, so these tests tell them apart by wording
// alone.
std::string verdict(const std::optional<RelocationDiagnostic>& d) {
  if (!d)
    return "";
  return std::visit([](const auto& x) { return x.text; }, *d);
}

TEST(NutRelocations, UseChecks) {
  const Address plain = placedAt(std::nullopt, std::nullopt);
  const Address paged = placedAt(1, std::nullopt, "a");
  EXPECT_EQ(verdict(relClass1().relUseCheck(plain, paged)),
            "explicit jump to page relocatable location will not work, use RGO/RXQ");
  EXPECT_EQ(verdict(relClass1().relUseCheck(plain, plain)), "");

  const std::string sameKind =
      ".fat directive must be in memory with same relocation kind as what it refers to";
  EXPECT_EQ(verdict(relFAT().relUseCheck(Unplaced{}, plain)), sameKind);
  EXPECT_EQ(verdict(relFAT().relUseCheck(plain, std::int64_t{3})), sameKind);
  EXPECT_EQ(verdict(relFAT().relUseCheck(plain, paged)), sameKind);
  // The bank is compared before the memory, so two addresses differing in more than the bank still
  // get the bank message.
  EXPECT_EQ(verdict(relFAT().relUseCheck(placedAt(1, 1), placedAt(2, 2))),
            ".fat directive must refer to something in the same bank");
  // The relocation indices differ but the memory names agree, and that is enough: the name, not
  // the index, decides what counts as the same page.
  EXPECT_EQ(verdict(relFAT().relUseCheck(placedAt(1, 1), placedAt(2, 1))), "");
  EXPECT_EQ(verdict(relFAT().relUseCheck(paged, placedAt(2, std::nullopt, "a"))), "");
  EXPECT_EQ(verdict(relFAT().relUseCheck(paged, placedAt(2, std::nullopt, "b"))),
            ".fat directive must refer to something inside same memory page");

  const std::string goNotSamePage = "page relocatable GO must occur inside same memory page";
  EXPECT_EQ(verdict(relClass3().relUseCheck(paged, placedAt(2, std::nullopt, "a"))), "");
  EXPECT_EQ(verdict(relClass3().relUseCheck(paged, placedAt(2, std::nullopt, "b"))), goNotSamePage);
  // One page-relocatable end is enough to require the same memory, whichever end it is; with
  // neither, different memories pass.
  EXPECT_EQ(verdict(relClass3().relUseCheck(paged, placedAt(std::nullopt, std::nullopt, "b"))),
            goNotSamePage);
  EXPECT_EQ(verdict(relClass3().relUseCheck(placedAt(std::nullopt, std::nullopt, "b"), paged)),
            goNotSamePage);
  EXPECT_EQ(verdict(relClass3().relUseCheck(placedAt(std::nullopt, std::nullopt, "a"),
                                            placedAt(std::nullopt, std::nullopt, "b"))),
            "");
  // With the jump not yet placed there is nothing to compare, so no diagnostic is given, whereas
  // relFAT above reports an error for an unplaced entry.
  EXPECT_EQ(verdict(relClass3().relUseCheck(Unplaced{}, paged)), "");

  const std::string notSamePage = "page relocatable GO/XQ must occur inside same memory page";
  // A bare number is refused before the place is looked at, since it belongs to no memory.
  EXPECT_EQ(verdict(relPGO().relUseCheck(paged, std::int64_t{3})), notSamePage);
  EXPECT_EQ(verdict(relPGO().relUseCheck(Unplaced{}, paged)), "");
  EXPECT_EQ(verdict(relPXQ().relUseCheck(plain, paged)),
            "page relocatable GO/XQ should be placed in page relocatable memory");
  // A target outside page-relocatable memory passes this check even though the call lies inside
  // one.
  EXPECT_EQ(verdict(relPXQ().relUseCheck(paged, plain)), "");
  EXPECT_EQ(verdict(relPXQ().relUseCheck(paged, placedAt(2, std::nullopt, "a"))), "");
  EXPECT_EQ(verdict(relPXQ().relUseCheck(paged, placedAt(2, std::nullopt, "b"))), notSamePage);
}

} // namespace
} // namespace vornale::translator::target::nut
