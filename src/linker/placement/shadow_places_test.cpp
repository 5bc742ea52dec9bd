/*
 * Checks where the entries of a memory description would put a shadow section and what is reported
 * when it lies elsewhere or a run meets it. The tests follow the data: shadowedSectionNames maps a
 * shadow's index to a name, runNamePlaces lays out the names of one entry, rulesPlaceOf chooses
 * the entry that counts, and the two message helpers set such results against placed memories. The
 * sections at the top are shared and take the indexes 1 to 3; the names map is keyed by index, so
 * a new piece needs its own.
 */
#include "linker/placement/shadow_places.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace shadow_places_test {
namespace {

using namespace testing;

// A section of object 1 with the index, size and alignment 1.
Section piece(const Bytes& name, std::uint16_t index, std::uint64_t size) {
  // Alignment 1 means no address is rounded up, so the expected places are plain sums of sizes.
  Section s = alignedTo(fragment(name, 1, index), 1);
  s.s_size = size;
  return s;
}

const Section owner = piece("own", 1, 4);
const Section shadow = piece("sh", 2, 4);
const Section deepShadow = piece("deep", 3, 2);

SectionDesc at(std::vector<Bytes> names, std::uint64_t start) {
  return entry(std::move(names), StartVal{start});
}

TEST(ShadowedSectionNames, NamesTheShadowedSectionOfEveryShadowAtAnyDepth) {
  // Two levels: deep shadows sh, and sh shadows own. A shadow maps to the section directly above
  // it, so index 3 gives sh and not own.
  const Section middle = shadowedBy(shadow, {deepShadow});
  const ShadowedNames names = shadowedSectionNames(
      {groupOf({piece("plain", 4, 1)}), groupOf({shadowedBy(owner, {middle})})});
  EXPECT_EQ(names, (ShadowedNames{{shadow.s_index, "own"}, {deepShadow.s_index, "sh"}}));
  EXPECT_TRUE(shadowedSectionNames({groupOf({owner})}).empty());
}

TEST(RunNamePlaces, StartEachNameAfterTheRunsGroupsOfTheNamesBeforeIt) {
  const std::vector<Bytes> names{"a", "b", "sh", "c", "a"};
  // Two groups of a, one of c; none of b or sh, which only the run's order
  // places.
  const std::vector<SectionGroup> run{groupOf({piece("a", 5, 3)}), groupOf({piece("a", 6, 2)}),
                                      groupOf({piece("c", 7, 1)})};
  // The groups of a take 3 + 2 bytes from 0x10, so b starts at 0x15; b and sh take no room, and c
  // starts there too. The second a in the list does not move the first one's place.
  EXPECT_EQ(runNamePlaces(names, run, 0x10),
            (NamePlaces{{"a", 0x10}, {"b", 0x15}, {"sh", 0x15}, {"c", 0x15}}));
  // A group raised to its alignment starts there, and the names after it
  // follow its end.
  const std::vector<SectionGroup> aligned{groupOf({piece("a", 5, 3)}),
                                          groupOf({alignedTo(piece("c", 7, 2), 8)})};
  // The place recorded for c is 0x13, before its group is raised to 0x18. Its 2 bytes end the run
  // at 0x1a, where sh starts.
  EXPECT_EQ(runNamePlaces({"a", "c", "sh"}, aligned, 0x10),
            (NamePlaces{{"a", 0x10}, {"c", 0x13}, {"sh", 0x1a}}));
  EXPECT_EQ(runNamePlaces({"sh"}, {}, 0x10), (NamePlaces{{"sh", 0x10}}));
}

TEST(RulesPlaceOf, IsWhereTheLastEntryWithAStartWouldStartTheSection) {
  struct Row {
    const char* what;
    std::vector<SectionDesc> entries;
    EntryRunPlaces runs;
    std::optional<std::uint64_t> address;
  };
  // A key of runs is the position of an entry in the row's list. In the last row entry 1 wins, and
  // its run gives 0x34, not its own start 0x30 nor the 0x16 of entry 0.
  const std::vector<Row> rows{
      {"no entry names it", {entry({"sh"}), at({"x"}, 0x10)}, {}, std::nullopt},
      {"a window is no place", {entry({"sh"}, *RangeVal::of(0x10, 0x20))}, {}, std::nullopt},
      {"its entry's start", {at({"sh"}, 0x10)}, {}, 0x10},
      {"of two entries the later", {at({"sh"}, 0x10), entry({"x"}), at({"sh"}, 0x30)}, {}, 0x30},
      {"its run's place",
       {at({"a", "sh"}, 0x10)},
       {{0, NamePlaces{{"a", 0x10}, {"sh", 0x16}}}},
       0x16},
      {"the place of its own entry's run",
       {at({"a", "sh"}, 0x10), at({"a", "sh"}, 0x30)},
       {{0, NamePlaces{{"a", 0x10}, {"sh", 0x16}}}, {1, NamePlaces{{"a", 0x30}, {"sh", 0x34}}}},
       0x34},
  };
  for (const Row& row : rows) {
    const auto place = rulesPlaceOf(shadow, key("M"), "M", row.entries, row.runs);
    ASSERT_EQ(place.has_value(), row.address.has_value()) << row.what;
    if (place) {
      EXPECT_EQ(place->address, *row.address) << row.what;
      EXPECT_EQ(place->memory, key("M")) << row.what;
    }
  }
  // Raised to the section's alignment.
  const auto place = rulesPlaceOf(alignedTo(shadow, 4), key("M"), "M", {at({"a", "sh"}, 0x10)},
                                  {{0, NamePlaces{{"a", 0x10}, {"sh", 0x13}}}});
  // The run gives 0x13, which alignment 4 raises to 0x14.
  ASSERT_TRUE(place);
  EXPECT_EQ(place->address, 0x14u);
}

// The sections are set directly, without running placement, so a row can put a shadow where its
// entries would not.
Mem bank(const std::string& name, std::vector<SectionDesc> entries, std::vector<Section> placed) {
  Mem m = memoryOf(name, std::move(entries));
  m.m_sections = std::move(placed);
  return m;
}

TEST(MovedShadowWarnings, NameTheShadowsPlaceAndTheRulesPlace) {
  const ShadowedNames names{{shadow.s_index, "own"}};
  const Section placedShadow = placedAt(shadow, 0x4, 4);
  struct Row {
    const char* what;
    std::vector<Mem> memories;
    std::vector<std::string> warnings;
  };
  // Addresses appear in hexadecimal without a prefix: the 10 here is 0x10.
  const std::string moved = "o1.o: section 'sh' is placed at 4 of memory 'B' to shadow section "
                            "'own', not at 10 of memory 'B' where the rules place it";
  // A difference in address or in memory is enough for a warning. The first memory that gives a
  // place decides: with A, B and C, A does not name sh and B gives 0x4, where the shadow lies, so
  // the 0x10 of C is not reported.
  const std::vector<Row> rows{
      {"no place in the rules", {bank("B", {entry({"sh"})}, {placedShadow})}, {}},
      {"the shadow's place", {bank("B", {at({"sh"}, 0x4)}, {placedShadow})}, {}},
      {"another place", {bank("B", {at({"sh"}, 0x10)}, {placedShadow})}, {moved}},
      {"the same address of another memory",
       {bank("A", {at({"sh"}, 0x4)}, {}), bank("B", {entry({"sh"})}, {placedShadow})},
       {"o1.o: section 'sh' is placed at 4 of memory 'B' to shadow section 'own', not at 4 of "
        "memory 'A' where the rules place it"}},
      {"the first memory's place",
       {bank("A", {entry({"x"})}, {}), bank("B", {at({"sh"}, 0x4)}, {placedShadow}),
        bank("C", {at({"sh"}, 0x10)}, {})},
       {}},
      {"a section that shadows nothing",
       {bank("B", {at({"sh", "x"}, 0x10)}, {placedAt(piece("x", 9, 0), 0x4, 4)})},
       {}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(movedShadowWarnings(names, testMemoryMap(row.memories), {}), row.warnings)
        << row.what;
  EXPECT_TRUE(
      movedShadowWarnings({}, testMemoryMap({bank("B", {at({"sh"}, 0x10)}, {placedShadow})}), {})
          .empty());
  // The place the entry's run gives it, whether or not its sections lie
  // there.
  const RunPlaces runs{{key("B"), {{0, NamePlaces{{"x", 0x2}, {"sh", 0x6}}}}}};
  EXPECT_EQ(movedShadowWarnings(
                names, testMemoryMap({bank("B", {at({"x", "sh"}, 0x2)}, {placedShadow})}), runs),
            std::vector<std::string>{"o1.o: section 'sh' is placed at 4 of memory 'B' to shadow "
                                     "section 'own', not at 6 of memory 'B' where the rules "
                                     "place it"});
}

TEST(RunOverShadowMessage, NamesTheShadowThatHoldsTheRunsSpan) {
  const ShadowedNames names{{shadow.s_index, "own"}};
  const Mem memory = bank("B", {}, {placedAt(shadow, 0x4, 4), placedAt(piece("x", 9, 0), 0x20, 4)});
  const std::vector<SectionGroup> run{groupOf({piece("c", 8, 2)}), groupOf({piece("d", 10, 2)})};
  // The shadow holds 4-7 and c would take 6-7. The next group, d, would lie at 8-9, clear of it.
  EXPECT_EQ(runOverShadowMessage(names, run, 0x6, memory),
            "section 'c' at 6-7 would overlap section 'sh' at 4-7 of memory 'B', the shadow of "
            "section 'own'");
  // The second group of the run, laid out after the first, meets it.
  EXPECT_EQ(runOverShadowMessage(names, run, 0x1, memory),
            "section 'd' at 3-4 would overlap section 'sh' at 4-7 of memory 'B', the shadow of "
            "section 'own'");
  // From 0x8 the run takes 8-9 and a-b, starting right after the shadow's last address.
  EXPECT_EQ(runOverShadowMessage(names, run, 0x8, memory), std::nullopt);
  // A section that is no shadow gives no message here.
  EXPECT_EQ(runOverShadowMessage(names, run, 0x20, memory), std::nullopt);
  EXPECT_EQ(runOverShadowMessage({}, run, 0x6, memory), std::nullopt);
}

} // namespace
} // namespace shadow_places_test
} // namespace vornale::translator::linker
