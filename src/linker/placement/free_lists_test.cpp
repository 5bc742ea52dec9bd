/*
 * Checks the steps that keep free lists of related memories in line, first a single update, then a
 * whole propagation, the closing of visited children and the final shrinking. The helpers build
 * small memories and link them by hand, parent and child side separately, so that a test can also
 * leave one side out. Distinct ranges serve as markers: comparing a free list afterwards tells
 * whether it was kept, inherited or emptied.
 */
#include "linker/placement/free_lists.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace free_lists_test {
namespace {

using namespace testing;

// No two of these ranges overlap or are equal. `own` marks a list a memory had before, and `r3`,
// placed last in the lists, marks an inherited one.
const AddressRange r1{0x000, 0x0FF}, r2{0x200, 0x2FF}, r3{0x400, 0x4FF}, own{0x800, 0x8FF};

// The index is part of the key, so this names a different memory than `key(name)` does.
MemoryId indexed(const std::string& name, std::int64_t index) {
  return MemoryId{name, ScatterIdentity{index}};
}

// One fragment is enough for `holds`, since the free list updates test only whether the memory has
// sections.
Mem member(MemoryId id, std::vector<AddressRange> freeList, bool holds = false) {
  Mem m{};
  m.m_key = std::move(id);
  m.m_freeList = std::move(freeList);
  if (holds)
    m.m_sections = {section("placed", ELFSectionType::SHT_PROGBITS, 1)};
  return m;
}

Mem parentOf(Mem m, const std::vector<MemoryId>& children) {
  for (const MemoryId& child : children)
    m.m_placementGroups.push_back(Placement{child, {}, {}});
  return m;
}

Mem childOf(Mem m, const MemoryId& parent) {
  m.m_placementParent = parent;
  return m;
}

// The key is taken from the memory itself, and `emplace` keeps the first of two memories with
// equal keys.
MemoryMap<NoReloc> mapOf(const std::vector<Mem>& memories) {
  MemoryMap<NoReloc> map;
  for (const Mem& m : memories)
    map.emplace(m.m_key, m);
  return map;
}

TEST(UpdateMemoryFreeList, TheFiveCases) {
  struct Row {
    bool fragments, free, groups, fixed;
    std::optional<std::vector<AddressRange>> result; // none: the link stops
  };
  // In order: an empty memory inherits; a full one keeps its empty list; one with fragments and
  // room stops the link without groups or without fixed bindings, and inherits when it has both.
  const std::vector<Row> rows{
      {false, true, true, true, std::vector{r3}},
      {true, false, true, false, std::vector<AddressRange>{}},
      {true, true, false, true, std::nullopt},
      {true, true, true, false, std::nullopt},
      {true, true, true, true, std::vector{r3}},
  };
  // Only `r3` is passed on, so a result of `r3` alone shows that the list was replaced.
  const FreeListPropagation propagation{inheritedFreeList({r1, r2, r3}), false};
  for (const Row& row : rows) {
    Mem m =
        member(key("m"), row.free ? std::vector{own} : std::vector<AddressRange>{}, row.fragments);
    if (row.groups)
      m = parentOf(m, {key("child")});
    m.m_hasFixedAddressBindings = row.fixed;
    if (!row.result) {
      EXPECT_THROW(propagation.updateMemoryFreeList(key("m"), mapOf({m})), common::MyException);
      continue;
    }
    EXPECT_EQ(propagation.updateMemoryFreeList(key("m"), mapOf({m})).at(key("m")).m_freeList,
              *row.result);
  }
}

TEST(UpdateMemoryFreeList, TheTextNamesAPlacementChildsFragments) {
  // Fragments, free room and no placement groups together lead to the stop; the flag `true` below
  // makes the text list the fragments.
  Mem m = member(key("m"), {own}, true);
  try {
    FreeListPropagation{{}, true}.updateMemoryFreeList(key("m"), mapOf({m}));
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const common::MyException& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find("update free list already done for 'm' (placement child) holds: [section "
                        "'placed'"),
              std::string::npos)
        << text;
  }
}

TEST(PropagateFreeLists, ChildrenWithoutFragmentsTakeTheLastRange) {
  const Mem top = parentOf(member(key("top"), {r1, r2, r3}), {key("a"), key("b")});
  const auto map =
      propagateFreeLists(key("top"), mapOf({top, childOf(member(key("a"), {own}, true), key("top")),
                                            childOf(member(key("b"), {own}), key("top"))}));
  // "a" holds a fragment and is skipped before the check that would stop the link, so it keeps its
  // room.
  EXPECT_EQ(map.at(key("a")).m_freeList, (std::vector{own}));
  EXPECT_EQ(map.at(key("b")).m_freeList, (std::vector{r3}));
  EXPECT_EQ(map.at(key("top")).m_freeList, (std::vector{r1, r2, r3}));

  // With neither parent nor groups there is no relative to update, and the map comes back as it
  // was.
  const Mem alone = member(key("alone"), {r1});
  EXPECT_EQ(propagateFreeLists(key("alone"), mapOf({alone})).at(key("alone")).m_freeList,
            (std::vector{r1}));
}

TEST(PropagateFreeLists, TheFirstPlacementIntoAChildClosesTheChildrenFilledBefore) {
  Mem parent = parentOf(member(key("p"), {own}, true), {key("A"), key("B"), key("C")});
  // C is not yet among the visited children, so placing into it counts as the first placement and
  // closes A and B.
  parent.m_placementGroupVisited = {key("A"), key("B")};
  const auto first =
      propagateFreeLists(key("C"), mapOf({parent, childOf(member(key("A"), {own}, true), key("p")),
                                          childOf(member(key("B"), {own}, true), key("p")),
                                          childOf(member(key("C"), {r2, r3}, true), key("p"))}));
  EXPECT_TRUE(first.at(key("A")).m_freeList.empty());
  EXPECT_TRUE(first.at(key("B")).m_freeList.empty());
  // The memory placed into is the excluded key and keeps both of its ranges.
  EXPECT_EQ(first.at(key("C")).m_freeList, (std::vector{r2, r3}));
  // A parent that holds fragments and still has room is closed.
  EXPECT_TRUE(first.at(key("p")).m_freeList.empty());
  EXPECT_EQ(first.at(key("p")).m_placementGroupVisited,
            (std::set<MemoryId>{key("A"), key("B"), key("C")}));

  // Giving A room again makes a second closing visible. C is now in the visited set, so the
  // propagation returns before clearing and A keeps `own`.
  auto reopened = first;
  reopened.at(key("A")).m_freeList = {own};
  const auto second = propagateFreeLists(key("C"), reopened);
  EXPECT_EQ(second.at(key("A")).m_freeList, (std::vector{own}));
  EXPECT_EQ(second.at(key("p")).m_placementGroupVisited,
            first.at(key("p")).m_placementGroupVisited);
}

TEST(PropagateFreeLists, TheParentTakesTheLastRangeOnlyWhenItHoldsNothing) {
  struct Row {
    bool holds;
    std::vector<AddressRange> freeList, expected;
  };
  // An empty parent inherits, a full one stays full, and one with fragments and room is closed
  // instead of reaching the check that would stop the link.
  const std::vector<Row> rows{
      {false, {own}, {r3}},
      {true, {}, {}},
      {true, {own}, {}},
  };
  for (const Row& row : rows) {
    const auto map = propagateFreeLists(
        key("c"), mapOf({parentOf(member(key("p"), row.freeList, row.holds), {key("c")}),
                         childOf(member(key("c"), {r1, r3}, true), key("p"))}));
    EXPECT_EQ(map.at(key("p")).m_freeList, row.expected) << row.holds;
  }
  // With nothing left in the memory placed into, the relatives inherit nothing.
  const auto empty =
      propagateFreeLists(key("c"), mapOf({parentOf(member(key("p"), {own}), {key("c"), key("d")}),
                                          childOf(member(key("c"), {}, true), key("p")),
                                          childOf(member(key("d"), {own}), key("p"))}));
  // The inherited list is empty here, and it still replaces `own` in both relatives, which hold
  // nothing.
  EXPECT_TRUE(empty.at(key("p")).m_freeList.empty());
  EXPECT_TRUE(empty.at(key("d")).m_freeList.empty());
}

TEST(PropagateFreeLists, AMissingMemoryStopsTheLink) {
  // The three cases miss the memory placed into, its parent and one of its children in turn.
  EXPECT_THROW(propagateFreeLists(key("none"), mapOf({})), common::MyException);
  EXPECT_THROW(propagateFreeLists(key("c"), mapOf({childOf(member(key("c"), {}), key("gone"))})),
               common::MyException);
  // A placement group naming a memory the map does not hold.
  EXPECT_THROW(propagateFreeLists(key("p"), mapOf({parentOf(member(key("p"), {r1}), {key("x")})})),
               common::MyException);
}

TEST(ClearVisitedFreeLists, EveryKeyButTheExcludedOneIndexesCounting) {
  const auto map =
      mapOf({member(key("A"), {r1}), member(indexed("A", 2), {r1}), member(key("B"), {r1})});
  // "absent" has no memory in the map and must be passed over without an error.
  const std::set<MemoryId> visited{key("A"), indexed("A", 2), key("B"), key("absent")};
  const auto cleared = clearVisitedFreeLists(key("A"), visited, map);
  EXPECT_EQ(cleared.at(key("A")).m_freeList, (std::vector{r1}));
  EXPECT_TRUE(cleared.at(indexed("A", 2)).m_freeList.empty());
  EXPECT_TRUE(cleared.at(key("B")).m_freeList.empty());
  // Excluding the indexed key leaves plain "A" open to clearing, so the comparison covers the
  // index and not just the name.
  const auto other = clearVisitedFreeLists(indexed("A", 2), visited, map);
  EXPECT_TRUE(other.at(key("A")).m_freeList.empty());
  EXPECT_EQ(other.at(indexed("A", 2)).m_freeList, (std::vector{r1}));
}

Section at(std::uint64_t location, std::uint64_t size) {
  Section s = section("s", ELFSectionType::SHT_PROGBITS, size);
  s.s_location = location;
  return s;
}

TEST(ShrinkMemories, FamilyMembersShrinkToTheirFragmentsEmptyChildrenGo) {
  Mem parent = parentOf(member(key("p"), {}), {key("a"), key("b"), key("z")});
  parent.m_range = AddressRange{0, 0xFFFF};
  Mem a = childOf(member(key("a"), {}), key("p"));
  a.m_range = AddressRange{0, 0xFFFF};
  // The fragments are out of address order, and the empty one at 0x80 must not pull the start
  // down. The span runs from 0x100 to 0x200 + 0x20 - 1 = 0x21F.
  a.m_sections = {at(0x200, 0x20), at(0x100, 0x10), at(0x80, 0)};
  Mem b = childOf(member(key("b"), {}), key("p"));
  b.m_range = AddressRange{0, 0xFFFF};
  b.m_sections = {at(0x300, 0), at(0x400, 0)};
  const Mem z = childOf(member(key("z"), {}), key("p"));
  Mem plain = member(key("plain"), {});
  plain.m_range = AddressRange{0, 0xFF};
  plain.m_sections = {at(0x10, 1)};

  const auto shrunk = shrinkMemories(mapOf({parent, a, b, z, plain}));
  EXPECT_EQ(shrunk.at(key("a")).m_range, (AddressRange{0x100, 0x21F}));
  // Only empty fragments: the range stays.
  EXPECT_EQ(shrunk.at(key("b")).m_range, (AddressRange{0, 0xFFFF}));
  EXPECT_FALSE(shrunk.contains(key("z")));
  // The entry of "z" went together with its memory; the entries of "a" and "b" stay.
  EXPECT_EQ(shrunk.at(key("p")).m_placementGroups.size(), 2u);
  // A parent without fragments is neither narrowed nor removed.
  EXPECT_EQ(shrunk.at(key("p")).m_range, (AddressRange{0, 0xFFFF}));
  // Outside a placement family the range stays, although the only fragment takes a single byte at
  // 0x10.
  EXPECT_EQ(shrunk.at(key("plain")).m_range, (AddressRange{0, 0xFF}));
}

} // namespace
} // namespace free_lists_test
} // namespace vornale::translator::linker
