/*
 * Checks the text forms of identifiers and names, the size totals per section kind, the rebuilding
 * traversal of a unit and the block-wise node buffer. Strings stand in as nodes, so a visitor's
 * calls can be logged and compared as plain text. The traversal tests share one constant unit,
 * whose fragments cover a shadow with nodes, nodes without a shadow and a shadow without nodes.
 */
#include "object/assembler/section.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using common::SectionType;
using common::options::Qualifier;

// Nodes are texts; a visitor records what it is called with.
using Node = std::string;
using Result = std::expected<Node, std::string>;

Fragment<Node> fragment(std::int64_t id, std::optional<Node> shadow, std::vector<Node> nodes) {
  // The size is the node count. Braced initializers run left to right, so nodes.size() is read
  // before the vector is moved into the last field; swapping the two would record 0.
  return Fragment<Node>{
      FragmentID{id}, {FragmentAttribute::Root}, Alignment{2}, std::move(shadow), std::nullopt,
      nodes.size(),   std::move(nodes)};
}

Section<Node> section(std::int64_t id, std::vector<Fragment<Node>> fragments,
                      SectionType type = SectionType::TEXT,
                      std::optional<Qualifier> qualifier = std::nullopt, std::uint64_t size = 0) {
  return Section<Node>{
      SectionID{id}, sectionName("s" + std::to_string(id)), type, qualifier, std::move(fragments),
      size};
}

// Section ids count from 1 in list order, because the visiting test finds a section again at index
// id - 1.
const Unit<Node> unit{
    {section(1, {fragment(1, "shadow1", {"a", "b"}), fragment(2, "shadow2", {"c"})}),
     section(2, {fragment(3, std::nullopt, {"d"}), fragment(4, "shadow4", {})})}};

TEST(Identifiers, ShowAsTheirNumberAlone) {
  EXPECT_EQ(common::show(SectionID{42}), "42");
  EXPECT_EQ(common::show(FragmentID{-3}), "-3");
  // Even at argument precedence the minus sign brings no parentheses.
  EXPECT_EQ(common::showPrec(common::appPrec, FragmentID{-3}), "-3");
}

TEST(SectionNames, ShowAsARecordParenthesisedAsAnArgument) {
  EXPECT_EQ(common::show(defaultSectionName()), "SectionName {sectionNameSymbol = \"code\"}");
  EXPECT_EQ(common::show(std::optional{absSectionName()}),
            "Just (SectionName {sectionNameSymbol = \"$Absolute\"})");
}

TEST(SectionNames, MappingTheTextGivesTheNameOfTheNewText) {
  const SectionName mapped = fmapSectionName(
      [](std::string_view text) { return std::string(text) + "_x"; }, defaultSectionName());
  EXPECT_EQ(mapped, sectionName("code_x"));
  EXPECT_NE(mapped, defaultSectionName());
}

TEST(SectionKindSizes, AddsSizesPerTypeAndQualifier) {
  EXPECT_TRUE(sectionKindSizes(std::vector<Section<Node>>{}).empty());
  const std::vector<Section<Node>> sections = {
      section(1, {}, SectionType::TEXT, std::nullopt, 10),
      section(2, {}, SectionType::DATA, std::nullopt, 4),
      section(3, {}, SectionType::TEXT, std::nullopt, 6),
      section(4, {}, SectionType::DATA, Qualifier::Near, UINT64_MAX),
      section(5, {}, SectionType::DATA, Qualifier::Near, 3)};
  // The two unqualified TEXT sections give 10 + 6 = 16. Near DATA stays apart from unqualified
  // DATA, and its sum wraps: UINT64_MAX + 3 leaves 2.
  EXPECT_EQ(sectionKindSizes(sections),
            (SectionKindSizes{{{SectionType::TEXT, std::nullopt}, 16},
                              {{SectionType::DATA, std::nullopt}, 4},
                              {{SectionType::DATA, Qualifier::Near}, 2}}));
}

TEST(VisitNodes, AnUnchangingVisitorGivesTheSameUnit) {
  const auto same = visitNodes([](const Section<Node>&, const Node& n) { return Result(n); }, unit);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, unit);
}

TEST(VisitNodes, VisitsShadowsBeforeNodesSectionBySectionWithTheOriginalSection) {
  std::vector<std::string> calls;
  const auto visited = visitNodes(
      [&](const Section<Node>& s, const Node& n) {
        // The section id in front of the node shows the order across sections as well as within
        // one.
        calls.push_back(std::to_string(s.sectionId.unSectionID) + ":" + n);
        // The section handed over is the one before the visit.
        EXPECT_EQ(s, unit.unitSections[static_cast<std::size_t>(s.sectionId.unSectionID - 1)]);
        return Result(n + "'");
      },
      unit);
  EXPECT_EQ(calls, (std::vector<std::string>{"1:shadow1", "1:a", "1:b", "1:shadow2", "1:c", "2:d",
                                             "2:shadow4"}));
  ASSERT_TRUE(visited);
  const Fragment<Node>& first = visited->unitSections[0].sectionFragments[0];
  EXPECT_EQ(first.fragmentShadow, "shadow1'");
  EXPECT_EQ(first.fragmentNodes, (std::vector<Node>{"a'", "b'"}));
  // The size is carried over from the input fragment, not counted again from the new nodes.
  EXPECT_EQ(first.fragmentSize, 2u);
  EXPECT_EQ(visited->unitSections[1].sectionFragments[0].fragmentShadow, std::nullopt);
}

TEST(VisitNodes, StopsAtTheFirstFailure) {
  std::vector<Node> calls;
  const auto visited = visitNodes(
      [&](const Section<Node>&, const Node& n) {
        calls.push_back(n);
        return n == "b" ? Result(std::unexpected("bad b")) : Result(n);
      },
      unit);
  // The failure replaces the whole result: the nodes already rebuilt are not returned.
  EXPECT_EQ(visited, (std::expected<Unit<Node>, std::string>(std::unexpected("bad b"))));
  // The node "c" and the whole second section come after "b", so the visitor never sees them.
  EXPECT_EQ(calls, (std::vector<Node>{"shadow1", "a", "b"}));
}

// Appends cross block boundaries; the fragment gets every node once, in
// order, in a vector without unused room, and the blocks are empty after.
TEST(NodeBlocks, HandOverEveryNodeInOrderInAnExactlySizedVector) {
    constexpr std::size_t block = NodeBlocks<Node>::blockSize;
  // The counts cover no block, a block one short of full, one exactly full, the first append that
  // opens a second block, and three full blocks followed by a fourth holding 5 nodes.
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, block - 1, block, block + 1,
                                  3 * block + 5}) {
    NodeBlocks<Node> blocks;
    std::vector<Node> expected;
    for (std::size_t i = 0; i < count; ++i) {
      // Longer than a short string, so that a lost move shows as an empty node.
      Node node = "node number " + std::to_string(i) + " of a long fragment";
      // Copied before the append below, which may move the node away.
      expected.push_back(node);
      // Alternating by index sends nodes through both the copying and the moving push_back within
      // the same block.
      if (i % 2 == 0)
        blocks.push_back(node);
      else
        blocks.push_back(std::move(node));
    }
    // A wrong count ends the test here, before the loop below could index past the last block.
    ASSERT_EQ(blocks.size(), count);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(blocks[i], expected[i]) << i;
    // takeAll can only be called on an rvalue, since it empties the blocks as it goes.
    const std::vector<Node> nodes = std::move(blocks).takeAll();
    EXPECT_EQ(nodes, expected) << count;
    // Holds because takeAll reserves the full count before moving any node, so the vector never
    // grows by doubling.
    EXPECT_EQ(nodes.capacity(), count);
    EXPECT_TRUE(blocks.empty());
  }
}

} // namespace
} // namespace vornale::translator::assembler
