// Seeded random console sessions (batch and piped) and Lua scripts on the
// demo's program: every console command with valid, boundary and bad
// arguments, and every db function with the arguments it takes and with
// ones it does not. No session crashes, hangs or tells an internal error,
// every line is answered before the next one runs, and every bad call is
// refused with a message. The suite runs a few of each with a fixed seed;
// VORNALE_GENERATED_SESSIONS=N and VORNALE_GENERATED_SEED=S run more by
// hand.

#include "tavrel_programs.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace generated_sessions_test {
namespace {

unsigned long fromEnvironment(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtoul(text, nullptr, 10) : otherwise;
}

using Random = std::mt19937_64;

const std::string& pick(Random& random, const std::vector<std::string>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

// Numbers at the edges of the counts, the addresses and the 64-bit range,
// and words that are no number.
const std::vector<std::string> numbers{"0",
                                       "1",
                                       "2",
                                       "-1",
                                       "7",
                                       "255",
                                       "0xffff",
                                       "0x10000",
                                       "65536",
                                       "9223372036854775807",
                                       "9223372036854775808",
                                       "-9223372036854775809",
                                       "18446744073709551616",
                                       "1e9",
                                       "1.5",
                                       "x",
                                       "0x",
                                       "''"};

// Counts that keep a step short, and words that are no count.
const std::vector<std::string> stepCounts{"0", "1", "2", "7", "-1", "x", "0x3", "1e9", "''"};

// A console line with the number in place of N and the count in place of
// C.
std::string filled(const std::string& form, const std::string& number, const std::string& count) {
  std::string line;
  for (const char c : form)
    line += c == 'N' ? number : c == 'C' ? count : std::string(1, c);
  return line;
}

// Every console command of the docs. Breakpoint 1, at LOOP, which each
// session sets first, stays, so that every run and continue stops again
// (the demo loops for ever); no list resumes the program but by a step.
const std::vector<std::string> consoleForms{"break LOOP",
                                            "break *N",
                                            "break nosuch",
                                            "tbreak main",
                                            "b bump if count > N",
                                            "clear bump",
                                            "delete 2",
                                            "delete 9",
                                            "disable 2",
                                            "enable N",
                                            "enable",
                                            "ignore 2 N",
                                            "condition 2 count == N",
                                            "condition 2",
                                            "info breakpoints",
                                            "print count",
                                            "print N",
                                            "print 1/0",
                                            "p/x N",
                                            "p/q 1",
                                            "print",
                                            "print $N",
                                            "output N",
                                            "output",
                                            "echo text\\n",
                                            "display count",
                                            "display N",
                                            "display 1/0",
                                            "undisplay N",
                                            "delete display N",
                                            "disable display N",
                                            "enable display",
                                            "info display",
                                            "info registers",
                                            "info all-registers",
                                            "disassemble N",
                                            "disassemble main",
                                            "disassemble N,N",
                                            "disassemble N,+N",
                                            "disassemble 0xfff0,+N",
                                            "disassemble",
                                            "backtrace",
                                            "bt",
                                            "where",
                                            "info stack",
                                            "frame N",
                                            "frame",
                                            "select-frame N",
                                            "up N",
                                            "down N",
                                            "up-silently",
                                            "down-silently",
                                            "info frame",
                                            "info locals",
                                            "info args",
                                            "info threads",
                                            "thread N",
                                            "stepi C",
                                            "nexti C",
                                            "step C",
                                            "next C",
                                            "si",
                                            "ni",
                                            "continue",
                                            "c N",
                                            "interrupt",
                                            "run",
                                            "kill",
                                            "set args a N",
                                            "info sources",
                                            "info source",
                                            "directory .",
                                            "directory nosuchdir",
                                            "pwd",
                                            "show directories",
                                            "module list",
                                            "module remove 5",
                                            "module remove N",
                                            "module insert nosuch.mod",
                                            "source nosuch.lua",
                                            "source nosuch",
                                            "info lua instances",
                                            "lua remove instance N",
                                            "info plug-ins",
                                            "plug-in info",
                                            "version",
                                            "show version",
                                            "platform status",
                                            "show interpreter",
                                            "interpreter-exec mi -list-features",
                                            "interpreter-exec console \"echo x\"",
                                            "complete dis",
                                            "set height N",
                                            "set pagination off",
                                            "set non-stop on",
                                            "set breakpoint pending on",
                                            "set endian little",
                                            "set endian auto",
                                            "set language auto",
                                            "set architecture nut",
                                            "set stop-line-count-after N",
                                            "show stop-line-count-after",
                                            "set lua errors off",
                                            "show lua errors",
                                            "set lua errors console stream",
                                            "nosuchcommand",
                                            "dis",
                                            "kill now",
                                            "continue N",
                                            // Command lists: silent ones, steps in them (no later
                                            // line of a list runs after one), white space around
                                            // their "end"; no capital N or C, which stand for
                                            // the number and the count.
                                            "commands 1\nsilent\nend ",
                                            "commands 1\nsilent\necho S\\n\nstepi\n"
                                            "echo notrun\\n\n end",
                                            "commands\nnext\necho notrun\\n\nend\t",
                                            "commands 1\n\tEnd \t",
                                            "step-commands\nsilent\necho STEP\\n\n end "};

// One call of a db function: the arguments after db, and whether the call
// is one the function does not take (refused whatever the session's state).
struct Call {
  std::string function;
  std::string arguments;
  bool bad;
};

// Calls of every db function, with the arguments it takes and with one
// more, one fewer or one of another type.
std::vector<Call> callsOf(Random& random) {
  const std::string n = pick(random, {"0", "1", "-1", "2^63", "2^64", "1.5", "7"});
  const std::string line =
      pick(random, {"'print 1'", "'bogus'", "'print 1/0'", "''", "'disassemble 0,+' .. " + n,
                    "'info threads'", "'break LOOP'", "'echo x'", "'p/x ' .. " + n});
  return {
      {"consoleCommand", line, false},
      {"consoleCommand", line + ", 'y'", true},
      {"miCommand", "'-list-features'", false},
      {"miCommand", "'-data-evaluate-expression ' .. " + n, false},
      {"miCommand", "'-list-features', " + n, true},
      {"addCommand", "'gen" + std::to_string(random() % 100) + "', function () end", false},
      {"addCommand", "'zz', 'raw', function () end, 1", true},
      {"addCommand", "'zz'", true},
      {"enableNotifications", "true", false},
      {"enableNotifications", "true, 1", true},
      {"collectNotifications", "", false},
      {"collectNotifications", n, true},
      {"keyPress", "0x36, " + pick(random, {"0", "1", "100"}), false},
      {"keyPress", "0x36, 1, 1", true},
      {"keyPress", "'x'", true},
      {"keyEvent", "0x36, true, 1, 1", true},
      {"readLCD", "", false},
      {"readLCD", n, true},
      {"moduleList", "", false},
      {"moduleList", n, true},
      {"moduleInsert", "'nosuch.mod'", false},
      {"moduleInsert", "'nosuch.mod', 1", true},
      {"moduleDetach", n, false},
      {"moduleDetach", "1, 1", true},
      {"stepInstruction", "", false},
      {"stepInstruction", "1, 1", true},
      {"breakDelete", n, false},
      {"breakDelete", "1, 1", true},
      {"breakInsert", "'LOOP'", false},
      {"breakInsert", "'nosuch'", false},
      {"breakInsert", "'LOOP', function () end, 1", true},
      {"evaluateExpression", "'count + ' .. " + n, false},
      {"evaluateExpression", "'1', 1", true},
      {"evaluateExpression", "", true},
      {"readMemoryUnits", "'0', " + n, false},
      {"readMemoryUnits", "'0', 1, 1, 1, 1", true},
      {"varCreate", "'v', '*', 'count'", false},
      {"varCreate", "'v', '*', '1', 'y'", true},
      {"varDelete", "'v'", false},
      {"varDelete", "'v', 'y'", true},
      {"varSetFormat", "'v', 'hexadecimal'", false},
      {"varSetFormat", "'v', 'hexadecimal', 'y'", true},
      {"varShowFormat", "'v'", false},
      {"varInfoNumChildren", "'v', 'y'", true},
      {"varListChildren", "'v', " + n, false},
      {"varListChildren", "'v', 1, 0, 1, 'y'", true},
      {"varInfoType", "'v'", false},
      {"varInfoExpression", "'v', 1", true},
      {"varInfoPathExpression", "'v'", false},
      {"varShowAttributes", "'v', 1", true},
      {"varEvaluateExpression", "'v'", false},
      {"varEvaluateExpression", "'v', 'hexadecimal', 1", true},
      {"varAssign", "'v', '3'", false},
      {"varAssign", "'v', '3', 1", true},
      {"varUpdate", "", false},
      {"varUpdate", "'v', '1', 'y'", true},
      {"varSetFrozen", "'v', true", false},
      {"varSetFrozen", "'v', true, 1", true},
      {"varSetUpdateRange", "'v', 0, " + n, false},
      {"varSetUpdateRange", "'v', 0, 1, 1", true},
      {"run", "", false},
      {"run", "1", true},
      {"exit", "3, 1", true},
      {"exit", "'x'", true},
  };
}

// A script of `count` random calls, each printed as "R i bad ok message"
// (the message on one line), then "END".
std::string generatedScript(Random& random, int count) {
  std::string script = "local db = require \"db\"\n"
                       "local function one(line)\n"
                       "  return (tostring(line):gsub('\\n', ' '))\n"
                       "end\n";
  for (int i = 1; i <= count; ++i) {
    const std::vector<Call> calls = callsOf(random);
    const Call& call =
        calls[std::uniform_int_distribution<std::size_t>(0, calls.size() - 1)(random)];
    const std::string arguments = call.arguments.empty() ? "db" : "db, " + call.arguments;
    const std::string function = call.function == "miCommand"
                                     ? "db.miCommand, " + call.arguments
                                     : "db." + call.function + ", " + arguments;
    script += "do local ok, r = pcall(" + function + ") print('R', " + std::to_string(i) + ", " +
              (call.bad ? "'bad'" : "'any'") + ", ok, ok and '' or one(r)) end\n";
  }
  return script + "print('END')\n";
}

class GeneratedSessions : public ::testing::Test {
protected:
  void SetUp() override { program_ = buildDemoProgram(home_.home()); }

  // Nothing in the outcome tells of a crash, a hang or an internal error.
  static void expectSound(const Outcome& outcome) {
    const std::string all = outcome.out + outcome.err;
    EXPECT_EQ(all.find("internal error"), std::string::npos) << all;
    EXPECT_EQ(all.find("tavrel hung"), std::string::npos) << all;
    EXPECT_LT(outcome.status, 128) << all;
  }

  TavrelHome home_;
  std::string program_;
  const unsigned long count_ = fromEnvironment("VORNALE_GENERATED_SESSIONS", 4);
  const unsigned long seed_ = fromEnvironment("VORNALE_GENERATED_SEED", 351);
};

// Each generated line is followed by an echo of its number: every number
// comes, in order, so that every line was answered and the session went
// on.
TEST_F(GeneratedSessions, ConsoleSessionsAnswerEveryLine) {
  Random random(seed_);
  for (unsigned long session = 0; session < 2 * count_; ++session) {
    const bool piped = session % 2 == 1;
    std::vector<std::string> lines{"break LOOP"};
    for (int i = 1; i <= 12; ++i) {
      std::string line =
          filled(pick(random, consoleForms), pick(random, numbers), pick(random, stepCounts));
      // Page 0 holds the program.
      if (line == "module remove 0" || line == "module remove 0x")
        line = "module list";
      lines.push_back(std::move(line));
      lines.push_back("echo @" + std::to_string(i) + "@\\n");
    }
    std::string trace = piped ? "piped:" : "batch:";
    for (const std::string& line : lines)
      trace += "\n  " + line;
    SCOPED_TRACE(trace);
    std::vector<std::string> args{"--nx", "--disable-web-server"};
    std::string input;
    if (piped) {
      for (const std::string& line : lines)
        input += line + "\n";
      input += "quit\n";
    } else {
      args.push_back("--batch");
      // A block command's form holds its block's lines: each an `-e` line.
      for (const std::string& line : lines) {
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part);)
          args.insert(args.end(), {"-e", part});
      }
    }
    args.push_back(program_);
    const Outcome outcome = home_.run(tavrelRun(std::move(args), input));
    expectSound(outcome);
    EXPECT_EQ(outcome.out.find("\nnotrun\n"), std::string::npos) << outcome.out;
    std::size_t at = 0;
    for (int i = 1; i <= 12; ++i) {
      const std::string mark = "@" + std::to_string(i) + "@\n";
      const std::size_t found = outcome.out.find(mark, at);
      ASSERT_NE(found, std::string::npos) << mark << outcome.out << outcome.err;
      at = found + mark.size();
    }
  }
}

// Every call returns to the script, which reaches its end; a call with
// arguments that its function does not take fails with a message.
TEST_F(GeneratedSessions, LuaScriptsAnswerEveryCallAndRefuseBadOnes) {
  Random random(seed_ + 1);
  for (unsigned long script = 0; script < 2 * count_; ++script) {
    const int calls = 15;
    const std::string text = generatedScript(random, calls);
    SCOPED_TRACE(text);
    home_.home().write("gen.lua", text);
    const Outcome outcome =
        home_.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "-e", "source gen.lua",
                             "-e", "echo AFTER\\n", program_}));
    expectSound(outcome);
    std::istringstream in(outcome.out);
    int answered = 0;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("R\t"))
        continue;
      ++answered;
      std::istringstream fields(line);
      std::string r, number, kind, ok, message;
      std::getline(fields, r, '\t');
      std::getline(fields, number, '\t');
      std::getline(fields, kind, '\t');
      std::getline(fields, ok, '\t');
      std::getline(fields, message);
      EXPECT_EQ(number, std::to_string(answered)) << line;
      if (kind == "bad") {
        EXPECT_EQ(ok, "false") << line;
        EXPECT_TRUE(message.starts_with("Error during function call: ") &&
                    message.size() > std::string("Error during function call: ").size())
            << line;
      }
    }
    EXPECT_EQ(answered, calls) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("END\n"), std::string::npos) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out << outcome.err;
  }
}

} // namespace
} // namespace generated_sessions_test
} // namespace vornale::e2e
