/*
 * Runs single instructions and short sequences through executeInstruction and checks the resulting
 * address, stack, cycles, carry and mode. Most tests are tables of cases, each run on a new state
 * from at, so no case depends on another. One table sets the return watch first and checks which
 * sequences end in HitStepPoint and which leave the watch on.
 */
#include "debugger/cpu/cpu_control_flow.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/show.hpp"
#include "simulator/peripherals.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using testing::newState;
using Stack = std::vector<std::uint16_t>;

// A new state placed at pc in mode Safe, so that a NOP or WMLDL run first does not act as a return
// unless the test sets LastCall.
NutState at(std::uint16_t pc, bool carry = false) {
  NutState s = newState();
  s._pc = pc;
  s._carry = carry;
  s._cpuMode = CpuMode::Safe;
  return s;
}

// A displacement as the decoder holds it: two's complement in 16 bits.
std::uint16_t displacement(int d) { return static_cast<std::uint16_t>(d); }

// One jump or call with its starting address and carry. The expected mode defaults to Safe, so
// only the taken GOSUB has to name another.
struct JumpCase {
  std::string name;
  DecodedInstr instr;
  std::uint16_t pc;
  bool carry;
  std::uint16_t expectedPc;
  std::uint64_t expectedCycles;
  CpuMode expectedMode = CpuMode::Safe;
};

TEST(ControlFlow, JumpsAndCallsTakenOrNot) {
  // The addresses sit near the ends of the 16-bit range to exercise wrapping: 0xFFF0 plus 32 is
  // 0x10010, cut to 0x0010, and an untaken GOLONG at 0xFFFF goes on at 0x0001.
  const std::vector<JumpCase> cases = {
      {"GO back 64 wraps below 0", in::GO<std::uint16_t>{false, displacement(-64)}, 0x0010, false,
       0xFFD0, 1},
      {"GO forward 32 wraps past 0xFFFF", in::GO<std::uint16_t>{true, displacement(32)}, 0xFFF0,
       true, 0x0010, 1},
      {"GO whose condition fails", in::GO<std::uint16_t>{true, displacement(-5)}, 0x1000, false,
       0x1001, 1},
      {"GOLONG", in::GOLONG<std::uint16_t>{false, 0x2345}, 0x1000, false, 0x2345, 2},
      {"GOLONG whose condition fails", in::GOLONG<std::uint16_t>{false, 0x2345}, 0xFFFF, true,
       0x0001, 2},
      {"GOSUB", in::GOSUB<std::uint16_t>{true, 0x2345}, 0x1000, true, 0x2345, 2, CpuMode::LastCall},
      {"GOSUB whose condition fails", in::GOSUB<std::uint16_t>{true, 0x2345}, 0x1000, false, 0x1002,
       2},
  };
  for (const JumpCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = at(t.pc, t.carry);
    // Starting from 10 rather than 0 shows that cycles are added to the count, not assigned.
    s._cycles = 10;
    const StepResult r = executeInstruction(t.instr, s);
    EXPECT_EQ(s._pc, t.expectedPc);
    // The location reported by the step has to agree with the state's own address.
    EXPECT_EQ(r.location.locAdr._address, Address{t.expectedPc});
    EXPECT_EQ(s._cycles, 10 + t.expectedCycles);
    EXPECT_FALSE(s._carry);
    EXPECT_EQ(s._cpuMode, t.expectedMode);
  }
}

TEST(ControlFlow, GosubPushesTheWordAfterItsTwoWords) {
  // The two words of a GOSUB at 0xFFFF wrap around, so the return address is 0x0001.
  NutState s = at(0xFFFF);
  executeInstruction(in::GOSUB<std::uint16_t>{false, 0x4000}, s);
  EXPECT_EQ(s._stack, (Stack{0x0001}));

  // With the carry set, a GOSUB on no carry is not taken and must leave the stack empty.
  NutState failed = at(0x1000, true);
  executeInstruction(in::GOSUB<std::uint16_t>{false, 0x4000}, failed);
  EXPECT_TRUE(failed._stack.empty());
}

// The first call, from 0x0100, pushes 0x0102. The later ones start 0x10 into the previous target,
// so the second pushes 0x1012 and the fifth 0x4012, which drops 0x0102.
TEST(ControlFlow, FiveCallsThenFiveReturnsLoseTheOldestReturn) {
  NutState s = at(0x0100);
  for (std::uint16_t target : {0x1000, 0x2000, 0x3000, 0x4000, 0x5000}) {
    executeInstruction(in::GOSUB<std::uint16_t>{false, target}, s);
    // Moves on inside the routine, so each return address differs from the call targets and shows
    // which call it belongs to.
    s._pc = static_cast<std::uint16_t>(s._pc + 0x10);
  }
  EXPECT_EQ(s._stack, (Stack{0x4012, 0x3012, 0x2012, 0x1012}));
  std::vector<std::uint16_t> returns;
  for (int i = 0; i < 5; ++i) {
    executeInstruction(in::RTN{}, s);
    returns.push_back(s._pc);
  }
  // The fifth return finds the stack empty and goes to 0 instead of the lost 0x0102.
  EXPECT_EQ(returns, (Stack{0x4012, 0x3012, 0x2012, 0x1012, 0x0000}));
  EXPECT_TRUE(s._stack.empty());
  // Five calls opened and five returns closed, whatever the stack kept.
  EXPECT_EQ(openCalls(s), 0);
}

// One stack instruction with the whole stack before and after it, most recent entry first, and the
// C it should leave.
struct StackCase {
  std::string name;
  DecodedInstr instr;
  Stack before;
  Stack after;
  Word expectedC;
  // The change of the open calls.
  std::int64_t opened;
};

TEST(ControlFlow, TheReturnStack) {
  // Digits count from 0 at the right, so digits 3 to 6 of this value are 8901, the address that
  // PUSH takes. All 14 digits matter to POP, which must keep the ten outside the field.
  const Word c = 0x12345678901234;
  const std::vector<StackCase> cases = {
      {"PUSH onto three gives four", in::PUSH{}, {1, 2, 3}, {0x8901, 1, 2, 3}, c, 1},
      {"PUSH onto four drops the oldest", in::PUSH{}, {1, 2, 3, 4}, {0x8901, 1, 2, 3}, c, 1},
      {"PUSH onto more than four keeps them all",
       in::PUSH{},
       {1, 2, 3, 4, 5},
       {0x8901, 1, 2, 3, 4, 5},
       c,
       1},
      {"POP into the address field", in::POP{}, {0xBEEF, 2}, {2}, 0x1234567BEEF234, -1},
      {"POP of an empty stack gives 0", in::POP{}, {}, {}, 0x12345670000234, -1},
      {"SPOPND drops the first entry", in::SPOPND{}, {1, 2}, {2}, c, -1},
      {"SPOPND of an empty stack", in::SPOPND{}, {}, {}, c, -1},
  };
  for (const StackCase& t : cases) {
    SCOPED_TRACE(t.name);
    // The carry starts set, so the check at the end shows that stack instructions clear it.
    NutState s = at(0x0200, true);
    s._c = c;
    s._stack = t.before;
    // A counter other than 0 shows that the instructions adjust it rather than reset it: PUSH onto
    // four entries goes from 4 + 7 open calls to 4 + 8, and POP of an empty stack from 7 to 6.
    s._callsBeyondStack = 7;
    const std::int64_t open = openCalls(s);
    executeInstruction(t.instr, s);
    EXPECT_EQ(s._stack, t.after);
    EXPECT_EQ(openCalls(s), open + t.opened);
    EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(t.expectedC));
    EXPECT_EQ(s._pc, 0x0201);
    EXPECT_EQ(s._cycles, 1u);
    EXPECT_FALSE(s._carry);
  }
}

// One return instruction with the carry and mode it starts in; returns tells whether it should pop
// the stack or just move to the next word.
struct ReturnCase {
  std::string name;
  DecodedInstr instr;
  bool carry;
  CpuMode mode;
  bool returns;
};

// NOP and WMLDL depend on the starting mode alone, RTNC on the carry alone. The last case starts
// with the carry set in BugCY, so it also shows both being reset by an instruction that does
// nothing else.
TEST(ControlFlow, ReturnsAndTheReturnAfterACall) {
  const std::vector<ReturnCase> cases = {
      {"RTN", in::RTN{}, false, CpuMode::Safe, true},
      {"RTNC on carry, carry set", in::RTNC{true}, true, CpuMode::Safe, true},
      {"RTNC on carry, carry clear", in::RTNC{true}, false, CpuMode::Safe, false},
      {"RTNC on no carry, carry clear", in::RTNC{false}, false, CpuMode::Safe, true},
      {"NOP after a taken GOSUB", in::NOP{}, false, CpuMode::LastCall, true},
      {"NOP otherwise", in::NOP{}, false, CpuMode::Safe, false},
      {"WMLDL after a taken GOSUB", in::WMLDL{}, false, CpuMode::LastCall, true},
      {"WMLDL otherwise", in::WMLDL{}, true, CpuMode::BugCY, false},
  };
  for (const ReturnCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = at(0x0300, t.carry);
    s._cpuMode = t.mode;
    s._stack = {0x1234, 0x5678};
    executeInstruction(t.instr, s);
    // A return takes the front entry, 0x1234; otherwise execution goes on one word after 0x0300.
    EXPECT_EQ(s._pc, t.returns ? 0x1234 : 0x0301);
    EXPECT_EQ(s._stack, t.returns ? Stack{0x5678} : (Stack{0x1234, 0x5678}));
    EXPECT_EQ(openCalls(s), t.returns ? 1 : 2);
    EXPECT_EQ(s._cycles, 1u);
    EXPECT_FALSE(s._carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
  }
}

TEST(ControlFlow, ReturnOfAnEmptyStackGoesToZero) {
  NutState s = at(0x0300);
  executeInstruction(in::RTN{}, s);
  EXPECT_EQ(s._pc, 0);
  EXPECT_TRUE(s._stack.empty());
  // The pop had no entry to take, so the count of open calls drops below zero.
  EXPECT_EQ(openCalls(s), -1);
}

// The watch on a call (a GOSUB from 0x0300 to 0x2000, its caller's return
// address 0x5678 on the stack): the call's own return stops where it
// returned to and takes the watch off, and so do a return further out and
// a computed jump once a pop took the call's entry off; a deeper call's
// return, one not taken, and the return of a call made after the pop go
// on and keep it, even where that call's entry was popped and pushed back.
TEST(ControlFlow, TheCallsOwnReturnMeetsTheReturnWatch) {
  const DecodedInstr call = in::GOSUB<std::uint16_t>{false, 0x2000};
  const DecodedInstr another = in::GOSUB<std::uint16_t>{false, 0x3000};
  struct Case {
    std::string name;
    std::vector<DecodedInstr> instrs;
    RunState last;
    std::uint16_t pc;
  };
  // In the longest case the first call's entry 0x0302 is popped into C, then the second call, at
  // 0x2001, pushes 0x2003. That entry is popped and pushed back before RTN uses it, so the return
  // lands at 0x2003 inside the watched routine and the watch stays on.
  const std::vector<Case> cases = {
      {"its return", {call, in::RTN{}}, RunStateKind::HitStepPoint, 0x0302},
      {"its return by RTNC", {call, in::RTNC{false}}, RunStateKind::HitStepPoint, 0x0302},
      {"a RTNC not taken", {call, in::RTNC{true}}, RunStateKind::Running, 0x2001},
      {"NOP as the routine's first word", {call, in::NOP{}}, RunStateKind::HitStepPoint, 0x0302},
      {"a deeper call's return", {call, another, in::RTN{}}, RunStateKind::Running, 0x2002},
      {"a pop, a push back and a return",
       {call, in::POP{}, in::PUSH{}, in::RTN{}},
       RunStateKind::HitStepPoint,
       0x0302},
      {"a pop and a computed jump",
       {call, in::POP{}, in::GOTOC{}},
       RunStateKind::HitStepPoint,
       0x0302},
      {"a computed jump with its entry on the stack",
       {call, in::GOTOC{}},
       RunStateKind::Running,
       0x0000},
      {"a pop, and another call's return",
       {call, in::POP{}, another, in::RTN{}},
       RunStateKind::Running,
       0x2003},
      {"a pop, another call's return and a computed jump",
       {call, in::POP{}, another, in::RTN{}, in::GOTOC{}},
       RunStateKind::HitStepPoint,
       0x0302},
      {"a pop, and another call's entry popped and pushed back",
       {call, in::POP{}, another, in::POP{}, in::PUSH{}, in::RTN{}},
       RunStateKind::Running,
       0x2003},
      {"a return further out", {call, in::SPOPND{}, in::RTN{}}, RunStateKind::HitStepPoint, 0x5678},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = at(0x0300);
    s._stack = {0x5678};
    // Set before the call runs, with the address after the two words of the GOSUB at 0x0300.
    watchCallReturn(s, 0x0302);
    // Overwritten by each instruction, so the checks below see the result of the last one only.
    StepResult r{RunStateKind::Running, {}};
    for (const DecodedInstr& instr : t.instrs)
      r = executeInstruction(instr, s);
    EXPECT_EQ(r.runState, t.last);
    EXPECT_EQ(s._pc, t.pc);
    EXPECT_EQ(r.location.locAdr._address, Address{t.pc});
    // The watch goes off exactly in the cases that end in HitStepPoint.
    EXPECT_EQ(watchingReturn(s), t.last != RunStateKind::HitStepPoint);
  }
  // With no watch set, a return to the same outer address simply reports Running.
  NutState unwatched = at(0x0300);
  unwatched._stack = {0x5678};
  EXPECT_EQ(executeInstruction(in::RTN{}, unwatched).runState, RunState{RunStateKind::Running});
}

TEST(ControlFlow, NopAsTheFirstWordOfACalledRoutineReturnsToTheCaller) {
  NutState taken = at(0x0400, true);
  executeInstruction(in::GOSUB<std::uint16_t>{true, 0x2000}, taken);
  executeInstruction(in::NOP{}, taken);
  EXPECT_EQ(taken._pc, 0x0402);
  EXPECT_TRUE(taken._stack.empty());

  NutState failed = at(0x0400, false);
  executeInstruction(in::GOSUB<std::uint16_t>{true, 0x2000}, failed);
  executeInstruction(in::NOP{}, failed);
  // The untaken GOSUB leads to 0x0402 without setting LastCall, so the NOP there only steps to
  // 0x0403; a return would have popped the empty stack and gone to 0.
  EXPECT_EQ(failed._pc, 0x0403);
}

TEST(ControlFlow, GotoCJumpsToTheAddressField) {
  NutState s = at(0x0500);
  // The digits around the field are all F, so reading one digit too far to either side would give
  // 0xFABC or 0xBCDF instead of 0xABCD.
  s._c = 0xFFFFFFFABCDFFF;
  executeInstruction(in::GOTOC{}, s);
  EXPECT_EQ(s._pc, 0xABCD);
  EXPECT_EQ(s._cycles, 1u);
}

TEST(ControlFlow, GotoKeyJumpsWithinThePageOfItsOwnWord) {
  struct KeyCase {
    std::string name;
    std::vector<simulator::KeyEvent> events;
    std::uint16_t expected;
  };
  using enum simulator::KeyStatus;
  // The last number of each event is its cycle. The state stands at cycle 20, so a press at 21 has
  // not happened yet, and of two keys down the one pressed at 2 wins over the one at 3.
  const std::vector<KeyCase> cases = {
      {"a key down", {{0x87, KeyPressed, 5}}, 0x1287},
      {"no key down", {}, 0x1200},
      {"the first key down counts", {{0x13, KeyPressed, 2}, {0x87, KeyPressed, 3}}, 0x1213},
      {"a key pressed later is not down yet", {{0x87, KeyPressed, 21}}, 0x1200},
      {"a code above 0xFF keeps its low 8 bits", {{0x1C3, KeyPressed, 0}}, 0x12C3},
  };
  for (const KeyCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = at(0x1234);
    // Set before the instruction runs, since the keyboard is read at the state's current cycle
    // count.
    s._cycles = 20;
    for (const simulator::KeyEvent& event : t.events)
      s._pers = simulator::appendKeyEvent(s._pers, event);
    executeInstruction(in::GOTOKEY{}, s);
    EXPECT_EQ(s._pc, t.expected);
    EXPECT_EQ(s._cycles, 21u);
  }
}

// The wrapper must have the same effect as its GOSUB alone: a jump to 0x23D2, the return address
// 0x0602 two words on, and two cycles.
TEST(ControlFlow, ACallWrappedForListingsRunsAsTheCall) {
  NutState s = at(0x0600);
  executeInstruction(
      in::DisasmWrapper<std::uint16_t, Never, Never>{
          DecodedInstr{in::GOSUB<std::uint16_t>{false, 0x23D2}},
          DecodedInstr{in::RXQ<std::uint16_t>{0x0612}}, 3},
      s);
  EXPECT_EQ(s._pc, 0x23D2);
  EXPECT_EQ(s._stack, (Stack{0x0602}));
  EXPECT_EQ(s._cycles, 2u);
}

} // namespace
} // namespace vornale::debugger::target::nut
