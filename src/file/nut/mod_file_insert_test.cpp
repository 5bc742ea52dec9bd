#include "file/nut/mod_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::file::nut {
namespace {

constexpr std::int64_t Any = 0x1F, Lower = 0x2F, Upper = 0x3F, Even = 0x4F, Odd = 0x5F, Seq = 0x6F;

// An image told apart by its page index.
Image image(std::int64_t index) { return SingleImage{PageEntry{index, {}, {}}}; }

// A group of the codes, the entries numbered from `first`.
PageGroup group(std::vector<std::int64_t> codes, std::int64_t first = 1) {
  PageGroup g;
  for (std::int64_t code : codes)
    g.emplace_back(code, image(first++));
  return g;
}

// The pages of a placement, with the index of the image that each took.
std::vector<std::pair<std::int64_t, std::int64_t>> pagesOf(const PagePlacement& placement) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& [page, contents] : placement)
    out.emplace_back(page, std::get<SingleImage>(contents).entry.pageIndex);
  return out;
}

ModFile titled(std::string title) {
  ModFile m;
  m.title = std::move(title);
  return m;
}

Plugin port(PageGroups groups, std::string title = "Timer") {
  return PortModule{std::move(groups), titled(std::move(title))};
}

using Pages = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct AutoCase {
  std::string what;
  PageGroups groups;
  std::vector<std::int64_t> occupied;
  std::optional<std::int64_t> start;
  std::optional<Pages> pages; // (page, image index); none: no room
};

TEST(InsertPluginTest, PlacesAutomatically) {
  const std::vector<AutoCase> cases = {
      {"any after pages in use", {group({Any})}, {8, 9}, {}, Pages{{10, 1}}},
      {"start page", {group({Any})}, {14}, 14, Pages{{15, 1}}},
      {"start page full", {group({Any})}, {14, 15}, 14, std::nullopt},
      {"start above 15, fixed page", {group({3})}, {}, 16, Pages{{3, 1}}},
      {"start above 15, any", {group({Any})}, {}, 16, std::nullopt},
      {"fixed page in use", {group({3})}, {3}, {}, std::nullopt},
      {"lower upper skip used even", {group({Lower, Upper})}, {8}, {}, Pages{{10, 1}, {11, 2}}},
      {"lower upper skip broken pair", {group({Lower, Upper})}, {9}, {}, Pages{{10, 1}, {11, 2}}},
      {"lower upper first pair", {group({Lower, Upper})}, {11}, {}, Pages{{8, 1}, {9, 2}}},
      {"upper lower", {group({Upper, Lower})}, {}, {}, Pages{{9, 1}, {10, 2}}},
      {"run of three", {group({Seq, Seq, Seq})}, {9}, {}, Pages{{10, 1}, {11, 2}, {12, 3}}},
      {"lower lower", {group({Lower, Lower})}, {}, {}, Pages{{8, 1}, {10, 2}}},
      {"any then lower", {group({Any, Lower})}, {}, {}, Pages{{8, 1}, {10, 2}}},
      {"even among used", {group({Even})}, {8, 10, 12}, {}, Pages{{14, 1}}},
      {"even all used", {group({Even})}, {8, 10, 12, 14}, {}, std::nullopt},
      {"odd all used", {group({Odd})}, {9, 11, 13, 15}, {}, std::nullopt},
      {"pair at 15", {group({Lower, Upper})}, {}, 15, std::nullopt},
      {"nine in a run",
       {group({Seq, Seq, Seq, Seq, Seq, Seq, Seq, Seq, Seq})},
       {},
       {},
       std::nullopt},
      {"unknown code", {group({0x10})}, {}, {}, std::nullopt},
      {"negative code", {group({-1})}, {}, {}, std::nullopt},
      {"fixed then any", {group({5, Any})}, {}, {}, Pages{{5, 1}, {8, 2}}},
      {"any then fixed", {group({Any, 5})}, {}, {}, Pages{{8, 1}, {5, 2}}},
      {"fixed page kept behind a run", {group({Even, 3})}, {}, {}, Pages{{8, 1}, {3, 2}}},
      {"fixed page behind a run in use", {group({Even, 3})}, {3}, {}, std::nullopt},
      {"two groups", {group({Any}), group({Any}, 2)}, {}, {}, Pages{{8, 1}, {9, 2}}},
      {"last pair left",
       {group({Lower, Upper})},
       {8, 9, 10, 11, 12, 13},
       {},
       Pages{{14, 1}, {15, 2}}},
      {"no groups", {}, {8, 9, 10, 11, 12, 13, 14, 15}, {}, Pages{}},
      // The first free page for the first group would break the only pair
      // left for the second; another choice leaves room for both.
      {"fits when another placement is tried",
       {group({Any}), group({Lower, Upper}, 2)},
       {11, 13, 15},
       {},
       Pages{{10, 1}, {8, 2}, {9, 3}}},
      {"run start retried for a later group",
       {group({Lower, Upper}), group({Lower, Upper}, 3), group({12}, 5)},
       {10, 11},
       {},
       Pages{{8, 1}, {9, 2}, {14, 3}, {15, 4}, {12, 5}}},
      {"room for nothing more",
       {group({Any}), group({Lower, Upper}, 2)},
       {9, 11, 13, 15},
       {},
       std::nullopt},
  };
  for (const AutoCase& c : cases) {
    const auto placed = insertPlugin(port(c.groups), c.occupied, {}, c.start);
    if (!c.pages) {
      EXPECT_EQ(placed.error(), "no room to load plugin module: Timer") << c.what;
      continue;
    }
    ASSERT_TRUE(placed) << c.what << ": " << placed.error();
    EXPECT_EQ(pagesOf(*placed), *c.pages) << c.what;
  }
}

TEST(InsertPluginTest, NamesTheMainframeWhenItDoesNotFit) {
  const Plugin mainframe = Mainframe{{group({0, 1})}, titled("NUT OS")};
  EXPECT_EQ(insertPlugin(mainframe, {1}, {}, {}).error(),
            "no room to load plugin module: Mainframe");
  const Plugin untitled = port({group({Any})}, "");
  EXPECT_EQ(insertPlugin(untitled, {8, 9, 10, 11, 12, 13, 14, 15}, {}, {}).error(),
            "no room to load plugin module: ");
}

TEST(InsertPluginTest, BankedImagesTakeOnePage) {
  BankedImage banks;
  banks.banks[1] = PageEntry{1, {}, {}};
  banks.banks[2] = PageEntry{2, {}, {}};
  const Plugin p = port({{{Any, banks}, {Any, image(3)}}});
  const auto placed = insertPlugin(p, {8}, {}, {});
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 2u);
  EXPECT_EQ((*placed)[0].first, 9);
  EXPECT_EQ(std::get<BankedImage>((*placed)[0].second), banks);
  EXPECT_EQ((*placed)[1].first, 10);
}

TEST(InsertPluginTest, XMemoryModuleHasNothingToPlace) {
  const Plugin x = XMemoryModule{titled("X-Memory")};
  EXPECT_EQ(insertPlugin(x, {8, 9}, {}, {}), PagePlacement{});
  EXPECT_EQ(insertPlugin(x, {}, {12}, {}), PagePlacement{});
}

struct GivenCase {
  std::string what;
  PageGroups groups;
  std::vector<std::int64_t> occupied;
  std::vector<std::int64_t> given;
  std::variant<Pages, std::string> result;
};

TEST(InsertPluginTest, PlacesOnGivenPages) {
  const std::string prefix = "cannot load plugin module: Timer: ";
  const std::vector<GivenCase> cases = {
      {"in order",
       {group({Any}), group({Lower, Upper}, 2)},
       {},
       {12, 14, 15},
       Pages{{12, 1}, {14, 2}, {15, 3}}},
      {"pages left over", {group({Any})}, {}, {12, 13, 14}, Pages{{12, 1}}},
      {"fixed pages stay", {group({5, Any, 6})}, {}, {12}, Pages{{5, 1}, {12, 2}, {6, 3}}},
      {"too few pages",
       {group({Any, Any, Any})},
       {},
       {12},
       prefix + "2 of its pages have no given page"},
      {"one too few", {group({Any, Any})}, {}, {12}, prefix + "1 of its pages has no given page"},
      {"page in use", {group({Any})}, {12}, {12}, prefix + "the given page 12 is in use"},
      {"page outside",
       {group({Any})},
       {},
       {16},
       prefix + "the given page 16 is not a page from 0 to 15"},
      {"negative page",
       {group({Any})},
       {},
       {-1},
       prefix + "the given page -1 is not a page from 0 to 15"},
      {"page twice",
       {group({Any, Any})},
       {},
       {12, 12},
       prefix + "the given page 12 is taken twice"},
      {"given page on a fixed one",
       {group({5, Any})},
       {},
       {5},
       prefix + "the given page 5 is taken twice"},
      {"fixed page in use", {group({5, Any})}, {5}, {12}, prefix + "the fixed page 5 is in use"},
  };
  for (const GivenCase& c : cases) {
    const auto placed = insertPlugin(port(c.groups), c.occupied, c.given, {});
    if (const auto* text = std::get_if<std::string>(&c.result)) {
      EXPECT_EQ(placed.error(), *text) << c.what;
      continue;
    }
    ASSERT_TRUE(placed) << c.what << ": " << placed.error();
    EXPECT_EQ(pagesOf(*placed), std::get<Pages>(c.result)) << c.what;
  }
}

TEST(PortPagesTest, CandidatesFollowTheStartPage) {
  EXPECT_EQ(candidatePages({}), (std::vector<std::int64_t>{8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(candidatePages(14), (std::vector<std::int64_t>{14, 15}));
  EXPECT_TRUE(candidatePages(16).empty());
  EXPECT_EQ(candidatePages(-3).front(), 0);
}

TEST(PortPagesTest, AllocGroupPagesTakesTheFirstChoices) {
  const std::set<std::int64_t> none;
  EXPECT_EQ(pagesOf(*allocGroupPages({}, {8, 9}, defaultPortPages())), Pages{});
  EXPECT_EQ(pagesOf(*allocGroupPages(group({Any, Any}), {8}, defaultPortPages())),
            (Pages{{9, 1}, {10, 2}}));
  EXPECT_FALSE(allocGroupPages(group({5, Any}), {5}, defaultPortPages()));
  // The first free page is taken even where it leaves no room for a later
  // group: only placePageGroups tries other choices.
  EXPECT_EQ(pagesOf(*allocGroupPages(group({Any}), {11, 13, 15}, defaultPortPages())),
            (Pages{{8, 1}}));
}

TEST(PortPagesTest, PlacePageGroupsKeepsGroupsApart) {
  const auto placed = placePageGroups({group({Lower, Upper}), group({Any}, 3)}, {}, {});
  ASSERT_TRUE(placed);
  ASSERT_EQ(placed->size(), 2u);
  EXPECT_EQ(pagesOf((*placed)[0]), (Pages{{8, 1}, {9, 2}}));
  EXPECT_EQ(pagesOf((*placed)[1]), (Pages{{10, 3}}));
  EXPECT_FALSE(placePageGroups({group({Any}), group({Any}, 2)}, {}, 15));
}

TEST(PortPagesTest, SeventeenEntriesNeverFit) {
  PageGroups groups;
  for (int i = 0; i < 17; ++i)
    groups.push_back(group({Any}, i + 1));
  EXPECT_FALSE(placePageGroups(groups, {}, 0));
  groups.pop_back();
  EXPECT_TRUE(placePageGroups(groups, {}, 0));
}

} // namespace
} // namespace vornale::file::nut
