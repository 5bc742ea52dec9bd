/*
 * Tests filling pages from memories, ordering pages by relocation index, and building the
 * name-to-image map that both of these take. The first two run on the small local module and page
 * types, the third on the linker's own `Memory` records. The templates take the module by value,
 * so tests can compare the result with their unchanged input.
 */
#include "translator/linker/page_population.hpp"

#include "translator/linker/data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The least a module page and a module have: what population reads and
// writes, and a field that must pass through untouched.
struct TestPage {
  std::string pageName;
  int page;
  PageWords pageImage;
  bool operator==(const TestPage&) const = default;
};

struct TestModule {
  std::string title;
  std::vector<TestPage> pages;
  bool operator==(const TestModule&) const = default;
};

// The parentheses matter: braces would ask for a list of two words, the count and the value.
PageWords wordsOf(std::size_t count, std::uint16_t value) { return PageWords(count, value); }

// The old image has three words, so it can't be mistaken for a complete one and shows whether a
// page was overwritten.
TestPage pageNamed(const std::string& name, int position = 0) {
  return TestPage{name, position, wordsOf(3, 0x3FF)};
}

TEST(PagePopulation, NoPagesGiveBackTheModuleAndEveryMemory) {
  const TestModule module{"EMPTY", {}};
  const MemoryImages memories{{"ROM1", {1, wordsOf(pageLength, 1)}}};
  const auto result = populatePages(module, memories);
  EXPECT_EQ(result.module, module);
  EXPECT_THAT(result.messages, IsEmpty());
  EXPECT_EQ(result.unclaimed, memories);
}

TEST(PagePopulation, CompletePagesTakeTheirMemorysWords) {
  const TestModule module{"MOD", {pageNamed("P1", 8), pageNamed("P2", 9)}};
  PageWords first = wordsOf(pageLength, 0x123);
  // A last word unlike the others makes a truncated or shifted copy compare unequal.
  first.back() = 0x3FF;
  // The indices run against the page order, which filling ignores. 'spare' has the wrong length
  // but gives no message, since lengths are checked only for memories that a page names.
  const MemoryImages memories{
      {"P1", {2, first}}, {"P2", {1, wordsOf(pageLength, 7)}}, {"spare", {3, wordsOf(2, 5)}}};
  const auto result = populatePages(module, memories);
  EXPECT_EQ(result.module.title, "MOD");
  EXPECT_THAT(result.module.pages,
              ElementsAre(TestPage{"P1", 8, first}, TestPage{"P2", 9, wordsOf(pageLength, 7)}));
  EXPECT_THAT(result.messages, IsEmpty());
  EXPECT_EQ(result.unclaimed, (MemoryImages{{"spare", {3, wordsOf(2, 5)}}}));
}

TEST(PagePopulation, EveryUnfilledPageGivesOneMessageInPageOrder) {
  const TestModule module{"MOD",
                          {pageNamed("P1"), pageNamed("P2"), pageNamed("short"), pageNamed("long"),
                           pageNamed("none"), pageNamed("p3"), pageNamed("P1"), pageNamed("ok")}};
  // The first P1 page takes its memory out of the map before the length check fails on 4095 words,
  // so the second P1 page finds nothing. 'P3' doesn't serve the page 'p3', as names are
  // case-sensitive.
  const MemoryImages memories{{"P1", {1, wordsOf(4095, 1)}},
                              {"short", {2, {}}},
                              {"long", {3, wordsOf(4097, 1)}},
                              {"P3", {4, wordsOf(pageLength, 1)}},
                              {"ok", {5, wordsOf(pageLength, 2)}}};
  const auto result = populatePages(module, memories);
  EXPECT_THAT(
      result.messages,
      ElementsAre("incorrect 4K page length (4095), page P1", R"(could not find memory "P2")",
                  "incorrect 4K page length (0), page short",
                  "incorrect 4K page length (4097), page long", R"(could not find memory "none")",
                  R"(could not find memory "p3")", R"(could not find memory "P1")"));
  // Leaves out the last page, the only one that gets filled.
  for (std::size_t i = 0; i + 1 < module.pages.size(); ++i)
    EXPECT_EQ(result.module.pages[i], module.pages[i]) << module.pages[i].pageName;
  EXPECT_EQ(result.module.pages.back().pageImage, wordsOf(pageLength, 2));
  EXPECT_EQ(result.unclaimed, (MemoryImages{{"P3", {4, wordsOf(pageLength, 1)}}}));
}

TEST(PageOrder, PagesFollowTheirMemoriesRelocationIndex) {
  const TestModule module{"MOD",
                          {pageNamed("P1", 1), pageNamed("same-a", 2), pageNamed("P2", 3),
                           pageNamed("lost", 4), pageNamed("same-b", 5), pageNamed("gone", 6)}};
  // Empty images will do, because ordering reads only the indices.
  const MemoryImages memories{
      {"P1", {2, {}}}, {"P2", {1, {}}}, {"same-a", {3, {}}}, {"same-b", {3, {}}}};
  const TestModule ordered = orderPagesByMemory(module, memories);
  std::vector<std::string> names;
  for (const TestPage& page : ordered.pages)
    names.push_back(page.pageName);
  // An empty sort key ranks below every index, so 'lost' and 'gone' lead. The two pages with index
  // 3 keep their order because the sort is stable.
  EXPECT_THAT(names, ElementsAre("lost", "gone", "P2", "P1", "same-a", "same-b"));
  // P2 still carries the number from its old place, so whole pages move and not just names.
  EXPECT_EQ(ordered.pages[2].page, 3);
  EXPECT_EQ(ordered.title, "MOD");
}

// An empty type is enough for the parameter of `Memory`, as the test uses only key, index and
// contents.
struct NoKind {};

TEST(MemoryImagesOfLinkedMemories, KeyedByNameAndDuplicatesAreErrorsNamingBoth) {
  const auto linked = [](const std::string& name, std::int64_t entry, std::uint8_t fill) {
    Memory<NoKind> m{};
    m.m_key = MemoryId{name, std::nullopt};
    m.m_relocIndex = MemoryRelocIndex{entry};
    m.m_contents = Bytes(2, static_cast<char>(fill));
    return m;
  };
  const auto words = [](const Memory<NoKind>& m) {
    PageWords w;
    for (const char c : m.m_contents)
      w.push_back(static_cast<unsigned char>(c));
    return w;
  };
  const auto images = memoryImagesOf(std::vector{linked("B", 1, 1), linked("A", 2, 2)}, words);
  ASSERT_TRUE(images);
  EXPECT_EQ(*images, (MemoryImages{{"A", {2, {2, 2}}}, {"B", {1, {1, 1}}}}));

  // Only the name part of the key counts, so a different instance doesn't make this a separate
  // memory.
  Memory<NoKind> instance = linked("B", 1, 4);
  instance.m_key.instance = ScatterIdentity{1};
  const auto clash = memoryImagesOf(
      std::vector{linked("B", 1, 1), linked("A", 2, 2), linked("B", 3, 3), instance}, words);
  ASSERT_FALSE(clash);
  // Each clash is reported against the first 'B', which stays in the map: the last one is paired
  // with entry 1 and not with entry 3. One clash is enough to withhold all images, including that
  // of 'A'.
  EXPECT_THAT(clash.error(), ElementsAre(R"(duplicate memory name "B": memory entries 1 and 3)",
                                         R"(duplicate memory name "B": memory entries 1 and 1)"));
}

} // namespace
} // namespace vornale::translator::linker
