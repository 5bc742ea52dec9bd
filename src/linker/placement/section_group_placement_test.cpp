/*
 * Drives placeSectionGroups with small hand-made memories and groups, and checks where sections
 * land, in what order groups are offered and what a failed placement reports. PlacementRun stands
 * between a test and the search: it wraps the engine's group search and the retry hook so that
 * both leave a record, and passes a report that throws. A run that succeeds returns its memories
 * and state; one that fails comes back as a Reported exception, which reportOf catches. The
 * records add up over the calls of one PlacementRun, so a test that runs twice takes a fresh one.
 */
#include "linker/placement/section_group_placement.hpp"

#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace section_group_placement_test {
namespace {

using namespace testing;

using Map = MemoryMap<NoReloc>;
using Hook = RetryHook<NoReloc, int>;
using Placed = PlacedGroups<NoReloc>;

// What the failure report was handed; the stand-in report throws it.
struct Reported {
  PlacementState state;
  std::vector<Bytes> notPlaced;
  // Counts the memories the caller passed in, not those a hook adds: the failing row whose hook
  // gives one more memory still expects 1.
  std::size_t memoriesPassedIn;
  std::string derived, given;
};

// The two file names differ so that a swap shows: placeSectionGroups takes the given description
// before the derived one, while the report takes the derived one first.
const Desc givenDescription{"given.scm", {}, {}, {}};
const Desc derivedDescription{"derived.scm", {}, {}, {}};

// A memory of `size` words from `start` that takes the named sections.
Mem room(const std::string& name, std::uint64_t start, std::uint64_t size,
         std::vector<SectionDesc> entries) {
  Mem m = memoryOf(name, std::move(entries));
  // The end is inclusive, so 0x10 words from 0x40 span 0x40 to 0x4F. The size must be at least 1:
  // with 0 the end falls before the start, and for start 0 it wraps to the largest address.
  m.m_range = m.m_originalRange = AddressRange{start, start + size - 1};
  // The free list has to agree with the range; one piece covering all of it makes the memory start
  // out empty.
  m.m_freeList = {*m.m_range};
  return m;
}

// Runs the placement with the first-fit engine, recording every group the
// search is offered.
struct PlacementRun {
  // Holds a name for each offer, so a group the search could not place is listed too, and again
  // when a retry offers it.
  std::vector<Bytes> offered;
  int hookAsked = 0;

  Placed operator()(const std::vector<Mem>& memories, const std::vector<SectionGroup>& groups,
                    const Hook& hook, PlacementState state = {}) {
    PlacementEngine<NoReloc> engine = searchEngine<NoReloc>();
    // The search is copied out before the member is replaced; the wrapper calls this copy, as a
    // call through the engine's member would end in itself.
    const PlaceGroupInMemories<NoReloc> search = engine.placeGroupInMemories;
    engine.placeGroupInMemories = [this, search](std::vector<SectionGroup> notPlaced,
                                                 std::optional<std::uint64_t> minimum, Map map,
                                                 const SectionGroup& group) {
      offered.push_back(sectionGroupName(group));
      return search(std::move(notPlaced), minimum, std::move(map), group);
    };
    // The ask is counted before the answer is known, so an ask that yields nothing counts as well.
    const Hook counted = [this, hook](int r, Map map, const std::vector<SectionGroup>& left) {
      ++hookAsked;
      return hook(r, std::move(map), left);
    };
    // Reported holds copies, so its values outlast the unwinding of the placement that these
    // references point into.
    const PlacementFailureReport<PlacementTestCore, NoReloc, int> report =
        [](const PlacementState& s, const Map&, const PlacementTestOptions&, const int&,
           const std::vector<SectionGroup>& notPlaced, const std::vector<Mem>& passedIn,
           const Desc& derived, const Desc& given) {
          throw Reported{s, groupNames(notPlaced), passedIn.size(), derived.descfilename,
                         given.descfilename};
        };
    // The hook's number r starts at 0 here, which adding() relies on to begin with its first
    // memory.
    return placeSectionGroups<PlacementTestCore, NoReloc, int, int>(
        PlacementTestOptions{}, 0, givenDescription, derivedDescription, memories, groups,
        noMetaRules<NoReloc>(), counted, 0, std::move(state), engine, report);
  }
};

// Ends the retries at the first ask, so whatever the first pass leaves over goes to the failure
// report.
const Hook noRoom = [](int, Map, const std::vector<SectionGroup>&) {
  return std::optional<std::pair<int, Map>>{};
};

// A hook that adds a memory for the named sections on each ask while it has
// memories left to give.
Hook adding(std::vector<Mem> extra) {
  // r is both the number of memories given so far and the index of the next one, so the hook needs
  // no state of its own. With one extra memory the first ask adds extra[0] and returns 1; a second
  // ask finds 1 >= 1 and gives nothing.
  return [extra](int r, Map map, const std::vector<SectionGroup>&) {
    if (r >= static_cast<int>(extra.size()))
      return std::optional<std::pair<int, Map>>{};
    map.insert_or_assign(extra[r].m_key, extra[r]);
    return std::optional{std::pair{r + 1, std::move(map)}};
  };
}

// Expects the run to fail. If it returns instead, the test is marked failed and an empty record
// comes back, so the caller's own checks still run.
Reported reportOf(PlacementRun& run, const std::vector<Mem>& memories,
                  const std::vector<SectionGroup>& groups, const Hook& hook) {
  try {
    run(memories, groups, hook);
  } catch (const Reported& reported) {
    return reported;
  }
  ADD_FAILURE() << "the link was not stopped";
  return {};
}

// The pairs keep the order of m_sections, so comparing a layout checks the order of the sections
// as well as their addresses.
std::vector<std::pair<Bytes, std::uint64_t>> layout(const Mem& memory) {
  std::vector<std::pair<Bytes, std::uint64_t>> placed;
  for (const Section& s : memory.m_sections)
    placed.emplace_back(s.s_header.sh_name, s.s_location);
  return placed;
}

TEST(PlaceSectionGroups, NoGroupsGivesTheFinishedMemories) {
  const Mem parent = memoryOf("p", {entry({"a"})}, {placementOf("child", {})});
  Mem child = memoryOf("child", {entry({"a"})});
  // The tie is set on both sides: the parent has a placement of the child, and the child names the
  // parent's key. The finished result lists the parent alone.
  child.m_placementParent = key("p");
  PlacementRun run;
  const Placed placed = run({parent, child}, {}, noRoom);
  EXPECT_TRUE(run.offered.empty());
  EXPECT_EQ(run.hookAsked, 0);
  EXPECT_EQ(placed.state, emptyPlacementState);
  ASSERT_EQ(placed.memories.size(), 1u);
  EXPECT_EQ(placed.memories.front().m_key, key("p"));
}

// The larger group is offered first although it is given second: b takes 0x00 to 0x1F and a
// follows at 0x20.
TEST(PlaceSectionGroups, AFirstPassThatPlacesEverythingAsksNoHook) {
  PlacementRun run;
  const Placed placed = run({room("m", 0, 0x100, {entry({"a", "b"})})},
                            {sized("a", 0x10), sized("b", 0x20)}, adding({}));
  EXPECT_EQ(run.hookAsked, 0);
  EXPECT_EQ(run.offered, (std::vector<Bytes>{"b", "a"}));
  ASSERT_EQ(placed.memories.size(), 1u);
  EXPECT_EQ(layout(placed.memories.front()),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"b", 0}, {"a", 0x20}}));
}

// In the first pass a takes 0x2F of the 0x30 words, and no entry of m names b or c. The hook then
// adds a memory for both, and the retry offers c before b: c takes 0x100 to 0x10E, so b starts at
// 0x10F.
TEST(PlaceSectionGroups, RetriesOfferTheLeftOverGroupsInReverse) {
  PlacementRun run;
  const Placed placed = run({room("m", 0, 0x30, {entry({"a"})})},
                            {sized("a", 0x2F), sized("b", 0x1F), sized("c", 0xF)},
                            adding({room("more", 0x100, 0x100, {entry({"b", "c"})})}));
  EXPECT_EQ(run.offered, (std::vector<Bytes>{"a", "b", "c", "c", "b"}));
  EXPECT_EQ(run.hookAsked, 1);
  ASSERT_EQ(placed.memories.size(), 2u);
  EXPECT_EQ(layout(placed.memories.back()),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"c", 0x100}, {"b", 0x10F}}));
}

TEST(PlaceSectionGroups, GroupsLeftOverStopTheLinkWithTheFailureReport) {
  struct Row {
    const char* what;
    std::vector<Mem> memories;
    std::vector<SectionGroup> groups;
    Hook hook;
    // Includes the ask that ends the retries.
    int hookAsked;
    std::vector<Bytes> notPlaced;
  };
  // In the second row f would need 0xF8 to 0x107 while m ends at 0xFF, and b is larger than all of
  // m; f is reported first. In the third row a leaves one word of m free, so b, c and d wait for
  // the added memory of 0x10 words. The retry offers d, c, b; d takes 0xF words, the other two no
  // longer fit, and the report lists them as b, c. The second ask gives nothing.
  const std::vector<Row> rows{
      {"a hook that gives nothing at once",
       {room("m", 0, 0x10, {entry({"a"})})},
       {sized("a", 0x20)},
       noRoom,
       1,
       {"a"}},
      {"the fixed-address pass's groups first",
       {room("m", 0, 0x100, {entry({"f"}, StartVal{0xF8}), entry({"a", "b"})})},
       {sized("f", 0x10), sized("a", 0x10), sized("b", 0x200)},
       noRoom,
       1,
       {"f", "b"}},
      {"the last pass's groups in the reverse of its offers",
       {room("m", 0, 0x30, {entry({"a", "b", "c", "d"})})},
       {sized("a", 0x2F), sized("b", 0x1F), sized("c", 0x1E), sized("d", 0xF)},
       adding({room("more", 0x100, 0x10, {entry({"b", "c", "d"})})}),
       2,
       {"b", "c"}},
      {"a retry pass that places nothing ends the retries",
       {room("m", 0, 0x10, {entry({"a"})})},
       {sized("a", 0x20)},
       [](int r, Map map, const std::vector<SectionGroup>&) {
         // Gives the map back unchanged each time, so without the stop after a fruitless pass the
         // retries would go on forever.
         return std::optional{std::pair{r + 1, std::move(map)}};
       },
       1,
       {"a"}},
  };
  for (const Row& row : rows) {
    PlacementRun run;
    const Reported reported = reportOf(run, row.memories, row.groups, row.hook);
    EXPECT_EQ(reported.notPlaced, row.notPlaced) << row.what;
    EXPECT_EQ(run.hookAsked, row.hookAsked) << row.what;
    EXPECT_EQ(reported.memoriesPassedIn, row.memories.size()) << row.what;
    EXPECT_EQ(reported.derived, "derived.scm") << row.what;
    EXPECT_EQ(reported.given, "given.scm") << row.what;
  }
}

// Address 18 (0x12) is no multiple of 4 and 257 (0x101) is odd, so neither section can lie at its
// fixed start. The message for n comes before the one for m, both after the error already in the
// state. These errors do not stop the link: a is still placed, at 0x14, the next multiple of 4
// after 0x12.
TEST(PlaceSectionGroups, FixedAddressMessagesBecomeErrorsInTheirOrder) {
  const SectionGroup aligned4{{alignedTo(section("a", ELFSectionType::SHT_PROGBITS, 4), 4)},
                              std::nullopt};
  PlacementRun run;
  const Placed placed = run({room("m", 0, 0x100, {entry({"a"}, StartVal{0x12})}),
                             room("n", 0x100, 0x100, {entry({"b"}, StartVal{0x101})})},
                            {aligned4, SectionGroup{{alignedTo(section("b"), 2)}, std::nullopt}},
                            noRoom, PlacementState{{"kept"}, {"earlier"}});
  EXPECT_EQ(placed.state.ps_warnings, std::vector<std::string>{"kept"});
  EXPECT_EQ(
      placed.state.ps_errors,
      (std::vector<std::string>{
          "earlier", "section b to be placed at 257, cannot be placed there due to its alignment",
          "section a to be placed at 18, cannot be placed there due to its alignment"}));
  EXPECT_EQ(layout(placed.memories.front()),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"a", 0x14}}));
}

// The shadow of A's section lies where it wants it, at 0x10 of B, not where
// B's entry puts it; the link warns of that, also when a section fixed at
// the shadow's place then fails the link.
TEST(PlaceSectionGroups, AShadowOffItsPlaceInTheRulesIsWarnedOf) {
  // The index tells the pieces of one object apart; it has to differ, because shadows are found
  // again by their fragment key. Alignment 1 keeps the addresses from being raised.
  const auto piece = [](const Bytes& name, std::uint16_t index) {
    Section s = alignedTo(fragment(name, 1, index), 1);
    s.s_size = 4;
    return s;
  };
  const SectionGroup shadowed = groupOf({shadowedBy(piece("own", 1), {piece("sh", 2)})});
  // Addresses in these messages are hexadecimal without a prefix, so 10 and 20 stand for 0x10 and
  // 0x20.
  const std::string moved = "o1.o: section 'sh' is placed at 10 of memory 'B' to shadow section "
                            "'own', not at 20 of memory 'B' where the rules place it";
  PlacementRun run;
  const Placed placed = run({room("A", 0, 0x100, {entry({"own"}, StartVal{0x10})}),
                             room("B", 0, 0x100, {entry({"sh"}, StartVal{0x20})})},
                            {shadowed}, noRoom, PlacementState{{"kept"}, {}});
  EXPECT_EQ(placed.state.ps_warnings, (std::vector<std::string>{"kept", moved}));
  EXPECT_TRUE(placed.state.ps_errors.empty());
  ASSERT_EQ(placed.memories.size(), 2u);
  EXPECT_EQ(layout(placed.memories.back()),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"sh", 0x10}}));

  // Now c is fixed at 0x10 of B, where the four words of the shadow already hold 0x10 to 0x13. The
  // report must get the warning along with the overlap error, although the placement does not
  // finish.
  PlacementRun failing;
  const Reported reported =
      reportOf(failing,
               {room("A", 0, 0x100, {entry({"own"}, StartVal{0x10})}),
                room("B", 0, 0x100, {entry({"sh"}, StartVal{0x20}), entry({"c"}, StartVal{0x10})})},
               {shadowed, groupOf({piece("c", 3)})}, noRoom);
  EXPECT_EQ(reported.notPlaced, std::vector<Bytes>{"c"});
  EXPECT_EQ(reported.state.ps_warnings, std::vector<std::string>{moved});
  EXPECT_EQ(reported.state.ps_errors,
            std::vector<std::string>{"section 'c' at 10-13 would overlap section 'sh' at 10-13 "
                                     "of memory 'B', the shadow of section 'own'"});
}

// The later memory replaces the earlier one whole, range and entries: a lands at 0x40, and the
// memory with the entry for x is not in the result.
TEST(PlaceSectionGroups, OfTwoMemoriesWithOneKeyTheLaterIsPlacedInto) {
  PlacementRun run;
  const Placed placed =
      run({room("m", 0, 0x10, {entry({"x"})}), room("m", 0x40, 0x10, {entry({"a"})})},
          {sized("a", 4)}, noRoom);
  ASSERT_EQ(placed.memories.size(), 1u);
  EXPECT_EQ(layout(placed.memories.front()),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"a", 0x40}}));
}

// The three header sections follow one another from 0 and end before 0x008. The sections without a
// fixed address then go in by falling size: 0x20 words at 0x008, 0x18 at 0x028 and 0x10 at 0x040.
// TAIL's 12 words from 0xFF4 end at 0xFFF.
TEST(PlaceSectionGroups, AOnePageModuleMapComesOutAtItsAddresses) {
  const Mem page =
      memoryOf("DEMO", {entry({"HEADER", "FAT", "FATEND"}, StartVal{0}), entry({"Code"}),
                        entry({"RPN"}), entry({"TAIL"}, StartVal{0xFF4})});
  const auto word = [](const Bytes& name, std::uint64_t size, const std::string& object) {
    return SectionGroup{{alignedTo(section(name, ELFSectionType::SHT_PROGBITS, size, object), 1)},
                        std::nullopt};
  };
  PlacementRun run;
  const Placed placed =
      run({page},
          {word("HEADER", 2, "hdr.o"), word("FAT", 4, "hdr.o"), word("FATEND", 2, "hdr.o"),
           word("Code", 0x10, "a.o"), word("Code", 0x20, "b.o"), word("RPN", 0x18, "r.o"),
           word("TAIL", 12, "t.o")},
          noRoom);
  EXPECT_EQ(placed.state, emptyPlacementState);
  ASSERT_EQ(placed.memories.size(), 1u);
  const Mem& demo = placed.memories.front();
  // The file path is part of the tuple because two sections are named Code; without it their order
  // could not be checked.
  std::vector<std::tuple<Bytes, std::string, std::uint64_t>> contents;
  for (const Section& s : demo.m_sections)
    contents.emplace_back(s.s_header.sh_name, s.s_filepath, s.s_location);
  EXPECT_EQ(contents, (std::vector<std::tuple<Bytes, std::string, std::uint64_t>>{
                          {"HEADER", "hdr.o", 0x000},
                          {"FAT", "hdr.o", 0x002},
                          {"FATEND", "hdr.o", 0x006},
                          {"Code", "b.o", 0x008},
                          {"RPN", "r.o", 0x028},
                          {"Code", "a.o", 0x040},
                          {"TAIL", "t.o", 0xFF4},
                      }));
  // One gap remains, from the end of the last Code section at 0x04F up to the word before TAIL.
  EXPECT_EQ(demo.m_freeList, (std::vector<AddressRange>{{0x050, 0xFF3}}));
  EXPECT_TRUE(demo.m_hasFixedAddressBindings);
}

} // namespace
} // namespace section_group_placement_test
} // namespace vornale::translator::linker
