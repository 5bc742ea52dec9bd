// The return watch on assembled callees: each shape a routine has of
// coming back to its caller, and of not coming back yet, with the watch set
// on the call at 0x0100 (its return address 0x0102) and the caller's own
// return address, 0x0500, on the stack beneath. Page 0 holds the caller
// and the callee, page 1 the code the callee jumps into; the sources name
// their long targets as absolute values.

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/test_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

constexpr std::uint16_t callAt = 0x0100;
constexpr std::uint16_t returnAddress = 0x0102;

// The caller: the call, the words after it, and the callee from 0x0106.
const std::string caller = R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        a=a+1   x               ; 0x0102: the return address
        b=a     w               ; 0x0103
        nop                     ; 0x0104
        nop                     ; 0x0105
)";

struct Case {
  std::string name;
  // Page 0's code from 0x0100 on, and page 1's from 0x1100 on.
  std::string page0;
  std::string page1;
  // Where the watch ends the slice, with the calls open there; none where
  // the program runs on under the watch.
  std::optional<std::uint16_t> stop;
  std::int64_t open = 1;
  std::uint64_t a = 0;
};

const Case cases[] = {
    {"its return", "SUB .equ 0x0106\n" + caller + "        rtn\n", {}, 0x0102},
    {"a pop, a computed jump within itself and one back from there",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106: the return address into C
        a=c     w               ; 0x0107: and A
        c=0     w               ; 0x0108
        ldi     0x10d           ; 0x0109, two words
        rcr     11              ; 0x010b: 0x010d in C's address field
        gotoc                   ; 0x010c
        c=a     w               ; 0x010d, two words
        gotoc                   ; 0x010f: back to the return address
)",
     {},
     0x0102},
    {"a pop, a continuation pushed and returned to, and a jump back from there",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        a=c     w               ; 0x0107
        c=0     w               ; 0x0108
        ldi     0x10e           ; 0x0109, two words
        rcr     11              ; 0x010b
        stk=c                   ; 0x010c: the continuation, 0x010e
        rtn                     ; 0x010d
        c=a     w               ; 0x010e, two words
        gotoc                   ; 0x0110
)",
     {},
     0x0102},
    {"a pop, a helper that takes its own return address off and puts it back, and a return "
     "past the word after the call",
     "SUB .equ 0x0106\nX2 .equ 0x010f\n" + caller + R"(
        c=stk                   ; 0x0106
        a=c     w               ; 0x0107
        gosub   X2              ; 0x0108, two words
        c=a     w               ; 0x010a, two words
        c=c+1   m               ; 0x010c
        stk=c                   ; 0x010d
        rtn                     ; 0x010e
        c=stk                   ; 0x010f: X2
        stk=c                   ; 0x0110
        rtn                     ; 0x0111
)",
     {},
     0x0103},
    {"a jump into another page and back, and its return",
     "SUB .equ 0x0106\nAWAY .equ 0x1100\n" + caller + R"(
        golong  AWAY            ; 0x0106, two words
        rtn                     ; 0x0108
)",
     R"(
BACK    .equ    0x0108
        .section code
        c=c+1   x               ; 0x1100
        golong  BACK            ; 0x1101, two words
)",
     0x0102},
    {"a pop, a computed jump into another page, a call there and a jump back from there",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        a=c     w               ; 0x0107
        c=0     w               ; 0x0108
        pt=     6               ; 0x0109
        lc      1               ; 0x010a
        lc      1               ; 0x010b
        lc      0               ; 0x010c
        lc      0               ; 0x010d: 0x1100 in C's address field
        gotoc                   ; 0x010e
)",
     R"(
H       .equ    0x1106
        .section code
        gosub   H               ; 0x1100, two words
        c=a     w               ; 0x1102, two words
        gotoc                   ; 0x1104
        nop                     ; 0x1105
        rtn                     ; 0x1106: H
)",
     0x0102},
    {"the words after the call read as a message and a jump past them",
     "SUB .equ 0x0106\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        .con    0x001, 0x002, 0x203 ; 0x0102: the message, its last word marked
        a=a+1   x               ; 0x0105: past it
        c=stk                   ; 0x0106: SUB
loop:   cxisa                   ; 0x0107
        c=c+1   m               ; 0x0108
        ?c#0    xs              ; 0x0109: the last word's mark
        gonc    loop            ; 0x010a
        gotoc                   ; 0x010b
)"),
     {},
     0x0105},
    {"a callee right after the return address that jumps into its own words there",
     "SUB .equ 0x0103\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        a=a+1   x               ; 0x0102: the caller's word
        goto    start           ; 0x0103: SUB
        c=b     w               ; 0x0104: two words past the return address, SUB's
        gotoc                   ; 0x0105
start:  c=stk                   ; 0x0106
        b=c     w               ; 0x0107, two words
        c=c+1   m               ; 0x0109
        c=c+1   m               ; 0x010a
        gotoc                   ; 0x010b: to 0x0104
)"),
     {},
     0x0102},
    {"the caller's return address taken off too, a helper's return, both put back",
     "SUB .equ 0x0106\nH .equ 0x0114\n" + caller + R"(
        c=stk                   ; 0x0106: the return address
        a=c     w               ; 0x0107
        c=stk                   ; 0x0108: the caller's
        b=c     w               ; 0x0109, two words
        gosub   H               ; 0x010b, two words
        c=b     w               ; 0x010d
        stk=c                   ; 0x010e
        c=a     w               ; 0x010f, two words
        stk=c                   ; 0x0111
        rtn                     ; 0x0112
        nop                     ; 0x0113
        rtn                     ; 0x0114: H
)",
     {},
     0x0102},
    {"a return further out",
     "SUB .equ 0x0106\n" + caller + "        spopnd\n        rtn\n",
     {},
     0x0500,
     0},
    {"a pop and a jump to a loop of its own",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        c=0     w               ; 0x0107
        ldi     0x10c           ; 0x0108, two words
        rcr     11              ; 0x010a
        gotoc                   ; 0x010b
spin:   goto    spin            ; 0x010c
)",
     {},
     std::nullopt},
    // Seven activations: the stack loses the first four return addresses,
    // the call's among them, and the return of the fourth activation after
    // the call finds it empty and goes to 0, once A counted the returns.
    {"a recursion past the return stack",
     "SUB .equ 0x0106\n" + caller + R"(
        a=a-1   x               ; 0x0106
        rtn     c               ; 0x0107
        gosub   SUB             ; 0x0108, two words
        c=c+1   x               ; 0x010a
        rtn                     ; 0x010b
)",
     {},
     0x0000,
     3,
     6},
};

NutState placed(NutState state, std::uint16_t origin, const std::string& source) {
  const auto words = testing::assembledCode(source);
  EXPECT_TRUE(words.has_value()) << words.error();
  std::vector<std::pair<std::uint16_t, std::uint16_t>> at;
  for (std::size_t k = 0; words && k < words->size(); ++k)
    at.emplace_back(static_cast<std::uint16_t>(origin + k), (*words)[k]);
  return testing::withWords(std::move(state), at);
}

TEST(ReturnWatch, EndsWhereTheCallsActivationComesBackIntoTheCaller) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NutState s = placed(testing::newState(), callAt, c.page0);
    if (!c.page1.empty())
      s = placed(std::move(s), 0x1100, c.page1);
    s._pc = callAt;
    s._carry = false;
    s._cpuMode = CpuMode::Safe;
    s._stack = {0x0500};
    s._a = c.a;
    watchCallReturn(s, returnAddress);
    const StepResult r = multiStep(200, s);
    if (c.stop) {
      EXPECT_EQ(r.runState, RunState{RunStateKind::HitStepPoint});
      EXPECT_EQ(s._pc, *c.stop);
      EXPECT_EQ(openCalls(s), c.open);
      EXPECT_FALSE(watchingReturn(s));
    } else {
      EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
      EXPECT_TRUE(watchingReturn(s));
    }
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
