/*
 * Tests how section groups get addresses in a map of memories, from single steps such as name
 * matching and range choice, through placing a run at one address and trying one free range, up to
 * the search over all memories. An attempt to place a run has three outcomes: PlacedAt with the
 * new memories, RetryFrom with another start, or an empty optional. Free ranges and limits are
 * inclusive at both ends, while the end of a group is the address just past it. The helpers build
 * small memories by hand, and results are compared through free lists and section locations.
 */
#include "linker/placement/placement_search.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_search_test {
namespace {

using namespace testing;
using common::show;
using Map = MemoryMap<NoReloc>;
using FreeList = std::vector<AddressRange>;

// Highest 64-bit address. One past it wraps to 0, so tests with this limit cover ends and sizes
// that 64-bit arithmetic cannot hold.
constexpr std::uint64_t top = 0xFFFFFFFFFFFFFFFF;

// Two's complement of the magnitude, so that adding the result subtracts it modulo 2^64. For
// example negative(0x1000) is 0xFFFFFFFFFFFFF000, and 0x4000 plus that is 0x3000.
std::uint64_t negative(std::uint64_t magnitude) { return ~magnitude + 1; }

// The default alignment of 1 leaves start addresses as they are, so a test that passes none can
// read its expected addresses straight from the sizes.
Section sized(const Bytes& name, std::uint64_t size, std::uint64_t align = 1) {
  Section s = section(name, ELFSectionType::SHT_PROGBITS, size);
  s.s_header.sh_addralign = Alignment{align};
  return s;
}

// Replaces the shadows the section had. Each one pairs a section with an offset from its owner's
// address, and a shadow may itself carry shadows, which makes a chain.
Section shadowed(Section s, std::vector<SectionShadow> shadows) {
  s.s_shadows = std::move(shadows);
  return s;
}

SectionGroup single(const Section& s) { return groupOf({s}); }

// Works on its own copy of the memory, so a test can derive several variants from one. The order
// of the list matters, as the search takes ranges in list order.
Mem withFreeList(Mem m, FreeList freeList) {
  m.m_freeList = std::move(freeList);
  return m;
}

// Files each memory under its own m_key, so a test that changes the key must do so before this
// call. For a repeated key emplace keeps the first memory and drops the later one.
Map mapOf(const std::vector<Mem>& memories) {
  Map map;
  for (const Mem& m : memories)
    map.emplace(m.m_key, m);
  return map;
}

// Keeps the order of m_sections, so comparing two layouts checks the order in which sections were
// recorded as well as their addresses.
std::vector<std::pair<Bytes, std::uint64_t>> layout(const Mem& m) {
  std::vector<std::pair<Bytes, std::uint64_t>> out;
  for (const Section& s : m.m_sections)
    out.emplace_back(s.s_header.sh_name, s.s_location);
  return out;
}

// Where the search put things: each memory's free list and placed sections.
using MapState =
    std::map<MemoryId, std::pair<FreeList, std::vector<std::pair<Bytes, std::uint64_t>>>>;
// Reduces a map to what placement is expected to change, so that two maps can be compared with ==.
// Differences in other fields of a memory, such as its entries, go unnoticed here.
MapState stateOf(const Map& map) {
  MapState state;
  for (const auto& [k, m] : map)
    state.emplace(k, std::pair{m.m_freeList, layout(m)});
  return state;
}

// The memory "M" takes the group "g" within the free list; the memory "S"
// takes the shadow sections "sh", "sh1" and "sh2" within its own.
Map groupAndShadowMemories(FreeList groupFree, FreeList shadowFree) {
  // The two memories name disjoint sections, so a shadow cannot fall back to M when S has no room.
  // An empty list for S therefore means that a shadow has no place at all.
  return mapOf({withFreeList(memoryOf("M", {entry({"g"})}), std::move(groupFree)),
                withFreeList(memoryOf("S", {entry({"sh", "sh1", "sh2"})}), std::move(shadowFree))});
}

// --- Small steps --------------------------------------------------------------------

TEST(EntryNamesGroup, ComparesNamesByteForByte) {
  struct Row {
    std::vector<Bytes> names;
    bool names_g;
  };
  // One exact match among the names is enough, and a repeated name does no harm. Another case, a
  // trailing space or an extra leading byte makes a different name. In the last row the escape
  // ends before the g, as g is no hex digit.
  const std::vector<Row> rows{
      {{}, false},    {{"g"}, true},   {{"a", "g"}, true}, {{"g", "g"}, true},
      {{"G"}, false}, {{"g "}, false}, {{"\xC3g"}, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(entryNamesGroup("g", entry(row.names)), row.names_g)
        << ::testing::PrintToString(row.names);
}

// Read as signed, top would be -1 and lose against 0, so the last check fails if the comparison
// ever becomes signed.
TEST(BindStartAddress, IsTheLargerAddressUnsigned) {
  EXPECT_EQ(bindStartAddress(0x8000, 0x7FFF), 0x8000u);
  EXPECT_EQ(bindStartAddress(0x7FFF, 0x8000), 0x8000u);
  EXPECT_EQ(bindStartAddress(top, 0), top);
}

// The missing key must throw rather than yield an empty list, which would look like a full memory.
TEST(FreeListLookUp, GivesTheMemorysFreeListAndStopsOnAMissingKey) {
  const Map map = mapOf({withFreeList(memoryOf("M"), {{0x10, 0x20}})});
  EXPECT_EQ(freeList(map, key("M")), (FreeList{{0x10, 0x20}}));
  EXPECT_THROW(freeList(map, key("N")), common::MyException);
}

TEST(ShadowWantedAddress, AddsInThirtyTwoBitsAndSignExtends) {
  struct Row {
    std::uint64_t base, offset, want;
  };
  // The sum is cut to its low 32 bits and bit 31 is then copied upwards. 0x100000100 + 0x10 loses
  // its high part and gives 0x110, while 0x7FFFFFF0 + 0x20 gives 0x80000010, whose set bit 31
  // turns it into 0xFFFFFFFF80000010.
  const std::vector<Row> rows{
      {0x4000, negative(0x1000), 0x3000},
      {0x10, negative(0x20), 0xFFFFFFFFFFFFFFF0},
      {0x100000100, 0x10, 0x110},
      {0x7FFFFFF0, 0x20, 0xFFFFFFFF80000010},
      {0x100, 0x20, 0x120},
  };
  for (const Row& row : rows)
    EXPECT_EQ(shadowWantedAddress(row.base, row.offset), row.want) << std::hex << row.base;
}

TEST(RangeCandidate, MinimumAddressFirstThenTheWindow) {
  const auto range = [](std::uint64_t lo, std::uint64_t hi) -> std::optional<Range> {
    return *RangeVal::of(lo, hi);
  };
  struct Row {
    std::optional<std::uint64_t> minimum;
    std::optional<Range> window;
    std::optional<RangeCandidate> candidate;
  };
  // Within the free range (0x100, 0x1FF).
  const std::vector<Row> rows{
      {std::nullopt, std::nullopt, RangeCandidate{0x100, 0x1FF}},
      {0x180, range(0x100, 0x17F), RangeCandidate{0x180, 0x1FF}},
      {0x100, range(0x140, 0x1FF), RangeCandidate{0x140, 0x1FF}},
      {0x0F0, std::nullopt, RangeCandidate{0x100, 0x1FF}},
      {0x1FF, std::nullopt, RangeCandidate{0x1FF, 0x1FF}},
      {0x200, std::nullopt, std::nullopt},
      {0x200, range(0x0, 0x2FF), std::nullopt},
      {std::nullopt, range(0x180, 0x1C0), RangeCandidate{0x180, 0x1C0}},
      {std::nullopt, range(0x300, 0x3FF), std::nullopt},
      {std::nullopt, range(0x0, 0xFF), std::nullopt},
      {std::nullopt, range(0x0, 0x1FF), RangeCandidate{0x100, 0x1FF}},
      {std::nullopt, range(0x1FF, 0x1FF), RangeCandidate{0x1FF, 0x1FF}},
      // A window with a start address only reaches to the top.
      {std::nullopt, StartVal{0x180}, RangeCandidate{0x180, 0x1FF}},
      {std::nullopt, StartVal{0x80}, RangeCandidate{0x100, 0x1FF}},
      {std::nullopt, StartVal{0x200}, std::nullopt},
      {0x1C0, StartVal{0x180}, RangeCandidate{0x1C0, 0x1FF}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(rangeCandidate(0x100, 0x1FF, row.minimum, row.window), row.candidate)
        << ::testing::PrintToString(row.minimum) << " " << show(row.window);
}

// The end is exclusive and the limit inclusive, so 0x200 still fits the limit 0x1FF. With the
// limit at top each end passes, including 0, which is what a group filling the last byte wraps to.
TEST(EndsWithin, AGroupMayEndJustPastTheLimit) {
  EXPECT_TRUE(endsWithin(0x200, 0x1FF));
  EXPECT_FALSE(endsWithin(0x201, 0x1FF));
  EXPECT_TRUE(endsWithin(0x0, top));
  EXPECT_TRUE(endsWithin(0x5, top));
}

TEST(BoundGroupShadows, MovesEachSectionsOffsetsByItsDistanceFromTheStart) {
  const Section sh = sized("sh", 2);
  const SectionGroup one = single(shadowed(sized("a", 0x10), {{sh, 0x4}, {sh, negative(0x8)}}));
  // Binding yields an optional, and the ASSERT that follows ends the test before an empty one is
  // dereferenced.
  const auto oneBound = sectionGroupBind({}, one, 0x100);
  ASSERT_TRUE(oneBound);
  const auto oneShadows = boundGroupShadows(one, oneBound->second, 0x100);
  ASSERT_EQ(oneShadows.size(), 2u);
  EXPECT_EQ(oneShadows[0].second, 0x4u);
  EXPECT_EQ(oneShadows[1].second, negative(0x8));

  // From 0x100, a covers 0x100 to 0x10F and b covers 0x110 to 0x112, so c is aligned up from 0x113
  // to 0x114. Its distance of 0x14 is added to its offsets 0x4 and 0x8, giving 0x18 and 0x1C.
  // Section b has no shadows and adds no element.
  const SectionGroup several = groupOf({shadowed(sized("a", 0x10), {{sh, 0x1}}), sized("b", 0x3),
                                        shadowed(sized("c", 0x10, 4), {{sh, 0x4}, {sh, 0x8}})});
  const auto bound = sectionGroupBind({}, several, 0x100);
  ASSERT_TRUE(bound);
  const auto shadows = boundGroupShadows(several, bound->second, 0x100);
  ASSERT_EQ(shadows.size(), 3u);
  EXPECT_EQ(shadows[0].second, 0x1u);
  EXPECT_EQ(shadows[1].second, 0x18u);
  EXPECT_EQ(shadows[2].second, 0x1Cu);
}

TEST(RangeCanHold, PassesOverRangesSmallerThanTheGroup) {
  const auto holds = [](const SectionGroup& group, const AddressRange& range) {
    return rangeCanHold(leastGroupSpan(group), range);
  };
  // The range 0x100 to 0x1FF holds 0x100 bytes, which is exactly 0x80 + 0x80 and one less than
  // 0x80 + 0x81.
  EXPECT_TRUE(holds(groupOf({sized("a", 0x80), sized("b", 0x80)}), {0x100, 0x1FF}));
  EXPECT_FALSE(holds(groupOf({sized("a", 0x80), sized("b", 0x81)}), {0x100, 0x1FF}));
  EXPECT_TRUE(holds(groupOf({}), {0x100, 0x100}));
  // The full address space has 2^64 bytes, a length that wraps to 0 in 64 bits, yet it must still
  // hold a group of size top.
  EXPECT_TRUE(holds(single(sized("a", top)), {0, top}));
  // The two sizes add up to 2^65 - 2, which wraps to 2^64 - 2. That is exactly the length of the
  // range from 2 to top, so a wrapped sum would be accepted here by mistake.
  EXPECT_FALSE(holds(groupOf({sized("a", top), sized("b", top)}), {2, top}));
}

// --- Placing a run --------------------------------------------------------------------

TEST(PlaceGroupsAt, AnEmptyRunIsNotPlaced) {
  EXPECT_FALSE(placeGroupsAt({}, 0x100, key("M"), groupAndShadowMemories({{0, 0xFFF}}, {})));
}

// The start 0x101 is aligned up to 0x104 and the span 0x104 to 0x113 is claimed. The bytes skipped
// for alignment stay free, so the one range splits into two.
TEST(PlaceGroupsAt, AlignsTheStartAndClaimsTheSpan) {
  const Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {});
  const auto outcome = placeGroupsAt({single(sized("g", 0x10, 4))}, 0x101, key("M"), map);
  ASSERT_TRUE(outcome);
  // std::get throws if the outcome holds RetryFrom instead, so this line also checks which kind of
  // outcome came back.
  const auto& placed = std::get<PlacedAt<NoReloc>>(*outcome);
  EXPECT_EQ(placed.start, 0x104u);
  const Mem& m = placed.memories.at(key("M"));
  EXPECT_EQ(m.m_freeList, (FreeList{{0x100, 0x103}, {0x114, 0x1FF}}));
  EXPECT_EQ(layout(m), (std::vector<std::pair<Bytes, std::uint64_t>>{{"g", 0x104}}));
  // The caller's map must stay as it was: the claim shows up in the returned memories, and a
  // failed attempt can then simply be dropped.
  EXPECT_EQ(stateOf(map), stateOf(groupAndShadowMemories({{0x100, 0x1FF}}, {})));
}

// The start lies in the middle of the free range, yet the range must not be split there, because a
// span of no bytes has nothing to claim.
TEST(PlaceGroupsAt, AGroupOfNoSizeClaimsNothingButIsRecorded) {
  const auto outcome = placeGroupsAt({single(sized("g", 0))}, 0x180, key("M"),
                                     groupAndShadowMemories({{0x100, 0x1FF}}, {}));
  ASSERT_TRUE(outcome);
  const auto& placed = std::get<PlacedAt<NoReloc>>(*outcome);
  EXPECT_EQ(placed.start, 0x180u);
  EXPECT_EQ(placed.memories.at(key("M")).m_freeList, (FreeList{{0x100, 0x1FF}}));
  EXPECT_EQ(layout(placed.memories.at(key("M"))),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"g", 0x180}}));
}

// The first span ends at 0x210, past the range, and the second starts at 0xF0, before it. Both
// give an empty outcome and not a RetryFrom, although a start such as 0x100 would fit.
TEST(PlaceGroupsAt, ASpanOutsideEveryFreeRangeIsNotPlaced) {
  const Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {});
  EXPECT_FALSE(placeGroupsAt({single(sized("g", 0x20))}, 0x1F0, key("M"), map));
  EXPECT_FALSE(placeGroupsAt({single(sized("g", 0x20))}, 0xF0, key("M"), map));
}

// After g the next address is 0x109, which h's alignment of 8 raises to 0x110, leaving 0x109 to
// 0x10F free. M has no entry for h and takes it all the same, so matching names to entries is not
// part of this step.
TEST(PlaceGroupsAt, LaysARunOutGroupAfterGroup) {
  const Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {});
  const auto outcome =
      placeGroupsAt({single(sized("g", 0x9)), single(sized("h", 0x10, 8))}, 0x100, key("M"), map);
  ASSERT_TRUE(outcome);
  const auto& placed = std::get<PlacedAt<NoReloc>>(*outcome);
  EXPECT_EQ(placed.start, 0x100u);
  EXPECT_EQ(layout(placed.memories.at(key("M"))),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"g", 0x100}, {"h", 0x110}}));
  EXPECT_EQ(placed.memories.at(key("M")).m_freeList, (FreeList{{0x109, 0x10F}, {0x120, 0x1FF}}));
  // When the second group does not fit, the claim of the first is dropped.
  EXPECT_FALSE(
      placeGroupsAt({single(sized("g", 0x9)), single(sized("h", 0x100, 8))}, 0x100, key("M"), map));
}

// The shadow is wanted at 0x4000 - 0x1000 = 0x3000. If S is free from 0x3010 on, the shadow lands
// 0x10 too high, and the group must start 0x10 higher as well to keep the offset, hence 0x4010.
// With no free range in S there is no start to retry from.
TEST(PlaceGroupsAt, PlacesAShadowAtItsOffsetOrRetriesFromHigher) {
  const SectionGroup g = single(shadowed(sized("g", 0x10), {{sized("sh", 0x8), negative(0x1000)}}));
  const auto exact = placeGroupsAt({g}, 0x4000, key("M"),
                                   groupAndShadowMemories({{0x4000, 0x4FFF}}, {{0x3000, 0x3FFF}}));
  ASSERT_TRUE(exact);
  const auto& placed = std::get<PlacedAt<NoReloc>>(*exact);
  EXPECT_EQ(placed.start, 0x4000u);
  EXPECT_EQ(layout(placed.memories.at(key("S"))),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"sh", 0x3000}}));
  // The recorded section no longer carries its shadows, as they have become sections of their own
  // memory.
  EXPECT_TRUE(placed.memories.at(key("M")).m_sections.front().s_shadows.empty());

  const auto higher = placeGroupsAt({g}, 0x4000, key("M"),
                                    groupAndShadowMemories({{0x4000, 0x4FFF}}, {{0x3010, 0x3FFF}}));
  ASSERT_TRUE(higher);
  EXPECT_EQ(std::get<RetryFrom>(*higher), RetryFrom{0x4010});

  EXPECT_FALSE(
      placeGroupsAt({g}, 0x4000, key("M"), groupAndShadowMemories({{0x4000, 0x4FFF}}, {})));
}

// sh1 is wanted at 0x110 and lands at 0x118, which moves the base from 0x100 to 0x108. sh2 is then
// wanted at 0x108 + 0x20 = 0x128, which is free, so the base stays at 0x108.
TEST(PlaceGroupsAt, LaterShadowsAreWantedFromTheMovedBase) {
  const SectionGroup g =
      single(shadowed(sized("g", 0x10), {{sized("sh1", 0x8), 0x10}, {sized("sh2", 0x8), 0x20}}));
  const auto outcome = placeGroupsAt({g}, 0x100, key("M"),
                                     groupAndShadowMemories({{0x100, 0x1FF}}, {{0x118, 0x1FF}}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<RetryFrom>(*outcome), RetryFrom{0x108});
}

// The second group sits at 0x108 and wants its shadow at 0x118, but S is free from 0x140 on, 0x28
// higher. The run has to stay together, so the retry address is that of the first group, 0x100 +
// 0x28 = 0x128, and not that of the second.
TEST(PlaceGroupsAt, ARetryOfTheRestMovesTheWholeRun) {
  const SectionGroup first = single(sized("g", 0x8));
  const SectionGroup second = single(shadowed(sized("g", 0x8), {{sized("sh", 0x4), 0x10}}));
  const auto outcome = placeGroupsAt({first, second}, 0x100, key("M"),
                                     groupAndShadowMemories({{0x100, 0x1FF}}, {{0x140, 0x1FF}}));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<RetryFrom>(*outcome), RetryFrom{0x128});
}

// M takes both names here, so group and shadow compete for the same range. The group's span 0x100
// to 0x10F is claimed before the shadow is placed, which pushes the shadow from 0x100 to 0x110 and
// the retry up by the same 0x10.
TEST(PlaceGroupsAt, AShadowCannotLandInItsOwnGroupsSpan) {
  Map map = mapOf({withFreeList(memoryOf("M", {entry({"g", "sh"})}), {{0x100, 0x1FF}})});
  const SectionGroup g = single(shadowed(sized("g", 0x10), {{sized("sh", 0x4), 0x0}}));
  const auto outcome = placeGroupsAt({g}, 0x100, key("M"), map);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<RetryFrom>(*outcome), RetryFrom{0x110});
}

// The offset counts from b at 0x110 and not from the start of the group, so the shadow goes to
// 0x114 instead of 0x104.
TEST(PlaceGroupsAt, ShadowsOfSeveralSectionsFollowTheirSections) {
  const SectionGroup g =
      groupOf({sized("g", 0x10), shadowed(sized("b", 0x10), {{sized("sh", 0x2), 0x4}})});
  const auto outcome =
      placeGroupsAt({g}, 0x100, key("M"), groupAndShadowMemories({{0x100, 0x1FF}}, {{0x0, 0xFFF}}));
  ASSERT_TRUE(outcome);
  const auto& placed = std::get<PlacedAt<NoReloc>>(*outcome);
  EXPECT_EQ(layout(placed.memories.at(key("S"))),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"sh", 0x114}}));
}

TEST(PlaceGroupsAt, RelativesOfThePlacedMemoryInheritItsLastFreeRange) {
  // The relation is recorded on both sides: P lists C among its placements and C names P as its
  // parent. P's own range 0x0 to 0xFFF is replaced by what C has left after the claim, 0x140 to
  // 0x1FF.
  Mem parent = withFreeList(memoryOf("P", {}, {placementOf("C", {})}), {{0x0, 0xFFF}});
  Mem child = withFreeList(memoryOf("C", {entry({"g"})}), {{0x100, 0x1FF}});
  child.m_placementParent = key("P");
  const auto outcome =
      placeGroupsAt({single(sized("g", 0x40))}, 0x100, key("C"), mapOf({parent, child}));
  ASSERT_TRUE(outcome);
  const auto& placed = std::get<PlacedAt<NoReloc>>(*outcome);
  EXPECT_EQ(placed.memories.at(key("C")).m_freeList, (FreeList{{0x140, 0x1FF}}));
  EXPECT_EQ(placed.memories.at(key("P")).m_freeList, (FreeList{{0x140, 0x1FF}}));
}

TEST(PlaceGroupsAt, AMissingMemoryKeyStopsTheLink) {
  EXPECT_THROW(
      placeGroupsAt({single(sized("g", 1))}, 0x100, key("N"), groupAndShadowMemories({}, {})),
      common::MyException);
}

// --- Attempts within one free range -----------------------------------------------------

TEST(PlaceInFreeRange, PicksTheCandidateAndChecksTheFit) {
  const auto range = [](std::uint64_t lo, std::uint64_t hi) -> std::optional<Range> {
    return *RangeVal::of(lo, hi);
  };
  struct Row {
    std::optional<std::uint64_t> minimum;
    std::optional<Range> window;
    std::uint64_t size;
    std::optional<std::uint64_t> start;
  };
  // The end is checked against the candidate's limit and not just the free range. The window 0x180
  // to 0x1C0 has 0x41 bytes, so size 0x41 fits and 0x42 does not, though the free range goes on to
  // 0x1FF.
  const std::vector<Row> rows{
      {std::nullopt, std::nullopt, 0x40, 0x100},
      {std::nullopt, std::nullopt, 0x100, 0x100},
      {std::nullopt, std::nullopt, 0x101, std::nullopt},
      {0x180, range(0x100, 0x17F), 0x10, 0x180},
      {0x100, range(0x140, 0x1FF), 0x10, 0x140},
      {0x1FF, std::nullopt, 0x1, 0x1FF},
      {0x1FF, std::nullopt, 0x2, std::nullopt},
      {0x200, std::nullopt, 0x1, std::nullopt},
      {std::nullopt, range(0x180, 0x1C0), 0x41, 0x180},
      {std::nullopt, range(0x180, 0x1C0), 0x42, std::nullopt},
      {std::nullopt, range(0x300, 0x3FF), 0x1, std::nullopt},
      {std::nullopt, range(0x0, 0xFF), 0x1, std::nullopt},
      {std::nullopt, range(0x0, 0x1FF), 0x10, 0x100},
      {std::nullopt, StartVal{0x180}, 0x80, 0x180},
      {std::nullopt, StartVal{0x180}, 0x81, std::nullopt},
  };
  for (const Row& row : rows) {
    // A new map for each row, because a successful placement writes its result into the map passed
    // in.
    Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {});
    const MapState before = stateOf(map);
    const auto start = placeInFreeRange(single(sized("g", row.size)), row.minimum, row.window,
                                        {0x100, 0x1FF}, key("M"), map);
    EXPECT_EQ(start, row.start) << std::hex << row.size << " " << show(row.window);
    if (!start) {
      // The map is an in-out argument, so a failure must leave no claim behind for the next
      // attempt to trip over.
      EXPECT_EQ(stateOf(map), before);
    } else {
      EXPECT_EQ(layout(map.at(key("M"))).front().second, *start);
    }
  }
}

// The limit is the last address, so a check that computes limit + 1 would wrap to 0 and refuse
// this group.
TEST(PlaceInFreeRange, EveryEndFitsAtTheTopOfTheAddressSpace) {
  Map map = groupAndShadowMemories({{top - 0xFF, top}}, {});
  EXPECT_EQ(placeInFreeRange(single(sized("g", 0x80)), std::nullopt, std::nullopt,
                             {top - 0xFF, top}, key("M"), map),
            top - 0xFF);
}

// The window is narrower than the free range, which shows whether a retry keeps the limit of the
// first try or widens to the whole range.
TEST(PlaceInFreeRange, ARetryGoesOnWithinTheLimitOfTheAttempt) {
  const auto window = std::optional<Range>{*RangeVal::of(0x180, 0x1C0)};
  const auto attempt = [&](std::uint64_t size, std::uint64_t shadowFrom) {
    const SectionGroup g = single(shadowed(sized("g", size), {{sized("sh", 0x4), 0x1000}}));
    Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {{shadowFrom, 0x1FFF}});
    const MapState before = stateOf(map);
    const auto start = placeInFreeRange(g, std::nullopt, window, {0x100, 0x1FF}, key("M"), map);
    if (!start) {
      EXPECT_EQ(stateOf(map), before);
    }
    return start;
  };
  // The shadow wanted at 0x1180 lands at 0x11B0: the group goes again from
  // 0x1B0 with the window's limit 0x1C0.
  EXPECT_EQ(attempt(0x10, 0x11B0), 0x1B0u);
  // From 0x1B0 a size of 0x12 ends at 0x1C2, one more than the limit allows. In the next case the
  // retry starts at 0x1C0 and ends at 0x1D0. Both would fit the free range, but the window's limit
  // still holds.
  EXPECT_EQ(attempt(0x12, 0x11B0), std::nullopt);
  EXPECT_EQ(attempt(0x10, 0x11C0), std::nullopt);
}

// --- The search ------------------------------------------------------------------------------

TEST(PlaceGroupInMemories, NoMemoryNamingTheGroupLeavesItNotPlaced) {
  // Covers a map without memories, an entry for another name and an entry without names. In each
  // case the group is handed back and the map is unchanged.
  for (const Map& map :
       {Map{}, mapOf({memoryOf("A", {entry({"h"})}), memoryOf("B", {entry({})})})}) {
    const auto result = placeGroupInMemories({}, std::nullopt, map, single(sized("g", 1)));
    ASSERT_EQ(result.notPlaced.size(), 1u);
    EXPECT_EQ(sectionGroupName(result.notPlaced.front()), "g");
    EXPECT_FALSE(result.placedAddress);
    EXPECT_EQ(stateOf(result.memories), stateOf(map));
  }
}

TEST(PlaceGroupInMemories, TheFirstKeyThatTakesTheGroupWins) {
  const auto indexed = [](const std::string& name, std::int64_t n) {
    Mem m = memoryOf(name, {entry({"g"})});
    // The key has to be replaced here because mapOf files the memory under it, and equal keys
    // would drop one of the two.
    m.m_key = MemoryId{name, ScatterIdentity{n}};
    return m;
  };
  struct Row {
    std::vector<Mem> memories;
    MemoryId taker;
  };
  // Key order decides, not the order of the vector: names first, then no scatter index before
  // index 0, and indices as signed numbers, so -1 comes before 1. In the last two rows A comes
  // first but has no place for the group, so B takes it.
  const std::vector<Row> rows{
      {{memoryOf("B", {entry({"g"})}), memoryOf("A", {entry({"g"})})}, key("A")},
      {{indexed("A", 0), memoryOf("A", {entry({"g"})})}, key("A")},
      {{indexed("A", 2), indexed("A", 1)}, MemoryId{"A", ScatterIdentity{1}}},
      {{indexed("A", 1), indexed("A", -1)}, MemoryId{"A", ScatterIdentity{-1}}},
      {{memoryOf("A", {entry({"g"}, *RangeVal::of(0x2000, 0x2FFF))}),
        memoryOf("B", {entry({"g"})})},
       key("B")},
      {{withFreeList(memoryOf("A", {entry({"g"})}), {}), memoryOf("B", {entry({"g"})})}, key("B")},
  };
  for (const Row& row : rows) {
    const auto result =
        placeGroupInMemories({}, std::nullopt, mapOf(row.memories), single(sized("g", 1)));
    EXPECT_TRUE(result.notPlaced.empty());
    // Looks at each memory, so a section left behind in one that was tried and failed is caught
    // too.
    for (const auto& [k, m] : result.memories)
      EXPECT_EQ(m.m_sections.size(), k == row.taker ? 1u : 0u) << show(k);
  }
}

TEST(PlaceGroupInMemories, EntriesInListOrderEachOverTheWholeFreeList) {
  const auto place = [](std::uint64_t size) {
    const Mem m =
        withFreeList(memoryOf("M", {entry({"g"}, *RangeVal::of(0x280, 0x2FF)), entry({"g"})}),
                     {{0x100, 0x1FF}, {0x200, 0x3FF}});
    return placeGroupInMemories({}, std::nullopt, mapOf({m}), single(sized("g", size)))
        .placedAddress;
  };
  // The first entry's window has 0x80 bytes, so 0x40 goes to 0x280 although 0x100 is lower and
  // free. 0x90 is too large for it, and the second entry starts over at the front of the free
  // list. 0x180 exceeds the first range's 0x100 bytes and moves on to 0x200.
  EXPECT_EQ(place(0x40), 0x280u);
  EXPECT_EQ(place(0x90), 0x100u);
  EXPECT_EQ(place(0x180), 0x200u);
}

// The remainder 0x310 to 0x3FF keeps its place at the front of the list. Sorting the list would
// change which addresses later groups get.
TEST(PlaceGroupInMemories, TakesTheFirstRangeOfTheListNotTheLowest) {
  const Mem m = withFreeList(memoryOf("M", {entry({"g"})}), {{0x300, 0x3FF}, {0x100, 0x1FF}});
  const auto result = placeGroupInMemories({}, std::nullopt, mapOf({m}), single(sized("g", 0x10)));
  EXPECT_EQ(result.placedAddress, 0x300u);
  EXPECT_EQ(result.memories.at(key("M")).m_freeList, (FreeList{{0x310, 0x3FF}, {0x100, 0x1FF}}));
}

TEST(PlaceGroupInMemories, NeverPlacesBelowTheMinimumAddress) {
  const Map map = mapOf({withFreeList(memoryOf("M", {entry({"g"})}), {{0x100, 0x1FF}})});
  // The minimum is raised to the alignment, from 0x181 to 0x184. The minimum 0x200 lies past the
  // last free address, so nothing is placed.
  EXPECT_EQ(placeGroupInMemories({}, 0x181, map, single(sized("g", 0x10, 4))).placedAddress,
            0x184u);
  EXPECT_EQ(placeGroupInMemories({}, 0x200, map, single(sized("g", 0x1))).placedAddress,
            std::nullopt);
}

TEST(PlaceGroupInMemories, GroupsNotPlacedGatherInReverseOrder) {
  std::vector<SectionGroup> notPlaced;
  Map map = mapOf({memoryOf("M", {entry({"h"})})});
  for (const Bytes name : {"g1", "g2", "g3"}) {
    // The list and the map are moved in and must be taken back from the result before the next
    // round. Each group not placed goes to the front of the list, so g3 ends up first.
    auto result = placeGroupInMemories(std::move(notPlaced), std::nullopt, std::move(map),
                                       single(sized(name, 1)));
    notPlaced = std::move(result.notPlaced);
    map = std::move(result.memories);
  }
  std::vector<Bytes> names;
  for (const SectionGroup& g : notPlaced)
    names.push_back(sectionGroupName(g));
  EXPECT_EQ(names, (std::vector<Bytes>{"g3", "g2", "g1"}));
}

TEST(PlaceGroupInMemories, AFailedSearchKeepsTheMap) {
  // Every attempt claims its span, then finds no place for the shadow.
  const Map map = mapOf({withFreeList(memoryOf("M", {entry({"g"}), entry({"g"})}),
                                      {{0x100, 0x1FF}, {0x300, 0x3FF}})});
  // No entry names this shadow, so both entries fail in both free ranges, and the claims made on
  // the way must not show in the returned map.
  const SectionGroup g = single(shadowed(sized("g", 0x10), {{sized("nowhere", 1), 0x10}}));
  const auto result = placeGroupInMemories({}, std::nullopt, map, g);
  EXPECT_EQ(result.notPlaced.size(), 1u);
  EXPECT_FALSE(result.placedAddress);
  EXPECT_EQ(stateOf(result.memories), stateOf(map));
}

// Such a group has no section to take a name from, so it is returned as not placed. This differs
// from a group whose one section has size 0, which does get an address.
TEST(PlaceGroupInMemories, AGroupWithoutSectionsMatchesNoEntry) {
  const Map map = mapOf({memoryOf("M", {entry({"g"})})});
  const auto result = placeGroupInMemories({}, std::nullopt, map, groupOf({}));
  EXPECT_EQ(result.notPlaced.size(), 1u);
  EXPECT_FALSE(result.placedAddress);
}

TEST(PlaceGroupInMemories, PlacesShadowChainsThroughTheSearch) {
  // g at 0x100 wants its shadow sh1 at 0x200, which wants sh2 at 0x300.
  const Section sh1 = shadowed(sized("sh1", 0x4), {{sized("sh2", 0x4), 0x100}});
  const SectionGroup g = single(shadowed(sized("g", 0x10), {{sh1, 0x100}}));
  const Map map = groupAndShadowMemories({{0x100, 0x1FF}}, {{0x200, 0x3FF}});
  const auto result = placeGroupInMemories({}, std::nullopt, map, g);
  EXPECT_EQ(result.placedAddress, 0x100u);
  EXPECT_EQ(layout(result.memories.at(key("S"))),
            (std::vector<std::pair<Bytes, std::uint64_t>>{{"sh1", 0x200}, {"sh2", 0x300}}));
}

} // namespace
} // namespace placement_search_test
} // namespace vornale::translator::linker
