/*
 * Exercises the placement helpers on small hand-made sections and memories, from free-list
 * clearing and size sums to map updates and the indexes of linker-made sections. The builders
 * `section` and `memoryHolding` fill in just the fields a test needs and leave the others
 * value-initialized. Several tests loop over a local Case table, where a new edge case is one more
 * row. Order matters in many expectations, so lists are compared whole rather than by membership.
 */
#include "linker/core/placement_utilities.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace vornale::translator::linker {
namespace placement_utilities_test {
namespace {

using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using file::elf::SectionIndex;
using file::elf::SectionIndexNumber;
using Flags = std::vector<SectionAttributeFlags>;
using Names = std::vector<std::string>;

// The largest 64-bit value, used to drive the sums past 2^64 and to place a section at the highest
// address.
constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

// An empty tag type is enough to instantiate the Memory templates here.
struct Kind32 {};
using Mem = Memory<Kind32>;

Section section(const Bytes& name, std::uint64_t size = 0, std::uint64_t location = 0) {
  Section s{};
  s.s_header.sh_name = name;
  s.s_size = size;
  s.s_location = location;
  s.s_filepath = "a.o";
  return s;
}

// The key is made from the name with no second part, which lets the concatenation test tell
// memories apart by key.
Mem memoryHolding(const std::string& name, std::vector<Section> sections,
                  std::vector<SectionDesc> entries = {}) {
  Mem m{};
  m.m_key = MemoryId{name, std::nullopt};
  m.m_sections = std::move(sections);
  m.m_sectionNames = std::move(entries);
  return m;
}

// --- Memories and sections ------------------------------------------------------------

TEST(PlacementUtilities, ClearingTheFreeListKeepsEveryOtherField) {
  Mem m = memoryHolding("ram", {section("s", 2)});
  m.m_freeList = {{0x100, 0x1FF}, {0x300, 0x300}};
  m.m_range = AddressRange{0x100, 0x3FF};
  const Mem cleared = clearFreeList(m);
  EXPECT_TRUE(cleared.m_freeList.empty());
  // This holds although m still has its two free ranges, so equality of memories leaves the free
  // list out. That is why the list is checked separately above.
  EXPECT_EQ(cleared, m);
  EXPECT_EQ(cleared.m_range, m.m_range);
  EXPECT_EQ(cleared.m_sections.size(), 1u);
  EXPECT_TRUE(clearFreeList(cleared).m_freeList.empty());
  EXPECT_EQ(memoryKeyEntry(m).first, m.m_key);
}

TEST(PlacementUtilities, SizeSumsCountBothEndsAndWrap) {
  struct Case {
    std::vector<AddressRange> ranges;
    std::uint64_t start;
    std::uint64_t total;
  };
  // The fourth row adds 2 and 4 units to a start of 1, giving 7. The range from 0 to top holds
  // 2^64 units, which wraps to 0, so the last two rows return their start value.
  for (const Case& c :
       {Case{{}, 9, 9}, Case{{{5, 5}}, 10, 11}, Case{{{0x100, 0x1FF}}, 0, 256},
        Case{{{0, 1}, {4, 7}}, 1, 7}, Case{{{0, top}}, 0, 0}, Case{{{0, top}}, 3, 3}})
    EXPECT_EQ(freeRangesSize(c.ranges, c.start), c.total);
  EXPECT_EQ(sumSizes({}, 4), 4u);
  // 1 + 2 + (2^64 - 1) is 2^64 + 2, which wraps to 2.
  EXPECT_EQ(sumSizes({1, 2, top}, 0), 2u);
  EXPECT_EQ(totalSectionSize({section("a", 3), section("b", 0), section("c", 5)}, 1), 9u);
}

TEST(PlacementUtilities, SectionsOrderByLocationStablyAndZeroSizeTakesNoRoom) {
  // a1 and a2 share address 0x10 and must keep their input order. The section at top must come
  // last; a signed comparison would read that address as -1 and put it first.
  std::vector<Section> sections{section("c", 1, 0x30), section("a1", 1, 0x10), section("b", 1, top),
                                section("a2", 1, 0x10)};
  std::ranges::stable_sort(
      sections, [](const Section& a, const Section& b) { return compareLocation(a, b) < 0; });
  Names order;
  for (const Section& s : sections)
    order.push_back(sectionName(s));
  EXPECT_EQ(order, (Names{"a1", "a2", "c", "b"}));
  EXPECT_FALSE(hasSize(section("z", 0)));
  EXPECT_TRUE(hasSize(section("o", 1)));
}

TEST(PlacementUtilities, NameListsFollowMemoryAndEntryOrder) {
  // The first memory lists b before a, and b and x turn up again in the third, so sorting or
  // merging names would fail the test. The entry without names and the memory without sections
  // must add nothing.
  const std::vector<Mem> memories{
      memoryHolding("m1", {section("b"), section("a")},
                    {SectionDesc{{"x", "caf\xC3\xA9"}, {}}, SectionDesc{{}, {}}}),
      memoryHolding("m2", {}, {}),
      memoryHolding("m3", {section("b")}, {SectionDesc{{"x"}, StartVal{4}}})};
  EXPECT_EQ(memorySectionNames(memories), (Names{"b", "a", "b"}));
  EXPECT_EQ(boundSectionNames(memories), (Names{"x", "café", "x"}));
  EXPECT_TRUE(memorySectionNames(std::vector<Mem>{memoryHolding("e", {})}).empty());

  // The int beside each list only fills the pair's second half and must not affect the result; the
  // empty middle list must leave no gap.
  const std::vector<std::pair<std::vector<Mem>, int>> lists{
      {{memories[0], memories[1]}, 1}, {{}, 2}, {{memories[2]}, 3}};
  std::vector<MemoryId> keys;
  for (const Mem& m : concatMemoryLists(lists))
    keys.push_back(m.m_key);
  EXPECT_EQ(keys, (std::vector<MemoryId>{{"m1", {}}, {"m2", {}}, {"m3", {}}}));
}

TEST(PlacementUtilities, SectionListsShowWithCommasAndNoBlanks) {
  EXPECT_EQ(showSections({section("a", 2, 16)}), R"([section 'a' size 2 location 16 from "a.o"])");
  EXPECT_EQ(
      showSections({section("a", 2, 16), section("b", 0, 1)}),
      R"([section 'a' size 2 location 16 from "a.o",section 'b' size 0 location 1 from "a.o"])");
}

// --- Section types, flags and fragments --------------------------------------------------

TEST(PlacementPredicates, TypeCodesAreThoseOfTheElfModel) {
  // These are the standard ELF values. The vendor code below is compared with the ELF model
  // instead, and must not be 0.
  EXPECT_EQ(progbitsTypeCode(), 1u);
  EXPECT_EQ(nobitsTypeCode(), 8u);
  EXPECT_EQ(vendorConfigInfoTypeCode(),
            file::elf::elfSectionTypeCode(ELFSectionType::SHT_VENDOR_CONFIG_INFO));
  EXPECT_NE(vendorConfigInfoTypeCode(), 0u);
}

TEST(PlacementPredicates, WithoutFlagsRemovesOnlyTheFirstOfEachFlag) {
  using enum SectionAttributeFlags;
  struct Case {
    Flags flags;
    SectionAttributeFlags first;
    Flags further;
    Flags left;
  };
  // In the fourth row the first step drops the leading SHF_WRITE, `further` then drops the other
  // one and SHF_ALLOC, and SHF_EXECINSTR is left. In the last row the second request for SHF_ALLOC
  // finds nothing and must leave the list alone.
  for (const Case& c : {
           Case{{SHF_WRITE, SHF_ALLOC, SHF_WRITE}, SHF_WRITE, {}, {SHF_ALLOC, SHF_WRITE}},
           Case{{SHF_ALLOC}, SHF_WRITE, {}, {SHF_ALLOC}},
           Case{{}, SHF_WRITE, {SHF_ALLOC}, {}},
           Case{{SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR, SHF_WRITE},
                SHF_WRITE,
                {SHF_WRITE, SHF_ALLOC},
                {SHF_EXECINSTR}},
           Case{{SHF_EXECINSTR, SHF_ALLOC}, SHF_ALLOC, {SHF_ALLOC}, {SHF_EXECINSTR}},
       })
    EXPECT_EQ(withoutFlags(c.flags, c.first, c.further), c.left);
  // Byte 0x69 is a lower-case "i" in ASCII.
  EXPECT_EQ(initCopyPrefix, Bytes("\x69"));
}

TEST(PlacementPredicates, NoReorderSplitsFragmentsIntoTwoComplementaryKinds) {
  using enum assembler::FragmentAttribute;
  struct Case {
    std::vector<assembler::FragmentAttribute> attributes;
    bool noReorder;
  };
  // NoReorder decides the answer alone or at the end of a longer list. A fragment with no
  // attributes counts as reorderable, so the Reorder attribute is not required.
  for (const Case& c : {Case{{}, false}, Case{{Reorder, Root}, false}, Case{{NoReorder}, true},
                        Case{{Root, NoInit, NoReorder}, true}}) {
    Section s = section("f");
    s.s_attributes = c.attributes;
    EXPECT_EQ(isNoReorderFragment(s), c.noReorder);
    EXPECT_EQ(isReorderableFragment(s), !c.noReorder);
  }
}

// --- Map updates and symbol maps -----------------------------------------------------------

TEST(PlacementPredicates, AlwaysRemoveTakesTheEntryOutAndGivesItsValue) {
  using Map = std::map<int, std::vector<int>>;
  const Map map{{1, {10}}, {2, {20, 21}}};
  // The template arguments are spelled out because they cannot be deduced when alwaysRemove is
  // passed as a callable. updateLookup takes the map by value, so `map` is still whole for the
  // second lookup.
  const auto [old, rest] = updateLookup(alwaysRemove<int, std::vector<int>>, 2, map);
  EXPECT_EQ(old, (std::vector<int>{20, 21}));
  EXPECT_EQ(rest, (Map{{1, {10}}}));
  const auto [none, same] = updateLookup(alwaysRemove<int, std::vector<int>>, 3, map);
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(same, map);
}

TEST(PlacementPredicates, SymbolMapsKeepOnlyOrdinaryNames) {
  // The names probe the edges of the special prefix: "_O" lacks the 0x03 byte and is ordinary,
  // "_O\x03" is special with nothing after it, and "x_O\x03" is ordinary because the prefix is not
  // at its start.
  const std::map<std::string, int> symbols{
      {"main", 1}, {"_O\x03.sectionStart_code", 2}, {"_O", 3}, {"_O\x03", 4}, {"x_O\x03", 5}};
  std::vector<std::string> kept;
  for (const auto& [name, value] : symbols)
    if (isOrdinarySymbolEntry(name, value))
      kept.push_back(name);
  EXPECT_EQ(kept, (Names{"_O", "main", "x_O\x03"}));
  EXPECT_FALSE(isOrdinarySymbolEntry("_O\x03.relocSymbol", 0));
}

// --- Linker-made sections --------------------------------------------------------------------

TEST(LinkerMadeSections, TheTableTakesIndexZeroAndBlocksOneTo65535) {
  EXPECT_EQ(initTableSectionIndex, SectionIndex{SectionIndexNumber{0}});
  EXPECT_EQ(blockIndexes(0)->size(), 0u);
  EXPECT_EQ(*blockIndexes(3),
            (std::vector<SectionIndex>{SectionIndexNumber{1}, SectionIndexNumber{2},
                                       SectionIndexNumber{3}}));
  // 65535 is the last count accepted and 65536 the first refused. The ASSERT checks stop the test
  // before a result without a value would be dereferenced.
  const auto all = blockIndexes(65535);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 65535u);
  EXPECT_EQ(all->front(), SectionIndex{SectionIndexNumber{1}});
  EXPECT_EQ(all->back(), SectionIndex{SectionIndexNumber{65535}});
  const auto tooMany = blockIndexes(65536);
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error(), "too many memory blocks: 65536, at most 65535 can be placed");
}

TEST(LinkerMadeSections, TheTableIsEnteredUnderItsNameAlone) {
  Section table = section("data_init_table", 4);
  const auto [name, sections] = dataInitTableEntry(table);
  EXPECT_EQ(name, Bytes("data_init_table"));
  EXPECT_EQ(name.size(), 15u);
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sectionName(sections.front()), "data_init_table");
  // The offset is ignored, so the lowest and the highest one both give empty bytes.
  EXPECT_EQ(emptyText(0), Bytes{});
  EXPECT_EQ(emptyText(top), Bytes{});
}

} // namespace
} // namespace placement_utilities_test
} // namespace vornale::translator::linker
