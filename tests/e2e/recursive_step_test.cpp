// A step over a call ends in the activation that made the call, as GDB's
// ends only in the caller's frame: `next` and `nexti` over R's call of
// itself stop where that call's own activation returns, not where a deeper
// activation's call of R returns to the same address first, whether the
// word there has a label of its own or not and however deep the recursion
// goes (deeper than the processor's return stack of four, where the stack
// holds the same address at every level and loses the oldest); a `step` or
// `next` in R without line rows runs on to R's return into main, whatever
// its deeper activations call, but a `step` stops in the first function
// with line rows that a deeper activation enters. A call of a routine that
// returns past the word after the call, as the calculator's message
// routines return past the words they read there (by a return, or by a
// jump once they took the return address off), ends where that return
// lands, by `next`, `step` and `nexti`; so does one of a routine that
// takes its return address off and comes back to it from code of its own
// (a jump there, a continuation it pushed, a helper it called that reads
// its own return address), and one from the first activation of a
// recursion that goes past the return stack, at 0 where the stack lost
// the return addresses. A call whose routine comes back into the caller's
// code however far past its return address (three words it never read,
// a table of jumps after the call) or before the call ends there, and one
// whose routine takes its caller's return address off too ends where the
// program next lands in its own code (past the caller's call, at a
// handler). A callee that keeps its return address (in A, in N) and goes
// on in code of the caller's section or page (after the call, between the
// call and its own entry, after its own code) is still at work there: the
// step ends where it comes back by that address. One that lets its return
// address go ends where it next lands in the program's code (back before
// the call, past its own entry). So do calls on the calculator's operating
// system (its key table routine's, one from a function run by XEQ, its
// quarter-page jump's, its own call at 0x0188, a module's with and without
// symbols). Each row goes by -e lines, by a piped console, by the MI (its
// lines in one go, as clients send them) and by a script's console command
// and MI command; each session ends by its own deadline, so that a step
// that never ends fails its row.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace recursive_step_test {
namespace {

class RecursiveStep : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"demo.scm", "demo.moddesc"})
      std::filesystem::copy_file(checkoutPath(std::string("examples/tavrel/") + name), dir_ / name);
    for (const char* name :
         {"rec.s",  "recl.s", "rm.s",  "rx2.s", "rx3.s", "rx3.scm", "ls.s",  "skip.s",
          "jump.s", "deep.s", "g.scm", "gm.s",  "gtx.s", "gpx.s",   "gm2.s", "gmx.s",
          "rk.s",   "rxk.s",  "sm.s",  "s3.s",  "jt.s",  "jtx.s",   "pe.s",  "pex3.s",
          "pexh.s", "gl.s",   "glx.s", "hx.s",  "hf1.s", "hf2.s",   "g2.s",  "bp.s"})
      std::filesystem::copy_file(fixturePath(std::string("recursive_step/") + name), dir_ / name);
    const std::vector<std::vector<std::string>> steps = {
        {"gorvel", "-g", "rec.s"},
        {"morkin", "-g", "-o", "rec.elf", "rec.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "recl.s"},
        {"morkin", "-g", "-o", "recl.elf", "recl.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "rm.s"},
        {"gorvel", "rx2.s"},
        {"morkin", "-g", "-o", "rl2.elf", "rm.o", "rx2.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "rx3.s"},
        {"morkin", "-g", "-o", "rl3.elf", "rm.o", "rx3.o", "rx3.scm", "demo.moddesc"},
        {"gorvel", "-g", "ls.s"},
        {"gorvel", "skip.s"},
        {"morkin", "-g", "-o", "ls.elf", "ls.o", "skip.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "jump.s"},
        {"morkin", "-g", "-o", "lj.elf", "ls.o", "jump.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "deep.s"},
        {"morkin", "-g", "-o", "deep.elf", "deep.o", "demo.scm", "demo.moddesc"},
        {"gorvel", "-g", "gm.s"},
        {"gorvel", "gtx.s"},
        {"morkin", "-g", "-o", "gt.elf", "gm.o", "gtx.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "-o", "gtxl.o", "gtx.s"},
        {"morkin", "-g", "-o", "gtl.elf", "gm.o", "gtxl.o", "g.scm", "demo.moddesc"},
        {"gorvel", "gpx.s"},
        {"morkin", "-g", "-o", "gp.elf", "gm.o", "gpx.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "gm2.s"},
        {"gorvel", "gmx.s"},
        {"morkin", "-g", "-o", "gm.elf", "gm2.o", "gmx.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "rk.s"},
        {"gorvel", "rxk.s"},
        {"morkin", "-g", "-o", "rk.elf", "rk.o", "rxk.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "sm.s"},
        {"gorvel", "s3.s"},
        {"morkin", "-g", "-o", "s3.elf", "sm.o", "s3.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "jt.s"},
        {"gorvel", "jtx.s"},
        {"morkin", "-g", "-o", "jt.elf", "jt.o", "jtx.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "pe.s"},
        {"gorvel", "pex3.s"},
        {"morkin", "-g", "-o", "pe3.elf", "pe.o", "pex3.o", "g.scm", "demo.moddesc"},
        {"gorvel", "pexh.s"},
        {"morkin", "-g", "-o", "peh.elf", "pe.o", "pexh.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "gl.s"},
        {"gorvel", "glx.s"},
        {"morkin", "-g", "-o", "gl.elf", "gl.o", "glx.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "hx.s"},
        {"gorvel", "hf1.s"},
        {"gorvel", "hf2.s"},
        {"morkin", "-g", "-o", "h1.elf", "hx.o", "hf1.o", "g.scm", "demo.moddesc"},
        {"morkin", "-g", "-o", "h2.elf", "hx.o", "hf2.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "g2.s"},
        {"morkin", "-g", "-o", "g2.elf", "g2.o", "g.scm", "demo.moddesc"},
        {"gorvel", "-g", "bp.s"},
        {"morkin", "-g", "-o", "bp.elf", "bp.o", "g.scm", "demo.moddesc"}};
    for (const std::vector<std::string>& step : steps) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
  }

  std::string program(const std::string& name) const { return (dir_ / name).string(); }

  const ScratchDirectory dir_{"recursive-step-"};
};

// A step from where the thread stands after `before`, and where it ends.
struct Row {
  std::string what;
  std::string program;
  std::vector<std::string> before;
  std::string step;
  // The last line of the step's answer at the console: where it stopped.
  std::string stop;
  // What `bt` answers there.
  std::string bt;
  // The frames' addresses, the innermost first, as the MI lists them.
  std::vector<std::string> frames;
  // What C holds there (it counts the returns that came back past R's
  // call), where the row checks it.
  std::string c = {};
};

// From R's call of itself in rec.s (line 14, 0x000c), the first
// activation's: its callee's return lands at 0x000e, line 15, once the
// deeper activation's return has landed there.
const std::vector<std::string> toRecsCall = {"break R", "run", "delete", "next", "next"};
const std::vector<std::string> toRecsCallByInstructions = {"break R", "run", "delete", "nexti",
                                                           "nexti"};
const std::string recStop = "0x000e in R() at rec.s:15";
const std::string recFrames = "#0 0x000e in R() at rec.s:15\n#1 0x0009 in main() at rec.s:10\n";
const std::string reclStop = "0x000e in RX() at recl.s:14";
const std::string reclFrames = "#0 0x000e in RX() at recl.s:14\n#1 0x0009 in main() at recl.s:9\n";

// From R's first word in rl2.elf and rl3.elf: R has no line rows, so the
// step runs to R's return into main, line 11 of rm.s; in rl3.elf each of
// the two activations that get past the call of itself calls T, which
// counts C up from 2 to 4, the deeper one's call first (where GDB 13's step
// out of a recursive function without line information stops, in T).
const std::vector<std::string> inR = {"break R", "run", "delete"};
const std::string rmStop = "0x0009 in main() at rm.s:11";

// From main's call of S in ls.s (line 10, 0x0005): S returns to 0x0008,
// line 12, past the nop at its return address; in lj.elf it jumps there.
const std::vector<std::string> toSsCall = {"break main", "run", "next"};
const std::string lsStop = "0x0008 in main() at ls.s:12";

// In deep.s, from R's call of itself in the fourth activation (the
// breakpoint's fourth hit): three deeper returns land at 0x000e before the
// fourth's own, two of them running the c=c+1 there (C from 6 to 8). From
// the second activation's call: the third activation's return finds the
// stack empty and lands at 0, in the FAT (line 8), after four returns that
// counted C up to 10.
const std::vector<std::string> toTheFourthsCall = {"break R", "ignore 1 3", "run",
                                                   "delete",  "next",       "next"};
const std::vector<std::string> toTheSecondsCall = {"break R", "ignore 1 1", "run",
                                                   "delete",  "next",       "next"};
// From the first activation's call (R's first stop): the same return is
// the first to find the stack empty, and the stack has lost that call's
// return address as well.
const std::vector<std::string> toTheFirstsCall = {"break R", "run", "delete", "next", "next"};

// From main's call of Gt in gm.s (line 10, 0x0005): in gt.elf (and gtl.elf,
// where Gt has line rows) Gt jumps to T, which jumps back to the return
// address, line 11; in gp.elf its return goes to K, which jumps back.
const std::vector<std::string> toGtsCall = {"break main", "run", "next"};
const std::string gmStop = "0x0007 in main() at gm.s:11";
const std::string gmFrames = "#0 0x0007 in main() at gm.s:11\n";
// In gm.elf Gt calls X2 and returns past the nop after the call, to line 11
// of gm2.s.
const std::string gm2Stop = "0x0008 in main() at gm2.s:11";
const std::string gm2Frames = "#0 0x0008 in main() at gm2.s:11\n";

// From R's call of itself in the first activation in rk.elf (0x0102): the
// deeper activation's call of K (line 13, 0x000a) is the first entry into
// a function with line rows; C still holds main's 2 there.
const std::vector<std::string> toRsCallInRk = {"break *0x0102", "run", "delete"};
// From R's first word in the third activation, which returns at once into
// the second's code: the step goes on there, in R, to that activation's
// call of K.
const std::vector<std::string> inRksThird = {"break R", "ignore 1 2", "run", "delete"};
const std::string rkStop = "0x000a in K() at rk.s:13";
const std::string rkFrames = "#0 0x000a in K() at rk.s:13\n#1 0x0106 in R()\n#2 0x0104 in R()\n"
                             "#3 0x0009 in main() at rk.s:11\n";

// From main's call of S3 in sm.s (line 10, 0x0005): S3 returns three
// words past its return address, to line 14 (0x000a), by a return to the
// address it pushed.
const std::vector<std::string> toS3sCall = {"break main", "run", "next"};
const std::vector<std::string> toS3sCallByInstructions = {"break main", "run", "nexti"};
const std::string s3Stop = "0x000a in main() at sm.s:14";

// From main's call of JT in jt.s (line 12, 0x0007): JT jumps to the fifth
// jump of the table after the call, line 17 (0x000d).
const std::vector<std::string> toJTsCall = {"break main", "run", "next", "next"};
const std::string jtStop = "0x000d in main() at jt.s:17";

// From M's call of F in pe.s (line 16, 0x000b): F takes M's return address
// off too, and jumps from pe3.elf's to main past its call of M (line 12,
// 0x0007), from peh.elf's to main's handler H (line 14, 0x0009).
const std::vector<std::string> toFsCall = {"break M", "run"};

// From start's call of G in gl.s (line 13, 0x0008): G jumps back into main
// before the call, to T (line 10, 0x0005).
const std::vector<std::string> toGsCall = {"break start", "run", "next"};
const std::string glStop = "0x0005 in T() at gl.s:10";

// From main's call of F in hx.s (line 11, 0x0005): F keeps its return
// address in A and goes on at X, code of main's section after the call
// (from h1.elf's F by a return to X, from h2.elf's by gotoc), and X returns
// by it, to line 12 (0x0007).
const std::vector<std::string> toFsCallInHx = {"break main", "run", "next"};
const std::string hxStop = "0x0007 in main() at hx.s:12";

// From start's call of G in g2.s (line 19, 0x000f): G, in main's section
// before the call, lets its return address go and jumps to T (line 16,
// 0x000c).
const std::vector<std::string> toGsCallInG2 = {"break start", "run", "next"};
const std::string g2Stop = "0x000c in T() at g2.s:16";

// From main's call of F in bp.s (line 9, 0x0005): F lets its return address
// go and jumps past its own entry, to after (line 17, 0x000f).
const std::vector<std::string> toFsCallInBp = {"break main", "run", "next"};
const std::string bpStop = "0x000f in after() at bp.s:17";

const Row rows[] = {
    {"next over a recursive call",
     "rec.elf",
     toRecsCall,
     "next",
     recStop,
     recFrames,
     {"0x000e", "0x0009"}},
    {"nexti over a recursive call",
     "rec.elf",
     toRecsCallByInstructions,
     "nexti",
     recStop,
     recFrames,
     {"0x000e", "0x0009"}},
    {"next over a recursive call whose return address has a label",
     "recl.elf",
     toRecsCall,
     "next",
     reclStop,
     reclFrames,
     {"0x000e", "0x0009"}},
    {"nexti over a recursive call whose return address has a label",
     "recl.elf",
     toRecsCallByInstructions,
     "nexti",
     reclStop,
     reclFrames,
     {"0x000e", "0x0009"}},
    {"step in a recursive function without line rows",
     "rl2.elf",
     inR,
     "step",
     rmStop,
     "#0 0x0009 in main() at rm.s:11\n",
     {"0x0009"}},
    {"next in a recursive function without line rows",
     "rl2.elf",
     inR,
     "next",
     rmStop,
     "#0 0x0009 in main() at rm.s:11\n",
     {"0x0009"}},
    {"step in a recursive function without line rows that calls another",
     "rl3.elf",
     inR,
     "step",
     rmStop,
     "#0 0x0009 in main() at rm.s:11\n",
     {"0x0009"},
     "4"},
    {"next in a recursive function without line rows that calls another",
     "rl3.elf",
     inR,
     "next",
     rmStop,
     "#0 0x0009 in main() at rm.s:11\n",
     {"0x0009"},
     "4"},
    {"next over a call that returns past the word after it",
     "ls.elf",
     toSsCall,
     "next",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"step over a call that returns past the word after it",
     "ls.elf",
     toSsCall,
     "step",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"nexti over a call that returns past the word after it",
     "ls.elf",
     toSsCall,
     "nexti",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"next over a call that jumps back past the word after it",
     "lj.elf",
     toSsCall,
     "next",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"step over a call that jumps back past the word after it",
     "lj.elf",
     toSsCall,
     "step",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"nexti over a call that jumps back past the word after it",
     "lj.elf",
     toSsCall,
     "nexti",
     lsStop,
     "#0 0x0008 in main() at ls.s:12\n",
     {"0x0008"}},
    {"next over a recursive call deeper than the return stack",
     "deep.elf",
     toTheFourthsCall,
     "next",
     "0x000e in R() at deep.s:17",
     "#0 0x000e in R() at deep.s:17\n#1 0x000e in R() at deep.s:16\n",
     {"0x000e", "0x000e"},
     "8"},
    {"next over a recursive call whose return the stack lost",
     "deep.elf",
     toTheSecondsCall,
     "next",
     "0x0000 at deep.s:8",
     "#0 0x0000 at deep.s:8\n",
     {"0x0000"},
     "10"},
    {"next over a recursive call from the first activation whose return the stack lost",
     "deep.elf",
     toTheFirstsCall,
     "next",
     "0x0000 at deep.s:8",
     "#0 0x0000 at deep.s:8\n",
     {"0x0000"},
     "10"},
    {"next over a call that jumps back to its return address",
     "gt.elf",
     toGtsCall,
     "next",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"step over a call that jumps back to its return address",
     "gt.elf",
     toGtsCall,
     "step",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"nexti over a call that jumps back to its return address",
     "gt.elf",
     toGtsCall,
     "nexti",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"next over a call with line rows that jumps back to its return address",
     "gtl.elf",
     toGtsCall,
     "next",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"nexti over a call with line rows that jumps back to its return address",
     "gtl.elf",
     toGtsCall,
     "nexti",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"next over a call that returns to a continuation it pushed",
     "gp.elf",
     toGtsCall,
     "next",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"step over a call that returns to a continuation it pushed",
     "gp.elf",
     toGtsCall,
     "step",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"nexti over a call that returns to a continuation it pushed",
     "gp.elf",
     toGtsCall,
     "nexti",
     gmStop,
     gmFrames,
     {"0x0007"}},
    {"next over a call whose helper reads its own return address",
     "gm.elf",
     toGtsCall,
     "next",
     gm2Stop,
     gm2Frames,
     {"0x0008"}},
    {"step over a call whose helper reads its own return address",
     "gm.elf",
     toGtsCall,
     "step",
     gm2Stop,
     gm2Frames,
     {"0x0008"}},
    {"nexti over a call whose helper reads its own return address",
     "gm.elf",
     toGtsCall,
     "nexti",
     gm2Stop,
     gm2Frames,
     {"0x0008"}},
    {"step through a recursive call without line rows into a deeper activation's call",
     "rk.elf",
     toRsCallInRk,
     "step",
     rkStop,
     rkFrames,
     {"0x000a", "0x0106", "0x0104", "0x0009"},
     "2"},
    {"step without line rows from a deeper activation that returns into R's code",
     "rk.elf",
     inRksThird,
     "step",
     rkStop,
     rkFrames,
     {"0x000a", "0x0106", "0x0104", "0x0009"},
     "2"},
    {"next over a call that returns three words past its return address",
     "s3.elf",
     toS3sCall,
     "next",
     s3Stop,
     "#0 " + s3Stop + "\n",
     {"0x000a"}},
    {"nexti over a call that returns three words past its return address",
     "s3.elf",
     toS3sCallByInstructions,
     "nexti",
     s3Stop,
     "#0 " + s3Stop + "\n",
     {"0x000a"}},
    {"step over a call that returns three words past its return address",
     "s3.elf",
     toS3sCall,
     "step",
     s3Stop,
     "#0 " + s3Stop + "\n",
     {"0x000a"}},
    {"next over a call that jumps into the table of jumps after it",
     "jt.elf",
     toJTsCall,
     "next",
     jtStop,
     "#0 " + jtStop + "\n",
     {"0x000d"}},
    {"nexti over a call that jumps into the table of jumps after it",
     "jt.elf",
     toJTsCall,
     "nexti",
     jtStop,
     "#0 " + jtStop + "\n",
     {"0x000d"}},
    {"next over a call that drops its caller's return and jumps back past the caller's call",
     "pe3.elf",
     toFsCall,
     "next",
     "0x0007 in main() at pe.s:12",
     "#0 0x0007 in main() at pe.s:12\n",
     {"0x0007"}},
    {"next over a call that drops its caller's return and jumps to a handler",
     "peh.elf",
     toFsCall,
     "next",
     "0x0009 in H() at pe.s:14",
     "#0 0x0009 in H() at pe.s:14\n",
     {"0x0009"}},
    {"nexti over a call that drops its caller's return and jumps to a handler",
     "peh.elf",
     toFsCall,
     "nexti",
     "0x0009 in H() at pe.s:14",
     "#0 0x0009 in H() at pe.s:14\n",
     {"0x0009"}},
    {"next over a call that jumps back into the caller before the call",
     "gl.elf",
     toGsCall,
     "next",
     glStop,
     "#0 " + glStop + "\n",
     {"0x0005"}},
    {"nexti over a call that jumps back into the caller before the call",
     "gl.elf",
     toGsCall,
     "nexti",
     glStop,
     "#0 " + glStop + "\n",
     {"0x0005"}},
    {"next over a call whose callee keeps its return address and returns to the caller's code "
     "after the call, which returns by it",
     "h1.elf",
     toFsCallInHx,
     "next",
     hxStop,
     "#0 " + hxStop + "\n",
     {"0x0007"}},
    {"nexti over a call whose callee keeps its return address and returns to the caller's code "
     "after the call, which returns by it",
     "h1.elf",
     toFsCallInHx,
     "nexti",
     hxStop,
     "#0 " + hxStop + "\n",
     {"0x0007"}},
    {"next over a call whose callee keeps its return address and jumps to the caller's code "
     "after the call, which returns by it",
     "h2.elf",
     toFsCallInHx,
     "next",
     hxStop,
     "#0 " + hxStop + "\n",
     {"0x0007"}},
    {"step over a call whose callee keeps its return address and jumps to the caller's code "
     "after the call, which returns by it",
     "h2.elf",
     toFsCallInHx,
     "step",
     hxStop,
     "#0 " + hxStop + "\n",
     {"0x0007"}},
    {"nexti over a call whose callee keeps its return address and jumps to the caller's code "
     "after the call, which returns by it",
     "h2.elf",
     toFsCallInHx,
     "nexti",
     hxStop,
     "#0 " + hxStop + "\n",
     {"0x0007"}},
    {"next over a call whose callee in the caller's section lets its return address go and "
     "jumps back before the call",
     "g2.elf",
     toGsCallInG2,
     "next",
     g2Stop,
     "#0 " + g2Stop + "\n",
     {"0x000c"}},
    {"nexti over a call whose callee in the caller's section lets its return address go and "
     "jumps back before the call",
     "g2.elf",
     toGsCallInG2,
     "nexti",
     g2Stop,
     "#0 " + g2Stop + "\n",
     {"0x000c"}},
    {"next over a call whose callee lets its return address go and jumps past its own entry",
     "bp.elf",
     toFsCallInBp,
     "next",
     bpStop,
     "#0 " + bpStop + "\n",
     {"0x000f"}},
    {"nexti over a call whose callee lets its return address go and jumps past its own entry",
     "bp.elf",
     toFsCallInBp,
     "nexti",
     bpStop,
     "#0 " + bpStop + "\n",
     {"0x000f"}},
};

// A row's session ends by then: one whose step would not end fails it at
// once rather than the suite at its time limit.
constexpr std::chrono::seconds stepDeadline{10};

// The row's step, then `bt` and, where the row checks it, `print $c`.
std::vector<std::string> withChecks(const Row& row) {
  std::vector<std::string> commands = row.before;
  commands.push_back(row.step);
  commands.push_back("bt");
  if (!row.c.empty())
    commands.push_back("print $c");
  return commands;
}

std::string lastLine(const std::string& answer) {
  std::string text = answer;
  if (text.ends_with('\n'))
    text.pop_back();
  const std::size_t newline = text.rfind('\n');
  return newline == std::string::npos ? text : text.substr(newline + 1);
}

std::string printedC(const std::string& c) { return "(register unsigned long long) $1 = " + c; }

TEST_F(RecursiveStep, AStepOverACallEndsInItsActivationByELinesAndAPipedConsole) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> commands = withChecks(row);
    commands.push_back("echo AFTER\\n");
    const std::size_t at = row.before.size();
    {
      SCOPED_TRACE("-e lines");
      const ScratchDirectory home("recursive-step-home");
      const std::vector<std::string> answers =
          batchAnswers(home, program(row.program), commands, stepDeadline);
      ASSERT_EQ(answers.size(), commands.size());
      EXPECT_EQ(lastLine(answers[at]), row.stop) << answers[at];
      EXPECT_EQ(answers[at + 1], row.bt);
      if (!row.c.empty()) {
        EXPECT_EQ(answers[at + 2], printedC(row.c) + "\n");
      }
      EXPECT_EQ(answers.back(), "AFTER\n");
    }
    {
      SCOPED_TRACE("piped console");
      const ScratchDirectory home("recursive-step-home");
      const Outcome session = pipedSession(home, program(row.program), commands, stepDeadline);
      EXPECT_EQ(session.status, 0) << session.err;
      const std::string checks = row.bt + (row.c.empty() ? "" : printedC(row.c) + "\n");
      EXPECT_TRUE(session.out.ends_with(row.stop + "\n" + checks + "AFTER\n")) << session.out;
    }
  }
}

// The MI command of a console step or run.
std::string miCommandOf(const std::string& command) {
  if (command == "run")
    return "-exec-run";
  if (command == "next")
    return "-exec-next";
  if (command == "step")
    return "-exec-step";
  if (command == "nexti")
    return "-exec-next-instruction";
  return "-interpreter-exec console \"" + command + "\"";
}

bool moves(const std::string& command) {
  return command == "run" || command == "next" || command == "step" || command == "nexti";
}

// The addresses of the frames an MI stack listing names, in its order.
std::vector<std::string> listedAddresses(const std::string& listing) {
  std::vector<std::string> addresses;
  const std::string key = "addr=\"";
  for (std::size_t at = listing.find(key); at != std::string::npos;
       at = listing.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    addresses.push_back(listing.substr(start, listing.find('"', start) - start));
  }
  return addresses;
}

// -exec-next, -exec-step and -exec-next-instruction: one stop, where the
// call's activation returns, with the frames there and C's count.
TEST_F(RecursiveStep, AStepOverACallEndsInItsActivationByTheMI) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScratchDirectory home("recursive-step-home");
    // Each line after a run or a step awaits its stop, as an IDE's does.
    std::vector<InputLine> lines;
    std::string awaited;
    for (const std::string& command : row.before) {
      lines.push_back({miCommandOf(command), awaited});
      awaited = moves(command) ? "*stopped" : "";
    }
    lines.push_back({miCommandOf(row.step), awaited});
    lines.push_back({"1-stack-list-frames", "*stopped"});
    lines.push_back({"2-data-evaluate-expression $c"});
    lines.push_back({"-gdb-exit"});
    const Outcome session = runPaced(
        {.home = home,
         .args = {"-i", "mi", "--nx", "--disable-web-server", "--silent", program(row.program)},
         .input = lines,
         .limit = stepDeadline});
    EXPECT_EQ(session.status, 0) << session.err << session.out;
    const auto stops = std::ranges::count_if(row.before, moves) + 1;
    EXPECT_EQ(occurrences(session.out, "*stopped"), static_cast<std::size_t>(stops)) << session.out;
    const std::size_t last = session.out.rfind("*stopped");
    ASSERT_NE(last, std::string::npos) << session.out;
    const std::string stop = session.out.substr(last, session.out.find('\n', last) - last);
    EXPECT_NE(stop.find("reason=\"end-stepping-range\""), std::string::npos) << stop;
    EXPECT_NE(stop.find("addr=\"" + row.frames.front() + "\""), std::string::npos) << stop;
    const std::string listing = miAnswerOf(session.out, 1);
    EXPECT_TRUE(listing.starts_with("^done,stack=[")) << listing;
    EXPECT_EQ(listedAddresses(listing), row.frames) << listing;
    if (!row.c.empty()) {
      EXPECT_EQ(miAnswerOf(session.out, 2), "^done,value=\"" + row.c + "\"\n") << session.out;
    }
  }
}

// A script's db:consoleCommand and db.miCommand of the step: the stop the
// script awaits is where the call's activation returns, with its frames.
TEST_F(RecursiveStep, AStepOverACallEndsInItsActivationByAScript) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string mi = miCommandOf(row.step);
    for (const std::string& call :
         {"db:consoleCommand(\"" + row.step + "\")", "db.miCommand(\"" + mi + "\")"}) {
      SCOPED_TRACE(call);
      const ScratchDirectory home("recursive-step-home");
      home.write("walk.lua",
                 awaitNotification + call +
                     "\nawait(\"stopped\")\n"
                     "local pc = db.miCommand(\"-data-evaluate-expression $pc\").value.value\n"
                     "local depth = db.miCommand(\"-stack-info-depth\").value.depth\n"
                     "print(\"STOP \" .. pc .. \" \" .. depth)\n");
      std::vector<std::string> commands = row.before;
      commands.push_back("source walk.lua");
      commands.push_back("echo AFTER\\n");
      const std::vector<std::string> answers =
          batchAnswers(home, program(row.program), commands, stepDeadline);
      ASSERT_EQ(answers.size(), commands.size());
      // The script's print and the console's show of the stop come by ways
      // of their own, in either order.
      const std::string& answer = answers[row.before.size()];
      EXPECT_NE(answer.find("STOP " + row.frames.front() + " " + std::to_string(row.frames.size()) +
                            "\n"),
                std::string::npos)
          << answer;
      EXPECT_NE(answer.find(row.stop + "\n"), std::string::npos) << answer;
      EXPECT_EQ(answers.back(), "AFTER\n");
    }
  }
}

// The calculator's operating system, where VORNALE_OS_MOD names its image:
// msg.s's MSG, in a module in page 8, calls the system's message routine,
// which reads "HELLO" after the call and jumps back past it. From the
// first stop at the start, pc put at MSG and the carry cleared (the start
// leaves it set, and MSG's call is taken on a clear carry), `next`, `step`
// and `nexti` over the call end at line 18, past the text, by -e lines and
// by the MI.
class RecursiveStepOnTheSystem : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    const char* image = std::getenv("VORNALE_OS_MOD");
    if (image == nullptr || !std::filesystem::is_regular_file(image))
      GTEST_SKIP() << "VORNALE_OS_MOD names no operating system image";
    image_ = image;
    for (const char* name :
         {"msg.s", "poll.s", "msg.scm", "msg.moddesc", "kt.s", "ms.s", "s3m.s", "qj.s", "p9.scm",
          "p9.moddesc", "xeq.lua", "p4.s", "p4.scm", "p4.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("recursive_step/") + name), dir_ / name);
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"gorvel", "-g", "msg.s"},
          {"morkin", "-g", "-o", "msg.elf", "msg.o", "msg.scm", "msg.moddesc"},
          {"gorvel", "-g", "poll.s"},
          {"morkin", "-g", "-o", "poll.elf", "poll.o", "msg.scm", "msg.moddesc"},
          {"gorvel", "-g", "kt.s"},
          {"morkin", "-g", "-o", "kt.elf", "kt.o", "msg.scm", "msg.moddesc"},
          {"gorvel", "-g", "ms.s"},
          {"gorvel", "s3m.s"},
          {"morkin", "-g", "-o", "ms.elf", "ms.o", "s3m.o", "p9.scm", "p9.moddesc"},
          {"gorvel", "-g", "qj.s"},
          {"morkin", "-g", "-o", "qj.elf", "qj.o", "p9.scm", "p9.moddesc"},
          {"gorvel", "-g", "p4.s"},
          {"morkin", "-g", "-o", "p4.elf", "p4.o", "p4.scm", "p4.moddesc"}}) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
  }

  // A session's home gets the script that keys XEQ "SNINE".
  void withScripts(const ScratchDirectory& home) const {
    std::filesystem::copy_file(dir_ / "xeq.lua", home.path() / "xeq.lua");
  }

  // The arguments that give tavrel the program: its ELF file, or a module
  // file (".mod") loaded beside the system, without symbols.
  std::vector<std::string> programArgs(const std::string& program) const {
    if (program.ends_with(".mod"))
      return {"--load-module", (dir_ / program).string()};
    return {(dir_ / program).string()};
  }

  // A batch session on the system with the program and the -e lines.
  Outcome onTheSystem(const std::string& program, const std::vector<std::string>& commands) const {
    const ScratchDirectory home("recursive-step-home");
    withScripts(home);
    std::vector<std::string> args = {"--batch", "--nx", "--disable-web-server", "--load-module",
                                     image_};
    for (const std::string& command : commands) {
      args.push_back("-e");
      args.push_back(command);
    }
    for (std::string& arg : programArgs(program))
      args.push_back(std::move(arg));
    return runPaced({.home = home, .args = args, .input = {}, .limit = stepDeadline});
  }

  // An MI session on the system with the program, each line after a run,
  // a step or xeq.lua's keys awaiting its stop.
  Outcome onTheSystemByTheMI(const std::string& program,
                             const std::vector<std::string>& commands) const {
    const ScratchDirectory home("recursive-step-home");
    withScripts(home);
    std::vector<InputLine> lines;
    std::string awaited;
    for (const std::string& command : commands) {
      lines.push_back({command, awaited});
      const bool stops = command.find("-exec-") != std::string::npos ||
                         command.find("source xeq.lua") != std::string::npos;
      awaited = stops ? "*stopped" : "";
    }
    lines.push_back({"-gdb-exit"});
    std::vector<std::string> args = {
        "-i", "mi", "--nx", "--disable-web-server", "--silent", "--load-module", image_};
    for (std::string& arg : programArgs(program))
      args.push_back(std::move(arg));
    return runPaced({.home = home, .args = args, .input = lines, .limit = stepDeadline});
  }

  std::string image_;
  const ScratchDirectory dir_{"recursive-step-system-"};
};

// An MI session on the system that told `stops` stops, the last an end of
// a stepping range whose frame record begins with `frame`, and answered
// the token with the value `pc`.
void expectTheMIStepEnded(const Outcome& session, std::size_t stops, const std::string& frame,
                          int token, const std::string& pc) {
  EXPECT_EQ(session.status, 0) << session.err << session.out;
  EXPECT_EQ(occurrences(session.out, "*stopped"), stops) << session.out;
  EXPECT_NE(session.out.find("*stopped,reason=\"end-stepping-range\",frame={level=\"0\"," + frame),
            std::string::npos)
      << session.out;
  EXPECT_EQ(miAnswerOf(session.out, token), "^done,value=\"" + pc + "\"\n") << session.out;
}

const std::vector<std::string> atMSG = {"break *0", "run", "delete", "print $pc = MSG",
                                        "print $cy = 0"};

TEST_F(RecursiveStepOnTheSystem, AStepOverTheMessageRoutinesCallEndsPastTheText) {
  for (const std::string step : {"next", "step", "nexti"}) {
    SCOPED_TRACE(step);
    std::vector<std::string> commands = atMSG;
    commands.push_back(step);
    commands.push_back("print $pc");
    const Outcome session = onTheSystem("msg.elf", commands);
    EXPECT_EQ(session.status, 0) << session.err;
    EXPECT_NE(session.out.find("0x8010 in MSG() at msg.s:18\nprint $pc\n(void*) $3 = 0x8010\n"),
              std::string::npos)
        << session.out;
  }
  std::vector<std::string> lines;
  for (const std::string& command : atMSG)
    lines.push_back(miCommandOf(command));
  lines.push_back("-exec-next");
  lines.push_back("1-data-evaluate-expression $pc");
  expectTheMIStepEnded(onTheSystemByTheMI("msg.elf", lines), 2, "addr=\"0x8010\",func=\"MSG\"", 1,
                       "0x8010");
}

// The system's own call at 0x0188 of its routine at 0x27e6, which takes
// its return address off the stack, jumps by gotoc to bank 1's 0x5ff8 in
// page 5 and comes back to the return address, 0x018a, by a gotoc in page
// 3: `nexti` over it ends there, by -e lines and by the MI. From POLL's
// call of the same routine (line 19), `next`, `step` and `nexti` end at
// line 20 (0x800e).
TEST_F(RecursiveStepOnTheSystem, AStepOverACallThatJumpsBackToItsReturnAddressEndsThere) {
  const Outcome own =
      onTheSystem("poll.elf", {"break *0x0188", "run", "delete", "nexti", "print $pc"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out.find("nexti\n0x018a\nprint $pc\n(void*) $1 = 0x018a\n"), std::string::npos)
      << own.out;
  const Outcome ownByTheMI =
      onTheSystemByTheMI("poll.elf", {"1-break-insert *0x0188", "2-exec-run", "3-break-delete",
                                      "4-exec-next-instruction", "5-data-evaluate-expression $pc"});
  expectTheMIStepEnded(ownByTheMI, 2, "addr=\"0x018a\"", 5, "0x018a");

  for (const std::string step : {"next", "step", "nexti"}) {
    SCOPED_TRACE(step);
    const Outcome session = onTheSystem(
        "poll.elf", {"break *0", "run", "delete", "print $pc = POLL", "next", step, "print $pc"});
    EXPECT_EQ(session.status, 0) << session.err;
    EXPECT_NE(session.out.find("0x800e in POLL() at poll.s:20\nprint $pc\n(void*) $2 = 0x800e\n"),
              std::string::npos)
        << session.out;
  }
  const Outcome byTheMI =
      onTheSystemByTheMI("poll.elf", {"1-break-insert *0", "2-exec-run", "3-break-delete",
                                      "4-data-evaluate-expression $pc = POLL", "5-exec-next",
                                      "6-exec-next", "7-data-evaluate-expression $pc"});
  expectTheMIStepEnded(byTheMI, 3, "addr=\"0x800e\",func=\"POLL\"", 7, "0x800e");
}

// A step on the system from where the thread stands after `before`, and
// where it ends: the last line of its answer at the console and pc.
struct SystemRow {
  std::string what;
  std::string program;
  std::vector<std::string> before;
  std::string step;
  std::string stop;
  std::string pc;
};

// KT's `next`s from its first word: the sixth is over its call of the key
// table routine, which comes back to the table's last jump with no key
// down. S9, run by XEQ from the keyboard (xeq.lua) and stopped at its
// first word: the second `next` is over its call of S3M, which comes back
// three words past its return address. QJ's call of the quarter-page jump
// ends at T, where the word after the call names. The system's own call at
// 0x0188 ends at its return address. In p4.s's module, with or without its
// symbols, P1's callee keeps its return address in A and goes on at X1,
// between the call and its own entry, and P5's (before the call) keeps it
// in N and goes on at L5, after its own code: each comes back by it, to
// the return address.
const std::vector<std::string> atKT = {
    "break *0", "run", "delete", "print $pc = KT", "next", "next", "next", "next", "next"};
const std::vector<std::string> atS9 = {"break S9", "source xeq.lua", "next"};
const std::vector<std::string> atQJ = {"break *0",       "run",           "delete",
                                       "print $pc = QJ", "print $cy = 0", "next"};
// p4.s's P1 and P5, with or without its symbols: from their first word
// (which clears the carry) to their call.
const std::vector<std::string> atP1 = {"break *0", "run", "delete", "print $pc = 0xe00a", "nexti"};
const std::vector<std::string> atP5 = {"break *0", "run", "delete", "print $pc = 0xe01d", "nexti"};
const std::vector<std::string> atP1Lines = {"break *0", "run", "delete", "print $pc = 0xe00a",
                                            "next"};
const SystemRow systemRows[] = {
    {"next over the key table routine's call", "kt.elf", atKT, "next", "0x801c in KT() at kt.s:31",
     "0x801c"},
    {"nexti over the key table routine's call", "kt.elf", atKT, "nexti",
     "0x801c in KT() at kt.s:31", "0x801c"},
    {"next over a call from a function run by XEQ", "ms.elf", atS9, "next",
     "0x9011 in S9() at ms.s:21", "0x9011"},
    {"next over the quarter-page jump's call", "qj.elf", atQJ, "next", "0x900e in T() at qj.s:22",
     "0x900e"},
    {"nexti over the system's call at 0x0188",
     "poll.elf",
     {"break *0x0188", "run", "delete"},
     "nexti",
     "0x018a",
     "0x018a"},
    {"nexti over a call in a module without symbols whose callee keeps its return address and "
     "goes on between the call and its entry",
     "p4.mod", atP1, "nexti", "0xe00d", "0xe00d"},
    {"nexti over a call in a module without symbols whose callee before the call keeps its "
     "return address and goes on after its own code",
     "p4.mod", atP5, "nexti", "0xe020", "0xe020"},
    {"nexti over a call whose callee keeps its return address and goes on between the call and "
     "its entry",
     "p4.elf", atP1, "nexti", "0xe00d in P1() at p4.s:22", "0xe00d"},
    {"next over a call whose callee keeps its return address and goes on between the call and "
     "its entry",
     "p4.elf", atP1Lines, "next", "0xe00d in P1() at p4.s:22", "0xe00d"},
    {"nexti over a call whose callee before the call keeps its return address and goes on after "
     "its own code",
     "p4.elf", atP5, "nexti", "0xe020 in P5() at p4.s:37", "0xe020"},
};

// By -e lines, a piped console, the MI and a script's console and MI
// commands, the step ends where the call's activation comes back.
TEST_F(RecursiveStepOnTheSystem, AStepOverACallEndsWhereItsActivationComesBackByEveryWayIn) {
  for (const SystemRow& row : systemRows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> system = {"--nx", "--disable-web-server", "--load-module",
                                             image_};
    std::vector<std::string> commands = row.before;
    commands.push_back(row.step);
    {
      SCOPED_TRACE("-e lines");
      const Outcome session = onTheSystem(row.program, commands);
      EXPECT_EQ(session.status, 0) << session.err;
      std::vector<std::string> echoed = commands;
      echoed.push_back("quit");
      EXPECT_EQ(lastLine(answersByCommand(session.out, echoed)[commands.size() - 1]), row.stop)
          << session.out;
    }
    {
      SCOPED_TRACE("piped console");
      const ScratchDirectory home("recursive-step-home");
      withScripts(home);
      // The lines after xeq.lua's keys are typed once the stop they make
      // is shown, as at a terminal; the others go in one go.
      std::vector<InputLine> lines;
      std::string awaited;
      for (const std::string& command : commands) {
        lines.push_back({command, awaited});
        awaited = command == "source xeq.lua" ? "program hit breakpoint" : "";
      }
      for (const char* line : {"output $pc", "echo \\nAFTER\\n", "quit"})
        lines.push_back({line});
      std::vector<std::string> args = system;
      for (std::string& arg : programArgs(row.program))
        args.push_back(std::move(arg));
      const Outcome session =
          runPaced({.home = home, .args = args, .input = lines, .limit = stepDeadline});
      EXPECT_EQ(session.status, 0) << session.err;
      EXPECT_TRUE(session.out.ends_with(row.stop + "\n" + row.pc + "\nAFTER\n")) << session.out;
    }
    {
      SCOPED_TRACE("MI");
      std::vector<std::string> lines;
      for (const std::string& command : commands)
        lines.push_back(miCommandOf(command));
      lines.push_back("1-data-evaluate-expression $pc");
      const Outcome session = onTheSystemByTheMI(row.program, lines);
      // xeq.lua returns once its keys stopped the program.
      const auto stops = std::ranges::count_if(commands, [](const std::string& command) {
        return moves(command) || command == "source xeq.lua";
      });
      expectTheMIStepEnded(session, static_cast<std::size_t>(stops), "addr=\"" + row.pc + "\"", 1,
                           row.pc);
    }
    for (const std::string& call : {"db:consoleCommand(\"" + row.step + "\")",
                                    "db.miCommand(\"" + miCommandOf(row.step) + "\")"}) {
      SCOPED_TRACE(call);
      const ScratchDirectory home("recursive-step-home");
      withScripts(home);
      home.write("walk.lua", awaitNotification + call +
                                 "\nawait(\"stopped\")\n"
                                 "print(\"STOP \" .. "
                                 "db.miCommand(\"-data-evaluate-expression $pc\").value.value)\n");
      std::vector<std::string> args = {"--batch"};
      args.insert(args.end(), system.begin(), system.end());
      for (const std::string& command : row.before)
        args.insert(args.end(), {"-e", command});
      args.insert(args.end(), {"-e", "source walk.lua"});
      for (std::string& arg : programArgs(row.program))
        args.push_back(std::move(arg));
      const Outcome session =
          runPaced({.home = home, .args = args, .input = {}, .limit = stepDeadline});
      EXPECT_EQ(session.status, 0) << session.err;
      EXPECT_NE(session.out.find("STOP " + row.pc + "\n"), std::string::npos) << session.out;
      EXPECT_NE(session.out.find(row.stop + "\n"), std::string::npos) << session.out;
    }
  }
}

} // namespace
} // namespace recursive_step_test
} // namespace vornale::e2e
