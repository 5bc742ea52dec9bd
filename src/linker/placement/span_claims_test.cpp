/*
 * Checks the two list edits made when a section group is placed: cutting its span out of the free
 * ranges and inserting its sections into the ordered list. Both functions change their argument,
 * so the row loops hand them a fresh list for each row and compare the whole list afterwards,
 * which also shows that neighbouring elements stay as they were.
 */
#include "linker/placement/span_claims.hpp"

#include "linker/placement/placement_test_records.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace span_claims_test {
namespace {

using namespace testing;
using FreeList = std::vector<AddressRange>;

TEST(ClaimSpan, CutsTheSpanOutOfTheFirstRangeHoldingIt) {
  struct Row {
    FreeList freeList;
    std::uint64_t first, last;
    std::optional<FreeList> claimed;
  };
  const FreeList one{{0x100, 0x1FF}};
  // An empty optional means the claim must fail. A span that sticks out at one end, such as
  // 0x0F0..0x10F, fails although part of it is free. The last row leaves just the top address, so
  // the new start is computed without wrapping.
  const std::vector<Row> rows{
      {one, 0x100, 0x17F, FreeList{{0x180, 0x1FF}}},
      {one, 0x180, 0x1FF, FreeList{{0x100, 0x17F}}},
      {one, 0x140, 0x15F, FreeList{{0x100, 0x13F}, {0x160, 0x1FF}}},
      {one, 0x100, 0x1FF, FreeList{}},
      {one, 0x0F0, 0x10F, std::nullopt},
      {one, 0x1F0, 0x20F, std::nullopt},
      {{}, 0x100, 0x100, std::nullopt},
      {{{0x10, 0x1F}, {0x100, 0x1FF}, {0x300, 0x3FF}},
       0x100,
       0x10F,
       FreeList{{0x10, 0x1F}, {0x110, 0x1FF}, {0x300, 0x3FF}}},
      {{{0x10, 0x1F}, {0x42, 0x42}, {0x300, 0x3FF}},
       0x42,
       0x42,
       FreeList{{0x10, 0x1F}, {0x300, 0x3FF}}},
      // Only the first range that holds the span is cut; the list is not
      // sorted first.
      {{{0x300, 0x3FF}, {0x100, 0x3FF}}, 0x300, 0x30F, FreeList{{0x310, 0x3FF}, {0x100, 0x3FF}}},
      {{{0x0, 0xFFFFFFFFFFFFFFFF}},
       0x0,
       0xFFFFFFFFFFFFFFFE,
       FreeList{{0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF}}},
  };
  for (const Row& row : rows) {
    FreeList freeList = row.freeList;
    EXPECT_EQ(claimSpan(freeList, row.first, row.last), row.claimed.has_value())
        << std::hex << row.first << ".." << row.last;
    // For a failed claim the expected list is the row's own input, so a partial cut would show up
    // here.
    EXPECT_EQ(freeList, row.claimed.value_or(row.freeList)) << std::hex << row.first;
  }
}

Section at(const Bytes& name, std::uint64_t location) {
  Section s = section(name, ELFSectionType::SHT_PROGBITS, 1);
  s.s_location = location;
  return s;
}

std::vector<std::pair<Bytes, std::uint64_t>> layout(const std::vector<Section>& sections) {
  std::vector<std::pair<Bytes, std::uint64_t>> out;
  for (const Section& s : sections)
    out.emplace_back(s.s_header.sh_name, s.s_location);
  return out;
}

TEST(MergePlacedSections, KeepsTheListAscendingWithPlacedSectionsFirstAtEqualAddresses) {
  struct Row {
    std::vector<Section> placed;
    std::vector<std::pair<Bytes, std::uint64_t>> merged;
  };
  // The placed sections need not be sorted: r at 0x120 comes last in its row yet lands between a
  // and b, while p and q stay in that order before b at 0x180.
  const std::vector<Row> rows{
      {{at("p", 0x140)}, {{"a", 0x100}, {"p", 0x140}, {"b", 0x180}}},
      {{at("p", 0x100)}, {{"p", 0x100}, {"a", 0x100}, {"b", 0x180}}},
      {{at("p", 0x200)}, {{"a", 0x100}, {"b", 0x180}, {"p", 0x200}}},
      {{at("p", 0x80)}, {{"p", 0x80}, {"a", 0x100}, {"b", 0x180}}},
      {{at("p", 0x180), at("q", 0x180), at("r", 0x120)},
       {{"a", 0x100}, {"r", 0x120}, {"p", 0x180}, {"q", 0x180}, {"b", 0x180}}},
      {{}, {{"a", 0x100}, {"b", 0x180}}},
  };
  for (const Row& row : rows) {
    std::vector<Section> sections{at("a", 0x100), at("b", 0x180)};
    mergePlacedSections(sections, row.placed);
    EXPECT_EQ(layout(sections), row.merged);
  }
}

} // namespace
} // namespace span_claims_test
} // namespace vornale::translator::linker
