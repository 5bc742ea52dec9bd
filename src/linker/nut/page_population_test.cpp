#include "linker/nut/page_population.hpp"

#include "linker/core/data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace page_population_test {
namespace {

using file::nut::MemoryImages;
using file::nut::PageImage;
using ::testing::ElementsAre;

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
    PageImage w;
    for (const char c : m.m_contents)
      w.push_back(static_cast<unsigned char>(c));
    return w;
  };
  const auto images = memoryImagesOf(std::vector{linked("B", 1, 1), linked("A", 2, 2)}, words);
  ASSERT_TRUE(images);
  EXPECT_EQ(*images, (MemoryImages{{"A", {2, PageImage{2, 2}}}, {"B", {1, PageImage{1, 1}}}}));

  Memory<NoKind> instance = linked("B", 1, 4);
  instance.m_key.instance = ScatterIdentity{1};
  const auto clash = memoryImagesOf(
      std::vector{linked("B", 1, 1), linked("A", 2, 2), linked("B", 3, 3), instance}, words);
  ASSERT_FALSE(clash);
  EXPECT_THAT(clash.error(), ElementsAre(R"(duplicate memory name "B": memory entries 1 and 3)",
                                         R"(duplicate memory name "B": memory entries 1 and 1)"));
}

TEST(ModulePageRanges, APageMemoryStartsOnItsBoundaryAndEndsWithinItsPage) {
  struct Row {
    AddressRange range;
    std::string error;
  };
  const Row rows[] = {
      {{0x0, 0xFFF}, ""},
      {{0x8000, 0x8FFF}, ""},
      {{0x0, 0x8}, ""},
      {{0x1, 0x1000}, "memory 'P' at 0001-1000"},
      {{0x8001, 0x9000}, "memory 'P' at 8001-9000"},
      {{0xF001, 0x10000}, "memory 'P' at f001-10000"},
      {{0xF000, 0xFFFF}, ""},
      {{0x10000, 0x10FFF}, "memory 'P' at 10000-10fff"},
      {{0xFFFF000, 0xFFFFFFF}, "memory 'P' at ffff000-fffffff"},
      {{0x8000, 0x9FFF}, "memory 'P' at 8000-9fff"},
  };
  file::nut::ModFile description;
  file::nut::Page named;
  named.pageName = "P";
  description.pages.push_back(named);
  const std::string reason =
      " cannot hold a module page: a page starts at a multiple of 0x1000 from 0 to 0xf000 and "
      "ends within its 4096 words";
  for (const Row& row : rows) {
    Memory<NoKind> page{};
    page.m_key = MemoryId{"P", std::nullopt};
    page.m_range = row.range;
    // A memory that no page takes may lie anywhere.
    Memory<NoKind> other{};
    other.m_key = MemoryId{"RAM", std::nullopt};
    other.m_range = AddressRange{0x0C0, 0x1FF};
    const std::vector<std::string> errors =
        modulePageRangeErrors(description, std::vector{page, other});
    if (row.error.empty())
      EXPECT_THAT(errors, ElementsAre()) << row.range.first;
    else
      EXPECT_THAT(errors, ElementsAre(row.error + reason));
  }
}

} // namespace
} // namespace page_population_test
} // namespace vornale::translator::linker
