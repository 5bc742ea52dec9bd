// The return watch on assembled callees: each shape a routine has of
// coming back to its caller, and of not coming back yet, with the watch set
// on the call at 0x0100 (its return address 0x0102) and the caller's own
// return address, 0x0500, on the stack beneath. Page 0 holds the caller
// and the callee (at 0x0106 on, or at 0x0080 before the call), page 1 the
// code the callee jumps into; the sources name their long targets as
// absolute values. The program's code is all code (the code has no
// units), or, where a row names units, the code of 0x0100 to 0x010f and of
// page 1. With the operating system's image, its key table routine's jump
// into the table after a call with no key down and with one held.

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_return_watch_detail.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/test_program.hpp"
#include "file/nut/mod_file.hpp"
#include "simulator/key.hpp"
#include "simulator/peripherals.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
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
  // Page 0's code from 0x0080 on.
  std::string low = {};
  // The caller's unit and the other units of the program, where it has
  // any: the code of 0x0100 to 0x010f, and of page 1.
  bool units = false;
  // Page 0's code from 0x0050 on.
  std::string before = {};
};

// The caller with the four words after its call and a callee before it at
// 0x0080.
const std::string callerOfLow = "\nSUB     .equ    0x0080" + caller;

// A callee that takes its return address off, lets it go and jumps to
// `target`.
std::string lettingGoTo(const std::string& target) {
  return R"(
        c=stk                   ; the return address
        c=0     w
        ldi     )" +
         target + R"(            ; two words
        rcr     11
        gotoc
)";
}

// A callee that takes its return address off, keeps it in A and jumps to
// `target`.
std::string jumpingTo(const std::string& target) {
  return R"(
        c=stk                   ; the return address
        a=c     w
        c=0     w
        ldi     )" +
         target + R"(            ; two words
        rcr     11
        gotoc
)";
}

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
    // A count past the return address is where the call's address takes
    // the program, whoever's words lie there.
    {"a callee right after the return address that counts two words past it and jumps there",
     "SUB .equ 0x0103\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        a=a+1   x               ; 0x0102: the caller's word
        goto    start           ; 0x0103: SUB
        c=b     w               ; 0x0104: two words past the return address
        gotoc                   ; 0x0105
start:  c=stk                   ; 0x0106
        b=c     w               ; 0x0107, two words
        c=c+1   m               ; 0x0109
        c=c+1   m               ; 0x010a
        gotoc                   ; 0x010b: to 0x0104
)"),
     {},
     0x0104},
    {"a callee right after the return address that jumps into its own words there by an "
     "address it built, its return address kept in B",
     "SUB .equ 0x0103\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        a=a+1   x               ; 0x0102: the caller's word
        goto    start           ; 0x0103: SUB
        c=b     w               ; 0x0104: two words past the return address, SUB's
        gotoc                   ; 0x0105
start:  c=stk                   ; 0x0106
        b=c     w               ; 0x0107, two words
        c=0     w               ; 0x0109
        ldi     0x104           ; 0x010a, two words
        rcr     11              ; 0x010c
        gotoc                   ; 0x010d: to 0x0104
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
    // Once the callee keeps no copy of its return address it cannot come
    // back by it: its next jump ends the step where it lands.
    {"a pop, the return address let go, and a jump to a loop of its own",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        c=0     w               ; 0x0107
        ldi     0x10c           ; 0x0108, two words
        rcr     11              ; 0x010a
        gotoc                   ; 0x010b
spin:   goto    spin            ; 0x010c
)",
     {},
     0x010c},
    {"a pop, the return address kept in A, and a jump to a loop of its own",
     "SUB .equ 0x0106\n" + caller + jumpingTo("0x10d") + "spin:   goto    spin\n",
     {},
     std::nullopt},
    {"a skip of three words it never read, by a push and a return",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        c=c+1   m               ; 0x0107
        c=c+1   m               ; 0x0108
        c=c+1   m               ; 0x0109
        stk=c                   ; 0x010a
        rtn                     ; 0x010b
)",
     {},
     0x0105},
    {"a jump to the fifth of the jumps after the call",
     "SUB .equ 0x0108\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        goto    end             ; 0x0102: the table of five jumps
        goto    end             ; 0x0103
        goto    end             ; 0x0104
        goto    end             ; 0x0105
        goto    end             ; 0x0106
end:    nop                     ; 0x0107
        c=stk                   ; 0x0108: SUB
        a=0     x               ; 0x0109
        ldi     4               ; 0x010a, two words
        acex    x               ; 0x010c: four in A's X field
loop:   a=a-1   x               ; 0x010d
        goc     out             ; 0x010e
        c=c+1   m               ; 0x010f
        goto    loop            ; 0x0110
out:    gotoc                   ; 0x0111
)"),
     {},
     0x0106},
    {"a jump back into the caller before the call once the return address is let go",
     "SUB .equ 0x0106\n" + caller + lettingGoTo("0x050"),
     {},
     0x0050},
    {"a jump back into the caller before the call by an address it read after the call",
     "SUB .equ 0x0106\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        .con    0x050           ; 0x0102: where to
        b=a     w               ; 0x0103
        nop                     ; 0x0104
        nop                     ; 0x0105
        c=stk                   ; 0x0106: SUB
        a=c     w               ; 0x0107: the return address kept in A
        cxisa                   ; 0x0108
        rcr     11              ; 0x0109
        pt=     6               ; 0x010a
        lc      0               ; 0x010b: the page
        gotoc                   ; 0x010c
)"),
     {},
     0x0050},
    {"a jump into the caller before the call by an address it built, the return address kept in "
     "A",
     "SUB .equ 0x0106\n" + caller + jumpingTo("0x050"),
     {},
     std::nullopt,
     1,
     0,
     {},
     false,
     "spin:   goto    spin            ; 0x0050\n"},
    {"a callee before the call that jumps into its own code past its entry and back from there",
     callerOfLow,
     {},
     0x0102,
     1,
     0,
     jumpingTo("0x087") + R"(
        c=a     w               ; 0x0087, two words
        gotoc                   ; 0x0089
)"},
    {"a callee before the call that lets its return address go and jumps back before its entry",
     callerOfLow,
     {},
     0x0050,
     1,
     0,
     lettingGoTo("0x050")},
    {"a callee before the call that keeps its return address in M and jumps back before its "
     "entry, then back by it",
     callerOfLow,
     {},
     0x0102,
     1,
     0,
     R"(
        c=stk                   ; 0x0080
        m=c                     ; 0x0081
        c=0     w               ; 0x0082
        ldi     0x050           ; 0x0083, two words
        rcr     11              ; 0x0085
        gotoc                   ; 0x0086: to 0x0050
)",
     false,
     R"(
        c=m                     ; 0x0050
        gotoc                   ; 0x0051
)"},
    // Where a routine that took its return address off jumps into code of
    // the caller's page that makes a call (the system's main loop), that
    // call's activation comes back at its own return address, not the
    // watched call's: the loop after it spins on.
    {"a call made in the caller's page once the return address is off, whose callee takes its "
     "own off and jumps back to it",
     "SUB .equ 0x1100\nH .equ 0x1103\n" + caller + R"(
        gosub   H               ; 0x0106: the loop, two words
spin:   goto    spin            ; 0x0108
)",
     R"(
LOOP    .equ    0x0106
        .section code
        c=stk                   ; 0x1100
        golong  LOOP            ; 0x1101, two words
        c=stk                   ; 0x1103: H
        gotoc                   ; 0x1104
)",
     std::nullopt},
    {"the caller's return address taken off too, and a jump to it",
     "SUB .equ 0x0106\n" + caller + R"(
        spopnd                  ; 0x0106
        c=stk                   ; 0x0107: the caller's
        gotoc                   ; 0x0108
)",
     {},
     0x0500,
     0},
    {"with units: a jump into the caller's page out of its unit, and one back",
     "SUB .equ 0x0106\n" + caller + jumpingTo("0x080"),
     {},
     0x0102,
     1,
     0,
     R"(
        c=a     w               ; 0x0080, two words
        gotoc                   ; 0x0082: back to the return address
)",
     true},
    {"with units: the caller's return address taken off too, and a jump out of the program",
     "SUB .equ 0x0106\n" + caller + R"(
        spopnd                  ; 0x0106
        spopnd                  ; 0x0107: the caller's
        c=0     w               ; 0x0108
        ldi     0x050           ; 0x0109, two words
        rcr     11              ; 0x010b
        gotoc                   ; 0x010c: to 0x0050, in no unit
)",
     {},
     std::nullopt,
     1,
     0,
     {},
     true},
    {"with units: the caller's return address taken off too, and a jump into a unit",
     "SUB .equ 0x0106\n" + caller + R"(
        spopnd                  ; 0x0106
        spopnd                  ; 0x0107: the caller's
        c=0     w               ; 0x0108
        pt=     6               ; 0x0109
        lc      1               ; 0x010a
        lc      1               ; 0x010b
        lc      0               ; 0x010c
        lc      4               ; 0x010d: 0x1104 in C's address field
        gotoc                   ; 0x010e
)",
     R"(
        .section code
        nop                     ; 0x1100
)",
     0x1104,
     0,
     0,
     {},
     true},
    // The return address followed through the registers and the data
    // registers: kept, a jump to an address of the callee's own ends
    // nothing, and a jump back by it ends the step; moved about and let go,
    // the next jump ends it.
    {"the return address kept in B through an exchange, a jump before the call, and back by it",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        bcex    w               ; 0x0107: into B
        c=0     w
        ldi     0x050
        rcr     11
        gotoc
)",
     {},
     0x0102,
     1,
     0,
     {},
     false,
     "        c=b     w\n        gotoc\n"},
    {"the return address kept in N, a continuation pushed before the call, and back by it",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        n=c
        c=0     w
        ldi     0x050
        rcr     11
        stk=c
        rtn
)",
     {},
     0x0102,
     1,
     0,
     {},
     false,
     "        cnex\n        gotoc\n"},
    {"the return address kept in a data register, a jump before the call, and back by it",
     "SUB .equ 0x0106\n" + caller + R"(
        c=0     w               ; 0x0106
        ldi     0x0c5
        dadd=c
        c=stk
        data=c                  ; the return address into register 0x0c5
        c=0     w
        ldi     0x050
        rcr     11
        gotoc
)",
     {},
     0x0102,
     1,
     0,
     {},
     false,
     "        c=0     w\n        ldi     0x0c5\n        dadd=c\n        c=data\n        gotoc\n"},
    {"the return address kept in C's upper digits, a jump before the call, and back by it",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        rcr     10              ; into digits 7 to 10
        pt=     6
        lc      0
        lc      0
        lc      5
        lc      0               ; 0x0050 in the address field
        gotoc
)",
     {},
     0x0102,
     1,
     0,
     {},
     false,
     "        rcr     4\n        gotoc\n"},
    {"the return address moved through A, B and M and let go, and a jump before the call",
     "SUB .equ 0x0106\n" + caller + R"(
        c=stk                   ; 0x0106
        a=c     w
        c=0     w
        abex    w
        c=b     w
        m=c
        c=0     w
        b=0     w
        m=c                     ; M cleared: no copy is left
        ldi     0x050
        rcr     11
        gotoc
)",
     {},
     0x0050,
     1,
     0,
     {},
     false,
     "spin:   goto    spin\n"},
    {"a word read after the call added to an address of the callee's own, the return address kept "
     "in B, and back by it from there",
     "SUB .equ 0x0106\n" + std::string(R"(
        .section code
        gosub   SUB             ; 0x0100, two words
        .con    0x002           ; 0x0102: an index
        b=a     w               ; 0x0103
        nop                     ; 0x0104
        nop                     ; 0x0105
        c=stk                   ; 0x0106: SUB
        bcex    w               ; the return address into B
        c=b     w
        cxisa                   ; the index
        a=0     w
        a=c     x
        c=0     w
        ldi     0x04e           ; the callee's own table at 0x004e
        c=a+c   x
        rcr     11
        gotoc                   ; to 0x0050
)"),
     {},
     0x0102,
     1,
     0,
     {},
     false,
     "        c=b     w\n        gotoc\n"},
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
    if (!c.low.empty())
      s = placed(std::move(s), 0x0080, c.low);
    if (!c.before.empty())
      s = placed(std::move(s), 0x0050, c.before);
    s._pc = callAt;
    s._carry = false;
    s._cpuMode = CpuMode::Safe;
    s._stack = {0x0500};
    s._a = c.a;
    WatchedCode code;
    if (c.units) {
      const FullAddress unit = codeFullAddress(0x0100, s);
      FullAddress away = codeFullAddress(0x1100, s);
      code.programUnits = std::make_shared<const std::vector<FullAddressRange>>(codeUnits(
          {FullAddressRange{unit, Address{0x010F}}, FullAddressRange{away, Address{0x11FF}}}));
    }
    watchCallReturn(s, returnAddress, code);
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

// What a program does that a step of it shows.
auto observed(const NutState& s) {
  return std::tuple{s._pc,       s._carry, s._cycles,  s._cpuMode,       s._a,        s._b, s._c,
                    s._m,        s._n,     s._g,       s._stl,           s._sth,      s._p, s._q,
                    s._p_active, s._stack, s._hexmode, s._ram.daddValue, openCalls(s)};
}

// The words of a seeded program: one in three moves the stack, reads a
// word or reaches a data register, so that its data carries tags often;
// the rest any word.
std::vector<std::pair<std::uint16_t, std::uint16_t>> seededProgram(std::mt19937& random) {
  constexpr std::uint16_t moving[] = {0x1b0, 0x170, 0x1e0, 0x3e0, 0x330, 0x2f0, 0x038, 0x270,
                                      0x10e, 0x0ae, 0x07c, 0x1bc, 0x190, 0x130, 0x158, 0x198,
                                      0x070, 0x0b0, 0x0f0, 0x20e, 0x22e, 0x1ee, 0x3ce, 0x020};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
  for (std::uint16_t address = 0x0100; address < 0x0140; ++address) {
    const bool moves = std::uniform_int_distribution<int>(0, 2)(random) == 0;
    const std::uint16_t word =
        moves ? moving[std::uniform_int_distribution<std::size_t>(0, std::size(moving) - 1)(random)]
              : static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 1023)(random));
    words.emplace_back(address, word);
  }
  return words;
}

// Under the watch a program runs as it does without it, step for step, up
// to the step that meets it: the watch's handlers and the trace of its
// data change nothing the program does.
TEST(ReturnWatch, ASeededProgramRunsUnderTheWatchAsWithout) {
  std::mt19937 random(431);
  std::size_t traced = 0;
  for (int program = 0; program < 400; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    const auto words = seededProgram(random);
    NutState plain = testing::withWords(testing::newState(), words);
    NutState watched = testing::withWords(testing::newState(), words);
    std::uniform_int_distribution<std::uint64_t> digits(0, (std::uint64_t{1} << 56) - 1);
    for (NutState* s : {&plain, &watched}) {
      s->_pc = 0x0100;
      s->_cpuMode = CpuMode::Safe;
      s->_stack = {0x0500, 0x0102};
    }
    const std::array<Word, 5> values = {digits(random), digits(random), digits(random),
                                        digits(random), digits(random)};
    for (NutState* s : {&plain, &watched}) {
      s->_a = values[0];
      s->_b = values[1];
      s->_c = values[2];
      s->_m = values[3];
      s->_n = values[4];
    }
    watchCallReturn(watched, 0x0102);
    for (int step = 0; step < 300; ++step) {
      traced += watchingReturn(watched) && watched._returnWatch->trace.registersHold ? 1 : 0;
      const bool watching = watchingReturn(watched);
      const StepResult a = singleStep(plain);
      const StepResult b = singleStep(watched);
      ASSERT_EQ(observed(plain), observed(watched)) << "step " << step;
      if (a.runState != RunState{RunStateKind::Running})
        break;
      if (watching && !watchingReturn(watched)) {
        ASSERT_EQ(b.runState, RunState{RunStateKind::HitStepPoint});
        watchCallReturn(watched, 0x0102);
      }
    }
  }
  // The programs' registers carried tags for many of their steps.
  EXPECT_GT(traced, 1000U);
}

FullAddressRange codeSpan(std::uint64_t first, std::uint64_t last,
                          std::optional<std::int64_t> bank = std::nullopt) {
  std::optional<Bank> inBank;
  if (bank)
    inBank = Bank{*bank};
  return FullAddressRange{FullAddress{Address{first}, MemoryKind::Code, inBank}, Address{last}};
}

// A unit's labels all reach to the end of its code, so the spans of its
// functions overlap; the next unit's code starts after it, and another
// bank's code is a unit of its own.
TEST(ReturnWatch, TheProgramsUnitsAreItsOverlappingFunctionsCode) {
  const std::vector<FullAddressRange> units =
      codeUnits({codeSpan(0x0100, 0x0106), codeSpan(0x9004, 0x9010, 2), codeSpan(0x0005, 0x000C),
                 codeSpan(0x0004, 0x000C), codeSpan(0x000D, 0x0010), codeSpan(0x9004, 0x9008, 1),
                 codeSpan(0x000C, 0x000C), codeSpan(0x0007, 0x000C)});
  EXPECT_EQ(units, (std::vector<FullAddressRange>{
                       codeSpan(0x0004, 0x000C), codeSpan(0x000D, 0x0010), codeSpan(0x0100, 0x0106),
                       codeSpan(0x9004, 0x9008, 1), codeSpan(0x9004, 0x9010, 2)}));
  const auto holding = [&](std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
    return unitHolding(units, codeSpan(address, address, bank)._addressRangeStart);
  };
  EXPECT_EQ(holding(0x0004), codeSpan(0x0004, 0x000C));
  EXPECT_EQ(holding(0x000C), codeSpan(0x0004, 0x000C));
  EXPECT_EQ(holding(0x000D), codeSpan(0x000D, 0x0010));
  EXPECT_EQ(holding(0x0003), std::nullopt);
  EXPECT_EQ(holding(0x0011), std::nullopt);
  EXPECT_EQ(holding(0x9009, 1), std::nullopt);
  EXPECT_EQ(holding(0x9009, 2), codeSpan(0x9004, 0x9010, 2));
  EXPECT_EQ(holding(0x9004), std::nullopt);
}

// KT's call of the system's key table routine (0x3b00) with five key codes
// after it, then a jump for each and one for none, at 0x8000 in page 8.
const std::string keyTable = R"(
KEYFNC  .equ    0x3b00
        .section code
        c=0     w               ; 0x8000
        ldi     0x13            ; 0x8001, two words
        a=c     x               ; 0x8003
        rcr     11              ; 0x8004
        ldi     5               ; 0x8005, two words
        gosub   KEYFNC          ; 0x8007, two words
        .con    0x18, 0x16, 0x13, 0x87, 0xc3, 0 ; 0x8009: the codes
        goto    key             ; 0x800f: ON's
        goto    key             ; 0x8010
        goto    key             ; 0x8011: ENTER's
        goto    key             ; 0x8012
        goto    key             ; 0x8013
        goto    key             ; 0x8014: no key's
key:    rtn                     ; 0x8015
)";

// The routine reads the key that is down and the codes up to the one that
// matches it or the 0 after them, and jumps to that code's jump: with no
// key down the last, eleven words past the return address, after reading
// six; with ENTER held, the third code's, eight past after reading three.
TEST(ReturnWatch, OnTheSystemTheKeyTableRoutineComesBackAtTheJumpOfTheKeyDown) {
  const char* image = std::getenv("VORNALE_OS_MOD");
  if (image == nullptr || !std::filesystem::is_regular_file(image))
    GTEST_SKIP() << "VORNALE_OS_MOD names no operating system image";
  const auto system = file::nut::loadModuleFile(image);
  ASSERT_TRUE(system.has_value()) << system.error();
  for (const bool enterHeld : {false, true}) {
    SCOPED_TRACE(enterHeld ? "ENTER held" : "no key down");
    NutState s = testing::newState();
    ASSERT_TRUE(insertModuleM(*system, s).has_value());
    s = placed(std::move(s), 0x8000, keyTable);
    s._pc = 0x8000;
    s._cpuMode = CpuMode::Safe;
    multiStep(5, s);
    ASSERT_EQ(s._pc, 0x8007);
    if (enterHeld)
      s._pers = simulator::keyQueue(
          s._pers, {simulator::KeyEvent{0x13, simulator::KeyStatus::KeyPressed, 0}});
    watchCallReturn(s, 0x8009);
    const StepResult r = multiStep(1000, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::HitStepPoint});
    EXPECT_EQ(s._pc, enterHeld ? 0x8011 : 0x8014);
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
