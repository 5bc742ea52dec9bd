#include "tools/pendra/checksum_report.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vornale::tools::pendra {
namespace {

using namespace file::nut;

// 4096 zero words have the checksum 0.
PageEntry good() { return PageEntry{1, PageImage(4096, 0), {}}; }
PageEntry bad() {
  PageEntry e = good();
  e.pageImage.back() = 1;
  return e;
}
PageEntry shortPage() { return PageEntry{1, PageImage(4095, 0), {}}; }

std::string report(const Plugin& plugin) {
  std::ostringstream out;
  verifyModuleChecksums(out, plugin);
  return out.str();
}

TEST(ChecksumReport, CountsEveryBankAndGoesOnAfterABadPage) {
  const PageGroups groups = {
      {{8, BankedImage{{{1, bad()}, {2, good()}}}}},
      {{9, SingleImage{shortPage()}}, {10, SingleImage{good()}}},
  };
  EXPECT_EQ(report(PortModule{groups, {}}),
            "Page 1 - bad\nPage 2 - ok\nPage 3 - bad\nPage 4 - ok\n");
  EXPECT_EQ(report(Mainframe{{{{0, SingleImage{good()}}}}, {}}), "Page 1 - ok\n");
}

TEST(ChecksumReport, NothingForAModuleWithoutPages) {
  EXPECT_EQ(report(XMemoryModule{}), "");
  EXPECT_EQ(report(PortModule{}), "");
}

} // namespace
} // namespace vornale::tools::pendra
