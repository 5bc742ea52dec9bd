// Seeded random console sessions (batch and piped) and Lua scripts on the
// demo's program: every console command with valid, boundary and bad
// arguments, and every db function with the arguments it takes and with
// ones it does not. No session crashes, hangs or tells an internal error,
// every line is answered before the next one runs, and every bad call is
// refused with a message. Piped sessions in which a breakpoint's list keeps
// resuming the program, mixed with interrupts, kills, restarts and edits of
// the breakpoint, answer every line and run a list only where the program
// may run into it. The suite runs a few of each with a fixed seed;
// VORNALE_GENERATED_SESSIONS=N and VORNALE_GENERATED_SEED=S run more by
// hand.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace generated_sessions_test {
namespace {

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

// Sessions in which a breakpoint's list keeps resuming the program, mixed
// with interrupts, kills, restarts and every edit of that breakpoint, in
// runs that a console line, an MI line, a script or a key started.

// Where the program stands for the console after a line: no program, at
// rest, running while the console reads on (a run that no console line
// started), or running a console line's run, which holds the next line:
// with a list that resumes it (an interrupt is read then) or with no stop
// to come (only a Ctrl-C ends it).
enum Course : unsigned { Idle = 1, AtRest = 2, Free = 4, HeldByList = 8, HeldForEver = 16 };
// The courses that the program may be in: the lines' timing decides.
using Courses = unsigned;
constexpr Courses held = HeldByList | HeldForEver;
constexpr Courses reading = Idle | AtRest | Free;

// The breakpoint at bump as the edits leave it. Its list `A` prints "<A>"
// and resumes the program, `S` is silent, prints "<S>" and resumes, `P`
// prints "<P>" and leaves the program stopped.
struct BumpBreakpoint {
  int number = 1;
  bool exists = true;
  bool enabled = true;
  bool neverHolds = false;
  bool ignoring = false;
  char list = 'A';

  bool stops() const { return exists && enabled && !neverHolds && !ignoring; }
  bool resumes() const { return stops() && list != 'P'; }
};

// The lines of the list's block.
std::string listBlock(char list) {
  const std::string echo = std::string("echo <") + list + ">\\n";
  if (list == 'S')
    return "silent\n" + echo + "\ncontinue";
  return list == 'A' ? echo + "\ncontinue" : echo;
}

// What a line does to the program.
enum class Effect { Edit, Run, Continue, Step, ScriptRun, Kill, Interrupt, None };

// Whether the program runs from this line on, in a program at `from`.
bool resumes(Effect effect, Course from) {
  return effect == Effect::Run || effect == Effect::ScriptRun ||
         ((effect == Effect::Continue || effect == Effect::Step) && from == AtRest);
}

// The courses after a line with that effect, read in a program at `from`,
// the breakpoint as the line leaves it. The napping program (`naps`) may
// be asleep at rest: a continue or step from there gets no stop.
Courses after(Effect effect, Course from, const BumpBreakpoint& bp, bool naps) {
  const Courses run = bp.resumes() ? HeldByList : bp.stops() ? AtRest : HeldForEver;
  Courses courses = from;
  switch (effect) {
  case Effect::Run: courses = run; break;
  case Effect::Continue:
    if (from == AtRest)
      courses = run | (naps ? Courses{HeldForEver} : 0);
    break;
  case Effect::Step:
    if (from == AtRest)
      courses =
          AtRest | (bp.resumes() ? Courses{HeldByList} : 0) | (naps ? Courses{HeldForEver} : 0);
    break;
  case Effect::ScriptRun: courses = Free; break;
  case Effect::Kill: courses = Idle; break;
  case Effect::Interrupt: courses = from == Idle ? Idle : AtRest; break;
  case Effect::Edit:
  case Effect::None: break;
  }
  // A list that leaves the program stopped ends a run that no line holds.
  if ((courses & Free) != 0 && bp.stops() && bp.list == 'P')
    courses |= AtRest;
  return courses;
}

// The courses after a Ctrl-C: it stops a program that runs.
Courses afterCtrlC(Courses courses) {
  return (courses & Idle) | ((courses & ~Idle) != 0 ? Courses{AtRest} : 0);
}

// One line of a session (a block's lines after its first), what it does
// and the breakpoint as it leaves it; a line that sources a script that
// runs a console command names the command (`scripted`).
struct ListLine {
  std::string text;
  Effect effect;
  BumpBreakpoint edited;
  std::string scripted = {};
};

// A random line that is no interrupt, for the breakpoint as it stands.
ListLine listSessionLine(Random& random, const BumpBreakpoint& bp) {
  const std::string n = std::to_string(bp.number);
  const auto edited = [&bp](auto apply) {
    BumpBreakpoint edit = bp;
    if (edit.exists)
      apply(edit);
    return edit;
  };
  const BumpBreakpoint disabled = edited([](BumpBreakpoint& b) { b.enabled = false; });
  const BumpBreakpoint enabled = edited([](BumpBreakpoint& b) { b.enabled = true; });
  const BumpBreakpoint never = edited([](BumpBreakpoint& b) { b.neverHolds = true; });
  const BumpBreakpoint holds = edited([](BumpBreakpoint& b) { b.neverHolds = false; });
  const BumpBreakpoint ignoring = edited([](BumpBreakpoint& b) { b.ignoring = true; });
  const BumpBreakpoint counted = edited([](BumpBreakpoint& b) { b.ignoring = false; });
  const BumpBreakpoint deleted = edited([](BumpBreakpoint& b) { b.exists = false; });
  const char list = pick(random, {"A", "S", "P"})[0];
  const BumpBreakpoint listed = edited([list](BumpBreakpoint& b) { b.list = list; });
  const std::string mi = "interpreter-exec mi ";
  std::vector<ListLine> edits = {
      {"disable", Effect::Edit, disabled},
      {"disable " + n, Effect::Edit, disabled},
      {mi + "\"-break-disable " + n + "\"", Effect::Edit, disabled},
      {"", Effect::Edit, disabled, "disable " + n},
      {"enable", Effect::Edit, enabled},
      {"enable " + n, Effect::Edit, enabled},
      {mi + "\"-break-enable " + n + "\"", Effect::Edit, enabled},
      {"condition " + n + " count == 300", Effect::Edit, never},
      {mi + "\"-break-condition " + n + " count==300\"", Effect::Edit, never},
      {"", Effect::Edit, never, "condition " + n + " count == 300"},
      {"condition " + n, Effect::Edit, holds},
      {"condition " + n + " count > 3", Effect::Edit, holds},
      {mi + "\"-break-condition " + n + "\"", Effect::Edit, holds},
      {"ignore " + n + " 1000000", Effect::Edit, ignoring},
      {mi + "\"-break-after " + n + " 1000000\"", Effect::Edit, ignoring},
      {"ignore " + n + " 0", Effect::Edit, counted},
      {"ignore " + n + " 2", Effect::Edit, counted},
      {mi + "\"-break-after " + n + " 0\"", Effect::Edit, counted},
      {"commands " + n + "\n" + listBlock(list) + "\nend", Effect::Edit, listed},
      {"delete " + n, Effect::Edit, deleted},
      {"clear bump", Effect::Edit, deleted},
      {mi + "\"-break-delete " + n + "\"", Effect::Edit, deleted},
      {"", Effect::Edit, deleted, "delete"},
  };
  if (!bp.exists) {
    // A new breakpoint at bump, with a list, takes the next number.
    const BumpBreakpoint made{.number = bp.number + 1, .list = list};
    edits.push_back({"break bump\ncommands\n" + listBlock(list) + "\nend", Effect::Edit, made});
  }
  const std::vector<ListLine> runs = {
      {"run", Effect::Run, bp},
      {mi + "\"-exec-run\"", Effect::Run, bp},
      {"continue", Effect::Continue, bp},
      {mi + "\"-exec-continue\"", Effect::Continue, bp},
      {pick(random, {"step", "next", "stepi", "nexti"}), Effect::Step, bp},
      {mi + "\"-exec-next\"", Effect::Step, bp},
      {"source run.lua", Effect::ScriptRun, bp},
      {"", Effect::ScriptRun, bp, "run"},
      {"source key.lua", Effect::None, bp},
      {"kill", Effect::Kill, bp},
      {"", Effect::Kill, bp, "kill"},
  };
  const std::vector<ListLine> others = {
      {"print count", Effect::None, bp},
      {"info breakpoints", Effect::None, bp},
  };
  // Runs as often as edits, so that most edits meet a running program.
  const int kind = std::uniform_int_distribution<int>(0, 9)(random);
  const std::vector<ListLine>& lines = kind < 5 ? runs : kind < 9 ? edits : others;
  return lines[std::uniform_int_distribution<std::size_t>(0, lines.size() - 1)(random)];
}

// Every spelling of an interrupt at the console.
const std::vector<std::string> interruptSpellings{"interrupt", "interpreter-exec console interrupt",
                                                  "interpreter-exec mi \"-exec-interrupt\"",
                                                  "interpreter-exec mi \"-exec-interrupt --all\""};

// One item of a session, as written, and what the checks need of it.
struct ListItem {
  std::vector<InputLine> input;
  std::string shown;
  // Whether "@i@" is echoed after it.
  bool marked = false;
  // The lists that may run between the marker before it and its own.
  std::string lists;
};

// The lists that the breakpoint may run.
std::string listsOf(const BumpBreakpoint& bp) {
  return bp.stops() ? std::string(1, bp.list) : std::string();
}

// The lines of a text, one input line each.
std::vector<InputLine> inputLines(const std::string& text) {
  std::vector<InputLine> lines;
  std::istringstream parts(text);
  for (std::string part; std::getline(parts, part);)
    lines.push_back({part});
  return lines;
}

// A session of random items on a program whose breakpoint at bump has a
// list that resumes it: lines that the program's course lets the console
// read, each followed by its marker "@i@" unless the console may be held
// after it; where it may be held, an interrupt (typed in any spelling,
// when a list runs the program on) or a Ctrl-C, alone or behind a line
// that waits for it. With the web server on (`webPort`), a key from the
// web front end comes now and then, whatever the console does. The scripts
// that items source go into `dir`.
class ListSession {
public:
  ListSession(Random& random, const ScratchDirectory& dir, bool naps, std::uint16_t webPort,
              int count)
      : random_(random), dir_(dir), naps_(naps), webPort_(webPort) {
    bp_.list = pick(random, {"A", "S"})[0];
    add(inputLines("break bump\ncommands 1\n" + listBlock(bp_.list) + "\nend"), Idle, false, "");
    for (int item = 1; item <= count; ++item)
      addRandomItem();
    if ((courses_ & held) != 0)
      addCtrlC({});
  }

  // The input, ended by the quit.
  std::vector<InputLine> input() const {
    std::vector<InputLine> lines;
    for (const ListItem& item : items_)
      lines.insert(lines.end(), item.input.begin(), item.input.end());
    lines.push_back({"quit", awaitedMarker(), pauseAfterHold()});
    return lines;
  }

  std::string trace() const {
    std::string trace;
    for (std::size_t i = 0; i < items_.size(); ++i)
      trace += "\n  " + std::to_string(i) + ": " + items_[i].shown;
    return trace;
  }

  // Each broken rule a message: every marker comes, in order, and between
  // two markers only a list that may run there shows its text.
  std::vector<std::string> broken(const std::string& out) const {
    std::vector<std::string> messages;
    std::size_t spanStart = 0;
    std::string allowed;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      allowed += items_[i].lists;
      if (!items_[i].marked)
        continue;
      const std::string marker = markerOf(i);
      const std::size_t found = out.find(marker, spanStart);
      if (found == std::string::npos) {
        messages.push_back("no " + marker.substr(0, marker.size() - 1) + " in its place");
        return messages;
      }
      checkSpan(out.substr(spanStart, found - spanStart), allowed, i, messages);
      spanStart = found + marker.size();
      allowed.clear();
    }
    if ((courses_ & Free) != 0)
      allowed += listsOf(bp_);
    checkSpan(out.substr(spanStart), allowed, items_.size(), messages);
    return messages;
  }

private:
  static std::string markerOf(std::size_t item) { return "@" + std::to_string(item) + "@\n"; }

  static void checkSpan(const std::string& span, const std::string& allowed, std::size_t item,
                        std::vector<std::string>& messages) {
    for (const char list : std::string("ASP"))
      if (allowed.find(list) == std::string::npos &&
          span.find(std::string("<") + list + ">\n") != std::string::npos)
        messages.push_back("list " + std::string(1, list) + " ran before the marker of item " +
                           std::to_string(item));
  }

  // What the next item's first line waits for: the last marker, or a while
  // for a program whose console may be held.
  std::string awaitedMarker() const {
    return !items_.empty() && items_.back().marked ? markerOf(items_.size() - 1) : "";
  }
  std::chrono::milliseconds pauseAfterHold() const {
    return awaitedMarker().empty() ? std::chrono::milliseconds(400) : std::chrono::milliseconds(0);
  }

  // Adds an item of these lines, which leave the program in `next`; with
  // `afterCtrlC`, its marker waits a while behind the Ctrl-C that ends it.
  void add(std::vector<InputLine> lines, Courses next, bool afterCtrlC, const std::string& lists,
           const std::string& scripted = "") {
    ListItem item;
    item.lists = lists;
    for (const InputLine& line : lines)
      item.shown += (line.interrupt ? std::string("^C")
                     : line.action  ? "web key"
                                    : line.line) +
                    " | ";
    if (!scripted.empty())
      item.shown += "(the script runs " + scripted + ")";
    lines.front().awaited = awaitedMarker();
    lines.front().pause = std::max(lines.front().pause, pauseAfterHold());
    item.input = std::move(lines);
    item.marked = (next & held) == 0;
    if (item.marked)
      item.input.push_back(
          {"echo @" + std::to_string(items_.size()) + "@\\n", "",
           afterCtrlC ? std::chrono::milliseconds(300) : std::chrono::milliseconds(0)});
    courses_ = next;
    items_.push_back(std::move(item));
  }

  // The lists that may run while an item with this line runs, from the
  // program's courses before it.
  std::string listsDuring(const ListLine& line) const {
    bool runs = (courses_ & (Free | held)) != 0;
    for (const Course from : {Idle, AtRest, Free})
      runs = runs || ((courses_ & from) != 0 && resumes(line.effect, from));
    return runs ? listsOf(bp_) + listsOf(line.edited) : "";
  }

  // The courses after the line, read from each course the program may be
  // in that the console reads in (a held one has been ended by a Ctrl-C).
  Courses afterLine(const ListLine& line, Courses from) const {
    Courses next = 0;
    for (const Course course : {Idle, AtRest, Free})
      if ((from & course) != 0)
        next |= after(line.effect, course, line.edited, naps_);
    return next;
  }

  ListLine randomLine() {
    ListLine line = listSessionLine(random_, bp_);
    if (!line.scripted.empty()) {
      const std::string name = "s" + std::to_string(items_.size()) + ".lua";
      dir_.write(name, "local db = require \"db\"\ndb:consoleCommand([[" + line.scripted + "]])\n");
      line.text = "source " + name;
    }
    return line;
  }

  void addCtrlC(std::vector<InputLine> before) {
    const InputLine ctrlC{.line = "", .pause = std::chrono::milliseconds(300), .interrupt = true};
    before.push_back(ctrlC);
    const std::string lists = (courses_ & (Free | held)) != 0 ? listsOf(bp_) : "";
    add(std::move(before), afterCtrlC(courses_), true, lists);
  }

  void addRandomItem() {
    // Plain lines only where the console reads; a typed interrupt only
    // where a list runs the program on, if it runs; else a Ctrl-C, alone or
    // behind a line.
    enum { Line, Typed, CtrlC, Behind, WebKey } kind = Behind;
    const int choice = std::uniform_int_distribution<int>(0, 19)(random_);
    if (webPort_ != 0 && choice >= 18)
      kind = WebKey;
    else if ((courses_ & held) == 0)
      kind = choice < 14 ? Line : choice < 16 ? Typed : choice < 17 ? CtrlC : Behind;
    else if ((courses_ & HeldForEver) == 0)
      kind = choice < 8 ? Typed : choice < 12 ? CtrlC : Behind;
    else
      kind = choice < 8 ? CtrlC : Behind;
    if (kind == WebKey) {
      const std::uint16_t port = webPort_;
      const InputLine key{
          .line = "", .pause = std::chrono::milliseconds(100), .action = [port](int) {
            EXPECT_TRUE(pressFrontEndKey(port, 0xc3, std::chrono::milliseconds(100)));
          }};
      const std::string lists = (courses_ & (Free | held)) != 0 ? listsOf(bp_) : "";
      add({key}, courses_, false, lists);
    } else if (kind == Line) {
      const ListLine line = randomLine();
      const std::string lists = listsDuring(line);
      const Courses next = afterLine(line, courses_);
      bp_ = line.edited;
      add(inputLines(line.text), next, false, lists, line.scripted);
    } else if (kind == Typed) {
      const std::string lists = (courses_ & (Free | held)) != 0 ? listsOf(bp_) : "";
      Courses next = 0;
      for (const Course from : {Idle, AtRest, Free, HeldByList})
        if ((courses_ & from) != 0)
          next |= after(Effect::Interrupt, from, bp_, naps_);
      add(inputLines(pick(random_, interruptSpellings)), next, false, lists);
    } else if (kind == CtrlC) {
      addCtrlC({});
    } else {
      // A line, then a Ctrl-C: one that reads at once runs it first and
      // the Ctrl-C stops what it started. A console that a list's resume
      // holds has read the line: it runs it once the Ctrl-C has stopped the
      // program, and the Ctrl-C stops the run of a line that resumes or
      // restarts the program too. One held for ever reads the line only
      // once the Ctrl-C has stopped the program.
      const ListLine line = randomLine();
      const std::string lists = listsDuring(line);
      Courses next = afterCtrlC(afterLine(line, courses_ & reading));
      const bool runLine = line.scripted.empty() && (line.effect == Effect::Run ||
                                                     line.effect == Effect::Continue ||
                                                     line.effect == Effect::Step);
      if ((courses_ & HeldByList) != 0)
        next |= runLine ? afterCtrlC(afterLine(line, AtRest)) : afterLine(line, AtRest);
      if ((courses_ & HeldForEver) != 0)
        next |= afterLine(line, AtRest);
      bp_ = line.edited;
      std::vector<InputLine> lines = inputLines(line.text);
      const InputLine ctrlC{.line = "", .pause = std::chrono::milliseconds(300), .interrupt = true};
      lines.push_back(ctrlC);
      add(std::move(lines), next, true, lists, line.scripted);
    }
  }

  Random& random_;
  const ScratchDirectory& dir_;
  const bool naps_;
  const std::uint16_t webPort_;
  BumpBreakpoint bp_;
  Courses courses_ = Idle;
  std::vector<ListItem> items_;
};

// A program that counts as the demo does, a hundred times, then sleeps
// until a key wakes it at address 0 to count again.
const std::string nappingProgram = "        .public main\n"
                                   "count   .equ    0x0C0\n"
                                   "        .section FAT\n"
                                   "        .con    0\n"
                                   "        .con    0\n"
                                   "        .con    0, 0\n"
                                   "        .section code\n"
                                   "main:   ldi     count\n"
                                   "        dadd=c\n"
                                   "        c=0     w\n"
                                   "        data=c\n"
                                   "        ldi     100\n"
                                   "        a=c     x\n"
                                   "LOOP:   gosub   bump\n"
                                   "        a=a-1   x\n"
                                   "        ?a#0    x\n"
                                   "        goc     LOOP\n"
                                   "        rst kb\n"
                                   "        distog\n"
                                   "        powoff\n"
                                   "        nop\n"
                                   "        goto    main\n"
                                   "bump:   ldi     count\n"
                                   "        dadd=c\n"
                                   "        c=data\n"
                                   "        c=c+1   x\n"
                                   "        data=c\n"
                                   "        rtn\n";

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
  const unsigned long count_ = numberFromEnvironment("VORNALE_GENERATED_SESSIONS", 4);
  const unsigned long seed_ = numberFromEnvironment("VORNALE_GENERATED_SEED", 351);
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

// Seeded random console sessions, piped, in which a breakpoint's list
// keeps resuming the program, on the demo and on a program that sleeps
// until a key wakes it: interrupts in every spelling and by Ctrl-C, kills
// and restarts, and every edit of the breakpoint by a console line, an MI
// line and a script, while the program runs a run that a console line, an
// MI line, a script or a key (a script's, the web front end's) started,
// with the web server off and on.
// Every line is answered in its turn, the session ends at its quit, and a
// list runs only where the breakpoint and the program's course let it:
// none once an interrupt or a kill has stopped the program, none once an
// edit keeps the breakpoint from stopping it, none but the one it has.
TEST_F(GeneratedSessions, ConsoleSessionsKeepTheirCourseWhileAListResumesTheProgram) {
  const ScratchDirectory& dir = home_.home();
  dir.write("run.lua", "local db = require \"db\"\ndb:run()\n");
  dir.write("key.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\n");
  const std::string naps = linkDemoLayoutProgram(dir, "naps", nappingProgram);
  Random random(seed_ + 2);
  const BusyThreads busy(3);
  for (unsigned long session = 0; session < 2 * count_; ++session) {
    const bool napping = session % 2 == 1;
    const bool web = session % 4 >= 2;
    const std::uint16_t port = freeLoopbackPort();
    const ListSession generated(random, dir, napping, web ? port : 0, 12);
    SCOPED_TRACE(std::string(napping ? "naps" : "demo") + (web ? ", web server on" : "") + ":" +
                 generated.trace());
    std::vector<std::string> args{"--nx"};
    if (!web)
      args.emplace_back("--disable-web-server");
    args.push_back(napping ? naps : program_);
    const Outcome outcome = runPaced({.home = dir,
                                      .args = args,
                                      .input = generated.input(),
                                      .limit = std::chrono::seconds(60),
                                      .port = port});
    expectSound(outcome);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(generated.broken(outcome.out), std::vector<std::string>{})
        << outcome.out << outcome.err;
  }
}

} // namespace
} // namespace generated_sessions_test
} // namespace vornale::e2e
