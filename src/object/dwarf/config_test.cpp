/*
 * Checks which parameters defaultDWARF fixes and which it takes from its arguments, and that
 * noSplitRegisterRule answers nothing for each register.
 */
#include "object/dwarf/config.hpp"

#include "object/nut/instruction.hpp"

#include <gtest/gtest.h>

namespace vornale::file::dwarf {
namespace {

using translator::target::nut::Reg;

TEST(DwarfConfig, DefaultFixesTheLineConstantsAndPassesTheRestThrough) {
  // The two register arguments share a type, so they get different registers here; swapping them
  // would fail the checks below.
  const auto config = defaultDWARF<Reg>(
      3, Reg::Reg_C, std::nullopt, Reg::Reg_B, [](Reg r) { return r == Reg::Reg_A ? 2 : 1; },
      [](Reg r) -> std::optional<std::vector<Reg>> {
        // The lambda spells out its return type because a vector and nullopt would not deduce to
        // one type.
        if (r == Reg::Reg_ST)
          return std::vector<Reg>{Reg::Reg_STH, Reg::Reg_T};
        return std::nullopt;
      });
  EXPECT_EQ(config.dwMinInstrLen, 3);
  EXPECT_EQ(config.dwLineBase, 0);
  EXPECT_EQ(config.dwLineRange, 30);
  EXPECT_EQ(config.dwMaxOpInstr, 1);
  EXPECT_EQ(config.sizeDWARF, common::BitSize{32});
  EXPECT_EQ(config.dwReturnAddressRegister, Reg::Reg_C);
  EXPECT_FALSE(config.dwReturnAddressRegisterUpper);
  EXPECT_EQ(config.dwStackPointer, Reg::Reg_B);
  EXPECT_EQ(config.regPushSize(Reg::Reg_A), 2);
  EXPECT_EQ(config.regPushSize(Reg::PC), 1);
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
  EXPECT_EQ(config.splitRegisterRule(Reg::Reg_ST), (std::vector<Reg>{Reg::Reg_STH, Reg::Reg_T}));
  EXPECT_FALSE(config.splitRegisterRule(Reg::Reg_A));
}

TEST(DwarfConfig, NoSplitRuleSplitsNoRegister) {
  for (const Reg r : common::allValues<Reg>())
    EXPECT_FALSE(noSplitRegisterRule(r));
}

} // namespace
} // namespace vornale::file::dwarf
