/*
 * Checks the number type's text form, alone and nested in other values, then its order, its
 * wrapping conversions, and its finite and endless ranges. Range results pass through one helper
 * that turns them into plain integers, so that expected lists can be written as numbers. The cases
 * share no state.
 */
#include "object/rel_id.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ranges>
#include <vector>

namespace vornale::translator {
namespace {

// Accepts vectors and lazy views alike, since it only iterates. An endless range must be cut with
// take first, or the loop would not end.
std::vector<int> numbers(const auto& ids) {
  std::vector<int> out;
  for (RelID r : ids)
    out.push_back(r.unRelID);
  return out;
}

TEST(RelID, ShowsAsRecordParenthesisedOnlyAsConstructorArgument) {
  EXPECT_EQ(common::show(RelID{5}), "RelID {unRelID = 5}");
  EXPECT_EQ(common::show(std::optional<RelID>(RelID{255})), "Just (RelID {unRelID = 255})");
  std::string record;
  common::showRecord(record, 0, "Reloc", common::field("relID", RelID{3}));
  EXPECT_EQ(record, "Reloc {relID = RelID {unRelID = 3}}");
  EXPECT_EQ(common::show(std::vector<RelID>{{1}, {2}}),
            "[RelID {unRelID = 1},RelID {unRelID = 2}]");
}

TEST(RelID, NamesAMissingRelocationKindInTheInternalError) {
  try {
    common::internalError("unable to find relocation " + common::show(RelID{5}));
  } catch (const common::MyException& e) {
    // The stored message is the bare text; the "internal error: " prefix appears only in what().
    EXPECT_EQ(std::get<common::InternalError>(e.alternative()).message,
              "unable to find relocation RelID {unRelID = 5}");
    EXPECT_STREQ(e.what(), "internal error: unable to find relocation RelID {unRelID = 5}");
  }
}

TEST(RelID, OrdersByNumber) {
  EXPECT_LT(RelID{0}, RelID{1});
  EXPECT_LT(RelID{1}, RelID{255});
  EXPECT_EQ(RelID{7}, RelID{7});
  EXPECT_EQ(std::max(RelID{3}, RelID{200}), RelID{200});
}

TEST(RelID, ConversionAndNeighboursWrapModulo256) {
  // 300 - 256 = 44: only the low 8 bits stay.
  EXPECT_EQ(toRelID(300), RelID{44});
  EXPECT_EQ(toRelID(-1), RelID{255});
  EXPECT_EQ(toRelID(256), RelID{0});
  EXPECT_EQ(succ(RelID{255}), RelID{0});
  EXPECT_EQ(pred(RelID{0}), RelID{255});
  EXPECT_EQ(ordinal(RelID{200}), 200);
}

TEST(RelID, FiniteRangesAreFormedOnTheIntegers) {
  // Finite ranges do not wrap: 253 to 3 would need to pass 255, so a start of 250 already lies
  // behind the end.
  EXPECT_TRUE(enumFromTo(RelID{250}, RelID{3}).empty());
  EXPECT_EQ(numbers(enumFromTo(RelID{253}, RelID{255})), (std::vector<int>{253, 254, 255}));
  // The next candidate is 300, compared as an integer and so past 255; it never becomes 44.
  EXPECT_EQ(numbers(enumFromThenTo(RelID{0}, RelID{100}, RelID{255})),
            (std::vector<int>{0, 100, 200}));
  // The step is -3; after 1 comes -2, which lies below the end.
  EXPECT_EQ(numbers(enumFromThenTo(RelID{10}, RelID{7}, RelID{0})),
            (std::vector<int>{10, 7, 4, 1}));
  // With a zero step, the end decides: 3 lies behind 5 and gives an empty list, while 5 is
  // reachable from 1 only in the other sense and throws.
  EXPECT_TRUE(enumFromThenTo(RelID{5}, RelID{5}, RelID{3}).empty());
  EXPECT_THROW(enumFromThenTo(RelID{1}, RelID{1}, RelID{5}), common::ProgramError);
}

TEST(RelID, EndlessRangesPass255AndContinueWithZero) {
  EXPECT_EQ(numbers(enumFrom(RelID{254}) | std::views::take(6)),
            (std::vector<int>{254, 255, 0, 1, 2, 3}));
  // The integers are 250, 253, 256 and 259; the last two wrap to 0 and 3.
  EXPECT_EQ(numbers(enumFromThen(RelID{250}, RelID{253}) | std::views::take(4)),
            (std::vector<int>{250, 253, 0, 3}));
  // Falling ranges wrap too: the fourth integer is -1, which gives 255.
  EXPECT_EQ(numbers(enumFromThen(RelID{2}, RelID{1}) | std::views::take(4)),
            (std::vector<int>{2, 1, 0, 255}));
}

} // namespace
} // namespace vornale::translator
