#include "linker/nut/nut_list_writer.hpp"

#include "linker/nut/nut_output_plan.hpp"
#include "linker/nut/nut_writer_test_support.hpp"
#include "linker/nut/xrom_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace {

using testing::Mem;
using testing::ModulePage;
using testing::NutTestLink;
using testing::NutWriterRun;
using testing::pageMemory;

// A page of XROM 5 whose function address table holds one machine-code
// function, HI, at 0x100.
ModulePage pageWithFunction() {
  return ModulePage{}
      .set(0, 5)
      .set(1, 1)
      .set(2, 0x001)
      .set(3, 0x00)
      .set(0xFF, 0x08)
      .set(0xFE, 0x89);
}

// A page of XROM 3 whose one RPN entry does not go to a global label: its
// XROM layout fails.
ModulePage pageWithBrokenFunction() {
  return ModulePage{}.set(0, 3).set(1, 1).set(2, 0x203).set(3, 0x00).set(0x302, 0xF0);
}

const std::string summaryTitle = list::textHeader(list::XROMHeader{}).bytes();

struct SectionsCase {
  std::string what;
  std::string category;
  std::vector<std::string> pages;
  ModulePage page;
  bool summary;
};

class NutListFile : public testing::LinkRunDirectory {
protected:
  target::nut::NutOptions options_ = [] {
    target::nut::NutOptions o = target::nut::defaultOptionsNut();
    o._optCrossReference = false;
    o._optNoListHeader = true;
    o._optListFile = common::options::WithBaseName{};
    return o;
  }();
  NutTestLink::TargetConfig targetConfig_ = target::nut::configNut(options_);
};

// The summary is there exactly when the module is a plug-in whose layout
// can be computed; a failing layout never fails the link.
TEST_F(NutListFile, HoldsTheXromSummaryOnlyForAPluginWithALayout) {
  const std::vector<SectionsCase> cases = {
      {"a plug-in with a function", "2", {"P1"}, pageWithFunction(), true},
      {"a plug-in whose layout fails", "2", {"P1"}, pageWithBrokenFunction(), false},
  };
  for (const SectionsCase& c : cases) {
    testing::writeTextFile("m.moddesc", testing::moduleDescription(c.pages, c.category));
    const std::vector<Mem> memories = {pageMemory("P1", 0, c.page)};
    const auto description = file::nut::readModFileDesc("m.moddesc");
    ASSERT_TRUE(description) << c.what;
    const auto images = nutMemoryImages(targetConfig_, memories);
    ASSERT_TRUE(images);
    const CustomListSections sections = nutListSections(*description, *images, false);
    const auto context = linkerListContext(4);
    EXPECT_EQ(sections.afterMemoriesTitle(context), std::nullopt) << c.what;
    EXPECT_EQ(sections.afterSectionsTable(context).has_value(), c.summary) << c.what;

    const auto plan =
        nutOutputPlan<NutTestLink>(context, configuration_, {"m.moddesc"}, options_, targetConfig_);
    ASSERT_TRUE(plan);
    NutWriterRun(memories).write(*plan);
    const std::string text = common::readFileBytes("m.lst");
    const std::size_t title = text.find(summaryTitle);
    EXPECT_EQ(title != std::string::npos, c.summary) << c.what;
    if (c.summary) {
      EXPECT_LT(text.find("Sections summary"), title) << c.what;
      EXPECT_NE(text.find("05,00     8100      MCODE       HI\n"), std::string::npos) << text;
    }
  }
}

// An ordinary memory module, which classification refuses (no description
// reads as one), is no plug-in.
TEST_F(NutListFile, HoldsNoXromSummaryForAModuleThatIsNoPlugin) {
  file::nut::ModFile memoryModule;
  memoryModule.category = file::nut::Category::CT_STD_PERPH;
  const CustomListSections sections = nutListSections(memoryModule, {}, false);
  EXPECT_FALSE(sections.afterSectionsTable(linkerListContext(4)).has_value());
}

} // namespace
} // namespace vornale::translator::linker
