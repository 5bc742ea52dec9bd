/*
 * Drives runPlacements with a first-fit engine that records its input, and checks scatterCopies
 * and frozenMemories on their own. runBoth builds the inputs and returns the recorded calls beside
 * the final memories and state, so calls[0] is the run over the scatter-to memories and calls[1]
 * the run over the rest. The engine also asks each run's generator for an instance and adds a
 * numbered warning, which shows which generator came in and that the state passes from one run to
 * the next.
 */
#include "translator/linker/placement_runs.hpp"

#include "translator/linker/placement_test_records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace testing;

Section sized(const Bytes& name, std::uint64_t size) {
  return section(name, file::elf::ELFSectionType::SHT_PROGBITS, size);
}

// Both ends of the range belong to it, so {0, 0xff} is 0x100 bytes, all of them free at first.
Mem ranged(const std::string& name, std::vector<SectionDesc> entries, AddressRange range) {
  Mem m = memoryOf(name, std::move(entries));
  m.m_range = range;
  m.m_originalRange = range;
  m.m_freeList = {range};
  return m;
}

// The target is the section name that the copy of this memory's contents gets; another memory must
// list that name to take the copy.
Mem scatterMemory(const std::string& name, std::vector<SectionDesc> entries, AddressRange range,
                  const std::string& target) {
  Mem m = ranged(name, std::move(entries), range);
  m.m_scatterTo = target;
  return m;
}

std::vector<std::string> memoryNames(const std::vector<Mem>& memories) {
  std::vector<std::string> names;
  for (const Mem& m : memories)
    names.push_back(memoryName(m));
  return names;
}

// A group shows up under a single name, so the group of m1 and m2 reads as "m1".
std::vector<Bytes> groupNames(const std::vector<SectionGroup>& groups) {
  std::vector<Bytes> names;
  for (const SectionGroup& g : groups)
    names.push_back(sectionGroupName(g));
  return names;
}

// What the engine was handed in one run.
struct EngineCall {
  std::vector<Mem> memories;
  std::vector<SectionGroup> groups;
  InstanceNumbers numbers;
  bool generatorMakesInstances;
};

// A stand-in for the engine: places every section at the start of the first
// free range of the first memory that lists its name and has room, and
// records what it was handed.
struct FirstFitEngine {
  // A pointer, because the engine is copied into a std::function and its call operator is const;
  // every copy then records into the same vector.
  std::vector<EngineCall>* calls;

  std::pair<std::vector<Mem>, PlacementState>
  operator()(const Desc&, const Desc&, std::vector<Mem> memories, std::vector<SectionGroup> groups,
             const MetaRules<NoReloc>&, const MemoryInstanceGenerator<NoReloc>& generator,
             InstanceNumbers numbers, PlacementState state) const {
    // This marked memory only probes the generator with a group it lists; it never joins the
    // memories of the run.
    Mem marked = ranged("gen", {entry({"x"})}, {0, 0xff});
    marked.m_generateInstances = true;
    const bool makes =
        generator(numbers, MemoryMap<NoReloc>{{marked.m_key, marked}}, {groupOf({sized("x", 1)})})
            .has_value();
    // Recorded before the loop below changes the memories, so a test sees the free lists as they
    // came in.
    calls->push_back(EngineCall{memories, groups, numbers, makes});
    // A section that no memory lists with enough room is left out without an error. The room is
    // last - first + 1, and the check for an empty free list must come before front() is read.
    for (const SectionGroup& group : groups)
      for (const Section& s : group.sg_sections)
        for (Mem& m : memories)
          if (hasSectionPlacementOf(s.s_header.sh_name, std::vector<Mem>{m}) &&
              !m.m_freeList.empty() &&
              m.m_freeList.front().second - m.m_freeList.front().first + 1 >= s.s_size) {
            Section placed = s;
            placed.s_location = m.m_freeList.front().first;
            m.m_sections.push_back(placed);
            // Placing 0x10 bytes in {0, 0xff} leaves {0x10, 0xff}. A range used up stays in the
            // list with first one past last, which counts as room 0.
            m.m_freeList.front().first += s.s_size;
            break;
          }
    // The call is already recorded here, so the first run warns "run 1".
    return {std::move(memories),
            addPlacementWarning(std::move(state), "run " + std::to_string(calls->size()))};
  }
};

struct Runs {
  std::vector<EngineCall> calls;
  std::pair<std::vector<Mem>, PlacementState> result;
};

// One description serves as both the plain and the bound one. The inputs hold references to these
// locals and the engine a pointer to runs.calls, all used only before the return.
Runs runBoth(const std::vector<Mem>& memories, const std::vector<SectionGroup>& groups,
             PlacementState checked = emptyPlacementState) {
  Runs runs;
  const Desc rules = description(memories);
  const MetaRules<NoReloc> hooks = noMetaRules<NoReloc>();
  runs.result = runPlacements<NoReloc>(
      FirstFitEngine{&runs.calls},
      PlacementRunInputs<NoReloc>{rules, rules, memories, groups, hooks}, std::move(checked));
  return runs;
}

TEST(PlacementRuns, WithoutScatterToTheFirstRunIsEmptyAndTheSecondTakesAll) {
  const Runs runs = runBoth(
      {ranged("rom", {entry({"a"})}, {0, 0xff}), ranged("ram", {entry({"b"})}, {0x100, 0x1ff})},
      {groupOf({sized("a", 4)}), groupOf({sized("b", 2)})});
  ASSERT_EQ(runs.calls.size(), 2u);
  // The engine is still called for the first run, with nothing to place.
  EXPECT_THAT(runs.calls[0].memories, IsEmpty());
  EXPECT_THAT(runs.calls[0].groups, IsEmpty());
  EXPECT_THAT(memoryNames(runs.calls[1].memories), ElementsAre("rom", "ram"));
  EXPECT_THAT(groupNames(runs.calls[1].groups), ElementsAre("a", "b"));
  EXPECT_THAT(memoryNames(runs.result.first), ElementsAre("rom", "ram"));
}

TEST(PlacementRuns, OnlyTheFirstRunMakesInstancesNumberedAfterItsMemories) {
  const Runs runs = runBoth({scatterMemory("code", {entry({"c"})}, {0, 0xff}, "load"),
                             scatterMemory("data", {entry({"d"})}, {0x100, 0x1ff}, "dload")},
                            {});
  ASSERT_EQ(runs.calls.size(), 2u);
  // Two scatter-to memories take part, so the first free instance number is 3.
  EXPECT_EQ(runs.calls[0].numbers, InstanceNumbers{3});
  EXPECT_TRUE(runs.calls[0].generatorMakesInstances);
  EXPECT_FALSE(runs.calls[1].generatorMakesInstances);
}

// After c takes 0x10 bytes, code would still have 0xf0 bytes for the one byte of m1; only the
// emptied free list keeps m1 out.
TEST(PlacementRuns, AFrozenFirstRunMemoryTakesNothingInTheSecondRun) {
  // The group of m1 and m2 is listed partly by the scatter-to memory, so it
  // goes to the second run, where only that memory lists m1.
  const Runs runs =
      runBoth({scatterMemory("code", {entry({"c", "m1"})}, {0, 0xff}, "load"),
               scatterMemory("idle", {entry({"i"})}, {0x800, 0x8ff}, "iload"),
               ranged("rom", {entry({"load", "m2"})}, {0x1000, 0x1fff})},
              {groupOf({sized("c", 0x10)}), groupOf({sized("m1", 1), sized("m2", 1)})},
              addPlacementError(emptyPlacementState, "checked"));
  ASSERT_EQ(runs.calls.size(), 2u);
  EXPECT_THAT(memoryNames(runs.calls[0].memories), ElementsAre("code", "idle"));
  EXPECT_THAT(groupNames(runs.calls[0].groups), ElementsAre("c"));

  // The idle memory gives no copy but still takes part, closed.
  const EngineCall& second = runs.calls[1];
  // The other memories come first, then the first-run memories in their own order; the indexes
  // below rely on this.
  EXPECT_THAT(memoryNames(second.memories), ElementsAre("rom", "code", "idle"));
  EXPECT_THAT(second.memories[1].m_freeList, IsEmpty());
  EXPECT_THAT(second.memories[2].m_freeList, IsEmpty());
  // The copy named "load" stands for code and follows the groups left over from the split. There
  // is no "iload", since idle received no section.
  EXPECT_THAT(groupNames(second.groups), ElementsAre("m1", "load"));

  const auto& [placed, state] = runs.result;
  // Still c alone: m1 was not added.
  EXPECT_EQ(placed[1].m_sections.size(), 1u);
  EXPECT_THAT(placed[2].m_sections, IsEmpty());
  std::vector<Bytes> inRom;
  for (const Section& s : placed[0].m_sections)
    inRom.push_back(s.s_header.sh_name);
  // The group holding m2 is handed in ahead of the copy, so m2 is placed first. m1 is absent
  // because rom does not list it.
  EXPECT_THAT(inRom, ElementsAre("m2", "load"));
  EXPECT_THAT(state.ps_warnings, ElementsAre("run 1", "run 2"));
  // The error from the checks stays in front of the one from the split, which is built from m1
  // alone although the group also holds m2.
  EXPECT_THAT(state.ps_errors,
              ElementsAre("checked", mixedScatterGroupError(groupOf({sized("m1", 1)}))));
}

// The children are listed as hi, then lo, both in the parent and in the vector, while lo has the
// lower address. Finding lo first in the copy therefore proves sorting by address, not by list
// order.
TEST(PlacementRuns, TwoPlacedChildrenOfOneParentGiveOneCopyInAddressOrder) {
  Mem parent = scatterMemory("p", {}, {0, 0x3ff}, "load");
  parent.m_placementGroups = {placementOf("hi", {}), placementOf("lo", {})};
  // Each child holds one section of 4 bytes at the start of its range and points to p as its
  // parent, which makes the two one family.
  const auto child = [&](const std::string& name, AddressRange range, const Bytes& placed) {
    Mem m = scatterMemory(name, {}, range, "load");
    m.m_placementParent = parent.m_key;
    Section s = sized(placed, 4);
    s.s_location = range.first;
    m.m_sections = {s};
    return m;
  };
  // A family without sections gives no copy, so one group is expected below and not two.
  Mem unplaced = scatterMemory("q", {}, {0x800, 0x8ff}, "qload");
  const std::vector<SectionGroup> copies = scatterCopies(std::vector<Mem>{
      parent, child("hi", {0x200, 0x2ff}, "h"), child("lo", {0x100, 0x1ff}, "l"), unplaced});
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_EQ(copies[0].sg_sections.size(), 2u);
  EXPECT_EQ(copies[0].sg_sections[0].s_scatterMemory->first, "lo");
  EXPECT_EQ(copies[0].sg_sections[1].s_scatterMemory->first, "hi");
  EXPECT_EQ(copies[0].sg_sections[0].s_header.sh_name, "load");
  EXPECT_FALSE(copies[0].sg_placementGroup);
}

TEST(PlacementRuns, FrozenMemoriesChangeNothingButTheFreeList) {
  Mem m = ranged("code", {entry({"c"})}, {0, 0xff});
  m.m_sections = {sized("c", 1)};
  // Works on a copy, so that m keeps the values to compare with.
  const std::vector<Mem> frozen = frozenMemories(std::vector<Mem>{m});
  ASSERT_EQ(frozen.size(), 1u);
  EXPECT_THAT(frozen[0].m_freeList, IsEmpty());
  EXPECT_EQ(frozen[0].m_range, m.m_range);
  EXPECT_EQ(frozen[0].m_sections.size(), 1u);
}

} // namespace
} // namespace vornale::translator::linker
