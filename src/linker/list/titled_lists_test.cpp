/*
 * Checks the shortening of long lists and the layout of the result. render() runs titledList over
 * numbered items and records both the text and the number of formatter calls, and expected()
 * builds the same text by hand for comparison.
 */
#include "linker/list/titled_lists.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace titled_lists_test {
namespace {

using common::options::Verbosity;
namespace pretty = common::pretty;

// The numbers run from 1 to count, so a shortened list is expected to show exactly numbers(8).
std::vector<int> numbers(int count) {
  std::vector<int> items(static_cast<std::size_t>(count));
  std::iota(items.begin(), items.end(), 1);
  return items;
}

// The list laid out with its title at column 0, and how many items the
// formatter was asked for.
struct Rendered {
  std::string text;
  int formatted = 0;
};

Rendered render(Verbosity verbosity, int count) {
  Rendered rendered;
  const auto list = titledList(
      verbosity, "Defines:",
      [&](int item) {
        // titledList calls the formatter while it builds the document, so the count is final
        // before the text is laid out.
        ++rendered.formatted;
        return pretty::text("item" + std::to_string(item));
      },
      numbers(count));
  // For an empty list there is no document, and the text stays empty.
  if (list)
    rendered.text = pretty::showPretty(*list);
  return rendered;
}

std::string expected(std::vector<int> shown, std::optional<int> more) {
  std::string text = "Defines:";
  for (int item : shown)
    text += "\n    item" + std::to_string(item);
  if (more)
    text += "\n    ... " + std::to_string(*more) + " more";
  return text;
}

TEST(TitledList, ShowsLongListsShortenedUnlessVerbose) {
  struct Case {
    Verbosity verbosity;
    int count;
    int shown;
    std::optional<int> more;
  };
  // 12 and 13 lie on either side of the limit: the first is shown whole, the second as 8 items
  // with 5 left over. Silent shortens just as normal output does; only Verbose shows all 100.
  const std::vector<Case> cases{
      {Verbosity::NormalOutput, 1, 1, std::nullopt},
      {Verbosity::NormalOutput, 12, 12, std::nullopt},
      {Verbosity::NormalOutput, 13, 8, 5},
      {Verbosity::NormalOutput, 1000, 8, 992},
      {Verbosity::Verbose, 100, 100, std::nullopt},
      {Verbosity::Silent, 100, 8, 92},
  };
  for (const Case& c : cases) {
    const Rendered rendered = render(c.verbosity, c.count);
    EXPECT_EQ(rendered.text, expected(numbers(c.shown), c.more)) << c.count;
    // Items left out are counted but never formatted.
    EXPECT_EQ(rendered.formatted, c.shown) << c.count;
  }
}

TEST(TitledList, GivesNothingForNoItems) {
  EXPECT_FALSE(titledList(
      Verbosity::NormalOutput, "References:", [](int) { return pretty::text("x"); },
      std::vector<int>{}));
}

TEST(TitledList, IndentsFromWhereTheCallerPlacesIt) {
  // Each item has a line break of its own, which shows that continuation lines keep the item's
  // indentation.
  const auto list = titledList(
      Verbosity::NormalOutput, "Referenced from:",
      [](const std::string& item) {
        return pretty::text(item) + pretty::line() + pretty::text("continued");
      },
      std::vector<std::string>{"first", "second"});
  ASSERT_TRUE(list);
  // The caller's nest puts the title at column 4, and the block adds 4 more, so items and their
  // continuations start at column 8.
  EXPECT_EQ(pretty::showPretty(pretty::text("Section x") + pretty::nest(4, pretty::line() + *list)),
            "Section x\n"
            "    Referenced from:\n"
            "        first\n"
            "        continued\n"
            "        second\n"
            "        continued");
}

TEST(MoreItemsText, CountsTheItemsBeyondTheShownEight) {
  EXPECT_EQ(pretty::showPretty(moreItemsText(13)), "... 5 more");
  // At exactly 12 there is no more-line, so the optional must be empty rather than count zero
  // items.
  const ShownItems whole = shortenedItems(Verbosity::NormalOutput, 12);
  EXPECT_EQ(whole.shown, 12u);
  EXPECT_FALSE(whole.moreLine);
}

} // namespace
} // namespace titled_lists_test
} // namespace vornale::translator::linker
