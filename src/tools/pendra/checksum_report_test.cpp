#include "tools/pendra/checksum_report.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>

namespace vornale::tools::pendra {
namespace {

using namespace file::nut;

// 4096 zero words have the checksum 0; a last word of 1 is a bad checksum.
PageImage good() { return PageImage(4096, 0); }
PageImage bad() {
  PageImage words = good();
  words.back() = 1;
  return words;
}

Page page(std::string name, std::int64_t at, std::int64_t bank, std::int64_t bankGroup) {
  Page p;
  p.pageName = std::move(name);
  p.page = at;
  p.bank = bank;
  p.bankGroup = bankGroup;
  p.pageImage = good();
  p.pageCustom = emptyCustom();
  return p;
}

// The lines, then whether every page is ok.
using Report = std::pair<std::string, bool>;

Report report(const Plugin& plugin) {
  std::ostringstream out;
  const bool ok = verifyModuleChecksums(out, plugin);
  return {out.str(), ok};
}

// Classification puts the single page C before the banked page of B1 and
// B2; the report still tells each page by its place in the module.
TEST(ChecksumReport, EachLineTellsThePageAtItsPlaceInTheModule) {
  const struct {
    std::size_t badPage;
    std::string lines;
  } rows[] = {
      {0, "Page 1 - bad\nPage 2 - ok\nPage 3 - ok\n"},
      {1, "Page 1 - ok\nPage 2 - bad\nPage 3 - ok\n"},
      {2, "Page 1 - ok\nPage 2 - ok\nPage 3 - bad\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.badPage);
    ModFile module;
    module.fileformat = "MOD1";
    module.customHeader = emptyCustom();
    module.pages = {page("B1", 9, 1, 1), page("B2", 9, 2, 1), page("C", 8, 1, 0)};
    module.pages[row.badPage].pageImage = bad();
    const auto plugin = classifyModule(module);
    ASSERT_TRUE(plugin.has_value()) << plugin.error();
    EXPECT_EQ(report(*plugin), Report(row.lines, false));
  }
}

TEST(ChecksumReport, TellsWhetherEveryPageIsOk) {
  ModFile module;
  module.pages = {page("A", 8, 1, 0), page("B", 9, 1, 0)};
  EXPECT_EQ(report(PortModule{{}, module}), Report("Page 1 - ok\nPage 2 - ok\n", true));
  module.pages[1].pageImage = bad();
  EXPECT_EQ(report(PortModule{{}, module}), Report("Page 1 - ok\nPage 2 - bad\n", false));
}

TEST(ChecksumReport, APageOfAnotherLengthIsBadAndTheReportGoesOn) {
  ModFile module;
  module.pages = {page("A", 8, 1, 0), page("B", 9, 1, 0), page("C", 10, 1, 0)};
  module.pages[0].pageImage.pop_back();
  module.pages[1].pageImage.push_back(0);
  EXPECT_EQ(report(PortModule{{}, module}),
            Report("Page 1 - bad\nPage 2 - bad\nPage 3 - ok\n", false));
}

TEST(ChecksumReport, NothingForAModuleWithoutPages) {
  EXPECT_EQ(report(XMemoryModule{}), Report("", true));
  EXPECT_EQ(report(PortModule{}), Report("", true));
}

} // namespace
} // namespace vornale::tools::pendra
