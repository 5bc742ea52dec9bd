// The blocks of a link: size options, implicit blocks, the block list and
// the sections the linker makes for them.

#include "linker/intake/block_sections.hpp"

#include "linker/description/section_entry_queries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace block_sections_test {
namespace {

using clang::Arch;
using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;
using file::elf::SectionIndexNumber;
using file::elf::SectionIndexPlus;
using file::elf::TUIndex;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An empty type is enough to instantiate the options template for these tests.
struct NoCore {};
using TestOptions = common::options::Options<NoCore>;

// With 2 bytes to the unit, a size in units never equals the same size in bytes, so mixing them up
// makes a test fail.
const LinkerSectionOrigin nutOrigin{TUIndex{9}, 2, "page.scm"};

Block block(const std::string& name, std::uint64_t size, std::uint64_t align = 1) {
  return Block{name, size, Alignment{align}};
}

// Goes through blockSection, so the option lookup and the maker are exercised along with the
// section itself. No group comes back as no section.
std::optional<Section> sectionOf(const TestOptions& options, const Block& b,
                                 std::uint16_t index = 1) {
  const auto group =
      blockSection(nutOrigin, options, ungroupedSectionGroup, SectionIndexNumber{index}, b);
  if (!group)
    return std::nullopt;
  // blockSection hands the maker exactly one section, so the group must hold one and `front()` is
  // valid.
  EXPECT_EQ(group->sg_sections.size(), 1u);
  return group->sg_sections.front();
}

// Only "stack" has its option set at first. Another case, a trailing space or a longer name that
// contains "stack" must not pick it up, and a known name whose option is not given yields none as
// well.
TEST(BlockSizeOverrides, OnlyTheExactNameTakesItsOption) {
  TestOptions options{};
  options._optStackSize = 0x20;
  struct Case {
    std::string name;
    std::optional<std::uint64_t> size;
  };
  const std::vector<Case> cases = {
      {"stack", 0x20},          {"Stack", std::nullopt},  {"stack ", std::nullopt},
      {"cstack", std::nullopt}, {"sstack", std::nullopt}, {"heap", std::nullopt},
      {"tls", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(blockSizeOverride(options, c.name), c.size) << c.name;
  // Three different values, so that a table row pointing at the wrong option would show.
  options._optCStackSize = 1;
  options._optSStackSize = 2;
  options._optHeapSize = 3;
  EXPECT_EQ(blockSizeOverride(options, "cstack"), 1u);
  EXPECT_EQ(blockSizeOverride(options, "sstack"), 2u);
  EXPECT_EQ(blockSizeOverride(options, "heap"), 3u);
  EXPECT_EQ(blockSizeOverride(options, "tls"), std::nullopt);
}

// The option's 0x800 units win over the described 0x400, and at 2 bytes to the unit the header
// holds 0x1000 bytes. The remaining checks pin the fields that are the same for every block
// section.
TEST(BlockSection, HeapSizeOptionInUnitsGivesTheSizeInBytes) {
  TestOptions options{};
  options._optHeapSize = 0x800;
  const auto section = sectionOf(options, block("heap", 0x400, 4), 3);
  ASSERT_TRUE(section);
  EXPECT_EQ(section->s_size, 0x800u);
  const LinkSectionHeader& h = section->s_header;
  EXPECT_EQ(h.sh_size, 0x1000u);
  EXPECT_EQ(h.sh_name, "heap");
  EXPECT_EQ(h.sh_type, ELFSectionType::SHT_NOBITS);
  EXPECT_THAT(h.sh_flags,
              ElementsAre(SectionAttributeFlags::SHF_WRITE, SectionAttributeFlags::SHF_ALLOC));
  EXPECT_EQ(h.sh_addralign, Alignment{4});
  // One sum covers five fields that are all expected to be zero.
  EXPECT_EQ(h.sh_addr + h.sh_offset + h.sh_link + h.sh_info + h.sh_entsize, 0u);
  EXPECT_TRUE(h.sh_data.empty());
  EXPECT_EQ(section->s_index, (SectionIndexPlus{TUIndex{9}, SectionIndexNumber{3}}));
  EXPECT_EQ(section->s_location, 0u);
  EXPECT_THAT(section->s_relocation, IsEmpty());
  EXPECT_EQ(section->s_strfun(0), "");
  // The name lookup gives the empty text at a non-zero offset too.
  EXPECT_EQ(section->s_strfun(17), "");
  EXPECT_EQ(section->s_filepath, "page.scm");
  EXPECT_THAT(section->s_shadows, IsEmpty());
  EXPECT_THAT(section->s_attributes, ElementsAre(assembler::FragmentAttribute::NoInit));
  EXPECT_THAT(section->s_relocOutput, IsEmpty());
  EXPECT_FALSE(section->s_scatterMemory);
}

// An option of 0 counts as given, so it replaces the described 0x100 and removes the section; it
// does not fall back to the description.
TEST(BlockSection, SizesFromTheOptionOrTheDescription) {
  TestOptions options{};
  options._optStackSize = 0;
  struct Case {
    Block block;
    std::optional<std::uint64_t> units;
  };
  const std::vector<Case> cases = {
      {block("stack", 0x100), std::nullopt}, // the option of 0 removes the section
      {block("Stack", 0x100), 0x100},        // names compare exactly
      {block("tls", 0x30, 8), 0x30},         // no option for the name
      {block("heap", 0), std::nullopt},      // no size, no section
      {block("code", 5), 5},                 // NOBITS whatever the name
  };
  for (const Case& c : cases) {
    const auto section = sectionOf(options, c.block);
    // Presence is compared first, so that after the `continue` both the section and the expected
    // units can be dereferenced.
    ASSERT_EQ(section.has_value(), c.units.has_value()) << c.block.b_name;
    if (!section)
      continue;
    EXPECT_EQ(section->s_size, *c.units) << c.block.b_name;
    EXPECT_EQ(section->s_header.sh_size, *c.units * 2) << c.block.b_name;
    EXPECT_EQ(section->s_header.sh_type, ELFSectionType::SHT_NOBITS);
    EXPECT_EQ(section->s_header.sh_addralign, c.block.b_align);
  }
}

// The marker is a placement that only this maker supplies, so finding it in the result shows that
// blockSection returns the maker's group unchanged.
TEST(BlockSection, TheMakerMakesTheGroup) {
  const Placement marker{MemoryId{"ram", std::nullopt}, emptyPlacementKey, {}};
  const SectionGroupMaker maker = [&](const std::vector<Section>& sections) {
    return SectionGroup{sections, marker};
  };
  const auto group =
      blockSection(nutOrigin, TestOptions{}, maker, SectionIndexNumber{1}, block("stack", 1));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->sg_placementGroup, marker);
}

// "stack" has size 0 and gets no section but still takes index 1, so "heap" is found at index 2.
// Indexes therefore depend on a block's position in the list alone, not on which blocks are
// suppressed.
TEST(InitialBlockSections, ABlockWithoutSectionUsesUpItsIndex) {
  const auto sections = initialBlockSections(nutOrigin, TestOptions{}, ungroupedSectionGroup,
                                             {block("stack", 0), block("heap", 16)});
  ASSERT_TRUE(sections) << sections.error();
  ASSERT_EQ(sections->size(), 1u);
  EXPECT_EQ(sectionName(sections->front()), "heap");
  EXPECT_EQ(sections->front().s_index, (SectionIndexPlus{TUIndex{9}, SectionIndexNumber{2}}));
  // An empty block list is a success with no sections, not an error.
  const auto none = initialBlockSections(nutOrigin, TestOptions{}, ungroupedSectionGroup, {});
  ASSERT_TRUE(none);
  EXPECT_THAT(*none, IsEmpty());
}

// The limit applies to the number of blocks, not of sections: the 65535 blocks of size 0 make no
// section and still fill the range. One more block is refused before any section is made.
TEST(InitialBlockSections, MoreBlocksThanIndexesIsAnError) {
  const std::vector<Block> most(65535, block("b", 0));
  const auto fits = initialBlockSections(nutOrigin, TestOptions{}, ungroupedSectionGroup, most);
  ASSERT_TRUE(fits) << fits.error();
  std::vector<Block> tooMany = most;
  tooMany.push_back(block("last", 1));
  const auto refused =
      initialBlockSections(nutOrigin, TestOptions{}, ungroupedSectionGroup, tooMany);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too many memory blocks: 65536, at most 65535 can be placed");
}

TEST(ImplicitBlocks, DefaultSizesAndAlignments) {
  // "stack" is listed twice with different alignments to show that the second, 8, replaces the
  // first.
  const BlockSectionTable table = blockSectionTable({{"stack", 2}, {"cstack", 1}, {"stack", 8}});
  EXPECT_EQ(table, (BlockSectionTable{{"cstack", 1}, {"stack", 8}}));
  struct Case {
    Arch arch;
    std::vector<Bytes> names;
    std::vector<Block> expected;
  };
  // The 6502 rows show both defaults: "stack" gets 256 units and "cstack" 4096. "heap" has no
  // table row and so falls back to an alignment of 1.
  const std::vector<Case> cases = {
      {Arch::Arch6502, {"stack", "cstack"}, {block("stack", 256, 8), block("cstack", 4096)}},
      {Arch::ArchM68K, {"stack", "cstack"}, {block("stack", 4096, 8), block("cstack", 4096)}},
      {Arch::ArchNut, {"heap", "stack"}, {block("heap", 4096), block("stack", 4096, 8)}},
      {Arch::Arch6502, {"heap"}, {block("heap", 256)}},
      {Arch::ArchNut, {"data"}, {}}, // described in the rules file
      {Arch::ArchNut, {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(implicitBlocks(c.arch, table, {"data"}, c.names), c.expected)
        << ::testing::PrintToString(c.names);
}

// "heap" is dropped because the table lacks it, both "stack" entries survive, and "r" passes
// through although it is not in the table either.
TEST(ImplicitBlocks, KeepOnlyTheTablesNamesThenTheRest) {
  const BlockSectionTable table{{"cstack", 1}, {"stack", 1}};
  EXPECT_THAT(keepBlockSectionNames({"stack", "heap", "cstack", "stack"}, table, {"r"}),
              ElementsAre("stack", "cstack", "stack", "r"));
  EXPECT_THAT(keepBlockSectionNames({"heap"}, {}, {}), IsEmpty());
}

// An object whose relocations, keyed by section, refer to the symbols.
ELFObject referring(std::optional<file::dwarf::DW_LANG::Name> language,
                    const std::map<std::int64_t, std::vector<Bytes>>& symbolsBySection) {
  ELFObject o{};
  // Without a language the object keeps no vendor information at all, which makes it one that
  // cannot be pruned.
  if (language) {
    o.eo_vendorInfo = file::dwarf::VendorInfo{};
    (*o.eo_vendorInfo)[file::dwarf::DW_Tag::DW_TAG_vendor_info_root][1] =
        file::dwarf::DIE_InfoRoot{file::dwarf::DW_LANG(*language)};
  }
  for (const auto& [section, symbols] : symbolsBySection)
    for (const Bytes& symbol : symbols) {
      // Only the symbol's name matters to the code under test, so the other fields keep their
      // defaults.
      file::elf::ReadSymbol<SectionIndexPlus> target{};
      target.st_name = symbol;
      o.eo_relas[section].push_back({0, target, {}, 0});
    }
  return o;
}

// Builds the symbol name that directiveSymbol later takes apart again, so the tests do not spell
// out the encoding.
Bytes operatorSymbol(SectionOperatorKind kind, const Bytes& section) {
  return mkSectionSpecialSymbol(SectionOperator<Bytes>{kind, section});
}

TEST(BlockList, DescribedBlocksThenImplicitBlocksInOrderOfFirstReference) {
  using enum SectionOperatorKind;
  using L = file::dwarf::DW_LANG;
  const Bytes endOfStack = operatorSymbol(SectionEnd, "stack");
  const Bytes heapSize = operatorSymbol(SectionSize, "heap");
  const Bytes dataStart = operatorSymbol(SectionStart, "data");
  const Bytes tlsStart = operatorSymbol(SectionStart, "tls");
  // The first object lists section 4 before section 2, but the map visits 2 first, so "stack"
  // precedes "heap" and "tls". The last two objects refer to "sstack", which the table permits; it
  // still must not appear, since neither object is prunable.
  const std::vector<ELFObject> objects = {
      referring(L::DW_LANG_C99, {{4, {heapSize, "plain", tlsStart}}, {2, {endOfStack}}}),
      referring(L::DW_LANG_ASSEMBLY, {{1, {endOfStack, dataStart, heapSize}}}),
      referring(std::nullopt, {{1, {operatorSymbol(SectionEnd, "sstack")}}}),
      referring(L::DW_LANG_RPN, {{1, {operatorSymbol(SectionEnd, "sstack")}}}),
  };
  const BlockSectionTable table{{"data", 1}, {"heap", 2}, {"sstack", 1}, {"stack", 4}};
  EXPECT_THAT(referencedSectionNames(objects[0].eo_relas), ElementsAre("stack", "heap", "tls"));
  // "tls" is gone because the table lacks it. The first object leaves "stack" and "heap", the
  // second adds "stack", "data" and "heap", and repeats remain at this stage.
  EXPECT_THAT(referencedBlockNames(false, objects, table),
              ElementsAre("stack", "heap", "stack", "data", "heap"));
  // Under no tree shaking only the assembler object is prunable.
  EXPECT_THAT(referencedBlockNames(true, objects, table), ElementsAre("stack", "data", "heap"));

  TopLevel<int> description{};
  // "data" is both described and referred to, so it must keep its 0x10 units and not appear a
  // second time. "tls" is described without being in the table, which filters only the referred
  // names.
  description.blocks = {block("data", 0x10), block("tls", 0x20)};
  MetaRules<int> rules = noMetaRules<int>();
  rules.possibleBlockSections = {{"stack", 4}, {"heap", 2}, {"data", 1}, {"sstack", 1}};
  // The distinct names are "stack", "heap" and "data"; the last is described, so two implicit
  // blocks follow, with 4096 units each and alignments 4 and 2 from the rules.
  EXPECT_EQ(blockList(Arch::ArchNut, description, rules, false, objects),
            (std::vector{block("data", 0x10), block("tls", 0x20), block("stack", 4096, 4),
                         block("heap", 4096, 2)}));
  // With no possible block sections in the rules no reference passes the filter, and the described
  // blocks are the whole list.
  EXPECT_EQ(blockList(Arch::ArchNut, description, noMetaRules<int>(), false, objects),
            description.blocks);
  // This object's "sstack" is permitted by the rules but ignored, because the object cannot be
  // pruned.
  EXPECT_THAT(blockList(Arch::ArchNut, TopLevel<int>{}, rules, false, {objects[2]}), IsEmpty());
}

} // namespace
} // namespace block_sections_test
} // namespace vornale::translator::linker
