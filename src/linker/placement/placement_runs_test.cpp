/*
 * Sends small links through both placement runs and checks where sections land, which groups the
 * search was offered and what the state holds afterwards. Runs wraps the engine's search to record
 * each offer before passing it on. Its failure report throws, and reportOf catches that, so a link
 * that cannot be placed ends in values to compare. The last two cases call scatterCopies and
 * frozenMemories directly.
 */
#include "linker/placement/placement_runs.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_runs_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing;

using Map = MemoryMap<NoReloc>;

// The range, the original range and the only free block are equal, so the memory starts empty with
// all its room free.
Mem ranged(const std::string& name, std::vector<SectionDesc> entries, AddressRange range) {
  Mem m = memoryOf(name, std::move(entries));
  m.m_range = range;
  m.m_originalRange = range;
  m.m_freeList = {range};
  return m;
}

// The target is what puts a memory into the first run; without one it belongs to the second.
Mem scatterMemory(const std::string& name, std::vector<SectionDesc> entries, AddressRange range,
                  const std::string& target) {
  Mem m = ranged(name, std::move(entries), range);
  m.m_scatterTo = target;
  return m;
}

std::vector<MemoryId> keysOf(const std::vector<Mem>& memories) {
  std::vector<MemoryId> keys;
  for (const Mem& m : memories)
    keys.push_back(m.m_key);
  return keys;
}

std::vector<std::pair<Bytes, std::uint64_t>> layout(const Mem& memory) {
  std::vector<std::pair<Bytes, std::uint64_t>> placed;
  for (const Section& s : memory.m_sections)
    placed.emplace_back(s.s_header.sh_name, s.s_location);
  return placed;
}

// One group the search was offered, with the memories it could go to.
struct Offer {
  Bytes group;
  std::vector<MemoryId> memories;
  bool operator==(const Offer&) const = default;
};

// What the stand-in failure report was handed; it throws this.
struct Reported {
  PlacementState state;
  std::vector<Bytes> notPlaced;
};

// Both runs on the placement search, recording each group it is offered.
struct Runs {
  // Both runs append here and nothing clears it, so first-run offers stand in front and each link
  // needs a fresh Runs.
  std::vector<Offer> offers;

  PlacedGroups<NoReloc> operator()(const std::vector<Mem>& memories,
                                   const std::vector<SectionGroup>& groups,
                                   PlacementState checked = emptyPlacementState) {
    PlacementEngine<NoReloc> engine = searchEngine<NoReloc>();
    // Taken before the member is replaced, since the wrapper below has to call the engine's own
    // search and not itself.
    const PlaceGroupInMemories<NoReloc> search = engine.placeGroupInMemories;
    engine.placeGroupInMemories = [this, search](std::vector<SectionGroup> notPlaced,
                                                 std::optional<std::uint64_t> minimum, Map map,
                                                 const SectionGroup& group) {
      // The keys are read before the map is moved into the search. They come in the map's key
      // order, which is why the tests expect ram before rom even when rom was given first.
      std::vector<MemoryId> keys;
      for (const auto& [memoryKey, memory] : map)
        keys.push_back(memoryKey);
      offers.push_back(Offer{sectionGroupName(group), keys});
      return search(std::move(notPlaced), minimum, std::move(map), group);
    };
    const PlacementFailureReport<PlacementTestCore, NoReloc, int> report =
        [](const PlacementState& state, const Map&, const PlacementTestOptions&, const int&,
           const std::vector<SectionGroup>& notPlaced, const std::vector<Mem>&, const Desc&,
           const Desc&) {
          // Throwing carries the state and the group names straight out of both runs to the test.
          throw Reported{state, groupNames(notPlaced)};
        };
    // One description serves as both the rules file's and the bound one.
    const Desc rules = description(memories);
    const MetaRules<NoReloc> hooks = noMetaRules<NoReloc>();
    const PlacementTestOptions options;
    const int reportValue = 0;
    // PlacementRunInputs holds references only, so the locals above have to live until this call
    // returns.
    return runPlacements(
        PlacementRunInputs<PlacementTestCore, NoReloc, int>{
            options, reportValue, rules, rules, memories, groups, hooks, engine, report},
        std::move(checked));
  }
};

Reported reportOf(const std::vector<Mem>& memories, const std::vector<SectionGroup>& groups) {
  try {
    Runs{}(memories, groups);
  } catch (const Reported& reported) {
    return reported;
  }
  // Reached only when the link was placed after all. The failure is not fatal, so an empty report
  // goes back and the caller's own checks still run.
  ADD_FAILURE() << "the link was not stopped";
  return {};
}

TEST(PlacementRuns, WithoutScatterToTheFirstRunIsEmptyAndTheSecondTakesAll) {
  Runs runs;
  const auto placed = runs(
      {ranged("rom", {entry({"a"})}, {0, 0xff}), ranged("ram", {entry({"b"})}, {0x100, 0x1ff})},
      {sized("a", 4), sized("b", 2)});
  // Both offers come from the second run, as the first has no groups to offer. Each group is
  // offered the whole map; the entry names then decide where it goes.
  EXPECT_THAT(runs.offers, ElementsAre(Offer{"a", {key("ram"), key("rom")}},
                                       Offer{"b", {key("ram"), key("rom")}}));
  ASSERT_THAT(keysOf(placed.memories), ElementsAre(key("ram"), key("rom")));
  EXPECT_THAT(layout(placed.memories[0]), ElementsAre(std::pair<Bytes, std::uint64_t>{"b", 0x100}));
  EXPECT_THAT(layout(placed.memories[1]), ElementsAre(std::pair<Bytes, std::uint64_t>{"a", 0}));
  EXPECT_EQ(placed.state, emptyPlacementState);
}

TEST(PlacementRuns, FirstRunFillsScatterMemoriesAndInstancesWhoseCopiesTheSecondPlaces) {
  // The range 0 to 0xf holds exactly one group of 0x10 bytes, so the second "c" fits only in a
  // generated instance.
  Mem code = scatterMemory("code", {entry({"c"})}, {0, 0xf}, "load");
  code.m_generateInstances = true;
  const Mem idle = scatterMemory("idle", {entry({"i"})}, {0x800, 0x8ff}, "iload");
  const Mem rom = ranged("rom", {entry({"load", "iload", "r"})}, {0x1000, 0x1fff});
  Runs runs;
  const auto placed = runs({code, idle, rom}, {sized("c", 0x10), sized("r", 2), sized("c", 0x10)});

  // The numbering starts from the count of scatter-to memories, here code and idle, and the first
  // instance made carries 3.
  const MemoryId instance{"code", ScatterIdentity{3}};
  ASSERT_THAT(keysOf(placed.memories), ElementsAre(key("code"), instance, key("idle"), key("rom")));
  EXPECT_THAT(layout(placed.memories[0]), ElementsAre(std::pair<Bytes, std::uint64_t>{"c", 0}));
  // The instance covers the same addresses as the memory it was made from, so both copies of "c"
  // start at 0.
  EXPECT_THAT(layout(placed.memories[1]), ElementsAre(std::pair<Bytes, std::uint64_t>{"c", 0}));
  // The idle memory gives no copy and takes nothing, closed.
  EXPECT_THAT(placed.memories[2].m_sections, IsEmpty());
  EXPECT_THAT(placed.memories[2].m_freeList, IsEmpty());
  // One copy per instance, the size of its memory, placed like any group.
  std::vector<std::pair<Bytes, std::uint64_t>> sizes;
  // Sizes are compared without regard to order. The two "load" sections of 0x10 are the copies for
  // code and its instance; idle received nothing, so no "iload" appears.
  for (const Section& s : placed.memories[3].m_sections)
    sizes.emplace_back(s.s_header.sh_name, s.s_size);
  EXPECT_THAT(sizes,
              ::testing::UnorderedElementsAre(std::pair<Bytes, std::uint64_t>{"r", 2},
                                              std::pair<Bytes, std::uint64_t>{"load", 0x10},
                                              std::pair<Bytes, std::uint64_t>{"load", 0x10}));
  // The first run was offered only the scatter memories' groups.
  EXPECT_EQ(runs.offers.front(), (Offer{"c", {key("code"), key("idle")}}));
}

TEST(PlacementRuns, AFrozenFirstRunMemoryTakesNothingInTheSecondRun) {
  // m1 and m2 are listed partly by the scatter-to memory, so their group
  // goes to the second run, where only the closed memory names m1.
  const Reported reported =
      reportOf({scatterMemory("code", {entry({"c", "m1"})}, {0, 0xff}, "load"),
                ranged("rom", {entry({"load", "m2"})}, {0x1000, 0x1fff})},
               {sized("c", 0x10), groupOf({section("m1", ELFSectionType::SHT_PROGBITS, 1),
                                           section("m2", ELFSectionType::SHT_PROGBITS, 1)})});
  // A group is looked up by the name of its first section, so the entry for m2 in rom does not
  // help, and code, which names m1, has no free room left.
  EXPECT_THAT(reported.notPlaced, ElementsAre("m1"));
  // The error names m1 alone, the member that the scatter-to memory lists.
  EXPECT_THAT(reported.state.ps_errors,
              ElementsAre(mixedScatterGroupError(groupOf({section("m1")}))));
}

TEST(PlacementRuns, TheSecondRunMakesNoInstances) {
  // Without a scatter-to target this memory belongs to the second run, where the generate mark has
  // no effect. Its 0x100 addresses hold one "big", and the other is reported.
  Mem gen = ranged("gen", {entry({"big"})}, {0, 0xff});
  gen.m_generateInstances = true;
  const Reported reported = reportOf({gen}, {sized("big", 0x100), sized("big", 0x100)});
  EXPECT_THAT(reported.notPlaced, ElementsAre("big"));
}

TEST(PlacementRuns, TheChecksStateComesFirst) {
  Runs runs;
  // The state passes through both runs, and neither adds an error here, so the earlier message is
  // the only one to come out.
  const auto placed = runs({ranged("rom", {entry({"a"})}, {0, 0xff})}, {sized("a", 4)},
                           addPlacementError(emptyPlacementState, "checked"));
  EXPECT_THAT(placed.state.ps_errors, ElementsAre("checked"));
}

TEST(PlacementRuns, TwoPlacedChildrenOfOneParentGiveOneCopyInAddressOrder) {
  Mem parent = scatterMemory("p", {}, {0, 0x3ff}, "load");
  // The children are listed with hi first, here and in the call below, so finding lo first in the
  // copy shows that addresses decide the order.
  parent.m_placementGroups = {placementOf("hi", {}), placementOf("lo", {})};
  // The parent's key links each child to the family, and the section sits at the start of the
  // child's range, which makes that address its sort position.
  const auto child = [&](const std::string& name, AddressRange range, const Bytes& placed) {
    Mem m = scatterMemory(name, {}, range, "load");
    m.m_placementParent = parent.m_key;
    Section s = section(placed, ELFSectionType::SHT_PROGBITS, 4);
    s.s_location = range.first;
    m.m_sections = {s};
    return m;
  };
  Mem unplaced = scatterMemory("q", {}, {0x800, 0x8ff}, "qload");
  const std::vector<SectionGroup> copies = scatterCopies(std::vector<Mem>{
      parent, child("hi", {0x200, 0x2ff}, "h"), child("lo", {0x100, 0x1ff}, "l"), unplaced});
  // The parent and its two children count as one family and give one copy; q received no section
  // and gives none.
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_EQ(copies[0].sg_sections.size(), 2u);
  EXPECT_EQ(copies[0].sg_sections[0].s_scatterMemory->first, "lo");
  EXPECT_EQ(copies[0].sg_sections[1].s_scatterMemory->first, "hi");
  // Sections in the copy are named after the scatter-to target, not after what was placed; the
  // source memory is kept in s_scatterMemory.
  EXPECT_EQ(copies[0].sg_sections[0].s_header.sh_name, "load");
  // The copy belongs to no placement group, although its contents come from two children of one
  // parent.
  EXPECT_FALSE(copies[0].sg_placementGroup);
}

TEST(PlacementRuns, FrozenMemoriesChangeNothingButTheFreeList) {
  Mem m = ranged("code", {entry({"c"})}, {0, 0xff});
  m.m_sections = {section("c", ELFSectionType::SHT_PROGBITS, 1)};
  const std::vector<Mem> frozen = frozenMemories(std::vector<Mem>{m});
  ASSERT_EQ(frozen.size(), 1u);
  // Only the free room may go: the frozen memories are part of the second run's result, so
  // sections lost here would be missing from the final layout.
  EXPECT_THAT(frozen[0].m_freeList, IsEmpty());
  EXPECT_EQ(frozen[0].m_range, m.m_range);
  EXPECT_EQ(frozen[0].m_sections.size(), 1u);
}

} // namespace
} // namespace placement_runs_test
} // namespace vornale::translator::linker
