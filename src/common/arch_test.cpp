#include "common/arch.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

using translator::clang::Arch;

TEST(ArchDisplayNames, NameEachFamilyAsTheToolsShowIt) {
  EXPECT_EQ(archDisplayName(Arch::ArchNone), "");
  EXPECT_EQ(archDisplayName(Arch::ArchNut), "Nut");
  EXPECT_EQ(archDisplayName(Arch::ArchM68K), "68000");
  EXPECT_EQ(archDisplayName(Arch::ArchRISCV), "RISC-V");
  EXPECT_EQ(archDisplayName(Arch::ArchPDP11), "PDP-11");
  EXPECT_EQ(targets[1], Arch::Arch65816);
  EXPECT_EQ(targets[4], Arch::ArchAVR);
}

} // namespace
} // namespace vornale::common
