#include "translator/target/nut/rpn/jumps.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut::rpn {
namespace {

using namespace testing;

// The bytes of a program prepared as the compiler prepares it for RAM or
// for a module.
Bytes programBytes(const JumpRules& rules, const Program& p) {
  const auto resolved = jumpOptimize(rules, p);
  EXPECT_TRUE(resolved.has_value());
  const auto chained = buildChain(resolved.value_or(Program{}),
                                  &rules == &ramJumps ? ChainStart::RAM : ChainStart::Module);
  EXPECT_TRUE(chained.has_value());
  Bytes out;
  for (const RpnNode& n : chained->second)
    out += encoded(rpnInNode(n));
  return out;
}

RpnInstr plus() { return RpnInstrBytes{bytes({0x40})}; }

// `n` one-byte steps.
std::vector<RpnInstr> filler(int n) {
  return std::vector<RpnInstr>(static_cast<std::size_t>(n), plus());
}

Program programOf(std::vector<RpnInstr> list) {
  Program out;
  std::int64_t line = 1;
  for (RpnInstr& s : list)
    out.push_back(node(std::move(s), line++));
  return out;
}

TEST(JumpOptimize, BackwardShortJumpInBothRuleSets) {
  // d = 5 - 6 - 2 = -3. In RAM bit 7 marks the jump towards the start, and
  // the first global label ends the chain.
  const Program p = program({globalLabel("A"), LBL{num(1)}, GTO{num(1)}, END{}});
  EXPECT_EQ(hex(programBytes(ramJumps, p)), "C0 00 F2 00 41 02 B2 B0 C2 01 09");
  EXPECT_EQ(hex(programBytes(romJumps, p)), "CC 00 F2 00 41 02 B2 03 C2 01 09");
}

TEST(JumpOptimize, ForwardJumpOverAStep) {
  // d = 3 - 0 - 2 = 1: forward, no register, one byte. In a module the 7
  // bytes fill one register, so the END's link counts 3 + 4 bytes: one
  // register; in RAM the END, first of the chain, ends it.
  const Program p = program({GTO{num(2)}, STO{num(0)}, LBL{num(2)}, END{}});
  EXPECT_EQ(hex(programBytes(ramJumps, p)), "B3 10 30 03 C0 00 09");
  EXPECT_EQ(hex(programBytes(romJumps, p)), "B3 81 30 03 C0 01 09");
}

TEST(JumpOptimize, CallsAreAlwaysLong) {
  // d = 3 - 0 - 1 = 2.
  const Program p = program({XEQ{num(1)}, LBL{num(1)}, RpnInstrBytes{bytes({0x85})}, END{}});
  EXPECT_EQ(hex(programBytes(ramJumps, p)), "E4 00 01 02 85 C0 00 09");
  EXPECT_EQ(hex(programBytes(romJumps, p)), "E0 02 81 02 85 C0 02 09");
}

TEST(JumpOptimize, GrowsAJumpBeyondTheShortDistanceInRamOnly) {
  std::vector<RpnInstr> list{GTO{num(5)}};
  for (RpnInstr& s : filler(112))
    list.push_back(s);
  list.push_back(LBL{num(5)});
  list.push_back(END{});
  const Program p = programOf(list);
  const auto ram = programBytes(ramJumps, p);
  const auto rom = programBytes(romJumps, p);
  EXPECT_EQ(hex(ram.substr(0, 3)), "D4 10 05");
  EXPECT_EQ(hex(rom.substr(0, 2)), "B6 F0");
}

TEST(JumpOptimize, ShortDistanceLimits) {
  // GTO 05, 100 bytes, LBL 05: d = 100.
  std::vector<RpnInstr> list{GTO{num(5)}};
  for (RpnInstr& s : filler(100))
    list.push_back(s);
  list.push_back(LBL{num(5)});
  list.push_back(END{});
  EXPECT_EQ(steps(*jumpOptimize(ramJumps, programOf(list)))[0], RpnInstr{GTO{disp(5, 2, 0x2E)}});
}

TEST(JumpOptimize, GrowthMovesLaterJumpsPastTheirLimit) {
  // GTO 01 jumps forward over 111 bytes that hold GTO 02; GTO 02 jumps back
  // to LBL 02 at the start over exactly the RAM limit once GTO 01 grows.
  std::vector<RpnInstr> list{LBL{num(2)}, GTO{num(1)}};
  for (RpnInstr& s : filler(107))
    list.push_back(s);
  list.push_back(GTO{num(2)});
  list.push_back(LBL{num(1)});
  list.push_back(END{});
  const auto out = steps(*jumpOptimize(ramJumps, programOf(list)));
  // GTO 01 at 1: d = 112 - 1 - 2 = 109 short, then it is GTO 02 that is
  // checked first: at 110, d = 0 - 110 - 2 = -112, long; the label moves to
  // 113 and GTO 01 becomes d = 113 - 1 - 2 = 110, still short.
  EXPECT_EQ(out[1], RpnInstr{GTO{disp(1, 2, (110 % 7) << 4 | 110 / 7)}});
  EXPECT_EQ(out[109], RpnInstr{GTO{disp(2, 3, 0x1000 | ((111 % 7) << 9) | (111 / 7))}});
}

TEST(JumpOptimize, FirstLabelAfterTheJumpWinsThenWrapsAround) {
  const Program p = program({LBL{num(1)}, GTO{num(1)}, LBL{num(1)}, GTO{num(1)}, END{}});
  const auto out = steps(*jumpOptimize(romJumps, p));
  // Offsets: LBL 0, GTO 1, LBL 3, GTO 4.
  EXPECT_EQ(out[1], RpnInstr{GTO{disp(1, 2, 0x80)}});
  EXPECT_EQ(out[3], RpnInstr{GTO{disp(1, 2, 6)}});
}

TEST(JumpOptimize, LeavesProgramsWithoutNumberedJumpsAlone) {
  const Program p = program({LBL{num(3)}, GTO{alpha("AB")}, XEQ{ind(5)}, END{}});
  const auto out = jumpOptimize(ramJumps, p);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(view(*out), view(p));
}

TEST(JumpOptimize, KeepsContexts) {
  const Program p = program({GTO{num(1)}, LBL{num(1)}, END{}});
  const auto out = jumpOptimize(ramJumps, p);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(assembler::nodeContext((*out)[0]), assembler::nodeContext(p[0]));
}

TEST(JumpOptimize, NamesJumpsWithoutLabelOnceInModules) {
  // Step n stands at line 2n + 1, column 3 of its source: each message is
  // at the first jump with its text.
  Program p;
  std::int64_t n = 0;
  for (const RpnInstr& step :
       {RpnInstr{GTO{num(7)}}, RpnInstr{XEQ{num(12)}}, RpnInstr{GTO{num(7)}}, RpnInstr{END{}}}) {
    ++n;
    p.push_back(assembler::INode<RpnInstr>{
        step, assembler::RpnContext{"prog.rpn", n, "", common::Pos<>{"src.rpn", 2 * n + 1, 3}}});
  }
  const auto out = jumpOptimize(romJumps, p);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), (Messages{"src.rpn:3:3: unable find matching label(s) for: GTO 07",
                                   "src.rpn:5:3: unable find matching label(s) for: XEQ 12"}));
}

TEST(JumpOptimize, RamJumpsWithoutLabelKeepDistanceZero) {
  // As the calculator holds a jump it has not yet run: GTO 07 short with
  // distance 0, GTO 20 and XEQ 12 long with distance 0 and the label.
  const Program p = program({GTO{num(7)}, GTO{num(20)}, XEQ{num(12)}, END{}});
  EXPECT_EQ(hex(programBytes(ramJumps, p)), "B8 00 D0 00 14 E0 00 0C C0 00 09");
}

TEST(JumpOptimize, RefusesJumpsBeyondTheLongForm) {
  // 3584 bytes between XEQ and its label: d = 3584 + 2 in RAM.
  std::vector<RpnInstr> list{XEQ{num(1)}};
  for (RpnInstr& s : filler(3582))
    list.push_back(s);
  list.push_back(LBL{num(1)});
  list.push_back(END{});
  const auto far = jumpOptimize(ramJumps, programOf(list));
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error(), Messages{"prog.rpn:1:1: the jump distance of 3584 bytes is more than the "
                                  "3583 that a jump holds: XEQ 01"});
  EXPECT_TRUE(jumpOptimize(romJumps, programOf(list)).has_value());
  list.pop_back();
  list.pop_back();
  list.pop_back();
  list.push_back(LBL{num(1)});
  list.push_back(END{});
  const auto nearest = jumpOptimize(ramJumps, programOf(list));
  ASSERT_TRUE(nearest.has_value());
  EXPECT_EQ(steps(*nearest)[0], RpnInstr{XEQ{disp(1, 3, (6 << 9) | 511)}});
}

TEST(JumpOptimize, RefusesMachineCodeBeforeANumberedJump) {
  const Program p =
      program({RpnMCODE{AsmInstrNut{Nullary<"NOP">{}}}, GTO{num(1)}, LBL{num(1)}, END{}});
  const auto out = jumpOptimize(romJumps, p);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().size(), 1u);
  EXPECT_TRUE(out.error()[0].starts_with("prog.rpn:1:1: a machine-code step has no size"));
}

TEST(JumpRules, EncodeShortAndLongDistances) {
  EXPECT_EQ(ramJumps.encodeIt(2, -12), 0xD1u);
  EXPECT_EQ(romJumps.encodeIt(2, -12), 0x0Cu);
  EXPECT_EQ(ramJumps.encodeIt(2, 0), 0x00u);
  EXPECT_EQ(romJumps.encodeIt(2, 0), 0x80u);
  EXPECT_EQ(ramJumps.encodeIt(2, 100), 0x2Eu);
  EXPECT_EQ(romJumps.encodeIt(2, 112), 0xF0u);
  EXPECT_TRUE(ramJumps.longp(112));
  EXPECT_FALSE(ramJumps.longp(-111));
  EXPECT_FALSE(romJumps.longp(127));
  EXPECT_TRUE(romJumps.longp(-128));
  EXPECT_EQ(ramJumps.encodeIt(3, -12), 0x1A01u);
  EXPECT_EQ(ramJumps.encodeIt(3, 12), 0xA01u);
  EXPECT_EQ(romJumps.encodeIt(3, 300), 0x112Cu);
}

} // namespace
} // namespace vornale::translator::target::nut::rpn
