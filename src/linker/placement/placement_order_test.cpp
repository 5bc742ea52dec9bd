/*
 * Checks the placement order by giving groups distinct names and comparing the sequence of names
 * that comes out. Most cases go through the helper `ordered`, which builds the rules and the
 * memory map and calls `orderGroupsForPlacement`; the hook and the empty group are tested with
 * direct calls. Sizes are chosen so that footprint alone would give a different sequence wherever
 * another rule is under test.
 */
#include "linker/placement/placement_order.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_order_test {
namespace {

using namespace testing;

// The placement groups list no entries, so being in one gives a section no priority by itself.
const Placement pgK = placementOf("K", {}), pgJ = placementOf("J", {});
// `RangeVal::of` is dereferenced unchecked, so the bounds have to form a valid range.
const Range window = *RangeVal::of(0x100, 0x1FF);

std::vector<Bytes> ordered(const std::vector<Mem>& memories,
                           const std::vector<SectionGroup>& groups,
                           std::set<Bytes> priorityNames = {},
                           const PlacementTestOptions& options = {}) {
  MetaRules<NoReloc> rules = noMetaRules<NoReloc>();
  rules.priorityPlaceSections = std::move(priorityNames);
  return groupNames(orderGroupsForPlacement(options, rules, testMemoryMap(memories), groups));
}

// By footprint the grouped ones run w1, w2, w3. Collecting puts J before K and reverses the order
// within K, giving w2, w3, w1. The ungrouped large and small precede them although they are far
// smaller.
TEST(OrderGroupsForPlacement, WithoutPriorityOrdersByFootprintThenByPlacementGroup) {
  EXPECT_EQ(ordered({memoryOf("m")}, {sized("w1", 50, pgK), sized("small", 1), sized("w2", 40, pgJ),
                                      sized("large", 9), sized("w3", 30, pgK)}),
            (std::vector<Bytes>{"large", "small", "w2", "w3", "w1"}));
}

// Each row sets p against the much larger o of 100 bytes, so p can come first only through
// priority.
TEST(OrderGroupsForPlacement, PriorityComesFromQualifyingEntries) {
  const Section shadowOfP = section("p-shadow");
  // `smallFirst` tells whether p is expected to have priority.
  struct Row {
    const char* what;
    std::vector<Mem> memories;
    std::set<Bytes> priorityNames;
    Section small;
    bool smallFirst;
  };
  // The rows for a `StartVal`, for an entry without a window and for a priority name that no entry
  // lists are the negative cases; there footprint decides and o leads.
  const std::vector<Row> rows{
      {"a window Range", {memoryOf("m", {entry({"p"}, window)})}, {}, section("p"), true},
      {"a StartVal window",
       {memoryOf("m", {entry({"p"}, StartVal{0x100})})},
       {},
       section("p"),
       false},
      {"no window", {memoryOf("m", {entry({"p"})})}, {}, section("p"), false},
      {"a priority name", {memoryOf("m", {entry({"p"})})}, {"p"}, section("p"), true},
      {"a priority name elsewhere in the entry",
       {memoryOf("m", {entry({"p", "b"})})},
       {"b"},
       section("p"),
       true},
      {"a priority name that no entry lists",
       {memoryOf("m", {entry({"p"})})},
       {"q"},
       section("p"),
       false},
      {"a prioritised shadow",
       {memoryOf("m", {entry({"p-shadow"}, window)})},
       {},
       shadowedBy(section("p"), {shadowOfP}),
       true},
      {"an entry of a placement group",
       {memoryOf("m", {}, {placementOf("g", {entry({"p"}, window)})})},
       {},
       section("p"),
       true},
  };
  for (const Row& row : rows) {
    const SectionGroup small{{alignedTo(row.small, 1)}, std::nullopt};
    const std::vector<Bytes> expected =
        row.smallFirst ? std::vector<Bytes>{"p", "o"} : std::vector<Bytes>{"o", "p"};
    EXPECT_EQ(ordered(row.memories, {small, sized("o", 100)}, row.priorityNames), expected)
        << row.what;
  }
}

// Within a placement group the earlier order comes out reversed, so a priority section ends up
// last.
TEST(OrderGroupsForPlacement, ReversesTheOrderWithinAPlacementGroup) {
  const Mem m = memoryOf("m", {entry({"p"}, window)});
  // Priority first gives p, o; collecting the group turns this into o, p.
  EXPECT_EQ(ordered({m}, {sized("p", 1, pgK), sized("o", 100, pgK)}),
            (std::vector<Bytes>{"o", "p"}));
  EXPECT_EQ(ordered({m}, {sized("sixteen", 15, pgK), sized("eight", 7, pgK)}),
            (std::vector<Bytes>{"eight", "sixteen"}));
  // The same sizes without a placement group keep the larger one first, so the reversal belongs to
  // the collecting step.
  EXPECT_EQ(ordered({m}, {sized("sixteen", 15), sized("eight", 7)}),
            (std::vector<Bytes>{"sixteen", "eight"}));
  // Equal footprints keep their input order in the sort, and the reversal then swaps them.
  EXPECT_EQ(ordered({m}, {sized("first", 7, pgK), sized("second", 7, pgK)}),
            (std::vector<Bytes>{"second", "first"}));
}

TEST(OrderGroupsForPlacement, RawImagesPutProgramBitsFirstAmongGroupedOnly) {
  // Collected in reverse, the grouped NOBITS group leads unless program bits
  // go first; the ungrouped groups keep their footprint order either way.
  const std::vector<SectionGroup> groups{
      sized("bits", 40, pgK), sized("nobits", 30, pgK, ELFSectionType::SHT_NOBITS),
      sized("free-nobits", 20, std::nullopt, ELFSectionType::SHT_NOBITS), sized("free-bits", 10)};
  // Only the last two names differ between the expectations: free-nobits stays ahead of free-bits,
  // 20 against 10 bytes, even when program bits lead the grouped part.
  const std::vector<Bytes> bitsFirst{"free-nobits", "free-bits", "bits", "nobits"};
  const std::vector<Bytes> kept{"free-nobits", "free-bits", "nobits", "bits"};
  const auto options = [](std::optional<OutputFormat> main, std::vector<OutputFormat> extra,
                          bool noMerge) {
    PlacementTestOptions o{};
    o._optOutputFormat = main;
    o._optExtraOutputFormats = std::move(extra);
    o._optNoMergeRawMemories = noMerge;
    return o;
  };
  struct Row {
    const char* what;
    PlacementTestOptions options;
    std::vector<Bytes> expected;
  };
  // One raw format among the extra ones is enough, whatever the main format is. Turning merging
  // off outweighs a raw main format.
  const std::vector<Row> rows{
      {"Raw among the extra formats only",
       options(OutputFormat::IntelHex, {OutputFormat::Raw}, false), bitsFirst},
      {"PRG as the main format", options(OutputFormat::PRG, {}, false), bitsFirst},
      {"merging turned off", options(OutputFormat::Raw, {}, true), kept},
      {"no raw format", options(OutputFormat::IntelHex, {OutputFormat::Mod1File}, false), kept},
      {"no format at all", options(std::nullopt, {}, false), kept},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ordered({memoryOf("m")}, groups, {}, row.options), row.expected) << row.what;
}

TEST(OrderGroupsForPlacement, TheHookOrdersOnlyTheGroupedGroups) {
  MetaRules<NoReloc> rules = noMetaRules<NoReloc>();
  std::vector<Bytes> handed;
  // Records what it is handed and reverses it, so the test sees both the hook's input and that its
  // result is used.
  rules.orderSectionGroups = [&](std::vector<SectionGroup> groups) {
    handed = groupNames(groups);
    std::ranges::reverse(groups);
    return groups;
  };
  const auto result =
      orderGroupsForPlacement(PlacementTestOptions{}, rules, testMemoryMap({memoryOf("m")}),
                              {sized("w1", 1, pgK), sized("free", 1), sized("w2", 1, pgJ)});
  // The hook gets w2 before w1, as J is collected before K, and is not given the ungrouped group.
  // After its reversal the result is free, w1, w2.
  EXPECT_EQ(handed, (std::vector<Bytes>{"w2", "w1"}));
  EXPECT_EQ(groupNames(result), (std::vector<Bytes>{"free", "w1", "w2"}));
}

// A search over no sections finds no match, so the empty group falls into the second part even
// though it was listed first.
TEST(SplitByPriority, AGroupWithoutSectionsHasNoPriority) {
  const PlacementPriority priority(testMemoryMap({memoryOf("m", {entry({"p"}, window)})}),
                                   std::set<Bytes>{});
  const auto [first, rest] = splitByPriority(priority, {groupOf({}), groupOf({section("p")})});
  EXPECT_EQ(groupNames(first), (std::vector<Bytes>{"p"}));
  EXPECT_EQ(rest.size(), 1u);
}

} // namespace
} // namespace placement_order_test
} // namespace vornale::translator::linker
