// Keys that a script presses back to back while the calculator sleeps
// all reach a program that reads them, one by one, as the same presses
// spaced by hand do: each is queued behind the release of the one before,
// also when the calculator is asleep when it comes.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vornale::e2e {
namespace key_queue_test {
namespace {

std::string demoFile(const std::string& name) {
  std::ifstream in(checkoutPath("examples/tavrel/" + name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo's function table, then a program that keeps the display on and
// counts the keys it reads in the first data register: a key that is down
// is read and counted, and the program waits until it is up again; after
// the eighth it stops at DONE, and until then it sleeps (POWOFF), and the
// next key wakes it at 0x0000. The calculator's RAM starts with no known
// value, so a marker in the second register tells the first start, which
// sets the count to 0, from the wakes.
std::string keyCounter() {
  const std::string demo = demoFile("demo.s");
  const std::string code = "        .section code\n";
  return demo.substr(0, demo.find(code) + code.size()) + "presses .equ    8\n"
                                                         "marker  .equ    0x0C1\n"
                                                         "magic   .equ    0x2A5\n"
                                                         "main:   disoff\n"
                                                         "        distog\n"
                                                         "        ldi     marker\n"
                                                         "        dadd=c\n"
                                                         "        c=data\n"
                                                         "        a=c     x\n"
                                                         "        ldi     magic\n"
                                                         "        ?a#c    x\n"
                                                         "        gonc    AWAKE\n"
                                                         "        data=c\n"
                                                         "        ldi     count\n"
                                                         "        dadd=c\n"
                                                         "        c=0     w\n"
                                                         "        data=c\n"
                                                         "AWAKE:  ldi     count\n"
                                                         "        dadd=c\n"
                                                         "        chkkb\n"
                                                         "        gonc    SLEEP\n"
                                                         "        c=keys\n"
                                                         "        c=data\n"
                                                         "        c=c+1   x\n"
                                                         "        data=c\n"
                                                         "UP:     rstkb\n"
                                                         "        chkkb\n"
                                                         "        goc     UP\n"
                                                         "        c=data\n"
                                                         "        a=c     x\n"
                                                         "        ldi     presses\n"
                                                         "        ?a#c    x\n"
                                                         "        gonc    DONE\n"
                                                         "SLEEP:  powoff\n"
                                                         "        nop\n"
                                                         "        goto    main\n"
                                                         "DONE:   goto    DONE\n";
}

// The script runs the program, waits until the calculator sleeps (its
// thread no longer runs), presses the eight keys back to back and waits
// for the stop at DONE, which only the eighth key read brings; a key lost
// leaves the program asleep for ever, and the session is killed.
TEST(KeyQueue, KeysPressedBackToBackWhileTheCalculatorSleepsAllReachTheProgram) {
  TavrelHome home;
  const ScratchDirectory& dir = home.home();
  ASSERT_NE(demoFile("demo.s").find("        .section code\n"), std::string::npos);
  const std::string program = linkDemoLayoutProgram(dir, "counter", keyCounter());
  dir.write("keys.lua",
            awaitNotification +
                "db:consoleCommand('break DONE')\n"
                "db:run()\n"
                "while db:consoleCommand('info threads'):find('running') do end\n"
                "for _, k in ipairs({0x36, 0x76, 0x86, 0x35, 0x36, 0x76, 0x86, 0x35}) do\n"
                "  db:keyPress(k, 100)\n"
                "end\n"
                "print('stopped', await('stopped').value.reason)\n"
                "print(db:consoleCommand('print *(unsigned char *)0xc0'))\n");
  const BusyThreads busy(3);
  for (int repetition = 0; repetition < 5; ++repetition) {
    SCOPED_TRACE(repetition);
    // A new calculator each time, whose count starts at 0.
    const std::string state = "state" + std::to_string(repetition);
    const Outcome outcome =
        home.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "--save-state", state, "-e",
                            "source keys.lua", program}));
    EXPECT_NE(outcome.out.find("stopped\tbreakpoint-hit\n"), std::string::npos)
        << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("(unsigned char) $1 = 8\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace key_queue_test
} // namespace vornale::e2e
