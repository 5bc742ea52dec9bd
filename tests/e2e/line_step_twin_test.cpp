// Line steps on seeded random programs stop where GDB's stop on an x86 twin
// of each. A program is main and the functions L1 and L2 with line rows
// and X1, X2 and X3 without; each function's lines are increments and calls
// and its last one a return or a jump into a later function (main ends in
// a loop on itself, `done`). Functions with and without line rows call and
// jump into either kind: a call into one without them may reach one with
// them, which a `step` runs through as GDB's steps over the call whole.
// In two programs of three one function other than main is recursive: its
// first lines count A down and return once it runs out, one of its lines
// calls itself, and every call or jump into it from elsewhere sets A first,
// so that it goes as deep as the processor's return stack of four holds
// (the twin keeps every return address, where the Nut's stack loses the
// oldest: a program that went deeper would part from its twin there).
// From main's first line, `next` (and, in another session, `step`) is
// given until the program stands at `done` or twelve steps have stopped;
// every stop, named by its function and the number of its line or
// instruction there, is the one GDB's `next` or `step` makes in the twin.
// The twin is the same program in x86 assembly, an instruction a line, the
// functions with line rows assembled with -g. The suite runs a few
// programs; VORNALE_STEP_TWIN_PROGRAMS=N runs more by hand. Without a GDB
// and a C compiler that run a program here the test is skipped.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace line_step_twin_test {
namespace {

// The lines of a recursive function's own: the count down (Dec), the
// return once it ran out (RetIfDone) and the call of itself (Self); and
// the two that set the count before a call or a jump into it (Load, ToA).
enum class Act : std::uint8_t { Inc, Call, Jump, Ret, Done, Dec, RetIfDone, Self, Load, ToA };

struct Action {
  Act act;
  // The function called or jumped into.
  std::string target = {};
  // The count a Load sets.
  int count = 0;
};

struct Function {
  std::string name;
  bool lined;
  std::vector<Action> actions;
};

// The functions in their order: main, L1, L2, then X1, X2 and X3 in some
// order. Calls go to a function of a higher level (main's is 0, the
// others' 1 to 3) and jumps to a later one of the same level or higher, so
// that every run of the program comes to `done` with at most three return
// addresses on the processor's stack of four.
std::vector<Function> generate(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto upTo = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };
  std::vector<std::string> order = {"main", "L1", "L2", "X1", "X2", "X3"};
  std::shuffle(order.begin() + 3, order.end(), random);
  std::map<std::string, int> level = {{"main", 0}, {"L1", 1}, {"L2", upTo(1, 3)}};
  for (std::size_t k = 3; k < order.size(); ++k)
    level[order[k]] = upTo(1, 3);
  const auto lined = [](const std::string& name) { return !name.starts_with("X"); };
  std::vector<Function> program;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string& name = order[k];
    std::vector<std::string> calls;
    std::vector<std::string> jumps;
    for (std::size_t j = 0; j < order.size(); ++j) {
      const std::string& other = order[j];
      if (j == k)
        continue;
      if (level[other] > level[name])
        calls.push_back(other);
      if (j > k && level[other] >= level[name])
        jumps.push_back(other);
    }
    const auto pick = [&](const std::vector<std::string>& from) {
      return from[static_cast<std::size_t>(upTo(0, static_cast<int>(from.size()) - 1))];
    };
    Function function{name, lined(name), {}};
    for (int line = 0, lines = name == "main" ? upTo(2, 5) : upTo(1, 4); line < lines; ++line)
      function.actions.push_back(!calls.empty() && chance(0.5) ? Action{Act::Call, pick(calls)}
                                                               : Action{Act::Inc});
    if (name == "main")
      function.actions.push_back({Act::Done});
    else if (!jumps.empty() && chance(lined(name) ? 0.7 : 0.4))
      function.actions.push_back({Act::Jump, pick(jumps)});
    else
      function.actions.push_back({Act::Ret});
    program.push_back(std::move(function));
  }
  return program;
}

// The return addresses the processor's stack holds.
constexpr std::size_t nutStackDepth = 4;

// The most return addresses the program holds on its way to `done`,
// interpreting its actions; none when it does not get there.
std::optional<std::size_t> deepestStack(const std::vector<Function>& program) {
  const auto index = [&program](const std::string& name) {
    return static_cast<std::size_t>(std::ranges::find(program, name, &Function::name) -
                                    program.begin());
  };
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  std::size_t deepest = 0;
  std::pair<std::size_t, std::size_t> at{index("main"), 0};
  int a = 0;
  int c = 0;
  bool carry = false;
  for (int steps = 0; steps < 10000; ++steps) {
    const Action& action = program[at.first].actions[at.second];
    switch (action.act) {
    case Act::Call:
    case Act::Self:
      stack.emplace_back(at.first, at.second + 1);
      deepest = std::max(deepest, stack.size());
      at = {index(action.target), 0};
      continue;
    case Act::Jump: at = {index(action.target), 0}; continue;
    case Act::Ret:
      if (stack.empty())
        return std::nullopt;
      at = stack.back();
      stack.pop_back();
      continue;
    case Act::RetIfDone:
      if (carry) {
        if (stack.empty())
          return std::nullopt;
        at = stack.back();
        stack.pop_back();
        continue;
      }
      break;
    case Act::Done: return deepest;
    case Act::Dec:
      carry = a == 0;
      --a;
      break;
    case Act::Load: c = action.count; break;
    case Act::ToA: a = c; break;
    case Act::Inc: break;
    }
    ++at.second;
  }
  return std::nullopt;
}

// The program with `name` recursive `count` deep from every call or jump
// into it, its call of itself before its line `selfAt` (counted after its
// two lines of the count).
std::vector<Function> withRecursion(std::vector<Function> program, const std::string& name,
                                    int count, std::size_t selfAt) {
  for (Function& function : program) {
    std::vector<Action> actions;
    if (function.name == name) {
      actions = {{Act::Dec}, {Act::RetIfDone}};
      for (std::size_t k = 0; k < function.actions.size(); ++k) {
        if (k == selfAt)
          actions.push_back({Act::Self, name});
        actions.push_back(function.actions[k]);
      }
    } else {
      for (const Action& action : function.actions) {
        if ((action.act == Act::Call || action.act == Act::Jump) && action.target == name) {
          actions.push_back({Act::Load, {}, count});
          actions.push_back({Act::ToA});
        }
        actions.push_back(action);
      }
    }
    function.actions = std::move(actions);
  }
  return program;
}

// In two programs of three, one function other than main made recursive
// (with its own random numbers, so that a program left without recursion
// is the one `generate` gave), as deep as the processor's stack holds. A
// function without line rows keeps only its increments and returns, as
// GDB 13's step out of a recursive function without line information
// stops in a deeper activation once that calls or jumps elsewhere (where
// tavrel's runs on to the first activation's exit: a row of its own).
std::vector<Function> recursive(std::vector<Function> program, std::uint32_t seed) {
  std::mt19937 random(seed + 7919);
  if (std::uniform_int_distribution<int>(0, 2)(random) == 0)
    return program;
  const auto pick = std::uniform_int_distribution<std::size_t>(1, program.size() - 1)(random);
  Function& chosen = program[pick];
  if (!chosen.lined)
    for (Action& action : chosen.actions) {
      if (action.act == Act::Call)
        action = {Act::Inc};
      else if (action.act == Act::Jump)
        action = {Act::Ret};
    }
  // Before any line but the last, the return or the jump.
  const std::size_t selfAt =
      std::uniform_int_distribution<std::size_t>(0, chosen.actions.size() - 1)(random);
  for (int count = std::uniform_int_distribution<int>(1, 3)(random); count > 0; --count) {
    std::vector<Function> made = withRecursion(program, chosen.name, count, selfAt);
    const std::optional<std::size_t> deepest = deepestStack(made);
    if (deepest && *deepest <= nutStackDepth)
      return made;
  }
  return program;
}

// The size of an action's instruction: in words on the Nut, in bytes on
// x86 (a call or a jump into another section takes its 32-bit offset).
std::uint64_t nutSize(Act act) {
  return act == Act::Call || act == Act::Jump || act == Act::Self || act == Act::Load ? 2 : 1;
}
std::uint64_t x86Size(Act act) {
  switch (act) {
  case Act::Inc: return 2;
  case Act::Call:
  case Act::Jump:
  case Act::Self: return 5;
  case Act::Ret: return 1;
  case Act::Done: return 2;
  case Act::Dec: return 3;
  case Act::RetIfDone: return 3;
  case Act::Load: return 5;
  case Act::ToA: return 2;
  }
  return 0;
}

// Where an address `offset` units into the function stands: "NAME:K" for
// its K-th line or instruction, "NAME+OFFSET" where none starts.
std::string placeIn(const Function& function, std::uint64_t offset, std::uint64_t (*size)(Act)) {
  std::uint64_t at = 0;
  for (std::size_t k = 0; k < function.actions.size(); ++k) {
    if (at == offset)
      return function.name + ":" + std::to_string(k);
    at += size(function.actions[k].act);
  }
  return function.name + "+" + std::to_string(offset);
}

const Function& named(const std::vector<Function>& program, const std::string& name) {
  return *std::ranges::find(program, name, &Function::name);
}

// Where `done` starts, in units from main's start.
std::uint64_t doneOffset(const std::vector<Function>& program, std::uint64_t (*size)(Act)) {
  std::uint64_t at = 0;
  for (const Action& action : named(program, "main").actions)
    if (action.act != Act::Done)
      at += size(action.act);
  return at;
}

// One line of assembly: the label (when given) in the first eight columns.
std::string line(const std::string& label, const std::string& text) {
  std::string padded = label;
  padded.resize(std::max<std::size_t>(8, label.size() + 1), ' ');
  return padded + text + "\n";
}

// A program's two units: the functions with line rows and those without.
struct Sources {
  std::string lined;
  std::string unlined;
};

// The Nut program: l.s (with line rows) and x.s (without, a section each
// function, placed by n.scm: X1 at 0x0100, X2 at 0x0140, X3 at 0x0180).
const std::map<std::string, std::uint64_t> nutUnlinedStarts = {
    {"X1", 0x0100}, {"X2", 0x0140}, {"X3", 0x0180}};

const std::string nutRules =
    "(define memories '((memory rom0 (address (#x0000 . #x0FFF)) (fill 0) (checksum #x0FFF "
    "hp41) (section (FAT #x0000) (code #x0004) (x1 #x0100) (x2 #x0140) (x3 #x0180)))))\n";

Sources nutSources(const std::vector<Function>& program) {
  Sources sources{line("", ".public main, L1, L2") + line("", ".extern X1, X2, X3") +
                      line("", ".section FAT") + line("", ".con    0, 0, 0, 0") +
                      line("", ".section code"),
                  line("", ".public X1, X2, X3") + line("", ".extern L1, L2")};
  for (const Function& function : program) {
    std::string& out = function.lined ? sources.lined : sources.unlined;
    if (!function.lined)
      out += line("", ".section x" + function.name.substr(1));
    for (std::size_t k = 0; k < function.actions.size(); ++k) {
      const Action& action = function.actions[k];
      const std::string label = k == 0                    ? function.name + ":"
                                : action.act == Act::Done ? "done:"
                                                          : "";
      switch (action.act) {
      case Act::Inc: out += line(label, "c=c+1   x"); break;
      case Act::Call: out += line(label, "gosub   " + action.target); break;
      case Act::Jump: out += line(label, "golong  " + action.target); break;
      case Act::Ret: out += line(label, "rtn"); break;
      case Act::Done: out += line(label, "goto    done"); break;
      case Act::Dec: out += line(label, "a=a-1   x"); break;
      case Act::RetIfDone: out += line(label, "rtn     c"); break;
      case Act::Self: out += line(label, "gosub   " + action.target); break;
      case Act::Load: out += line(label, "ldi     " + std::to_string(action.count)); break;
      case Act::ToA: out += line(label, "a=c     x"); break;
      }
    }
  }
  return sources;
}

// The x86 twin: tl.s (with line rows) and tx.s (without), a section each
// function.
Sources x86Sources(const std::vector<Function>& program) {
  Sources sources{line("", ".globl main, L1, L2"), line("", ".globl X1, X2, X3")};
  for (const Function& function : program) {
    std::string& out = function.lined ? sources.lined : sources.unlined;
    out += line("", ".section .text." + function.name + ",\"ax\",@progbits");
    out += line("", ".type " + function.name + ",@function");
    for (std::size_t k = 0; k < function.actions.size(); ++k) {
      const Action& action = function.actions[k];
      const std::string label = k == 0                    ? function.name + ":"
                                : action.act == Act::Done ? ".Ldone:"
                                                          : "";
      switch (action.act) {
      case Act::Inc: out += line(label, "inc %ecx"); break;
      case Act::Call: out += line(label, "call " + action.target); break;
      case Act::Jump: out += line(label, "jmp " + action.target); break;
      case Act::Ret: out += line(label, "ret"); break;
      case Act::Done: out += line(label, "jmp .Ldone"); break;
      case Act::Dec: out += line(label, "sub $1, %eax"); break;
      // The conditional return, one line as the Nut's, its label the next
      // line's address.
      case Act::RetIfDone: out += line(label, "jnc 1f; ret; 1:"); break;
      case Act::Self: out += line(label, "call " + action.target); break;
      case Act::Load: out += line(label, "mov $" + std::to_string(action.count) + ", %ecx"); break;
      case Act::ToA: out += line(label, "mov %ecx, %eax"); break;
      }
    }
    out += line("", ".size " + function.name + ",.-" + function.name);
  }
  return sources;
}

// The Nut addresses at which the functions start: those with line rows one
// after the other from 0x0004, the others where n.scm puts them.
std::map<std::string, std::uint64_t> nutStarts(const std::vector<Function>& program) {
  std::map<std::string, std::uint64_t> starts = nutUnlinedStarts;
  std::uint64_t at = 0x0004;
  for (const Function& function : program)
    if (function.lined) {
      starts[function.name] = at;
      for (const Action& action : function.actions)
        at += nutSize(action.act);
    }
  return starts;
}

constexpr int stepsAtMost = 12;

// The steps as a list literal of Lua and of Python: "next", "step", ...
std::string quotedList(const std::vector<std::string>& steps) {
  std::string list;
  for (const std::string& step : steps)
    list += (list.empty() ? "\"" : ", \"") + step + "\"";
  return list;
}

// The places of tavrel's stops: a script gives the steps at the MI in turn
// and prints the pc of each stop until it stands at `done`.
std::vector<std::string> tavrelStops(const ScratchDirectory& dir,
                                     const std::vector<Function>& program,
                                     const std::vector<std::string>& steps) {
  const std::map<std::string, std::uint64_t> starts = nutStarts(program);
  const std::string done = std::to_string(starts.at("main") + doneOffset(program, nutSize));
  const ScratchDirectory home("line-step-twin-home");
  home.write("walk.lua",
             awaitNotification + "for _, step in ipairs({" + quotedList(steps) + "}) do\n" +
                 "  db.miCommand(\"-exec-\" .. step)\n"
                 "  await(\"stopped\")\n"
                 "  local pc = db.miCommand(\"-data-evaluate-expression $pc\").value.value\n"
                 "  print(\"STOP \" .. tonumber(pc))\n"
                 "  if tonumber(pc) == " +
                 done + " then break end\nend\n");
  const Outcome session =
      batchSession(home, (dir / "n.elf").string(),
                   {"break main", "run", "delete 1", "source walk.lua"}, std::chrono::seconds(20));
  EXPECT_EQ(session.status, 0) << session.err;
  std::vector<std::string> stops;
  const std::regex stop("^STOP (\\d+)$");
  std::istringstream lines(session.out);
  for (std::string text; std::getline(lines, text);)
    if (std::smatch found; std::regex_match(text, found, stop)) {
      const std::uint64_t pc = std::stoull(found[1]);
      const auto owner = std::ranges::max_element(starts, {}, [pc](const auto& entry) {
        return entry.second <= pc ? static_cast<std::int64_t>(entry.second) : -1;
      });
      stops.push_back(placeIn(named(program, owner->first), pc - owner->second, nutSize));
    }
  return stops;
}

// Builds the twin from tl.s and tx.s; whether there are a GDB and a C
// compiler to build it with.
bool builtTwin(const ScratchDirectory& dir) {
  return runAt("/bin/sh", "sh",
               {"-c", "command -v gdb >/dev/null && gcc -g -c tl.s && gcc -c tx.s && "
                      "gcc -no-pie -o twin tl.o tx.o"},
               {}, dir.path().string())
             .status == 0;
}

// The places of GDB's stops in the twin, as tavrelStops; none where GDB
// cannot run it.
std::optional<std::vector<std::string>> gdbStops(const ScratchDirectory& dir,
                                                 const std::vector<Function>& program,
                                                 const std::vector<std::string>& steps) {
  dir.write("walk.py", "import gdb, re\n"
                       "gdb.execute('break *main')\n"
                       "gdb.execute('run')\n"
                       "gdb.execute('delete')\n"
                       "for step in [" +
                           quotedList(steps) +
                           "]:\n"
                           "    gdb.execute(step, to_string=True)\n"
                           "    shown = gdb.execute('x/i $pc', to_string=True)\n"
                           "    at = re.search(r'<(\\w+)(?:\\+(\\d+))?>', shown)\n"
                           "    offset = int(at.group(2) or 0)\n"
                           "    print('STOP', at.group(1), offset)\n"
                           "    if at.group(1) == 'main' and offset == " +
                           std::to_string(doneOffset(program, x86Size)) + ":\n        break\n");
  const Outcome outcome =
      runAt("/bin/sh", "sh", {"-c", "timeout 20 gdb -nx -batch -x walk.py ./twin"}, {},
            dir.path().string());
  std::vector<std::string> stops;
  const std::regex stop("^STOP (\\w+) (\\d+)$");
  std::istringstream lines(outcome.out);
  for (std::string text; std::getline(lines, text);)
    if (std::smatch found; std::regex_match(text, found, stop))
      stops.push_back(placeIn(named(program, found[1]), std::stoull(found[2]), x86Size));
  if (outcome.status != 0 || stops.empty())
    return std::nullopt;
  return stops;
}

std::string listing(const Sources& sources) {
  return "l.s:\n" + sources.lined + "x.s:\n" + sources.unlined;
}

// The walks of a program: `next` only, `step` only, and the two mixed at
// random, seeded by the program's seed.
std::vector<std::vector<std::string>> walks(std::uint32_t seed) {
  std::mt19937 random(seed + 1000);
  std::vector<std::string> mixed;
  for (int k = 0; k < stepsAtMost; ++k)
    mixed.push_back(std::bernoulli_distribution(0.5)(random) ? "next" : "step");
  return {std::vector<std::string>(stepsAtMost, "next"),
          std::vector<std::string>(stepsAtMost, "step"), mixed};
}

TEST(LineStepTwin, LineStepsStopWhereGdbsStopOnAnX86Twin) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const unsigned long programs = numberFromEnvironment("VORNALE_STEP_TWIN_PROGRAMS", 30);
  for (std::uint32_t seed = 1; seed <= programs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Function> program = recursive(generate(seed), seed);
    const ScratchDirectory dir("line-step-twin-");
    const Sources nut = nutSources(program);
    const Sources twin = x86Sources(program);
    dir.write("l.s", nut.lined);
    dir.write("x.s", nut.unlined);
    dir.write("n.scm", nutRules);
    dir.write("tl.s", twin.lined);
    dir.write("tx.s", twin.unlined);
    if (!builtTwin(dir))
      GTEST_SKIP() << "no GDB and C compiler to build an x86 twin with here";
    std::filesystem::copy_file(checkoutPath("examples/tavrel/demo.moddesc"), dir / "demo.moddesc");
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{"gorvel", "-g", "l.s"},
          {"gorvel", "x.s"},
          {"morkin", "-g", "-o", "n.elf", "l.o", "x.o", "n.scm", "demo.moddesc"}}) {
      const Outcome built =
          dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
      ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err << listing(nut);
    }
    for (const std::vector<std::string>& steps : walks(seed)) {
      SCOPED_TRACE(quotedList(steps));
      const std::optional<std::vector<std::string>> theirs = gdbStops(dir, program, steps);
      if (!theirs)
        GTEST_SKIP() << "GDB runs no program here";
      EXPECT_EQ(tavrelStops(dir, program, steps), *theirs) << listing(nut);
    }
  }
}

} // namespace
} // namespace line_step_twin_test
} // namespace vornale::e2e
