/*
 * Compares the whole text of the list file, block by block, for a small link with one object and
 * one placed section. The fixture holds the options, the configuration, placement's record and the
 * cross reference; a test changes what it needs and then calls text(), which reads the members at
 * that moment. The expected blocks are constants joined in the order the case calls for, so a
 * moved, missing or doubled block shows up as a difference. The last test sends the same link
 * through the writer and compares the file on disk with text().
 */
#include "linker/list/list_file_writer.hpp"

#include "common/file_io.hpp"
#include "linker/driver/linker_driver.hpp"
#include "linker/output/default_output_plan.hpp"
#include "linker/placement/placement_test_records.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::translator::linker {
namespace list_file_writer_test {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace pretty = common::pretty;
using target::nut::NutOptions;

// What the writer reads of placement's record.
struct TestLinkResult {
  std::vector<Mem> finalMemories;
  LinkSymbolsByName symbolMap;
  // The placement rules are listed only when this and boundDescription compare unequal and cross
  // reference is on.
  Desc description;
  Desc boundDescription;
};

// Sets only the unit index and the path; the other fields keep their defaults.
file::elf::ELFObject object(std::int64_t unit, std::string path) {
  file::elf::ELFObject o;
  o.eo_tuIndex = file::elf::TUIndex{unit};
  o.eo_filepath = std::move(path);
  return o;
}

// Members are initialised in declaration order, and targetConfig is built from options, so options
// has to stay above it. A test that changes options later leaves targetConfig as it was. The
// banner is switched off here so that the expected text starts at the memories title.
struct ListFile : ::testing::Test {
  NutOptions options = [] {
    NutOptions o = target::nut::defaultOptionsNut();
    o._optNoListHeader = true;
    return o;
  }();
  common::Configuration<target::nut::CPU> configuration =
      common::plainConfiguration<target::nut::CPU>(target::nut::toolsNut().linkerTool);
  assembler::AsConfig<target::nut::Reg> targetConfig = target::nut::configNut(options);
  pretty::PContext context = linkerListContext(4);
  // Sixteen units at 0x4000 print as range 4000-400f and size 0010. In a memory of 0x1000 they are
  // 16 * 10000 / 4096 = 39 ten-thousandths, which rounds to 0.4%.
  Section code = placedAt(fragment(".text", 1, 1), 0x4000, 0x10);
  // Both descriptions name the same memory and compare equal, so the rules block stays out until a
  // test replaces one of them.
  TestLinkResult result{{placedMemory("rom", {0x4000, 0x4FFF}, {code})},
                        {},
                        description({memoryOf("rom")}),
                        description({memoryOf("rom")})};
  // The section placed in rom also stands in the object's sections and in the reference, so that
  // the tables describe one and the same link.
  XRef<NoReloc> xref{{XRefObject{"main.o", std::nullopt, file::elf::TUIndex{1}, std::nullopt}},
                     {{file::elf::TUIndex{1}, object(1, "main.o")}},
                     ObjectSections({{file::elf::TUIndex{1}, {{".text", {code}}}}}),
                     {SectionReference{code, std::nullopt, {}, {}, {}}},
                     {}};

  std::string text(const CustomListSections& sections = {}) const {
    return listFileText(options, targetConfig, context, configuration, sections, xref, result);
  }
};

// The titles come from textHeader, so these tests fix the order and bodies of the blocks, not the
// look of the title boxes. The blocks below are built from these strings, which works because
// constants in one source file are initialised from top to bottom.
const std::string memoriesTitle = list::textHeader(list::MemoriesHeader{}).bytes();
const std::string sectionsTitle = list::textHeader(list::SectionsHeader{}).bytes();
const std::string rulesTitle = list::textHeader(list::XRefTopLevelHeader{}).bytes();
const std::string objectsTitle = list::textHeader(list::XRefObjectsHeader{}).bytes();
const std::string xrefTitle = list::textHeader(list::XRefSectionHeader{}).bytes();
const std::string sizesTitle = list::textHeader(list::SizeHeader{}).bytes();

// The blocks of the list file of the fixture's link.
const std::string memoriesBlock =
    memoriesTitle + R"(Name Range     Size    Used    Checksum  Largest unallocated
------------------------------------------------------------
rom  4000-4fff 1000      0.4%  none      none


)";
const std::string sectionsBlock = sectionsTitle + R"(Name  Range      Size    Memory Fragments
-----------------------------------------
.text 4000-400f  0010    rom    1


)";
// The key is empty but its row still ends in blanks, which belong to the expected text; stripping
// trailing blanks here would break the comparison.
const std::string rulesBlock = rulesTitle + R"(Name Address range  Key
----------------------------------------------------------------------
ram  0000-0fff      

)";
// The one object, of index 1, is the link's first unit.
const std::string crossReferenceBlocks = objectsTitle + R"(Unit Filename Archive
---------------------
  0  main.o   -
          >  .text 0010

)" + xrefTitle + R"(Section '.text'  placed at address 4000-400f of size 0010
(main.o unit 0 section index 1)

)";
// The 0x10 units print as 16 words, and the totals that are 0 get no line.
const std::string sizesBlock = sizesTitle + "Executable  (Text): 16 words\n";

TEST_F(ListFile, WithEqualDescriptionsTheObjectFilesFollowTheSections) {
  EXPECT_EQ(text(), memoriesBlock + sectionsBlock + crossReferenceBlocks + sizesBlock);
}

TEST_F(ListFile, WithoutCrossReferenceTheSizesFollowTheSections) {
  options._optCrossReference = false;
  // The descriptions differ here, yet with cross reference off the rules block is left out all the
  // same.
  result.boundDescription = description({memoryOf("ram")});
  EXPECT_EQ(text(), memoriesBlock + sectionsBlock + sizesBlock);
}

TEST_F(ListFile, DifferentDescriptionsAddThePlacementRulesBeforeTheObjectFiles) {
  // The rules block shows ram, from the bound description, while the summaries keep showing rom,
  // because they are made from finalMemories.
  result.boundDescription = description({memoryOf("ram")});
  EXPECT_EQ(text(), memoriesBlock + sectionsBlock + rulesBlock + crossReferenceBlocks + sizesBlock);
}

TEST_F(ListFile, TheBannerComesBeforeTheMemoriesTitle) {
  options._optNoListHeader = false;
  const std::string listed = text();
  // Splitting at the memories title lets the banner be checked loosely, for its version only,
  // while the rest must equal the text without a banner.
  const std::size_t title = listed.find(memoriesTitle);
  ASSERT_NE(title, std::string::npos);
  EXPECT_GT(title, 0u);
  EXPECT_NE(listed.substr(0, title).find("version 5.16"), std::string::npos);
  EXPECT_EQ(listed.substr(title),
            memoriesBlock + sectionsBlock + crossReferenceBlocks + sizesBlock);
}

TEST_F(ListFile, CustomSectionsGoAfterTheMemoriesTitleAndAfterTheSectionsTable) {
  const CustomListSections sections{
      [](const pretty::PContext&) {
        return std::optional<ListSectionContent>{
            {common::ByteBuilder("FIRST\n"), pretty::text("one")}};
      },
      [](const pretty::PContext&) {
        return std::optional<ListSectionContent>{{common::ByteBuilder("XROM\n"), pretty::Doc()}};
      }};
  // A title with an empty body is the title and two line feeds.
  EXPECT_EQ(text(sections), memoriesTitle + "FIRST\none\n\n" +
                                memoriesBlock.substr(memoriesTitle.size()) + sectionsBlock +
                                "XROM\n\n\n" + crossReferenceBlocks + sizesBlock);
}

TEST(ListSections, NoSectionWritesNothing) {
  EXPECT_EQ(customSectionText(noListSection, linkerListContext(4)), "");
}

// The link types as the writer sees them.
struct TestLink {
  using Core = target::nut::CPU;
  using TargetConfig = assembler::AsConfig<target::nut::Reg>;
  using Kind = NoReloc;
  using Outcome = std::pair<TestLinkResult, PlacementState>;
};

TEST_F(ListFile, TheWriterReplacesAnExistingFileWhole) {
  // The process id in the name keeps test runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("list_file_writer_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "out.lst").string();
  // Far longer than the listing, so a remainder of the old file would show in the comparison. The
  // temporary stream closes at the end of this statement, so the old contents are written before
  // the commit.
  std::ofstream(path) << std::string(100000, 'x');
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  const std::optional<BoardSupport> noBoard;
  // The cross reference and the link result are lazy: their lambdas read the fixture's members
  // when the writer asks for the values.
  const LinkWriterInputs<TestLink> inputs{translator::clang::Arch::ArchNut, termination,
                                          common::Lazy<XRef<NoReloc>>([this] { return xref; }),
                                          noBoard,
                                          common::Lazy<TestLinkResult>([this] { return result; })};
  // Going through the makers also checks that the generic writer fits the driver's listFile slot.
  const GenericWriterMakers<TestLink> makers{genericListFileWriter<TestLink>, {}};
  // The writer refers to configuration and targetConfig, which as fixture members outlive it, and
  // holds its own copies of options and path.
  const auto writer = makers.listFile(context, configuration, options, targetConfig, path);
  common::StagedFiles outputs;
  ASSERT_TRUE(writer(outputs, inputs));
  // The writer only stages the text, so the file must be read after this commit.
  outputs.commit();
  EXPECT_EQ(common::readFileBytes(path), text());
  fs::remove_all(dir);
}

} // namespace
} // namespace list_file_writer_test
} // namespace vornale::translator::linker
