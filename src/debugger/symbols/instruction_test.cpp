#include "debugger/symbols/instruction.hpp"

#include "debugger/kernel/disassembler_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vornale::debugger::info {
namespace {

using kernel::disassembler::testing::codeAt;
using kernel::disassembler::testing::debugInfoOf;
using kernel::disassembler::testing::NutTarget;
using kernel::disassembler::testing::subRange;
using translator::IAttr;

// Conditional jumps between other instructions, and a two-word call.
constexpr const char* program = R"(
CLLCDE  .equ    0x0a5c
        .section code
top:    nop                     ; 0x8000
        gonc    top             ; 0x8001
        gosub   CLLCDE          ; 0x8002, two words
        goc     top             ; 0x8004
        .con    0x123           ; 0x8005
        rtn                     ; 0x8006
)";

// The line table of the program: A holds the first two instructions, B the
// rest, where the call's second word is marked conditional.
SourceLineInfo programLines() {
  return {{subRange(codeAt(0x8000), 0x8001, {{0x8000, IAttr::IA_Uncond}, {0x8001, IAttr::IA_Cond}}),
           subRange(codeAt(0x8002), 0x8006,
                    {{0x8002, IAttr::IA_Uncond},
                     {0x8003, IAttr::IA_Cond},
                     {0x8004, IAttr::IA_Cond},
                     {0x8005, IAttr::IA_Data1},
                     {0x8006, IAttr::IA_Uncond}})}};
}

std::vector<FullAddress> codeAddresses(const std::vector<std::uint64_t>& numbers) {
  std::vector<FullAddress> addresses;
  for (const std::uint64_t n : numbers)
    addresses.push_back(codeAt(n));
  return addresses;
}

TEST(InstructionsWithIAttr, WithoutSubRangesTheInitialMapComesBack) {
  NutTarget target(program);
  const InstructionsByIAttr initial{{IAttr::IA_Cond, codeAddresses({0x10})}};
  EXPECT_EQ(instructionsWithIAttr(target.config, target.driver, target.core(), nullptr,
                                  SourceLineInfo{}, initial),
            initial);
  EXPECT_TRUE(target.steps.empty());
}

TEST(InstructionsWithIAttr, CollectsOnlyTheKeysOfTheInitialMapNewestFirst) {
  const SourceLineInfo lines = programLines();
  const auto info = debugInfoOf({}, lines);
  struct Case {
    InstructionsByIAttr initial;
    InstructionsByIAttr expected;
  };
  const Case cases[] = {
      // B's branch before A's; the call's conditional second word is not a step.
      {{{IAttr::IA_Cond, {}}}, {{IAttr::IA_Cond, codeAddresses({0x8004, 0x8001})}}},
      // The call is filed under its first word; the end of each range is a step.
      {{{IAttr::IA_Uncond, {}}, {IAttr::IA_Data1, {}}},
       {{IAttr::IA_Uncond, codeAddresses({0x8006, 0x8002, 0x8000})},
        {IAttr::IA_Data1, codeAddresses({0x8005})}}},
      // Addresses found go in front of those the caller gave.
      {{{IAttr::IA_Cond, codeAddresses({0x10, 0x20})}},
       {{IAttr::IA_Cond, codeAddresses({0x8004, 0x8001, 0x10, 0x20})}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    NutTarget target(program);
    EXPECT_EQ(instructionsWithIAttr(target.config, target.driver, target.core(), info.get(), lines,
                                    c.initial),
              c.expected);
    // The whole program is disassembled, also for an empty map.
    std::vector<FullAddress> steps;
    for (const auto& step : target.steps)
      steps.push_back(step.address);
    EXPECT_EQ(steps, codeAddresses({0x8000, 0x8001, 0x8002, 0x8004, 0x8005, 0x8006}));
  }
}

} // namespace
} // namespace vornale::debugger::info
