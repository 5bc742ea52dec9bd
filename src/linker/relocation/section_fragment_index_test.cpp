/*
 * Builds small sets of placed memories by hand and checks which fragment entries they give and how
 * those entries fold into the index. Entries hold pointers to memories and sections, so most
 * results are first turned into Facts, which compare by name and value. The earlier tests look at
 * the entry lists; the later ones look at the index, fed either from a whole memory list or from
 * pairs written out in the test. Where entries are read back, the memories stand in named locals,
 * because the pointers reach into them.
 */
#include "linker/relocation/section_fragment_index.hpp"

#include "common/exception.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_fragment_index_test {
namespace {

using namespace testing;
using file::elf::SectionIndexInitializer;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;

using Entry = FragmentEntry<NoReloc>;
using Index = SectionFragmentIndex<NoReloc>;

// What an entry says, with the memory and section by name.
struct Facts {
  SectionIndexPlus key;
  std::uint64_t start;
  std::string memory;
  Bytes section;
  std::optional<std::uint64_t> scatterStart;
  // The optional takes part in the comparison, so an entry with no copy address differs from one
  // whose copy address is 0, which the wrap-around test relies on.
  bool operator==(const Facts&) const = default;
};

// Follows both pointers of the entry, so it has to run while the memories the entry was built from
// still exist.
Facts factsOf(const SectionIndexPlus& key, const Entry& entry) {
  return {key, entry.sectionStart, memoryName(*entry.mem), entry.section->s_header.sh_name,
          entry.scatterStart};
}

std::vector<Facts> factsOf(const std::vector<FragmentEntryPair<NoReloc>>& entries) {
  std::vector<Facts> facts;
  for (const auto& [key, entry] : entries)
    facts.push_back(factsOf(key, entry));
  return facts;
}

// Walks the map, so the facts come out in key order whatever order the entries were inserted in.
std::vector<Facts> factsOf(const Index& index) {
  std::vector<Facts> facts;
  for (const auto& [key, entry] : index)
    facts.push_back(factsOf(key, entry));
  return facts;
}

// RAM 0x200-0x3FF holds .data at 0x200 and .bss at 0x210; ROM holds .text
// at 0x100 and the copy of RAM at 0x800.
std::vector<Mem> scatterLink(bool ramFirst) {
  // The copy address counts from the start of the memory's range, 0x200: .data is at distance 0
  // and .bss at 0x210 - 0x200 = 0x10, which puts their copies at 0x800 and 0x810.
  const Mem ram = placedMemory("RAM", {0x200, 0x3FF},
                               {placedAt(dataFragment(".data", 1, 2), 0x200, 0x10),
                                placedAt(bssFragment(".bss", 1, 3), 0x210, 0x8)});
  const Mem rom = placedMemory(
      "ROM", {0, 0xFFF},
      {placedAt(fragment(".text", 1, 1), 0x100, 0x20), scatterCopyOf("RAM", 1, 2, 0x800)});
  // The order decides which entries for .data and .bss reach the fold first: the plain ones from
  // RAM or the ones with a copy address from ROM.
  return ramFirst ? std::vector<Mem>{ram, rom} : std::vector<Mem>{rom, ram};
}

TEST(SectionLocationEntries, PlainMemoryGivesOneEntryPerSectionInOrder) {
  // The section at 0x300 is listed before the one at 0x10, so sorting by address or by index would
  // fail the expectation.
  const std::vector<Mem> memories{
      placedMemory("ROM", {0, 0xFFF},
                   {placedAt(fragment(".b", 1, 4), 0x300), placedAt(fragment(".a", 1, 1), 0x10)}),
      placedMemory("EMPTY", {0x1000, 0x1FFF}, {})};
  EXPECT_EQ(factsOf(sectionLocationEntries(memories)),
            (std::vector<Facts>{{fragmentKey(1, 4), 0x300, "ROM", ".b", std::nullopt},
                                {fragmentKey(1, 1), 0x10, "ROM", ".a", std::nullopt}}));
  EXPECT_TRUE(memorySectionEntries(memories[1], memories).empty());
}

TEST(SectionLocationEntries, ScatterSectionStandsForTheCopiedFragmentsAtTheirCopyAddresses) {
  const std::vector<Mem> memories = scatterLink(false);
  // With ramFirst false, memories[0] is ROM. Its scatter section gives no entry of its own; the
  // two copied fragments stand in its place and still name RAM and their start addresses there.
  EXPECT_EQ(factsOf(memorySectionEntries(memories[0], memories)),
            (std::vector<Facts>{{fragmentKey(1, 1), 0x100, "ROM", ".text", std::nullopt},
                                {fragmentKey(1, 2), 0x200, "RAM", ".data", 0x800},
                                {fragmentKey(1, 3), 0x210, "RAM", ".bss", 0x810}}));
}

TEST(SectionLocationEntries, CopyAddressesWrapAroundAndNestedCopiesAreRewrittenAgain) {
  // FAR 0x100-0x1FF is copied into RAM 0x200-0x3FF, RAM into ROM at 0x80:
  // the outer copy rewrites the entry of .far (at 0x180) once more, to
  // 0x80 + (0x180 - 0x200), which wraps to 0.
  const Mem far = placedMemory("FAR", {0x100, 0x1FF}, {placedAt(fragment(".far", 2, 1), 0x180)});
  // The inner copy first gives .far the address 0x300 + (0x180 - 0x100) = 0x380. The outer copy
  // then computes from the section start 0x180, not from 0x380, and overwrites it.
  const Mem ram = placedMemory("RAM", {0x200, 0x3FF}, {scatterCopyOf("FAR", 2, 1, 0x300)});
  const Mem rom = placedMemory("ROM", {0, 0xFFF}, {scatterCopyOf("RAM", 2, 2, 0x80)});
  const std::vector<Mem> memories{far, ram, rom};
  EXPECT_EQ(factsOf(memorySectionEntries(rom, memories)),
            (std::vector<Facts>{{fragmentKey(2, 1), 0x180, "FAR", ".far", 0x0}}));
}

TEST(SectionLocationEntries, UnknownOrSelfCopyingScatterMemoryIsAnInternalError) {
  // The list holds ROM alone, so the lookup of RAM by name fails.
  const Mem rom = placedMemory("ROM", {0, 0xFFF}, {scatterCopyOf("RAM", 1, 1, 0x800)});
  EXPECT_THROW(sectionLocationEntries(std::vector<Mem>{rom}), common::MyException);
  // The memory a walk starts from is not itself put in the chain. Starting at A, the walk enters
  // B, then A, and is stopped when it is about to enter B a second time.
  const Mem a = placedMemory("A", {0, 0xFF}, {scatterCopyOf("B", 1, 1, 0x10)});
  const Mem b = placedMemory("B", {0x100, 0x1FF}, {scatterCopyOf("A", 1, 2, 0x110)});
  EXPECT_THROW(sectionLocationEntries(std::vector<Mem>{a, b}), common::MyException);
}

TEST(SectionFragmentIndex, KeepsTheCopyAddressWhicheverMemoryComesFirst) {
  // RAM first tests a newer entry with a copy address replacing a plain one; ROM first tests a
  // newer plain entry failing to replace one that has a copy address.
  for (const bool ramFirst : {true, false}) {
    const std::vector<Mem> memories = scatterLink(ramFirst);
    EXPECT_EQ(factsOf(sectionEntryMap(memories)),
              (std::vector<Facts>{{fragmentKey(1, 1), 0x100, "ROM", ".text", std::nullopt},
                                  {fragmentKey(1, 2), 0x200, "RAM", ".data", 0x800},
                                  {fragmentKey(1, 3), 0x210, "RAM", ".bss", 0x810}}))
        << "RAM first: " << ramFirst;
  }
}

TEST(SectionFragmentIndex, PrefersTheLastEntryWithACopyAddressElseTheFirst) {
  const Mem memory = placedMemory("M", {0, 0xFFF}, {fragment(".s", 1, 1)});
  const Section& section = memory.m_sections.front();
  // The start address doubles as a label that tells the entries apart, so the test can see from
  // sectionStart which one was kept.
  const auto plain = [&](std::uint64_t start) { return Entry{start, &memory, &section, {}}; };
  const auto copied = [&](std::uint64_t start) { return Entry{start, &memory, &section, start}; };
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    std::uint64_t kept;
  };
  // In the third case the newer entry is plain, so the older one stays; in the fourth the newer
  // has a copy address and wins even though the older has one too.
  const std::vector<Case> cases = {
      {"two plain entries", {plain(1), plain(2)}, 1},
      {"plain then copy", {plain(1), copied(2)}, 2},
      {"copy then plain", {copied(1), plain(2)}, 1},
      {"two copies", {copied(1), copied(2)}, 2},
  };
  for (const Case& c : cases) {
    std::vector<FragmentEntryPair<NoReloc>> pairs;
    for (const Entry& e : c.entries)
      pairs.emplace_back(fragmentKey(1, 1), e);
    // The pairs of a case share one key, so each insertion after the first is a collision.
    const Index index = buildFragmentIndex(Index{}, pairs);
    // Asserted rather than expected, since the next line dereferences begin() and an empty index
    // would have nothing there.
    ASSERT_EQ(index.size(), 1u) << c.name;
    EXPECT_EQ(index.begin()->second.sectionStart, c.kept) << c.name;
  }
}

TEST(SectionFragmentIndex, OrdersByObjectThenIndexKindThenNumber) {
  const Mem memory = placedMemory("M", {0, 0xFFF}, {fragment(".s", 1, 1)});
  const Entry entry{0, &memory, &memory.m_sections.front(), std::nullopt};
  // The largest plain number is set against initializer 0 of the same object, so an order by
  // number before kind would put them the wrong way round.
  const SectionIndexPlus lastPlain{{1}, SectionIndexNumber{65535}};
  const SectionIndexPlus firstInitializer{{1}, SectionIndexInitializer{0}};
  const SectionIndexPlus lastInitializer{{1}, SectionIndexInitializer{65535}};
  // Number 0 of object 2 must still follow initializer 65535 of object 1, which shows that the
  // object number is compared first.
  const SectionIndexPlus nextObject{{2}, SectionIndexNumber{0}};
  const SectionIndexPlus sameNumberObject2{{2}, SectionIndexNumber{65535}};
  // Object numbers compare as signed values: -1 sorts ahead of 1, where an unsigned comparison
  // would put it last.
  const SectionIndexPlus negativeObject{{-1}, SectionIndexNumber{7}};
  const Index index = buildFragmentIndex(Index{}, {{nextObject, entry},
                                                   {lastInitializer, entry},
                                                   {sameNumberObject2, entry},
                                                   {firstInitializer, entry},
                                                   {lastPlain, entry},
                                                   {negativeObject, entry}});
  std::vector<SectionIndexPlus> keys;
  for (const auto& [key, value] : index)
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<SectionIndexPlus>{negativeObject, lastPlain, firstInitializer,
                                                 lastInitializer, nextObject, sameNumberObject2}));
}

TEST(SectionFragmentIndex, EmptyListLeavesTheInitialIndexAndReplacingKeepsTheOthers) {
  const Mem memory = placedMemory("M", {0, 0xFFF}, {fragment(".s", 1, 1)});
  const Section& section = memory.m_sections.front();
  const Index initial =
      buildFragmentIndex(Index{}, {{fragmentKey(1, 1), Entry{1, &memory, &section, {}}},
                                   {fragmentKey(1, 2), Entry{2, &memory, &section, {}}},
                                   {fragmentKey(1, 3), Entry{3, &memory, &section, {}}}});
  EXPECT_EQ(factsOf(buildFragmentIndex(initial, {})), factsOf(initial));
  // The new entry replaces the old one because it carries the copy address 0x900; a plain entry
  // would have lost to the one already there.
  const Index replaced =
      buildFragmentIndex(initial, {{fragmentKey(1, 2), Entry{9, &memory, &section, 0x900}}});
  std::vector<std::uint64_t> starts;
  for (const auto& [key, value] : replaced)
    starts.push_back(value.sectionStart);
  EXPECT_EQ(starts, (std::vector<std::uint64_t>{1, 9, 3}));
  // The index is passed by value, so folding into it changes a copy and the caller's index keeps
  // start 2.
  EXPECT_EQ(initial.at(fragmentKey(1, 2)).sectionStart, 2u);
}

} // namespace
} // namespace section_fragment_index_test
} // namespace vornale::translator::linker
