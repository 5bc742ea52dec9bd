/*
 * Tests the three steps that match linked memories to module pages: collecting images by name,
 * checking address ranges, and comparing the linked page and bank with the described ones. The
 * template functions read only a few fields of a memory, so the tests fill in just those and leave
 * the rest at their defaults. Messages are compared as whole strings, so a change of wording in
 * the code must be made here too.
 */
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

// An empty type is enough as the memory's parameter, since the functions under test never look at
// it.
struct NoKind {};

TEST(MemoryImagesOfLinkedMemories, KeyedByNameAndDuplicatesAreErrorsNamingBoth) {
  const auto linked = [](const std::string& name, std::int64_t entry, std::uint8_t fill) {
    Memory<NoKind> m{};
    m.m_key = MemoryId{name, std::nullopt};
    m.m_relocIndex = MemoryRelocIndex{entry};
    // Two equal bytes per memory, so that the fill value tells whose contents ended up in an
    // image.
    m.m_contents = Bytes(2, static_cast<char>(fill));
    return m;
  };
  // Makes one word of each byte, which is enough here; packing bytes into words is left to the
  // callback and is not what this test checks.
  const auto words = [](const Memory<NoKind>& m) {
    PageImage w;
    for (const char c : m.m_contents)
      w.push_back(static_cast<unsigned char>(c));
    return w;
  };
  const auto images = memoryImagesOf(std::vector{linked("B", 1, 1), linked("A", 2, 2)}, words);
  ASSERT_TRUE(images);
  // The first number of each pair is the relocation index the memory carries, not its position in
  // the list: A comes second and has 2 because it was given 2. The braces of PageImage list two
  // words, not a count and a value.
  EXPECT_EQ(*images, (MemoryImages{{"A", {2, PageImage{2, 2}}}, {"B", {1, PageImage{1, 1}}}}));

  // Same name and index as the first B but another instance: the images are keyed by name alone,
  // so this is still a duplicate.
  Memory<NoKind> instance = linked("B", 1, 4);
  instance.m_key.instance = ScatterIdentity{1};
  const auto clash = memoryImagesOf(
      std::vector{linked("B", 1, 1), linked("A", 2, 2), linked("B", 3, 3), instance}, words);
  ASSERT_FALSE(clash);
  // Later duplicates are compared with the first B, which keeps its place, so the second message
  // says 1 and 1, not 3 and 1. Collecting goes on after the first clash so that all of them are
  // reported together.
  EXPECT_THAT(clash.error(), ElementsAre(R"(duplicate memory name "B": memory entries 1 and 3)",
                                         R"(duplicate memory name "B": memory entries 1 and 1)"));
}

TEST(ModulePageRanges, APageMemoryStartsOnItsBoundaryAndEndsWithinItsPage) {
  struct Row {
    AddressRange range;
    std::string error;
  };
  // Range ends are inclusive, so 0x0 to 0xFFF is a full page, and a shorter memory is accepted.
  // Some rows break a single rule: 0x1 to 0x1000 is short enough but misaligned, 0x10000 is
  // aligned but past the last page start, and 0x8000 to 0x9FFF starts well but spans two pages.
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
    // 0xC0 is not a multiple of 0x1000, so a check that ignored the page names would add a second
    // error and fail the rows.
    other.m_range = AddressRange{0x0C0, 0x1FF};
    const std::vector<std::string> errors =
        modulePageRangeErrors(description, std::vector{page, other});
    if (row.error.empty())
      EXPECT_THAT(errors, ElementsAre()) << row.range.first;
    else
      EXPECT_THAT(errors, ElementsAre(row.error + reason));
  }
}

// A memory without (position independent) at the description's page and
// bank: none; at another fixed page or bank: an error naming both; at a
// page that a position code leaves to the module's reader: a warning.
TEST(AbsolutePagePlace, AgreesRefusesOrWarnsNamingTheMemoryAndBothPlaces) {
  // Values above 15 are position codes, not fixed pages, so the function cannot compare them with
  // the linked page.
  constexpr std::int64_t any = 0x1F;
  constexpr std::optional<std::int64_t> none;
  struct Row {
    std::int64_t page;
    // The bank of the page when it is one of a banked page.
    std::optional<std::int64_t> pageBank;
    std::uint64_t start;
    std::optional<std::int64_t> bank;
    // Empty when the two agree; a warning starts with "warning: ".
    std::string text;
  };
  // The expected texts are built from these shared pieces, so a row shows only what differs: the
  // linked place, the described place and the reason.
  const std::string at8 = "memory 'P' at 8000-8fff is linked for page 8";
  const std::string bank2At8 = at8 + " bank 2";
  const std::string puts = ", but m.moddesc puts page 1 (P) at page ";
  const std::string onlyAt8 = ": the module works only when loaded at page 8";
  // The rows go from agreement through refusals to warnings. Without a page bank, linked banks 0
  // and 1 both pass while 2 is refused; with page bank 1, a linked bank of 0 is refused. The last
  // row pairs a position code with the wrong bank: the bank decides, so it is an error and not a
  // warning.
  const Row rows[] = {
      {8, none, 0x8000, none, ""},
      {0, none, 0x0, none, ""},
      {15, none, 0xF000, none, ""},
      {8, none, 0x8000, 0, ""},
      {8, none, 0x8000, 1, ""},
      {8, 3, 0x8000, 3, ""},
      {9, none, 0x8000, none, at8 + puts + "9"},
      {14, none, 0xF000, none, "memory 'P' at f000-ffff is linked for page 15" + puts + "14"},
      {8, none, 0x0, none, "memory 'P' at 0000-0fff is linked for page 0" + puts + "8"},
      {8, 16, 0x8000, none,
       at8 + puts + "8 bank 16: the executable's addresses hold banks 0 to 15"},
      {8, 3, 0x8000, 2, bank2At8 + puts + "8 bank 3"},
      {8, 1, 0x8000, 0, at8 + puts + "8 bank 1"},
      {9, 2, 0x8000, 2, bank2At8 + puts + "9 bank 2"},
      {8, none, 0x8000, 2, bank2At8 + puts + "8, which has no banks"},
      {any, none, 0x8000, none, "warning: " + at8 + puts + "Any" + onlyAt8},
      {0x2F, none, 0x8000, none, "warning: " + at8 + puts + "Lower" + onlyAt8},
      {0x3F, none, 0x8000, none, "warning: " + at8 + puts + "Upper" + onlyAt8},
      {0x4F, none, 0x8000, none, "warning: " + at8 + puts + "Even" + onlyAt8},
      {0x5F, none, 0x8000, none, "warning: " + at8 + puts + "Odd" + onlyAt8},
      {0x6F, none, 0x8000, none, "warning: " + at8 + puts + "111" + onlyAt8},
      {any, 2, 0x8000, 2, "warning: " + bank2At8 + puts + "Any bank 2" + onlyAt8},
      {any, 2, 0x8000, 3, at8 + " bank 3" + puts + "Any bank 2"},
  };
  for (const Row& row : rows) {
    file::nut::Page page;
    page.pageName = "P";
    page.page = row.page;
    std::map<std::string, std::int64_t> pageBanks;
    // An entry in the map is what makes a page banked; without one the page counts as having no
    // banks.
    if (row.pageBank)
      pageBanks.emplace("P", *row.pageBank);
    const auto message = absolutePagePlace("m.moddesc", 1, page, pageBanks, "P",
                                           {row.start, row.start + 0xFFF}, row.bank);
    if (row.text.empty()) {
      EXPECT_FALSE(message) << message->text;
      // Nothing more to compare, and the checks below would dereference an empty message.
      continue;
    }
    ASSERT_TRUE(message) << row.text;
    // The prefix of the expected text doubles as the expected severity, so the rows need no
    // separate flag.
    EXPECT_EQ(message->refused, !row.text.starts_with("warning: ")) << row.text;
    EXPECT_EQ(message->text, row.text);
  }
}

// The pages in order, each with the memory of its name that is not position
// independent; a position-independent memory and one no page names say
// nothing, wherever they are.
TEST(AbsolutePagePlaces, TakeThePagesInOrderAndLeavePositionIndependentMemories) {
  const auto page = [](const std::string& name, std::int64_t number) {
    file::nut::Page p;
    p.pageName = name;
    p.page = number;
    return p;
  };
  const auto memory = [](const std::string& name, std::uint64_t start, bool independent) {
    Memory<NoKind> m{};
    m.m_key = MemoryId{name, std::nullopt};
    m.m_range = AddressRange{start, start + 0xFFF};
    // The presence of this index, not its value, marks a memory as position independent.
    if (independent)
      m.m_prefix.adrLoadReloc = MemoryRelocIndex{1};
    return m;
  };
  file::nut::ModFile description;
  // The pages are listed in another order than the memories below, so the order of the messages
  // shows which list is followed. PI is skipped but still counted, which makes A page 4.
  description.pages = {page("C", 0x1F), page("B", 9), page("PI", 10), page("A", 10),
                       page("OK", 11)};
  const auto [errors, warnings] =
      absolutePagePlaces("m.moddesc", description,
                         std::vector{memory("A", 0x8000, false), memory("PI", 0x0, true),
                                     memory("B", 0x8000, false), memory("C", 0x9000, false),
                                     memory("OK", 0xB000, false), memory("RAM", 0x0, false)});
  EXPECT_THAT(errors,
              ElementsAre("memory 'B' at 8000-8fff is linked for page 8, but m.moddesc puts page "
                          "2 (B) at page 9",
                          "memory 'A' at 8000-8fff is linked for page 8, but m.moddesc puts page "
                          "4 (A) at page 10"));
  // C is the first page yet appears only here: warnings are gathered apart from errors, and its
  // page number is still its place in the description.
  EXPECT_THAT(warnings, ElementsAre("warning: memory 'C' at 9000-9fff is linked for page 9, but "
                                    "m.moddesc puts page 1 (C) at page Any: the module works "
                                    "only when loaded at page 9"));
}

} // namespace
} // namespace page_population_test
} // namespace vornale::translator::linker
