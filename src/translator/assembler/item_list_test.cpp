#include "translator/assembler/item_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {
namespace {

// Items that own memory, so that a copy or a release that goes wrong shows
// under the sanitizers and as wrong contents.
std::vector<std::string> sampleItems(std::size_t count) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < count; ++i)
    items.push_back("an item long enough to own its text " + std::to_string(i));
  return items;
}

// Every way of building, copying, moving and assigning a list keeps its
// items in order.
TEST(ItemList, KeepsItsItemsInOrderThroughCopiesMovesAndAssignments) {
  for (const std::size_t count : {0u, 1u, 2u, 7u}) {
    const std::vector<std::string> expected = sampleItems(count);
    const ItemList<std::string> built(expected);
    EXPECT_TRUE(std::ranges::equal(built, expected)) << count;
    EXPECT_EQ(built.size(), count);
    EXPECT_EQ(built.empty(), count == 0);
    std::vector<std::string> source = expected;
    const ItemList<std::string> fromMoved(std::move(source));
    EXPECT_EQ(fromMoved, built) << count;

    ItemList<std::string> copied(built);
    EXPECT_EQ(copied, built) << count;
    ItemList<std::string> moved(std::move(copied));
    EXPECT_EQ(moved, built) << count;
    EXPECT_TRUE(copied.empty()) << count;

    for (const std::size_t before : {0u, 3u}) {
      ItemList<std::string> target(sampleItems(before));
      target = built;
      EXPECT_EQ(target, built) << count << " over " << before;
      ItemList<std::string> other(sampleItems(before));
      other = std::move(target);
      EXPECT_EQ(other, built) << count << " over " << before;
      EXPECT_TRUE(target.empty());
    }
    ItemList<std::string> self(built);
    const ItemList<std::string>& same = self;
    self = same;
    EXPECT_EQ(self, built) << count;
  }
  EXPECT_EQ(ItemList<std::string>({"a", "b"}), ItemList<std::string>(std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(ItemList<std::string>({"a", "b"}) == ItemList<std::string>({"a"}));
}

// Items change where they stand; the list keeps its length.
TEST(ItemList, ItemsChangeInPlace) {
  ItemList<std::string> list{"one", "two"};
  for (std::string& item : list)
    item += "!";
  list.back() += "?";
  EXPECT_EQ(list, (ItemList<std::string>{"one!", "two!?"}));
  EXPECT_EQ(list.front(), "one!");
  EXPECT_EQ(list[1], "two!?");
}

// An item that fails to copy leaves nothing behind and the failure goes to
// the caller.
TEST(ItemList, AFailedCopyReleasesWhatItBuilt) {
  struct Fragile {
    std::shared_ptr<int> held = std::make_shared<int>(0);
    Fragile() = default;
    Fragile(const Fragile& other) : held(other.held) {
      if (*held == 1)
        throw std::runtime_error("no copy");
    }
  };
  std::vector<Fragile> items(3);
  *items[2].held = 1;
  EXPECT_THROW({ const ItemList<Fragile> copy(items); }, std::runtime_error);
  for (const Fragile& item : items)
    EXPECT_EQ(item.held.use_count(), 1);
}

} // namespace
} // namespace vornale::translator::assembler
