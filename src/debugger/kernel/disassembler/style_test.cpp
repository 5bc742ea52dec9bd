/*
 * Checks the text that common::show gives for styles, the flags of the instructions-only mode, and
 * the mapping from attributes to styles. The tests share no state; two of them loop over
 * hand-written tables, so a new enumerator is not covered until it gets a row.
 */
#include "debugger/kernel/disassembler/style.hpp"

#include "common/show.hpp"
#include "debugger/kernel/disassembler/config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::disassembler {
namespace {

using S = DisassembleStyle;

TEST(DisassembleStyleText, IsTheNameAlsoAsAnArgument) {
  const std::vector<std::pair<S, const char*>> rows = {
      {S::DisassembleInstr, "DisassembleInstr"}, {S::DisassembleChar, "DisassembleChar"},
      {S::DisassembleData1, "DisassembleData1"}, {S::DisassembleData2, "DisassembleData2"},
      {S::DisassembleData3, "DisassembleData3"}, {S::DisassembleData4, "DisassembleData4"},
      {S::DisassembleData8, "DisassembleData8"}, {S::DisassembleFAT, "DisassembleFAT"},
      {S::DisassembleRPN, "DisassembleRPN"},
  };
  for (const auto& [style, name] : rows) {
    EXPECT_EQ(common::show(style), name);
    // Here the style is an argument of another value: DisassembleFAT must give "Just
    // DisassembleFAT", with no parentheses around the name.
    EXPECT_EQ(common::show(std::optional(style)), std::string("Just ") + name);
  }
}

TEST(DisassembleStyleText, ListsHaveBracketsAndBareCommas) {
  EXPECT_EQ(common::show(std::vector<S>{}), "[]");
  // The match is exact, so a separator with a space after the comma would fail here.
  EXPECT_EQ(common::show(std::vector{S::DisassembleFAT, S::DisassembleRPN}),
            "[DisassembleFAT,DisassembleRPN]");
}

TEST(OnlyDisassemblerMode, ShowsNeitherSourceNorOpcodes) {
  EXPECT_FALSE(onlyDisassemblerMode.disModeSource);
  EXPECT_FALSE(onlyDisassemblerMode.disModeRawOpcodes);
}

TEST(StyleOfIAttr, GivesTheStyleOfEachAttribute) {
  using translator::IAttr;
  const std::vector<std::pair<IAttr, std::optional<S>>> rows = {
      {IAttr::IA_Empty, std::nullopt},        {IAttr::IA_Uncond, S::DisassembleInstr},
      {IAttr::IA_Cond, S::DisassembleInstr},  {IAttr::IA_Data1, S::DisassembleData1},
      {IAttr::IA_Data2, S::DisassembleData2}, {IAttr::IA_Data3, S::DisassembleData3},
      {IAttr::IA_Data4, S::DisassembleData4}, {IAttr::IA_Data8, S::DisassembleData8},
      {IAttr::IA_Char, S::DisassembleChar},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the streamed name tells which attribute's
  // row failed.
  for (const auto& [attr, style] : rows)
    EXPECT_EQ(styleOfIAttr(attr), style) << common::enumName(attr);
}

} // namespace
} // namespace vornale::debugger::kernel::disassembler
