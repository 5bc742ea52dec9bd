/*
 * Checks how groups named by entries with a fixed start are taken from the waiting list, handed to
 * an engine and sorted into placed, not placed and remaining. Some cases pass a scripted engine
 * that records its calls and gives one canned answer, so the choice and order of runs can be
 * checked without real placement. The others run the search engine itself, where addresses, free
 * lists and overlap texts matter. Memories come from `wide`, whose single free range covers the
 * starts used here.
 */
#include "linker/placement/fixed_address_placement.hpp"

#include "linker/placement/placement_engine_calls.hpp"
#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace fixed_address_placement_test {
namespace {

using namespace testing;

using Pass = FixedAddressPass<NoReloc>;
using Outcome = std::optional<RunOutcome<NoReloc>>;

// Range, original range and free list all get the same 0 to 0xFFFF, both ends included, so a start
// such as 0x1000 lies in free space and the end of the memory is a known limit.
Mem wide(const std::string& name, std::vector<SectionDesc> entries,
         std::vector<Placement> groups = {}) {
  Mem m = memoryOf(name, std::move(entries), std::move(groups));
  m.m_range = m.m_originalRange = AddressRange{0, 0xFFFF};
  m.m_freeList = {{0, 0xFFFF}};
  return m;
}

// The `StartVal` is what makes an entry count as fixed; an entry with a range or with no address
// leaves its groups waiting, as the first test shows.
SectionDesc at(std::vector<Bytes> names, std::uint64_t start) {
  return entry(std::move(names), StartVal{start});
}

// Each run the engine is asked to place: its names, its start and memory.
struct Asked {
  std::vector<Bytes> names;
  std::uint64_t start;
  std::string memory;
  // With equality over all three fields, one comparison of the recorded list checks the number,
  // order and content of the calls.
  bool operator==(const Asked&) const = default;
};

// An engine that answers every run alike and records what it was asked.
PlaceGroupsAt<NoReloc> answering(const std::function<Outcome(const MemoryMap<NoReloc>&)>& answer,
                                 std::vector<Asked>& asked) {
  // `asked` is held by reference and must outlive the returned engine, while `answer` is copied
  // into it.
  return [&asked, answer](const std::vector<SectionGroup>& run, std::uint64_t start,
                          const MemoryId& key, const MemoryMap<NoReloc>& memories) {
    // The call is recorded before the answer is given, so a refused run appears in the list as
    // well.
    asked.push_back({groupNames(run), start, key.name});
    return answer(memories);
  };
}

// Hands back the memory map unchanged, so no section is added and no free range shrinks; tests
// using it can check the calls and the split of the groups, but not addresses.
const auto fits = [](const MemoryMap<NoReloc>& m) { return Outcome{PlacedAt<NoReloc>{0, m}}; };
const auto nowhere = [](const MemoryMap<NoReloc>&) { return Outcome{}; };
// Unlike `nowhere`, this is an optional that holds a value. Both leave the run not placed, but
// this one also draws the message about shadowing sections.
const auto retry = [](const MemoryMap<NoReloc>&) { return Outcome{RetryFrom{0x2000}}; };

Pass pass(const PlaceGroupsAt<NoReloc>& engine, const std::vector<Mem>& memories,
          const std::vector<SectionGroup>& groups) {
  return placeFixedAddressGroups(engine, testMemoryMap(memories), groups);
}

TEST(PlaceFixedAddressGroups, WithoutFixedEntriesChangesNothing) {
  std::vector<Asked> asked;
  const std::vector<Mem> memories{
      wide("m", {entry({"a"}), entry({"b"}, *RangeVal::of(0x100, 0x1FF))})};
  // The waiting order is the reverse of the entry order, so the expected "b", "a" shows that
  // untouched groups keep their own order.
  const Pass result = pass(answering(fits, asked), memories, {sized("b", 1), sized("a", 1)});
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(result.notPlaced.empty());
  EXPECT_EQ(groupNames(result.remaining), (std::vector<Bytes>{"b", "a"}));
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(result.memories.at(key("m")).m_hasFixedAddressBindings);
}

TEST(PlaceFixedAddressGroups, TakesTheNamedGroupsInTheOrderOfTheNames) {
  struct Row {
    const char* what;
    std::vector<Mem> memories;
    std::vector<SectionGroup> waiting;
    std::vector<Asked> asked;
    std::vector<Bytes> remaining;
  };
  // Where two entries name one group, the entry visited first takes it and the other leads to no
  // call: memory A is asked although B comes first in the list, and within one memory the entry at
  // 0x3000 wins over the earlier one at 0x1000.
  const std::vector<Row> rows{
      {"no group named", {wide("m", {at({"q"}, 0x1000)})}, {sized("a", 1)}, {}, {"a"}},
      {"the order of the names",
       {wide("m", {at({"b", "a"}, 0x1000)})},
       {sized("a", 1), sized("x", 1), sized("b", 1)},
       {{{"b", "a"}, 0x1000, "m"}},
       {"x"}},
      {"two groups of one name, in waiting order",
       {wide("m", {at({"a"}, 0x1000)})},
       {sized("a", 1), sized("x", 1), sized("a", 2)},
       {{{"a", "a"}, 0x1000, "m"}},
       {"x"}},
      {"a name listed twice takes its group once",
       {wide("m", {at({"a", "b", "a"}, 0x1000)})},
       {sized("a", 1), sized("b", 1)},
       {{{"a", "b"}, 0x1000, "m"}},
       {}},
      {"the lower memory key takes a group named twice",
       {wide("B", {at({"a"}, 0x2000)}), wide("A", {at({"a"}, 0x1000)})},
       {sized("a", 1)},
       {{{"a"}, 0x1000, "A"}},
       {}},
      {"the later entry of one memory takes it first",
       {wide("m", {at({"a"}, 0x1000), at({"a"}, 0x3000)})},
       {sized("a", 1)},
       {{{"a"}, 0x3000, "m"}},
       {}},
      {"a group without sections matches no name",
       {wide("m", {at({""}, 0x1000)})},
       {groupOf({})},
       {},
       {""}},
  };
  for (const Row& row : rows) {
    // A fresh list for each row; otherwise the calls of earlier rows would be compared too.
    std::vector<Asked> asked;
    const Pass result = pass(answering(fits, asked), row.memories, row.waiting);
    EXPECT_EQ(asked, row.asked) << row.what;
    EXPECT_EQ(groupNames(result.remaining), row.remaining) << row.what;
    EXPECT_TRUE(result.notPlaced.empty()) << row.what;
    EXPECT_TRUE(result.messages.empty()) << row.what;
  }
}

TEST(PlaceFixedAddressGroups, APlacedRunMarksItsMemoryAndHandsOnItsFreeList) {
  const Mem parent = wide("p", {at({"a"}, 0x1000)}, {placementOf("child", {})});
  Mem child = wide("child", {});
  // Emptied so that free ranges found here afterwards must come from the parent and not from
  // `wide`.
  child.m_freeList = {};
  const Pass result = placeFixedAddressGroups(searchEngine<NoReloc>().placeGroupsAt,
                                              testMemoryMap({parent, child}), {sized("a", 0x10)});
  EXPECT_TRUE(result.notPlaced.empty());
  EXPECT_TRUE(result.messages.empty());
  const Mem& placed = result.memories.at(key("p"));
  EXPECT_TRUE(placed.m_hasFixedAddressBindings);
  // Size 0x10 at 0x1000 fills 0x1000 to 0x100F and splits the free range in two. The child
  // receives both parts, unlike in `propagateFreeLists`, which hands on the last range alone.
  const std::vector<AddressRange> left{{0, 0xFFF}, {0x1010, 0xFFFF}};
  EXPECT_EQ(placed.m_freeList, left);
  // An ASSERT leaves the test on failure, so `front` below is not called on an empty vector.
  ASSERT_EQ(placed.m_sections.size(), 1u);
  EXPECT_EQ(placed.m_sections.front().s_location, 0x1000u);
  EXPECT_EQ(result.memories.at(key("child")).m_freeList, left);
}

TEST(MarkFixedBinding, GroupsWithoutAMemoryArePassedOver) {
  const Mem parent = wide("p", {}, {placementOf("absent", {}), placementOf("child", {})});
  Mem child = wide("child", {});
  child.m_freeList = {};
  // "absent" is listed before "child", so this also shows that a group without a memory does not
  // end the walk over the groups.
  const auto marked = markFixedBinding(key("p"), testMemoryMap({parent, child}));
  EXPECT_TRUE(marked.at(key("p")).m_hasFixedAddressBindings);
  EXPECT_EQ(marked.at(key("child")).m_freeList, parent.m_freeList);
  EXPECT_FALSE(marked.contains(key("absent")));
  // An unknown key neither throws nor adds an entry.
  EXPECT_EQ(markFixedBinding(key("none"), testMemoryMap({child})).size(), 1u);
}

TEST(PlaceFixedAddressGroups, AMisalignedStartIsReportedInDecimal) {
  // The start 0x1002 leaves remainder 2 when divided by 4, so the next aligned address is 0x1004.
  // The alignment text prints the start in decimal, 4098, while the shadow text prints it in
  // hexadecimal without a prefix, 1002.
  const SectionGroup aligned4{{alignedTo(section("a", ELFSectionType::SHT_PROGBITS, 4), 4)},
                              std::nullopt};
  const std::vector<Mem> memories{wide("m", {at({"a"}, 0x1002)})};
  const std::string misaligned =
      "section a to be placed at 4098, cannot be placed there due to its alignment";
  const std::string shadows =
      "unable to place sections (a) at 1002 due to that shadowing sections cannot be satisfied";

  // With the real engine the alignment text is only a note: the section still lands at 0x1004 and
  // nothing is reported as not placed.
  const Pass placed = placeFixedAddressGroups(searchEngine<NoReloc>().placeGroupsAt,
                                              testMemoryMap(memories), {aligned4});
  ASSERT_EQ(placed.memories.at(key("m")).m_sections.size(), 1u);
  EXPECT_EQ(placed.memories.at(key("m")).m_sections.front().s_location, 0x1004u);
  EXPECT_TRUE(placed.notPlaced.empty());
  EXPECT_EQ(placed.messages, std::vector<std::string>{misaligned});

  std::vector<Asked> asked;
  const Pass retried = pass(answering(retry, asked), memories, {aligned4});
  EXPECT_EQ(groupNames(retried.notPlaced), std::vector<Bytes>{"a"});
  // Within one run the alignment note comes before the shadow text.
  EXPECT_EQ(retried.messages, (std::vector<std::string>{misaligned, shadows}));
  EXPECT_FALSE(retried.memories.at(key("m")).m_hasFixedAddressBindings);

  // The alignment note appears whatever the engine answers. `asked` still holds the call of the
  // previous pass, which does no harm because it is not compared here.
  const Pass failed = pass(answering(nowhere, asked), memories, {aligned4});
  EXPECT_EQ(groupNames(failed.notPlaced), std::vector<Bytes>{"a"});
  EXPECT_EQ(failed.messages, std::vector<std::string>{misaligned});
}

TEST(PlaceFixedAddressGroups, ARunThatFitsNowhereGivesNoMessage) {
  std::vector<Asked> asked;
  const Pass result = pass(answering(nowhere, asked), {wide("m", {at({"a"}, 0x1000)})},
                           {sized("a", 1), sized("x", 1)});
  // "a" was taken by an entry and moves to the groups not placed; "x" is named by no entry and
  // stays in the waiting part.
  EXPECT_EQ(groupNames(result.notPlaced), std::vector<Bytes>{"a"});
  EXPECT_EQ(groupNames(result.remaining), std::vector<Bytes>{"x"});
  EXPECT_TRUE(result.messages.empty());
  EXPECT_FALSE(result.memories.at(key("m")).m_hasFixedAddressBindings);
}

// A's run places the shadow of its section where it wants it in B; B's run
// from there then finds its span held by the shadow and says so.
TEST(PlaceFixedAddressGroups, ARunOverAShadowNamesTheShadow) {
  // Four bytes with alignment 1, so that a piece started at 0x100 covers exactly 0x100 to 0x103
  // and no alignment note mixes into the messages.
  const auto piece = [](const Bytes& name, std::uint16_t index) {
    Section s = alignedTo(fragment(name, 1, index), 1);
    s.s_size = 4;
    return s;
  };
  // The key order matters: A is handled before B, so the shadow already holds 0x100 to 0x103 of B
  // when "c" asks for the same start.
  const std::vector<Mem> memories{wide("A", {at({"own"}, 0x100)}),
                                  wide("B", {at({"c"}, 0x100), entry({"sh"})})};
  const Pass result = placeFixedAddressGroups(
      searchEngine<NoReloc>().placeGroupsAt, testMemoryMap(memories),
      {groupOf({shadowedBy(piece("own", 1), {piece("sh", 2)})}), groupOf({piece("c", 3)})});
  EXPECT_EQ(groupNames(result.notPlaced), std::vector<Bytes>{"c"});
  EXPECT_EQ(result.messages,
            std::vector<std::string>{"section 'c' at 100-103 would overlap section 'sh' at "
                                     "100-103 of memory 'B', the shadow of section 'own'"});
  // Where nothing holds the span, a run that fits nowhere still gives none.
  const Pass apart = placeFixedAddressGroups(
      searchEngine<NoReloc>().placeGroupsAt,
      testMemoryMap(
          {wide("A", {at({"own"}, 0x100)}), wide("B", {at({"c"}, 0xFFFE), entry({"sh"})})}),
      {groupOf({shadowedBy(piece("own", 1), {piece("sh", 2)})}), groupOf({piece("c", 3)})});
  // From 0xFFFE four bytes would reach 0x10001, beyond the end of the memory at 0xFFFF. The run
  // fails for lack of room and not because of the shadow, so no text names one.
  EXPECT_EQ(groupNames(apart.notPlaced), std::vector<Bytes>{"c"});
  EXPECT_TRUE(apart.messages.empty());
}

TEST(PlaceFixedAddressGroups, OrdersRunsNotPlacedAndMessagesAcrossMemoriesAndEntries) {
  std::vector<Asked> asked;
  const std::vector<Mem> memories{wide("A", {at({"a1"}, 0x10), at({"a2"}, 0x20)}),
                                  wide("B", {at({"b"}, 0x30)})};
  const Pass result =
      pass(answering(retry, asked), memories, {sized("b", 1), sized("a1", 1), sized("a2", 1)});
  // The groups not placed follow the order of the runs: memory A before B, and in A the later
  // entry first.
  EXPECT_EQ(groupNames(result.notPlaced), (std::vector<Bytes>{"a2", "a1", "b"}));
  const auto shadowText = [](const std::string& name, const std::string& address) {
    return "unable to place sections (" + name + ") at " + address +
           " due to that shadowing sections cannot be satisfied";
  };
  // The messages come in the reverse order of the runs, the last run first, so this list cannot be
  // matched by position with the groups not placed.
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{shadowText("b", "30"), shadowText("a1", "10"),
                                      shadowText("a2", "20")}));
}

} // namespace
} // namespace fixed_address_placement_test
} // namespace vornale::translator::linker
