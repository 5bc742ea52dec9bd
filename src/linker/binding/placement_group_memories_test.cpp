/*
 * Tests the three transformations of memories and their placement groups on small hand-made
 * memories. The first test turns groups into child memories, the next two split BSS off into a
 * group of its own, and the last removes grouped names from a memory's own entries. They share
 * builders that fill the fields a test does not name with fixed values, so that unwanted changes
 * to the compared fields show up.
 */
#include "linker/binding/placement_group_memories.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_group_memories_test {
namespace {

using enum SectionType;

// An empty type is enough as the template argument, since these tests need no relocation kind.
struct NoReloc {};
using Mem = Memory<NoReloc>;

MemoryId key(const std::string& name) { return MemoryId{name, std::nullopt}; }

SectionDesc entry(std::vector<Bytes> names, std::optional<Range> range = std::nullopt) {
  return SectionDesc{std::move(names), std::move(range)};
}

// Each memory gets the same range and a free list that spans all of it; only the name, kinds,
// entries and groups vary between calls.
Mem memory(const std::string& name, std::vector<SectionType> kinds,
           std::vector<SectionDesc> entries = {}, std::vector<Placement> groups = {}) {
  Mem m{};
  m.m_key = key(name);
  m.m_placementKey = PlacementKey{std::nullopt, std::move(kinds)};
  m.m_prefix = AddressPrefix{std::nullopt, std::nullopt, name};
  m.m_range = AddressRange{0x100, 0x1FF};
  m.m_freeList = {{0x100, 0x1FF}};
  m.m_sectionNames = std::move(entries);
  m.m_placementGroups = std::move(groups);
  return m;
}

Placement group(const std::string& name, std::vector<SectionType> kinds,
                std::vector<SectionDesc> entries) {
  return Placement{key(name), PlacementKey{std::nullopt, std::move(kinds)}, std::move(entries)};
}

TEST(PlacementGroupChildren, EachGroupBecomesAChildOfItsMemory) {
  EXPECT_TRUE(placementGroupChildren(std::vector<Mem>{}).empty());

  // A memory without groups, placed first: it must yield no child and must not shift the children
  // of the next one.
  const Mem plain = memory("ROM", {TEXT}, {entry({"a"})});
  Mem parent =
      memory("RAM", {DATA}, {entry({"d"})},
             {group("fast", {TEXT}, {entry({"f"})}), group("slow", {BSS}, {entry({"s"})})});
  // A value that the builder does not set, so a child can only have it by being copied from its
  // parent.
  parent.m_filler = 7;
  const auto children = placementGroupChildren(std::vector<Mem>{plain, parent});

  ASSERT_EQ(children.size(), 2u);
  const std::vector<std::tuple<std::string, SectionType, Bytes>> expected{{"fast", TEXT, "f"},
                                                                          {"slow", BSS, "s"}};
  // The key, placement key and entries come from the group, the range, free list and filler from
  // the parent. The child's own group list must be empty, and its parent key names RAM.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [name, kind, section] = expected[i];
    const Mem& child = children[i];
    EXPECT_EQ(child.m_key, key(name));
    EXPECT_EQ(child.m_placementKey, (PlacementKey{std::nullopt, {kind}}));
    EXPECT_EQ(child.m_sectionNames, std::vector<SectionDesc>{entry({section})});
    EXPECT_TRUE(child.m_placementGroups.empty());
    EXPECT_EQ(child.m_placementParent, key("RAM"));
    EXPECT_EQ(child.m_range, parent.m_range);
    EXPECT_EQ(child.m_freeList, parent.m_freeList);
    EXPECT_EQ(child.m_filler, 7);
  }
}

TEST(SplitNoBitsGroup, BssMovesToANewLastGroupOnlyBesideOtherKinds) {
  const Placement existing = group("fast", {TEXT}, {entry({"f"})});
  struct Row {
    std::vector<SectionType> kinds;
    std::vector<Placement> groups;
    std::vector<SectionType> keptKinds;
    std::vector<Placement> expectedGroups;
  };
  // The group expected when BSS occurs once: named after the memory, with no qualifier and no
  // section entries.
  const Placement noBits{key("RAM-NoBits"), PlacementKey{std::nullopt, {BSS}}, {}};
  // The first two rows have only one side of the partition filled, so the memory stays as it is; a
  // memory with BSS alone gets no group. NOINIT counts as another kind and stays behind. Two BSS
  // kinds both move, which gives {BSS, BSS}, and an existing group keeps its place before the new
  // one.
  const std::vector<Row> rows{
      {{TEXT, DATA}, {}, {TEXT, DATA}, {}},
      {{BSS}, {}, {BSS}, {}},
      {{DATA, BSS, NOINIT}, {}, {DATA, NOINIT}, {noBits}},
      {{BSS, DATA, BSS, RODATA},
       {},
       {DATA, RODATA},
       {Placement{key("RAM-NoBits"), PlacementKey{std::nullopt, {BSS, BSS}}, {}}}},
      {{DATA, BSS}, {existing}, {DATA}, {existing, noBits}},
  };
  for (const Row& row : rows) {
    const Mem split = splitNoBitsGroup(memory("RAM", row.kinds, {entry({"d"})}, row.groups));
    EXPECT_EQ(split.m_placementKey.kinds, row.keptKinds);
    EXPECT_EQ(split.m_placementGroups, row.expectedGroups);
    // The split concerns kinds only, so the memory's own section entries stay where they are.
    EXPECT_EQ(split.m_sectionNames, std::vector<SectionDesc>{entry({"d"})});
  }
}

TEST(SplitNoBitsGroup, KeepsTheSelectorAndTheInstance) {
  Mem m = memory("RAM", {BSS, DATA});
  // The instance is part of the memory's key, so the new group has to carry it beside the suffixed
  // name.
  m.m_key.instance = ScatterIdentity{3};
  m.m_placementKey.qualifier = Qualifier::Near;
  const Mem split = splitNoBitsGroup(m);
  ASSERT_EQ(split.m_placementGroups.size(), 1u);
  EXPECT_EQ(split.m_placementGroups[0].key, (MemoryId{"RAM-NoBits", ScatterIdentity{3}}));
  EXPECT_EQ(split.m_placementGroups[0].placementKey, (PlacementKey{Qualifier::Near, {BSS}}));
  // Both halves keep the Near qualifier; only the kinds are divided between them.
  EXPECT_EQ(split.m_placementKey, (PlacementKey{Qualifier::Near, {DATA}}));
}

TEST(PruneGroupedSectionNames, TheGroupWinsAndEmptiedEntriesGo) {
  const Range at = StartVal{0x40};
  struct Row {
    std::vector<SectionDesc> own;
    std::vector<Placement> groups;
    std::vector<SectionDesc> expected;
  };
  // The names are gathered over all groups, so "a" from g1 and "b" from g2 are both removed from
  // one entry.
  const std::vector<Placement> groupsAB{group("g1", {TEXT}, {entry({"a"})}),
                                        group("g2", {TEXT}, {entry({"b"})})};
  const std::vector<Row> rows{
      // Without groups nothing changes.
      {{entry({"a", "x"}, at), entry({"y"})}, {}, {entry({"a", "x"}, at), entry({"y"})}},
      // A grouped name leaves its entry, which keeps its address and order.
      {{entry({"a", "x", "b"}, at)}, groupsAB, {entry({"x"}, at)}},
      // An entry left empty is dropped; its neighbours keep their order.
      {{entry({"y"}), entry({"a", "b"}, at), entry({"z"})}, groupsAB, {entry({"y"}), entry({"z"})}},
      // Names match byte for byte: case and a trailing byte make other names.
      {{entry({"A", "a ", "a"})}, groupsAB, {entry({"A", "a "})}},
      // Every name grouped: nothing of the memory's own list remains.
      {{entry({"a"}), entry({"b", "a"})}, groupsAB, {}},
  };
  for (const Row& row : rows) {
    const Mem pruned = pruneGroupedSectionNames(memory("ROM", {TEXT}, row.own, row.groups));
    EXPECT_EQ(pruned.m_sectionNames, row.expected);
    // Pruning changes the memory's own entries only; the groups keep the names they list.
    EXPECT_EQ(pruned.m_placementGroups, row.groups);
  }
}

} // namespace
} // namespace placement_group_memories_test
} // namespace vornale::translator::linker
