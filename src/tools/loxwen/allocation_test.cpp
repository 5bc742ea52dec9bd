/*
 * Checks the board page allocator on small ROM models built in memory. The PageAllocation tests
 * mostly look at one allocateVariant call under the second pass's context: its page map, its image
 * map and the pages it filled. The RunAllocation tests go through allocateRun, where images placed
 * in an early step decide the board pages seen in later ones. Pages are filled with one repeated
 * word, so two pages share a board page exactly when their fill words match. Expected mapping
 * bytes rise by 0x10 per board page, from 0x20 on ravivo41() and 0x40 on ravivoD().
 */
#include "tools/loxwen/allocation.hpp"

#include "common/exception.hpp"
#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;

// Every bank of the page mapped to one value.
PageMap allBanks(std::int64_t page, std::uint16_t value) {
  return {{{page, 1}, value}, {{page, 2}, value}, {{page, 3}, value}, {{page, 4}, value}};
}

// Joins maps whose keys must not overlap: insert keeps the entry already present, so a repeated
// page and bank would silently keep its first value.
PageMap merged(std::initializer_list<PageMap> maps) {
  PageMap out;
  for (const PageMap& m : maps)
    out.insert(m.begin(), m.end());
  return out;
}

// Keeps the fill order, so a comparison checks the sequence of board pages as well as their
// numbers.
std::vector<std::uint16_t> newPageNumbers(const std::vector<BoardPage>& pages) {
  std::vector<std::uint16_t> out;
  for (const BoardPage& page : pages)
    out.push_back(page.boardPage);
  return out;
}

// Runs the callable and returns the text of the fatal error it throws, also requiring that the
// error carries no source position. A normal return, or a MyException of another alternative,
// records a test failure and gives an empty text. Other exception types pass through to the test
// framework.
std::string failureOf(const auto& run) {
  try {
    run();
  } catch (const common::MyException& e) {
    if (const auto* fatal = std::get_if<common::FatalError>(&e.alternative())) {
      EXPECT_EQ(fatal->position, std::nullopt);
      return fatal->message;
    }
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

TEST(PageAllocation, PagesWithoutBanksTakeBoardPagesInOrderAndMapAllFourBanks) {
  const ROM variant = attach(newROM(), "DEMO", {{8, unbanked(0x101)}, {9, unbanked(0x102)}});
  const VariantAllocation got = allocateVariant(ravivo41(), mappedPass(), variant, {});
  EXPECT_EQ(got.pageMap, merged({allBanks(8, 0x20), allBanks(9, 0x30)}));
  // The outer parentheses are needed because the macro would otherwise split the braced list at
  // its commas. ImageKey(4096, 0x101) is 4096 copies of the word, a whole page.
  EXPECT_EQ(got.imageMap, (ImageMap{{ImageKey(4096, 0x101), 0}, {ImageKey(4096, 0x102), 1}}));
  EXPECT_EQ(got.newPages,
            (std::vector<BoardPage>{{0, ImageKey(4096, 0x101)}, {1, ImageKey(4096, 0x102)}}));
}

TEST(PageAllocation, MappingValueIsTheHighByteOfTheLowerBlock) {
  EXPECT_EQ(mappingValue(ravivo41(), 0), 0x20);
  EXPECT_EQ(mappingValue(ravivo41(), 5), 0x70);
  EXPECT_EQ(mappingValue(ravivoD(), 0), 0x40);
  EXPECT_EQ(mappingValue(ravivoD(), 11), 0xF0);
}

TEST(PageAllocation, EqualImagesShareOneBoardPage) {
  ROM variant = attach(newROM(), "A", {{8, unbanked(0x155)}});
  variant = attach(variant, "B", {{12, unbanked(0x155)}, {13, unbanked(0x2AA)}});
  // The image 0x155 sits at pages 8 and 12, in two modules, yet takes board page 0 once; 0x2AA
  // then takes board page 1.
  const VariantAllocation got = allocateVariant(ravivo41(), mappedPass(), variant, {});
  // B was attached last, so its pages are allocated first.
  EXPECT_EQ(got.pageMap, merged({allBanks(8, 0x20), allBanks(12, 0x20), allBanks(13, 0x30)}));
  EXPECT_EQ(newPageNumbers(got.newPages), (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(got.newPages[1].words, ImageKey(4096, 0x2AA));
}

TEST(PageAllocation, ImagesAlreadyHeldFillNoBoardPage) {
  // The held image keeps board page 0, so the new one takes page 1. The returned image map holds
  // both, while newPages lists just the image added by this call.
  const ImageMap held{{ImageKey(4096, 0x155), 0}};
  const ROM variant = attach(newROM(), "A", {{8, unbanked(0x155)}, {9, unbanked(0x0AA)}});
  const VariantAllocation got = allocateVariant(ravivoD(), mappedPass(), variant, held);
  EXPECT_EQ(got.pageMap, merged({allBanks(8, 0x40), allBanks(9, 0x50)}));
  EXPECT_EQ(got.newPages, (std::vector<BoardPage>{{1, ImageKey(4096, 0x0AA)}}));
  EXPECT_EQ(got.imageMap.size(), 2u);
}

TEST(PageAllocation, BankOneCoversThePageAndHigherBanksReplaceTheirOwn) {
  const ROM variant = attach(newROM(), "BANKED", {{9, banked({{1, 0x101}, {2, 0x202}})}});
  const VariantAllocation got = allocateVariant(ravivo41(), mappedPass(), variant, {});
  // Banks 3 and 4 have no image of their own and fall back to bank 1's byte 0x20; bank 2 has its
  // own image on board page 1, hence 0x30.
  EXPECT_EQ(got.pageMap, (PageMap{{{9, 1}, 0x20}, {{9, 2}, 0x30}, {{9, 3}, 0x20}, {{9, 4}, 0x20}}));
}

TEST(PageAllocation, BankedPageWithoutBankOneMapsOnlyItsBanks) {
  const ROM variant = attach(newROM(), "BANKED", {{10, banked({{2, 0x102}, {3, 0x103}})}});
  const VariantAllocation got = allocateVariant(ravivo41(), mappedPass(), variant, {});
  // With no bank 1 there is nothing to fall back on, so banks 1 and 4 get no key at all rather
  // than a default byte.
  EXPECT_EQ(got.pageMap, (PageMap{{{10, 2}, 0x20}, {{10, 3}, 0x30}}));
}

TEST(PageAllocation, FourDistinctBanksTakeFourBoardPages) {
  const ROM variant = attach(newROM(), "B4", {{11, banked({{1, 1}, {2, 2}, {3, 3}, {4, 4}})}});
  const VariantAllocation got = allocateVariant(ravivoD(), mappedPass(), variant, {});
  EXPECT_EQ(got.pageMap,
            (PageMap{{{11, 1}, 0x40}, {{11, 2}, 0x50}, {{11, 3}, 0x60}, {{11, 4}, 0x70}}));
  EXPECT_EQ(got.imageMap.size(), 4u);
}

TEST(PageAllocation, EmptyVariantMapsNothing) {
  const VariantAllocation got = allocateVariant(ravivo41(), mappedPass(), newROM(), {});
  EXPECT_TRUE(got.pageMap.empty());
  EXPECT_TRUE(got.imageMap.empty());
  EXPECT_TRUE(got.newPages.empty());
}

TEST(PageAllocation, SeventhDistinctImageOverfillsRavivo41) {
  std::vector<std::pair<std::int64_t, RomPages>> six;
  // Fills calculator pages 8 to 13 with the words 0x100 to 0x105, leaving page 14 for the extra
  // module attached below.
  for (std::uint16_t i = 0; i < 6; ++i)
    six.emplace_back(8 + i, unbanked(0x100 + i));
  const ROM full = attach(newROM(), "SIX", six);
  EXPECT_EQ(allocateRun(ravivo41(), {full}).pagesInUse, 6u);

  // A seventh page that repeats a held image still fits.
  const ROM repeated = attach(full, "SAME", {{14, unbanked(0x103)}});
  EXPECT_EQ(allocateRun(ravivo41(), {repeated}).pagesInUse, 6u);

  const ROM seven = attach(full, "ONE MORE", {{14, unbanked(0x3FF)}});
  EXPECT_EQ(failureOf([&] { allocateRun(ravivo41(), {seven}); }),
            "trying to load too many module pages, Ravivo-41 supports up to 6 ROM pages");
}

TEST(PageAllocation, BoardFullNamesTheBoardAndItsPageCount) {
  std::vector<std::pair<std::int64_t, RomPages>> pages;
  // Thirteen distinct images, one more than the board holds: words 0 to 11 go on the calculator
  // pages of the same number and word 12 on page 15.
  for (std::uint16_t i = 0; i < 13; ++i)
    pages.emplace_back(i < 12 ? i : 15, unbanked(i));
  const ROM variant = attach(newROM(), "MANY", pages);
  const auto& dor64 = translator::target::nut::ravivo::ravivoModules()[2];
  EXPECT_EQ(failureOf([&] { allocateRun(dor64, {variant}); }),
            "trying to load too many module pages, DoR-64 supports up to 12 ROM pages");
}

// The HEPAX pages take the lowest board pages, and the mapping of the
// second pass shows them at their calculator pages as it shows the others.
TEST(RunAllocation, HepaxPagesComeFirstAndAreMappedWithTheOthers) {
  ROM variant = attach(newROM(), "PLAIN", {{8, unbanked(0x0F0)}});
  variant = attach(variant, "HEPAX",
                   {{12, unbanked(0x1E1, hepaxPage)},
                    {13, unbanked(0x1E2, hepaxPage)},
                    {14, unbanked(0x1E3, hepaxPage)},
                    {15, unbanked(0x1E4, hepaxPage)}});
  for (const auto& [board, firstValue] :
       {std::pair{&ravivo41(), 0x20}, std::pair{&ravivoD(), 0x40}}) {
    const RunAllocation run = allocateRun(*board, {variant});
    // An assertion that stops the test, since the lines below index the steps.
    ASSERT_EQ(run.steps.size(), 2u);
    EXPECT_FALSE(run.steps[0].writesMapping);
    EXPECT_EQ(run.steps[0].variant, 1u);
    EXPECT_EQ(newPageNumbers(run.steps[0].newPages), (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_TRUE(run.steps[1].writesMapping);
    EXPECT_EQ(run.steps[1].variant, 1u);
    EXPECT_EQ(newPageNumbers(run.steps[1].newPages), (std::vector<std::uint16_t>{4}));
    // Gives the byte expected for a board page: page 4, the plain module's, is 0x20 + 0x40 = 0x60
    // on the first board and 0x80 on the second.
    const auto value = [first = firstValue](int boardPage) {
      return static_cast<std::uint16_t>(first + 0x10 * boardPage);
    };
    EXPECT_EQ(run.steps[1].pageMap,
              merged({allBanks(8, value(4)), allBanks(12, value(0)), allBanks(13, value(1)),
                      allBanks(14, value(2)), allBanks(15, value(3))}));
    EXPECT_EQ(run.pagesInUse, 5u);
  }
}

TEST(RunAllocation, PageEqualToAHepaxImageIsMappedToItsBoardPage) {
  ROM variant = attach(newROM(), "PLAIN", {{8, unbanked(0x1E2)}});
  variant = attach(variant, "HEPAX",
                   {{12, unbanked(0x1E1, hepaxPage)}, {13, unbanked(0x1E2, hepaxPage)}});
  // The first pass puts 0x1E1 on board page 0 and 0x1E2 on page 1. The plain page 8 then finds its
  // image already held, so it maps to 0x30 and the second pass fills nothing.
  const RunAllocation run = allocateRun(ravivo41(), {variant});
  EXPECT_EQ(run.steps[1].pageMap,
            merged({allBanks(8, 0x30), allBanks(12, 0x20), allBanks(13, 0x30)}));
  EXPECT_TRUE(run.steps[1].newPages.empty());
  EXPECT_EQ(run.pagesInUse, 2u);
}

TEST(RunAllocation, VariantsShareImagesAndPassesRunOverEveryVariantInOrder) {
  const ROM first = attach(newROM(), "SHARED", {{8, unbanked(0x100)}, {9, unbanked(0x200)}});
  ROM second = attach(newROM(), "SHARED", {{10, unbanked(0x100)}, {11, unbanked(0x200)}});
  second = attach(second, "HEPAX", {{14, unbanked(0x300, hepaxPage)}});
  const RunAllocation run = allocateRun(ravivoD(), {first, second});
  ASSERT_EQ(run.steps.size(), 4u);
  std::vector<std::pair<bool, std::size_t>> order;
  for (const AllocationStep& step : run.steps)
    order.emplace_back(step.writesMapping, step.variant);
  EXPECT_EQ(order, (std::vector<std::pair<bool, std::size_t>>{
                       {false, 1}, {false, 2}, {true, 1}, {true, 2}}));
  // The HEPAX image of the second variant takes board page 0 before the first variant's plain
  // pages are placed, which pushes 0x100 and 0x200 to pages 1 and 2.
  EXPECT_EQ(newPageNumbers(run.steps[1].newPages), (std::vector<std::uint16_t>{0}));
  EXPECT_EQ(run.steps[2].pageMap, merged({allBanks(8, 0x50), allBanks(9, 0x60)}));
  // The second variant reuses those bytes at its own calculator pages 10 and 11. Page 14 appears
  // here and not in the first variant's map, as page maps are kept per variant while images are
  // shared.
  EXPECT_EQ(run.steps[3].pageMap,
            merged({allBanks(10, 0x50), allBanks(11, 0x60), allBanks(14, 0x40)}));
  EXPECT_TRUE(run.steps[3].newPages.empty());
  EXPECT_EQ(run.pagesInUse, 3u);
}

TEST(RunAllocation, NoModulesUseNoBoardPage) {
  const RunAllocation run = allocateRun(ravivoD(), {newROM()});
  // An empty variant still yields one step per pass.
  EXPECT_EQ(run.steps.size(), 2u);
  EXPECT_TRUE(run.steps[1].pageMap.empty());
  EXPECT_EQ(run.pagesInUse, 0u);
}

} // namespace
} // namespace vornale::tools::loxwen
