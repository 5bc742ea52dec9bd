// A stop is none of the program's: what a program reads from its display
// (whose reads rotate its registers, and which it draws on while it is
// switched off) is the same whether it runs through or stops on its way and
// goes on, whatever looks at it meanwhile (`info registers`, `print`,
// `display`, the machine interface's register list, a script's readLCD)
// and however it goes on (`continue`, a list's `continue`, `stepi`, `next`,
// a script's function that stops it). On tests/fixtures/display_reads, on
// programs generated from seeds, and on the calculator's operating system
// (through VORNALE_OS_MOD) as it shows a program line in PRGM mode.

#include "os_session.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

namespace vornale::e2e {
namespace stop_reads_test {
namespace {

// A script that looks at the display at a stop as a front end does.
const char* const lookLua = "local db = require \"db\"\n"
                            "local lcd = db:readLCD()\n"
                            "print('LOOK[' .. tostring(lcd.ascii) .. ']')\n";

// Builds `name`.elf from the assembly source in `dir` (`name`.s) on page 0
// with examples/tavrel's rules; its path, or nothing (a test failure) when
// a tool fails.
std::string buildProgram(const ScratchDirectory& dir, const std::string& name) {
  for (const char* file : {"demo.scm", "demo.moddesc"})
    if (!dir.exists(file))
      std::filesystem::copy_file(checkoutPath(std::string("examples/tavrel/") + file), dir / file);
  const Outcome assembled = dir.run("gorvel", {"-g", name + ".s"});
  if (assembled.status != 0) {
    ADD_FAILURE() << assembled.err << dir.read(name + ".s");
    return {};
  }
  const Outcome linked =
      dir.run("morkin", {"-g", "-o", name + ".elf", name + ".o", "demo.scm", "demo.moddesc"});
  if (linked.status != 0) {
    ADD_FAILURE() << linked.err;
    return {};
  }
  return (dir / (name + ".elf")).string();
}

// The value of a `print/x` answer: what follows its " = ".
std::string printed(const std::string& answer) {
  const std::size_t at = answer.rfind(" = ");
  if (at == std::string::npos)
    return "(no value in " + answer + ")";
  std::string value = answer.substr(at + 3);
  while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
    value.pop_back();
  return value;
}

// A, B and C once the program stands at `done` after the lines: the batch
// session's `-e` lines, a breakpoint at `done` first.
std::string registersAtDone(const ScratchDirectory& dir, const std::string& program,
                            const std::vector<std::string>& lines) {
  std::vector<std::string> commands{"break done"};
  commands.insert(commands.end(), lines.begin(), lines.end());
  for (const char* reg : {"print/x $a", "print/x $b", "print/x $c"})
    commands.push_back(reg);
  const std::vector<std::string> answers = batchAnswers(dir, program, commands);
  if (answers.size() < 3)
    return "(no answers)";
  const std::size_t n = commands.size();
  return printed(answers[n - 3]) + " " + printed(answers[n - 2]) + " " + printed(answers[n - 1]);
}

// How a row stops at its place and goes on.
struct StopWay {
  std::string name;
  std::vector<std::string> lines;
};

std::vector<StopWay> stopWays(const std::string& place) {
  const std::string at = "break " + place;
  return {
      {"continue", {at, "run", "continue"}},
      {"a list's continue", {at, "commands", "silent", "continue", "end", "run"}},
      {"a condition", {at + " if $pc == " + place, "run", "continue"}},
      {"stepi", {at, "run", "stepi", "stepi", "stepi", "continue"}},
      {"next", {at, "run", "next", "next", "continue"}},
      {"views",
       {at, "run", "info registers", "print $c", "display/x $a", "source look.lua",
        "disassemble $pc,+2", "continue"}},
      {"a script's function", {"source stopper.lua", "run", "continue"}},
  };
}

TEST(StopReads, AStopBeforeTheProgramReadsItsDisplayChangesNothingItReads) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory dir("stop-reads-");
  std::filesystem::copy_file(fixturePath("display_reads/reads.s"), dir / "reads.s");
  const std::string program = buildProgram(dir, "reads");
  ASSERT_FALSE(program.empty());
  dir.write("look.lua", lookLua);
  // The fixture's own reads, worked out from its writes: position 0, the
  // annunciators, position 11.
  const std::string read = "0x5 0x123 0x5";
  ASSERT_EQ(registersAtDone(dir, program, {"run"}), read);
  for (const char* place : {"off", "put", "lit", "read", "again"}) {
    dir.write("stopper.lua", fmt::format("local db = require \"db\"\n"
                                         "db:breakInsert('{}', function(db, bp) return true end)\n",
                                         place));
    for (const StopWay& way : stopWays(place))
      EXPECT_EQ(registersAtDone(dir, program, way.lines), read)
          << "a stop at " << place << ", on by " << way.name;
  }
}

TEST(StopReads, AStopBeforeTheProgramReadsItsDisplayChangesNothingItReadsInTheMachineInterface) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory dir("stop-reads-mi-");
  std::filesystem::copy_file(fixturePath("display_reads/reads.s"), dir / "reads.s");
  const std::string program = buildProgram(dir, "reads");
  ASSERT_FALSE(program.empty());
  for (const char* place : {"lit", "read", "again"}) {
    const Outcome session = miSession(dir, program,
                                      {{"1-break-insert done"},
                                       {std::string("2-break-insert ") + place},
                                       {"3-exec-run"},
                                       {"4-data-list-register-values x", "*stopped"},
                                       {"5-exec-continue"},
                                       {"6-data-evaluate-expression $a", "*stopped"},
                                       {"7-data-evaluate-expression $b"},
                                       {"8-data-evaluate-expression $c"},
                                       {"9-gdb-exit"}});
    EXPECT_EQ(session.status, 0) << session.err;
    EXPECT_EQ(miAnswerOf(session.out, 6), "^done,value=\"5\"\n") << place << session.out;
    EXPECT_EQ(miAnswerOf(session.out, 7), "^done,value=\"291\"\n") << place << session.out;
    EXPECT_EQ(miAnswerOf(session.out, 8), "^done,value=\"5\"\n") << place << session.out;
  }
}

// A program that reads its first character, switches its display off,
// writes 0x005 there and sleeps; the ON key wakes it at address 0, where it
// runs again. A display that sleeps switched off is blank at the wake
// (0x020 read), whether the program went to sleep by a run or by a step
// over its power-off, at which the debugger stopped.
constexpr const char* sleepsOff = R"(        .public main
        .section FAT
        .con    0, 0, 0, 0
        .section code
main:   ldi     0x3FF
        dadd=c
        ldi     0x0FD
        pfad=c
        c=regn  15
seen:   disoff
        ldi     0x005
        regn=c  14
off:    powoff
)";

TEST(StopReads, ADisplayThatSleepsSwitchedOffIsBlankAtTheWakeWhetherTheSleepWasRunOrStepped) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory dir("stop-reads-sleep-");
  dir.write("sleeps.s", sleepsOff);
  const std::string program = buildProgram(dir, "sleeps");
  ASSERT_FALSE(program.empty());
  dir.write("on.lua", "local db = require \"db\"\ndb:keyPress(24, 100)\n");
  const std::chrono::milliseconds asleep{700};
  const std::vector<InputLine> run = {
      {"1-break-insert seen"},
      {"2-exec-run"},
      {"3-exec-continue", "*stopped"},
      {"4-interpreter-exec console \"source on.lua\"", "3^running", asleep},
      {"5-data-evaluate-expression $c", "*stopped"},
      {"6-gdb-exit"}};
  const std::vector<InputLine> stepped = {
      {"1-break-insert seen"},
      {"2-break-insert off"},
      {"3-exec-run"},
      {"4-exec-continue", "*stopped"},
      {"5-exec-step-instruction", "*stopped"},
      {"6-exec-continue", "*stopped"},
      {"7-interpreter-exec console \"source on.lua\"", "6^running", asleep},
      {"8-data-evaluate-expression $c", "*stopped"},
      {"9-gdb-exit"}};
  for (const auto& [way, lines, token] :
       {std::tuple{"run", run, 5}, std::tuple{"stepped", stepped, 8}}) {
    const Outcome session = miSession(dir, program, lines);
    EXPECT_EQ(session.status, 0) << way << session.err;
    EXPECT_EQ(miAnswerOf(session.out, token), "^done,value=\"32\"\n") << way << session.out;
  }
}

// ---------------------------------------------------------------------------
// The oracle: programs that switch their display off and on, write its
// registers and annunciators and read them, every read folded into A; at
// their end they read every position and the annunciators. Run through,
// and stopped at seeded places and gone on by seeded resumes, they end
// with the same A.

struct Generated {
  std::string source;
  int places = 0;
};

Generated generate(std::mt19937& random) {
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // A read folded into A: A := A + C rotated one digit.
  const std::string fold = "        a=a+c   w\n        acex    w\n        rcr     1\n"
                           "        acex    w\n";
  Generated out;
  out.source = "        .public main\n        .section FAT\n        .con    0, 0, 0, 0\n"
               "        .section code\n"
               "main:   sethex\n        ldi     0x3FF\n        dadd=c\n"
               "        ldi     0x0FD\n        pfad=c\n        c=0     w\n        a=c     w\n";
  const int operations = pick(8, 30);
  for (int k = 0; k < operations; ++k) {
    out.source += fmt::format("p{}:\n", out.places++);
    switch (pick(0, 5)) {
    case 0: out.source += "        disoff\n"; break;
    case 1: out.source += "        distog\n"; break;
    case 2:
      out.source += fmt::format("        ldi     0x{:03x}\n        regn=c  {}\n", pick(0, 0x3FF),
                                pick(0, 15));
      break;
    case 3:
      out.source += fmt::format("        ldi     0x{:03x}\n        data=c\n", pick(0, 0x3FF));
      break;
    default: out.source += fmt::format("        c=regn  {}\n", pick(0, 15)) + fold; break;
    }
  }
  out.source += fmt::format("p{}:\n", out.places++);
  for (int k = 0; k < 12; ++k)
    out.source += "        c=regn  15\n" + fold;
  out.source += "        c=regn  5\n" + fold + "done:   goto    done\n";
  return out;
}

TEST(StopReads, ProgramsReadTheSameFromTheirDisplayWhetherTheyStopOnTheirWayOrNot) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const unsigned long programs = numberFromEnvironment("VORNALE_STOP_READS_PROGRAMS", 10);
  const unsigned long seed = numberFromEnvironment("VORNALE_STOP_READS_SEED", 427);
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  const ScratchDirectory dir("stop-reads-oracle-");
  dir.write("look.lua", lookLua);
  const char* const resumes[] = {"continue",       "stepi",    "next",           "stepi 3",
                                 "info registers", "print $c", "source look.lua"};
  for (unsigned long k = 0; k < programs; ++k) {
    const Generated generated = generate(random);
    dir.write("gen.s", generated.source);
    const std::string program = buildProgram(dir, "gen");
    ASSERT_FALSE(program.empty());
    const std::string through = registersAtDone(dir, program, {"run"});
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<std::string> lines;
      const int stops = std::uniform_int_distribution<int>(1, 4)(random);
      for (int s = 0; s < stops; ++s)
        lines.push_back(fmt::format(
            "break p{}", std::uniform_int_distribution<int>(0, generated.places - 1)(random)));
      lines.push_back("run");
      const int moves = std::uniform_int_distribution<int>(1, 8)(random);
      for (int m = 0; m < moves; ++m)
        lines.push_back(
            resumes[std::uniform_int_distribution<std::size_t>(0, std::size(resumes) - 1)(random)]);
      // Enough to reach `done` past every breakpoint left.
      for (int s = 0; s <= stops; ++s)
        lines.push_back("continue");
      std::string session;
      for (const std::string& line : lines)
        session += line + "; ";
      EXPECT_EQ(registersAtDone(dir, program, lines), through)
          << "seed " << seed << ", program " << k << ": " << session << "\n"
          << generated.source;
    }
  }
}

// ---------------------------------------------------------------------------
// The operating system shows a program line in PRGM mode (SST) with its
// display off: it writes the line's characters and reads them back
// (`c=regn 15` at 0x054e), then switches the display on.

constexpr std::uint16_t osRead = 0x054f;

// What the operating system read at 0x054e and what its display showed
// after PRGM and SST, with the console lines before its start.
std::string osLineShown(const std::string& image, const std::vector<std::string>& before) {
  const TavrelHome home;
  const ScratchDirectory& dir = home.home();
  dir.write("os_common.lua", osCommonLua());
  dir.write("look.lua", lookLua);
  dir.write("watch.lua",
            fmt::format("dofile('os_common.lua')\n"
                        "db:breakInsert('*0x{:04x}', function(db, bp)\n"
                        "  print('OS-READ[' .. db:consoleCommand('output/x $c') .. ']')\n"
                        "  return false\n"
                        "end)\n",
                        osRead));
  dir.write("start.lua", "dofile('os_common.lua')\ndb:run()\nsettle()\n");
  dir.write("keys.lua", fmt::format("dofile('os_common.lua')\n"
                                    "send(db.keyPress, {}, 100)\nsettle()\n"
                                    "send(db.keyPress, {}, 100)\nsettle()\n"
                                    "print('OS-DISPLAY[' .. display() .. ']')\n",
                                    osKeyCode("PRGM"), osKeyCode("SST")));
  std::vector<std::string> lines{"source watch.lua"};
  lines.insert(lines.end(), before.begin(), before.end());
  lines.insert(lines.end(), {"source start.lua", "source keys.lua"});
  lines.push_back("quit");
  std::vector<InputLine> input;
  for (const std::string& line : lines)
    input.push_back({line});
  const Outcome outcome =
      runPaced({.home = dir,
                .args = {"--nx", "--disable-web-server", "--load-module", image},
                .input = input,
                .limit = std::chrono::seconds(90)});
  std::string shown;
  for (const char* mark : {"OS-READ[", "OS-DISPLAY["})
    for (std::size_t at = outcome.out.find(mark); at != std::string::npos;
         at = outcome.out.find(mark, at + 1))
      shown += outcome.out.substr(at, outcome.out.find(']', at) + 1 - at) + " ";
  if (outcome.status != 0)
    shown += "(status " + std::to_string(outcome.status) + ": " + outcome.err + ")";
  return shown;
}

// A list at each place that looks at the calculator and lets it go on.
std::vector<std::string> listsAt(const std::vector<std::uint16_t>& places, bool looks) {
  std::vector<std::string> lines;
  for (const std::uint16_t place : places) {
    lines.push_back(fmt::format("break *0x{:04x}", place));
    lines.insert(lines.end(), {"commands", "silent"});
    if (looks)
      lines.insert(lines.end(), {"info registers", "print $c", "source look.lua"});
    lines.insert(lines.end(), {"continue", "end"});
  }
  return lines;
}

TEST(StopReads, TheOperatingSystemReadsTheLineItDrewWhateverStopsItOnItsWay) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const std::optional<std::string> image = operatingSystemImage();
  if (!image)
    GTEST_SKIP() << noOperatingSystemImage;
  const std::string through = osLineShown(*image, {});
  ASSERT_NE(through.find("OS-READ[0x5]"), std::string::npos) << through;
  for (const std::uint16_t place : {0x053d, 0x0547, 0x0549, 0x054b, 0x054d, 0x054e, 0x054f})
    for (const bool looks : {false, true})
      EXPECT_EQ(osLineShown(*image, listsAt({place}, looks)), through)
          << fmt::format("a stop at 0x{:04x}{}", place, looks ? " that looks" : "");
}

// The instruction addresses from 0x04f1 to 0x0556: the part of the
// operating system that draws the line with the display off.
std::vector<std::uint16_t> osDrawing(const std::string& image) {
  const ScratchDirectory dir("stop-reads-os-");
  const Outcome listed =
      runPaced({.home = dir,
                .args = {"--batch", "--nx", "--disable-web-server", "--load-module", image, "-e",
                         "disassemble 0x04f1,0x0557"}});
  std::vector<std::uint16_t> places;
  for (std::size_t at = listed.out.find("\n0x"); at != std::string::npos;
       at = listed.out.find("\n0x", at + 1))
    places.push_back(
        static_cast<std::uint16_t>(std::stoul(listed.out.substr(at + 1, 6), nullptr, 16)));
  return places;
}

TEST(StopReads, TheOperatingSystemShowsTheSameLineWhereverItStopsOnItsWay) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const std::optional<std::string> image = operatingSystemImage();
  if (!image)
    GTEST_SKIP() << noOperatingSystemImage;
  const std::vector<std::uint16_t> drawing = osDrawing(*image);
  ASSERT_GT(drawing.size(), 40U);
  const std::string through = osLineShown(*image, {});
  const unsigned long sessions = numberFromEnvironment("VORNALE_STOP_READS_OS_SESSIONS", 4);
  const unsigned long seed = numberFromEnvironment("VORNALE_STOP_READS_SEED", 427);
  std::mt19937 random(static_cast<std::uint32_t>(seed));
  for (unsigned long k = 0; k < sessions; ++k) {
    std::vector<std::uint16_t> places;
    const int stops = std::uniform_int_distribution<int>(1, 6)(random);
    for (int s = 0; s < stops; ++s)
      places.push_back(
          drawing[std::uniform_int_distribution<std::size_t>(0, drawing.size() - 1)(random)]);
    const bool looks = std::bernoulli_distribution(0.5)(random);
    std::string named;
    for (const std::uint16_t place : places)
      named += fmt::format(" 0x{:04x}", place);
    EXPECT_EQ(osLineShown(*image, listsAt(places, looks)), through)
        << "seed " << seed << ", session " << k << ": stops at" << named;
  }
}

} // namespace
} // namespace stop_reads_test
} // namespace vornale::e2e
