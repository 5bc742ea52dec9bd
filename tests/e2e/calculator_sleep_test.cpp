// The calculator's sleep as run control keeps it, on a page-0 program that
// turns the display on and sleeps until a key wakes it at address 0. A
// resume that puts it to sleep on its first instruction (from a breakpoint
// on the power-off that stopped, whatever its condition or list) or that
// finds it asleep (after an interrupt of the sleeping calculator or a step
// over the power-off; a continue or any step) sleeps on until a key:
// nothing is told meanwhile, every view reads the thread running with no
// frame, and the key (a script's db:keyPress, the web front end's) stops
// it once at main. The resumes that slept before stay so. An interrupt of
// the sleeping calculator is told as an interrupt, also with a breakpoint
// at the wake address, which it does not count.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace calculator_sleep_test {
namespace {

using std::chrono::milliseconds;

// The keys that wake the calculator: any key from light sleep, only ON
// from deep sleep (the display off).
constexpr std::int64_t anyKey = 0xc3;
constexpr std::int64_t onKey = 24;

// How long a sleeping calculator is left before it is looked at.
const milliseconds asleepFor{1000};
// How long a running program is left before it is interrupted: it has gone
// to sleep by then.
const milliseconds toSleep{500};

// The stop that a key's wake runs to: breakpoint 1 at main.
const std::string mainStop = "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level=\"0\","
                             "addr=\"0x0004\",func=\"main\"";

// How a key reaches the calculator.
enum class Sender { FrontEnd, Script };

std::size_t occurrencesOf(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++found;
  return found;
}

// The first line of the text that starts with `start`; empty when none
// does.
std::string lineStarting(const std::string& text, const std::string& start) {
  std::size_t at = 0;
  if (!text.starts_with(start)) {
    at = text.find("\n" + start);
    if (at == std::string::npos)
      return {};
    ++at;
  }
  return text.substr(at, text.find('\n', at) - at);
}

// A resume, the lines that lead to it from the stop at main, the stops it
// tells before the calculator sleeps (a list's hit at the power-off) and
// the key that wakes it.
struct SleepRow {
  std::string what;
  std::vector<InputLine> before;
  InputLine resume;
  std::size_t told = 0;
  std::int64_t wakeKey = anyKey;
};

class CalculatorSleep : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    program_ = linkDemoLayoutProgram(dir_, "sleep", sleepingProgram);
    for (const std::int64_t code : {anyKey, onKey})
      dir_.write(keyScript(code),
                 "local db = require \"db\"\ndb:keyPress(" + std::to_string(code) + ", 100)\n");
    dir_.write("false.lua", "local db = require \"db\"\n"
                            "db:breakInsert(\"*0x0005\", function (db, bp) return false end)\n");
  }

  static std::string keyScript(std::int64_t code) { return "key" + std::to_string(code) + ".lua"; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The input line that presses the key once the output showed `awaited`.
  InputLine key(Sender sender, std::int64_t code, const std::string& awaited,
                std::uint16_t port) const {
    if (sender == Sender::Script)
      return {"-interpreter-exec console \"source " + path(keyScript(code)) + "\"", awaited};
    return {.line = "", .awaited = awaited, .action = [port, code](int) {
              EXPECT_TRUE(pressFrontEndKey(port, code, milliseconds(100)));
            }};
  }

  // The console session of the commands by -e lines and piped.
  std::vector<Outcome> console(const std::vector<std::string>& commands) const {
    const ScratchDirectory home("calculator-sleep-home");
    std::string piped;
    for (const std::string& command : commands)
      piped += command + "\n";
    const TavrelHome pipedHome;
    return {batchSession(home, program_, commands),
            pipedHome.run(tavrelRun({"--nx", "--disable-web-server", program_}, piped))};
  }

  Outcome mi(const std::vector<InputLine>& lines, std::uint16_t port) const {
    const ScratchDirectory home("calculator-sleep-home");
    return runPaced({.home = home,
                     .args = {"-i", "mi", "--nx", "--silent", program_},
                     .input = lines,
                     .port = port});
  }

  // With breakpoint 1 at main and the program stopped there: the row's
  // lines, its resume (token 5), -thread-info a second later (token 6),
  // the key, and -break-list (token 8) once the key's stop came. Between
  // the resume's answer and -thread-info's only the row's own stops come;
  // -thread-info reads the thread running with no frame; the key stops it
  // once, at main.
  void expectSleepsUntilTheKey(const SleepRow& row, Sender sender) const {
    SCOPED_TRACE(row.what +
                 (sender == Sender::Script ? ", a script's key" : ", a front end's key"));
    const std::uint16_t port = freeLoopbackPort();
    std::vector<InputLine> lines = {{"1-break-insert main"}, {"2-exec-run"}};
    lines.insert(lines.end(), row.before.begin(), row.before.end());
    lines.push_back(row.resume);
    lines.push_back({.line = "6-thread-info", .awaited = "5^running", .pause = asleepFor});
    lines.push_back(key(sender, row.wakeKey, "6^done", port));
    lines.push_back({"8-break-list", "*stopped"});
    lines.push_back({"-gdb-exit", "8^done"});
    const Outcome session = mi(lines, port);
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    const std::size_t resumed = session.out.find("5^running");
    const std::size_t viewed = session.out.find("6^done");
    ASSERT_NE(resumed, std::string::npos) << session.out;
    ASSERT_NE(viewed, std::string::npos) << session.out;
    ASSERT_LT(resumed, viewed) << session.out;
    EXPECT_EQ(occurrencesOf(session.out.substr(resumed, viewed - resumed), "*stopped"), row.told)
        << session.out;
    const std::string view = lineStarting(session.out, "6^done");
    EXPECT_NE(view.find("state=\"running\""), std::string::npos) << view;
    EXPECT_EQ(view.find("frame="), std::string::npos) << view;
    const std::string afterView = session.out.substr(viewed);
    EXPECT_EQ(occurrencesOf(afterView, "*stopped"), 1U) << session.out;
    EXPECT_TRUE(lineStarting(afterView, "*stopped").starts_with(mainStop)) << session.out;
  }

  void expectEachSleepsUntilTheKey(const std::vector<SleepRow>& rows) const {
    for (const SleepRow& row : rows)
      for (const Sender sender : {Sender::FrontEnd, Sender::Script})
        expectSleepsUntilTheKey(row, sender);
  }

  const ScratchDirectory dir_{"calculator-sleep-"};
  std::string program_;
};

// The resume of each row, awaiting the stop before it.
const InputLine continueAfterStop{"5-exec-continue", "*stopped"};

// Breakpoints on the power-off that stop the program, then a continue: a
// plain one, a true condition, a list that continues (silent or not); in
// light sleep, and in deep sleep (pc set to the power-off past the
// display's toggle, so that only ON wakes it).
TEST_F(CalculatorSleep, AContinueFromABreakpointOnThePowerOffSleepsUntilAKey) {
  expectEachSleepsUntilTheKey({
      {"a plain breakpoint",
       {{"3-break-insert sleep.s:8", "*stopped"}, {"4-exec-continue", "3^done"}},
       continueAfterStop},
      {"a true condition",
       {{"3-break-insert -c 1 sleep.s:8", "*stopped"}, {"4-exec-continue", "3^done"}},
       continueAfterStop},
      {"a silent list that continues",
       {{"break sleep.s:8", "*stopped"}, {"commands 2"}, {"silent"}, {"continue"}, {"end"}},
       {"5-exec-continue"},
       1},
      {"a list that continues",
       {{"break sleep.s:8", "*stopped"}, {"commands 2"}, {"continue"}, {"end"}},
       {"5-exec-continue"},
       1},
      {"a plain breakpoint, deep sleep",
       {{"3-break-insert sleep.s:8", "*stopped"}, {"4-data-evaluate-expression $pc=5", "3^done"}},
       {"5-exec-continue", "4^done"},
       0,
       onKey},
  });
}

// After an interrupt of the sleeping calculator, in light and in deep
// sleep, and after a step over the power-off: a continue and each step,
// counted or not.
TEST_F(CalculatorSleep, AResumeOfTheSleepingCalculatorSleepsUntilAKey) {
  const std::vector<InputLine> interrupted = {
      {"3-exec-continue", "*stopped"},
      {.line = "4-exec-interrupt", .awaited = "3^running", .pause = toSleep}};
  const std::vector<InputLine> interruptedDeep = {
      {"3-data-evaluate-expression $pc=5", "*stopped"},
      {"4-exec-continue", "3^done"},
      {.line = "9-exec-interrupt", .awaited = "4^running", .pause = toSleep}};
  const std::vector<InputLine> steppedOver = {{"3-exec-step-instruction", "*stopped"},
                                              {"4-exec-step-instruction", "*stopped"}};
  std::vector<SleepRow> rows;
  for (const char* resume :
       {"5-exec-continue", "5-exec-step-instruction", "5-exec-next-instruction", "5-exec-next",
        "5-exec-step", "5-interpreter-exec console \"stepi 3\"",
        "5-interpreter-exec console \"next 2\"", "5-interpreter-exec console \"nexti 4\""}) {
    rows.push_back(
        {std::string("an interrupt, then ") + resume, interrupted, {resume, "*stopped"}});
    rows.push_back({std::string("an interrupt in deep sleep, then ") + resume,
                    interruptedDeep,
                    {resume, "*stopped"},
                    0,
                    onKey});
  }
  for (const char* resume : {"5-exec-continue", "5-exec-step-instruction", "5-exec-next"})
    rows.push_back({std::string("a step over the power-off, then ") + resume,
                    steppedOver,
                    {resume, "*stopped"}});
  expectEachSleepsUntilTheKey(rows);
}

// The resumes that went to sleep as they should stay so: over a
// breakpoint on the power-off that does not stop (a false condition, an
// ignore count, disabled, a Lua function that returns false), after a
// temporary one's stop, and with no breakpoint there.
TEST_F(CalculatorSleep, TheResumesThatSleptStaySo) {
  const InputLine continueAfterInsert{"5-exec-continue", "3^done"};
  expectEachSleepsUntilTheKey({
      {"no breakpoint on the power-off", {}, continueAfterStop},
      {"a false condition", {{"3-break-insert -c 0 sleep.s:8", "*stopped"}}, continueAfterInsert},
      {"an ignore count", {{"3-break-insert -i 5 sleep.s:8", "*stopped"}}, continueAfterInsert},
      {"a disabled breakpoint", {{"3-break-insert -d sleep.s:8", "*stopped"}}, continueAfterInsert},
      {"a temporary breakpoint",
       {{"3-break-insert -t sleep.s:8", "*stopped"}, {"4-exec-continue", "3^done"}},
       continueAfterStop},
      {"a Lua function that returns false",
       {{"3-interpreter-exec console \"source " + path("false.lua") + "\"", "*stopped"}},
       continueAfterInsert},
  });
}

// With a breakpoint at 0, where the calculator wakes, hit as the run
// starts there: the interrupt of the sleeping calculator is its SIGINT
// stop at 0x0000, and the hit count stays 1; the continue after it sleeps
// until a key, whose wake hits the breakpoint (2).
TEST_F(CalculatorSleep, AnInterruptOfTheSleepIsToldAsAnInterruptAtABreakpointOnTheWakeAddress) {
  for (const Sender sender : {Sender::FrontEnd, Sender::Script}) {
    SCOPED_TRACE(sender == Sender::Script ? "a script's key" : "a front end's key");
    const std::uint16_t port = freeLoopbackPort();
    const Outcome session =
        mi({{"1-break-insert *0"},
            {"2-exec-run"},
            {"3-exec-continue", "*stopped"},
            {.line = "4-exec-interrupt", .awaited = "3^running", .pause = toSleep},
            {"5-break-list", "*stopped"},
            {"6-exec-continue", "5^done"},
            {.line = "7-thread-info", .awaited = "6^running", .pause = asleepFor},
            key(sender, anyKey, "7^done", port),
            {"8-break-list", "*stopped"},
            {"-gdb-exit", "8^done"}},
           port);
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    const std::size_t interrupt = session.out.find("4^done");
    ASSERT_NE(interrupt, std::string::npos) << session.out;
    const std::string stop = lineStarting(session.out.substr(interrupt), "*stopped");
    EXPECT_TRUE(stop.starts_with("*stopped,reason=\"signal-received\",signal-name=\"SIGINT\","
                                 "signal-meaning=\"interrupt\",frame={level=\"0\","
                                 "addr=\"0x0000\""))
        << session.out;
    EXPECT_NE(lineStarting(session.out, "5^done").find("times=\"1\""), std::string::npos)
        << session.out;
    const std::size_t resumed = session.out.find("6^running");
    const std::size_t viewed = session.out.find("7^done");
    ASSERT_NE(resumed, std::string::npos) << session.out;
    ASSERT_NE(viewed, std::string::npos) << session.out;
    ASSERT_LT(resumed, viewed) << session.out;
    EXPECT_EQ(occurrencesOf(session.out.substr(resumed, viewed - resumed), "*stopped"), 0U)
        << session.out;
    EXPECT_EQ(lineStarting(session.out, "7^done").find("frame="), std::string::npos) << session.out;
    const std::string woken = session.out.substr(viewed);
    EXPECT_EQ(occurrencesOf(woken, "*stopped"), 1U) << session.out;
    EXPECT_TRUE(lineStarting(woken, "*stopped")
                    .starts_with("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level="
                                 "\"0\",addr=\"0x0000\""))
        << session.out;
    EXPECT_NE(lineStarting(session.out, "8^done").find("times=\"2\""), std::string::npos)
        << session.out;
  }
}

// A write of the pc to 7, by MI, by the console's print, by a Lua script
// (pcScript, at the path) and by a variable object: its name and its lines,
// the last one tokened 5.
using PcWrite = std::pair<std::string, std::vector<std::string>>;

const std::string pcScript = "local db = require \"db\"\nprint(\"PC \" .. "
                             "tostring(db:evaluateExpression(\"$pc = 7\")))\n";

std::vector<PcWrite> pcWrites(const std::string& script) {
  return {
      {"-data-evaluate-expression", {"5-data-evaluate-expression $pc=7"}},
      {"print", {"5-interpreter-exec console \"print $pc = 7\""}},
      {"a Lua script", {"5-interpreter-exec console \"source " + script + "\""}},
      {"-var-assign", {"51-var-create pc * $pc", "5-var-assign pc 7"}},
  };
}

// The rests of the calculator at 0x0000 that a write of the pc ends, from
// the stop at main: a step over the power-off, and an interrupt of the
// calculator that a continue put to sleep.
const std::vector<std::pair<std::string, std::vector<InputLine>>> pcWriteRests = {
    {"a step over the power-off",
     {{"3-exec-step-instruction", "*stopped"}, {"4-exec-step-instruction", "*stopped"}}},
    {"an interrupt of the sleep",
     {{"3-exec-continue", "*stopped"},
      {.line = "4-exec-interrupt", .awaited = "3^running", .pause = toSleep}}},
};

// A write of the pc at the sleep's rest ends the sleep: the program goes on
// from the written pc (0x0007, past the power-off) and stops once at main,
// with no key. By MI, by the console's print, by a Lua script and by a
// variable object; then a continue.
TEST_F(CalculatorSleep, APcWrittenAtTheSleepsRestRunsFromThereWithoutAKey) {
  dir_.write("pc.lua", pcScript);
  const std::vector<PcWrite> writes = pcWrites(path("pc.lua"));
  for (const auto& [rest, restLines] : pcWriteRests)
    for (const auto& [how, writeLines] : writes) {
      SCOPED_TRACE(rest + ", " + how);
      std::vector<InputLine> lines = {{"1-break-insert main"}, {"2-exec-run"}};
      lines.insert(lines.end(), restLines.begin(), restLines.end());
      lines.push_back({writeLines.front(), "*stopped"});
      for (std::size_t i = 1; i < writeLines.size(); ++i)
        lines.push_back({writeLines[i], "^done"});
      lines.push_back({"6-exec-continue", "5^done"});
      lines.push_back({"7-break-list", "*stopped"});
      lines.push_back({"-gdb-exit", "7^done"});
      const Outcome session = mi(lines, freeLoopbackPort());
      ASSERT_EQ(session.status, 0) << session.out << session.err;
      const std::size_t resumed = session.out.find("6^running");
      ASSERT_NE(resumed, std::string::npos) << session.out;
      const std::string after = session.out.substr(resumed);
      EXPECT_EQ(occurrencesOf(after, "*stopped"), 1U) << session.out;
      EXPECT_TRUE(lineStarting(after, "*stopped").starts_with(mainStop)) << session.out;
    }
}

// A calculator asleep in its run is running: a write of its pc, by each
// way, is refused as a running thread's, and it sleeps on where it sleeps,
// its pc read as 0x0000, until the interrupt stops it there.
TEST_F(CalculatorSleep, APcWriteOfACalculatorAsleepInItsRunIsRefused) {
  dir_.write("pc.lua", pcScript);
  const std::vector<PcWrite> writes = pcWrites(path("pc.lua"));
  for (const auto& [how, writeLines] : writes) {
    SCOPED_TRACE(how);
    std::vector<InputLine> lines = {
        {"1-break-insert main"},
        {"2-exec-run"},
        {"3-exec-continue", "*stopped"},
        {.line = writeLines.front(), .awaited = "3^running", .pause = toSleep}};
    for (std::size_t i = 1; i < writeLines.size(); ++i)
      lines.push_back(
          {writeLines[i], writeLines[i - 1].substr(0, writeLines[i - 1].find('-')) + "^"});
    lines.push_back({"6-data-evaluate-expression $pc", "5^"});
    lines.push_back({"7-exec-interrupt", "6^"});
    lines.push_back({.line = "-gdb-exit", .awaited = "*stopped", .awaitedTimes = 2});
    const Outcome session = mi(lines, freeLoopbackPort());
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    const std::string running = "Selected thread is running.";
    if (how == "a Lua script")
      EXPECT_NE(session.out.find(running), std::string::npos) << session.out;
    else
      EXPECT_EQ(lineStarting(session.out, "5^"), "5^error,msg=\"" + running + "\"") << session.out;
    EXPECT_EQ(lineStarting(session.out, "6^"), "6^done,value=\"0x0000\"") << session.out;
    const std::size_t resumed = session.out.find("3^running");
    ASSERT_NE(resumed, std::string::npos) << session.out;
    const std::string after = session.out.substr(resumed);
    EXPECT_EQ(occurrencesOf(after, "*stopped"), 1U) << session.out;
    EXPECT_TRUE(lineStarting(after, "*stopped")
                    .starts_with("*stopped,reason=\"signal-received\",signal-name=\"SIGINT\""))
        << session.out;
    EXPECT_NE(lineStarting(after, "*stopped").find("addr=\"0x0000\""), std::string::npos)
        << session.out;
  }
}

// By -e lines and piped: the write of the pc at the rest of a step over
// the power-off is run by the continue, which stops at main.
TEST_F(CalculatorSleep, AConsolesPcWriteAtTheRestIsRunByTheContinue) {
  const std::vector<std::string> commands = {
      "break main", "run", "stepi 2", "print $pc = 7", "info threads", "continue", "print $cycles"};
  for (const Outcome& session : console(commands)) {
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    EXPECT_NE(session.out.find("* 1 0x0007 in main() at sleep.s:9"), std::string::npos)
        << session.out;
    EXPECT_EQ(occurrencesOf(session.out, "program hit breakpoint 1"), 2U) << session.out;
  }
}

// A breakpoint at 0x0000, where the calculator wakes, that a step over the
// power-off hit: the resume from there (a continue or a step, by MI, by the
// console and by a script) and a key (the web front end's, a script's; at
// once and half a second later) pass it at the wake, which runs on to the
// power-off's breakpoint: the arrival at 0x0000 is told and counted once.
// (A step that a key finds asleep waits for the wake as a continue does.)
TEST_F(CalculatorSleep, AWakeFromTheRestOfAStepPassesTheBreakpointTheStepHit) {
  const std::string wakeStop =
      "*stopped,reason=\"breakpoint-hit\",bkptno=\"2\",frame={level=\"0\",addr=\"0x0000\"";
  const std::string powerOffStop =
      "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level=\"0\",addr=\"0x0005\"";
  for (const char* resume : {"5-exec-continue", "5-exec-step-instruction", "5-exec-next",
                             "5-interpreter-exec console \"stepi\""})
    for (const Sender sender : {Sender::FrontEnd, Sender::Script})
      for (const milliseconds delay : {milliseconds(0), toSleep}) {
        SCOPED_TRACE(std::string(resume) +
                     (sender == Sender::Script ? ", a script's key" : ", a front end's key") +
                     (delay.count() == 0 ? " at once" : " later"));
        const std::uint16_t port = freeLoopbackPort();
        InputLine pressed = key(sender, anyKey, "5^running", port);
        pressed.pause = delay;
        const Outcome session =
            mi({{"1-break-insert *0x5"},
                {"2-exec-run"},
                {"3-break-insert *0", "*stopped"},
                {"4-exec-step-instruction", "3^done"},
                {resume, "*stopped"},
                pressed,
                {.line = "8-break-list", .awaited = "*stopped", .awaitedTimes = 3},
                {"-gdb-exit", "8^done"}},
               port);
        ASSERT_EQ(session.status, 0) << session.out << session.err;
        EXPECT_EQ(occurrencesOf(session.out, "*stopped"), 3U) << session.out;
        const std::size_t stepped = session.out.find("4^running");
        ASSERT_NE(stepped, std::string::npos) << session.out;
        const std::string steps = session.out.substr(stepped);
        EXPECT_TRUE(lineStarting(steps, "*stopped").starts_with(wakeStop)) << session.out;
        const std::size_t resumed = steps.find("5^running");
        ASSERT_NE(resumed, std::string::npos) << session.out;
        // A key that is there before a step is taken wakes the calculator
        // for it: the step runs one instruction, past 0x0000.
        const std::string next = lineStarting(steps.substr(resumed), "*stopped");
        const bool steppedPast = std::string(resume) != "5-exec-continue" && delay.count() == 0 &&
                                 next.starts_with("*stopped,reason=\"end-stepping-range\",frame={"
                                                  "level=\"0\",addr=\"0x0001\"");
        EXPECT_TRUE(next.starts_with(powerOffStop) || steppedPast) << session.out;
        const std::string table = lineStarting(session.out, "8^done");
        const std::size_t second = table.find("number=\"2\"");
        ASSERT_NE(second, std::string::npos) << table;
        EXPECT_NE(table.substr(0, second).find(steppedPast ? "times=\"1\"" : "times=\"2\""),
                  std::string::npos)
            << table;
        EXPECT_NE(table.substr(second).find("times=\"1\""), std::string::npos) << table;
      }
}

// By -e lines and piped: a script's continue and key from the step's stop
// at the breakpoint on the wake address.
TEST_F(CalculatorSleep, AScriptsWakeFromTheRestOfAStepPassesTheBreakpointTheStepHit) {
  dir_.write("wake.lua", awaitNotification + "db:consoleCommand(\"continue\")\n"
                                             "db:keyPress(24)\n"
                                             "await(\"stopped\")\n");
  const std::vector<std::string> commands = {
      "break *0x5", "run", "break *0", "stepi", "source " + path("wake.lua"), "info breakpoints"};
  for (const Outcome& session : console(commands)) {
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    EXPECT_EQ(occurrencesOf(session.out, "program hit breakpoint 2"), 1U) << session.out;
    EXPECT_EQ(occurrencesOf(session.out, "program hit breakpoint 1"), 2U) << session.out;
    EXPECT_EQ(occurrencesOf(session.out, "breakpoint already hit 1 time"), 1U) << session.out;
    EXPECT_EQ(occurrencesOf(session.out, "breakpoint already hit 2 times"), 1U) << session.out;
  }
}

// The views of a calculator that a continue put to sleep, from main and
// from a breakpoint on the power-off: the MI's, the console's through the
// MI, each reading the thread running with no frame.
TEST_F(CalculatorSleep, EveryViewReadsTheSleepingCalculatorRunning) {
  const std::vector<std::vector<InputLine>> ways = {
      {{"1-break-insert main"}, {"2-exec-run"}, {"3-exec-continue", "*stopped"}},
      {{"1-break-insert sleep.s:8"}, {"2-exec-run"}, {"3-exec-continue", "*stopped"}},
  };
  for (const std::vector<InputLine>& way : ways) {
    SCOPED_TRACE(way.front().line);
    std::vector<InputLine> lines = way;
    lines.push_back({.line = "4-thread-info", .awaited = "3^running", .pause = asleepFor});
    lines.push_back({"5-stack-list-frames"});
    lines.push_back({"6-interpreter-exec console \"info threads\""});
    lines.push_back({"7-interpreter-exec console \"bt\""});
    lines.push_back({"8-stack-info-frame"});
    lines.push_back({"9-exec-interrupt", "8^"});
    lines.push_back({"-gdb-exit", "*stopped"});
    const Outcome session = mi(lines, freeLoopbackPort());
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    EXPECT_EQ(lineStarting(session.out, "4^"),
              "4^done,threads=[{id=\"1\",target-id=\"process 1\",state=\"running\",core=\"0\"}],"
              "current-thread-id=\"1\"")
        << session.out;
    for (const char* token : {"5^", "7^", "8^"})
      EXPECT_EQ(lineStarting(session.out, token),
                std::string(token) + "error,msg=\"Selected thread is running.\"")
          << session.out;
    EXPECT_NE(session.out.find("~\"* 1 (running)\\n\"\n6^done"), std::string::npos) << session.out;
  }
}

// A script's continue from a breakpoint on the power-off, and its views
// of the sleeping calculator: the console's `info threads` and `bt`; then
// its key stops the program once, at main.
TEST_F(CalculatorSleep, AScriptsContinueOverThePowerOffSleepsUntilItsKey) {
  dir_.write("views.lua", awaitNotification + "db:consoleCommand(\"continue\")\n"
                                              "os.execute(\"sleep 1\")\n"
                                              "io.write(\"THREADS \" .. db:consoleCommand(\"info "
                                              "threads\"))\n"
                                              "local ok, err = pcall(function () return "
                                              "db:consoleCommand(\"bt\") end)\n"
                                              "print(\"BT \" .. tostring(err))\n"
                                              "db:keyPress(0xc3, 100)\n"
                                              "await(\"stopped\")\n"
                                              "print(\"WOKEN\")\n");
  const ScratchDirectory home("calculator-sleep-home");
  const Outcome session =
      runPaced({.home = home,
                .args = {"--nx", "--disable-web-server", program_},
                .input = {{"break main"},
                          {"break sleep.s:8"},
                          {"run"},
                          {"continue", "0x0004 in main() at sleep.s:7"},
                          {"source " + path("views.lua"), "0x0005 in main() at sleep.s:8"},
                          {"echo DONE\\n", "WOKEN"},
                          {"quit", "DONE"}}});
  ASSERT_EQ(session.status, 0) << session.out << session.err;
  const std::size_t sourced = session.out.find("0x0005 in main() at sleep.s:8");
  ASSERT_NE(sourced, std::string::npos) << session.out;
  const std::string script = session.out.substr(sourced);
  EXPECT_NE(script.find("THREADS * 1 (running)BT "), std::string::npos) << session.out;
  EXPECT_NE(script.find("BT Error during function call: Selected thread is running.\n"),
            std::string::npos)
      << session.out;
  EXPECT_EQ(occurrencesOf(script, "program hit breakpoint"), 1U) << session.out;
  EXPECT_NE(script.find("program hit breakpoint 1\n"), std::string::npos) << session.out;
  EXPECT_LT(script.find("THREADS"), script.find("program hit breakpoint 1")) << session.out;
}

} // namespace
} // namespace calculator_sleep_test
} // namespace vornale::e2e
