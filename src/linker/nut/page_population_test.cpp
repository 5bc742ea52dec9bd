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

} // namespace
} // namespace page_population_test
} // namespace vornale::translator::linker
