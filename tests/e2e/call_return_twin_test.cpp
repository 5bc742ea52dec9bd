// Steps over calls whose callee comes back to its caller other than by a
// plain return, on seeded random programs, end where the call's activation
// comes back, as GDB's steps end on an x86 twin of each program where one
// exists; and a `step` through a recursive function without line rows stops
// in the first function with line rows that any of its activations enters.
//
// The callees: main (with line rows) calls G (in its own unit, with line
// rows in one program of four), whose code moves about before it comes
// back: it takes its return address off the stack into A and puts it back,
// jumps within itself (a long jump, or gotoc to a label whose address it
// loads), into page 1 and back (by either), calls helpers (one that takes
// its own return address off and puts it back among them) and returns into
// a continuation it pushed; it comes back by a return, by gotoc from the
// address it holds, from a continuation or from page 1. In some it comes
// back past the words after the call, which it skips (one or two) or reads
// (cxisa) as a message (up to five). From main's line with the call,
// `next`, `step` and `nexti` stop at main's line after those words (and a
// `step` into a G with line rows at its first line). The twin keeps G's
// return address in %rbx and comes back by `jmp *%rbx`, `push %rbx; ret`
// and the like; only a G that comes back to the return address itself has
// one, as GDB's step over a call ends only there.
//
// The recursions: deep.s's R, counting A down from N, called from its
// activation J: `next` and `nexti` over that call end where the call's own
// activation returns, at the line after the call, or, where the recursion
// went so deep past the return stack's four entries that the stack lost
// that call's return address (the twin keeps every one: no twin), at 0,
// where the first return that finds the stack empty goes.
//
// The steps without line rows: R, without line rows, calls itself until A
// runs out and calls K, which has them, before its call of itself, after it
// or both; from R's breakpoint in activation J, `step` ("Single stepping
// until exit from function R") stops at the first entry into K, in
// whichever activation makes it, or in main where R returns without one.
//
// The landings: main (with line rows) calls G (without) in a layout of
// G after main in its page, before it there, in the next page, or behind a
// stub that switches to the other bank of main's banked page; G takes its
// return address off, makes turns (a helper's call, a jump within itself,
// a continuation, a jump into its own bank at an address of main's in the
// other), and comes back, by a return to the address it pushed back at
// once, a push and a return, or gotoc: past 1 to 16 words after the call,
// which it reads with cxisa (none, some or all) or not; to one of 1 to 32
// jumps after the call; to a target before the call whose address it
// reads after the call (one word, or a table of them); or, where main's
// calls go one to three deep and G takes as many of their return
// addresses off, past main's call, to main's handler, or into code of no
// unit that puts the calculator to sleep. `next`, `step` and `nexti` from
// the call end there, or at the sleep; where G comes back to the return
// address itself, GDB's step over the call ends there on the x86 twin.
//
// The keepers: main (with line rows) calls G, which takes its return
// address off and keeps it (or, having taken its callers' return addresses
// off too, the outermost one) in A, B, C (shifted up out of the address
// field it builds in), M, N, a data register or the stack under an entry it
// pushes, and goes on, by gotoc or a push and a return, at K: in G's
// section before its entry, in main's section after main's code (between
// the call and G's entry where G lies after main), in G's section after its
// code, in the next page, or in the other bank of main's banked page. K
// comes back by the kept address: past the words after the call, some read
// with cxisa (to the return address itself where there are none), to a
// jump of the table after the call, before the call where the word after
// it names, or past the outer call. Other callees let the return address
// go and land before the call, past their own entry in their own code, or
// in code of no unit that puts the calculator to sleep. Each keep and each
// place of K meet in turn; a program has its symbols (an ELF: `next`,
// `step` and `nexti` from main's call) or not (its module file alone:
// `nexti` from the call's address). The step ends where K comes back, or
// where the callee that let go lands (in the program's code: the sleep for
// the system's with symbols, the landing without); where K comes back to
// the return address itself, GDB's step over the call ends there on the
// x86 twin, which keeps its return address in a register, rotated, in
// memory or on the stack as G does.
//
// VORNALE_CALL_RETURN_PROGRAMS=N runs N of the first family, of the
// landings and of the keepers (and N of the recursions) by hand. Without a GDB and a C compiler that run a program
// here the twins are skipped and the rest still runs.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace call_return_twin_test {
namespace {

constexpr std::chrono::seconds stepDeadline{10};

// One line of assembly: the label (when given) in the first eight columns.
std::string line(const std::string& label, const std::string& text) {
  std::string padded = label.empty() ? "" : label + ":";
  padded.resize(std::max<std::size_t>(8, padded.size() + 1), ' ');
  return padded + text + "\n";
}

std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

// The text with its "@" replaced by the address of the label `ref`, "@K"
// by digit K of it, or "@p" by its place in its page.
std::string withAddress(const std::string& text,
                        const std::map<std::string, std::uint64_t>& addresses,
                        const std::string& ref) {
  const std::size_t at = text.find('@');
  if (at == std::string::npos)
    return text;
  const std::uint64_t address = addresses.at(ref);
  if (at + 1 == text.size())
    return text.substr(0, at) + hex(address);
  if (text[at + 1] == 'p')
    return text.substr(0, at) + hex(address & 0xFFF);
  return text.substr(0, at) + std::to_string((address >> (4 * (text[at + 1] - '0'))) & 0xF);
}

// Where the program counter stands after a step: "NAME:K" for the K-th
// line of a function of the table (by its start and the sizes of its
// lines), the address otherwise.
struct Function {
  std::string name;
  std::uint64_t start;
  std::vector<std::uint64_t> sizes;
};

std::optional<std::string> placeIn(const Function& function, std::uint64_t pc) {
  std::uint64_t at = function.start;
  for (std::size_t k = 0; k < function.sizes.size(); ++k) {
    if (at == pc)
      return function.name + ":" + std::to_string(k);
    at += function.sizes[k];
  }
  return std::nullopt;
}

std::string placeOf(const std::vector<Function>& functions, std::uint64_t pc) {
  for (const Function& function : functions)
    if (const std::optional<std::string> place = placeIn(function, pc))
      return *place;
  return hex(pc);
}

// The number after "= " in a print's answer: "(void*) $1 = 0x0007", or
// "= 1:0x900d" for an address of a banked page, its bank first.
std::uint64_t printedValue(const std::string& answer) {
  std::size_t at = answer.find("= ");
  if (at == std::string::npos)
    return ~0ULL;
  at += 2;
  if (const std::size_t bank = answer.find(':', at); bank != std::string::npos && bank < at + 3)
    at = bank + 1;
  return std::stoull(answer.substr(at), nullptr, 0);
}

std::size_t framesIn(const std::string& backtrace) {
  std::size_t frames = 0;
  std::istringstream lines(backtrace);
  for (std::string text; std::getline(lines, text);)
    frames += text.starts_with("#") ? 1 : 0;
  return frames;
}

// Where a tavrel step stopped: its place, the frames `bt` lists and C.
struct Stop {
  std::string place;
  std::size_t frames = 0;
  std::uint64_t c = 0;
  friend bool operator==(const Stop&, const Stop&) = default;
};

std::ostream& operator<<(std::ostream& out, const Stop& stop) {
  return out << stop.place << " with " << stop.frames << " frames, C " << stop.c;
}

// The stop of tavrel's step after the commands, on the program.
Stop tavrelStop(const ScratchDirectory& dir, const std::string& program,
                const std::vector<Function>& functions, std::vector<std::string> commands) {
  const ScratchDirectory home("call-return-home");
  const std::size_t at = commands.size();
  for (const char* check : {"print $pc", "bt", "print $c"})
    commands.push_back(check);
  const std::vector<std::string> answers =
      batchAnswers(home, (dir / program).string(), commands, stepDeadline);
  if (answers.size() != commands.size())
    return Stop{"(no answer)"};
  return Stop{placeOf(functions, printedValue(answers[at])), framesIn(answers[at + 1]),
              printedValue(answers[at + 2])};
}

// Builds the twin from the x86 units, the first with -g where `lined`;
// whether there are a GDB and a C compiler to build it with.
bool builtTwin(const ScratchDirectory& dir, const std::vector<std::string>& units,
               const std::vector<bool>& lined) {
  std::string build = "command -v gdb >/dev/null";
  std::string objects;
  for (std::size_t k = 0; k < units.size(); ++k) {
    build += " && gcc " + std::string(lined[k] ? "-g " : "") + "-c " + units[k] + ".s";
    objects += " " + units[k] + ".o";
  }
  build += " && gcc -no-pie -o twin" + objects;
  return runAt("/bin/sh", "sh", {"-c", build}, {}, dir.path().string()).status == 0;
}

// Where GDB's last step stopped in the twin after the Python lines: the
// place, the frames and %ecx, which stands for C; none where GDB cannot
// run it.
std::optional<Stop> gdbStop(const ScratchDirectory& dir, const std::vector<Function>& functions,
                            const std::string& steps) {
  dir.write("walk.py", "import gdb, re\n" + steps +
                           "shown = gdb.execute('x/i $pc', to_string=True)\n"
                           "at = re.search(r'<(\\w+)(?:\\+(\\d+))?>', shown)\n"
                           "frames = len([l for l in gdb.execute('bt', to_string=True).splitlines()"
                           " if l.startswith('#')])\n"
                           "print('STOP', at.group(1), int(at.group(2) or 0), frames,"
                           " int(gdb.parse_and_eval('$ecx')))\n");
  const Outcome outcome =
      runAt("/bin/sh", "sh", {"-c", "timeout 20 gdb -nx -batch -x walk.py ./twin"}, {},
            dir.path().string());
  const std::regex stop("^STOP (\\w+) (\\d+) (\\d+) (\\d+)$");
  std::istringstream lines(outcome.out);
  for (std::string text; std::getline(lines, text);)
    if (std::smatch found; std::regex_match(text, found, stop)) {
      const auto named = std::ranges::find(functions, found[1].str(), &Function::name);
      if (named == functions.end())
        return std::nullopt;
      const std::uint64_t offset = std::stoull(found[2]);
      return Stop{placeIn(*named, named->start + offset)
                      .value_or(found[1].str() + "+" + std::to_string(offset)),
                  std::stoull(found[3]), std::stoull(found[4])};
    }
  return std::nullopt;
}

bool gdbRunsHere() {
  const ScratchDirectory dir("call-return-gdb-");
  dir.write("t.s", ".globl main\n.text\nmain: ret\n");
  return runAt("/bin/sh", "sh",
               {"-c", "command -v gdb >/dev/null && gcc -no-pie -o t t.s && "
                      "timeout 20 gdb -nx -batch -ex 'break *main' -ex run ./t"},
               {}, dir.path().string())
             .out.find("Breakpoint 1") != std::string::npos;
}

// ---------------------------------------------------------------------------
// The callees

enum class Move : std::uint8_t {
  TakeOff,         // c=stk; a=c w       pop %rbx
  PutBack,         // c=a w; stk=c       push %rbx
  Jump,            // golong Ln          jmp Ln
  ComputedJump,    // ldi Ln; gotoc      lea Ln; jmp *%rax
  FarHop,          // golong Pn, back by golong
  FarComputedJump, // gotoc into Pn, back by gotoc
  Helper,          // gosub Hn; Hn: rtn
  HelperReadsOwn,  // gosub Xn; Xn: c=stk; stk=c; rtn
  Continuation,    // Kn pushed and returned to
  Reads,           // cxisa of the words after the call
};

// How G comes back once it holds its return address (Return: it does not
// hold it).
enum class Finale : std::uint8_t { Return, JumpBack, PushBack, FromFar, Continuation };

struct Callee {
  // The words after the call that G skips or reads.
  int skip = 0;
  bool reads = false;
  bool lined = false;
  std::vector<Move> moves;
  Finale finale = Finale::Return;
};

Callee generate(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto upTo = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto chance = [&random](double p) { return std::bernoulli_distribution(p)(random); };
  Callee callee;
  callee.skip = chance(0.5) ? 0 : upTo(1, 5);
  callee.reads = callee.skip > 2 || (callee.skip > 0 && chance(0.5));
  callee.lined = chance(0.25);
  bool held = false;
  bool read = false;
  for (int k = 0, moves = upTo(1, 6); k < moves; ++k) {
    std::vector<Move> allowed = {
        Move::Jump,   Move::ComputedJump,   Move::FarHop,      Move::FarComputedJump,
        Move::Helper, Move::HelperReadsOwn, Move::Continuation};
    allowed.push_back(held ? Move::PutBack : Move::TakeOff);
    allowed.push_back(held ? Move::PutBack : Move::TakeOff);
    if (held && callee.reads && !read)
      allowed.push_back(Move::Reads);
    const Move move =
        allowed[static_cast<std::size_t>(upTo(0, static_cast<int>(allowed.size()) - 1))];
    callee.moves.push_back(move);
    held = move == Move::TakeOff || (held && move != Move::PutBack);
    read = read || move == Move::Reads;
  }
  if (callee.reads && !read) {
    if (!held)
      callee.moves.push_back(Move::TakeOff);
    callee.moves.push_back(Move::Reads);
    held = true;
  }
  if (!held && (callee.skip > 0 || chance(0.5))) {
    callee.moves.push_back(Move::TakeOff);
    held = true;
  }
  callee.finale = held ? static_cast<Finale>(upTo(1, 4)) : Finale::Return;
  return callee;
}

// A Nut instruction of G's unit: its section (true: page 1), label, text
// and size; `ref` names the label whose address the text takes, in place
// of "@" (ldi) or of "@K" (its digit K, lc).
struct NutItem {
  bool far;
  std::string label;
  std::string text;
  std::uint64_t size;
  std::string ref = {};
};

// An x86 line of the twin: its section (true: .text.far), label and text.
struct X86Item {
  bool far;
  std::string label;
  std::string text;
};

constexpr std::uint64_t gStart = 0x0100;
constexpr std::uint64_t farStart = 0x1000;

struct CalleeSources {
  std::string nut;
  std::string x86;
};

CalleeSources calleeSources(const Callee& callee) {
  std::vector<NutItem> nut;
  std::vector<X86Item> x86;
  std::vector<NutItem> nutHelpers;
  std::vector<X86Item> x86Helpers;
  int labels = 0;
  // The label that the next item of G's own code takes.
  std::string pending = "G";
  const auto own = [&](std::string text, std::uint64_t size, std::string ref = {}) {
    nut.push_back({false, pending, std::move(text), size, std::move(ref)});
    pending.clear();
  };
  std::string x86Pending = "G";
  const auto x = [&](bool far, std::string label, std::string text) {
    x86.push_back({far, std::move(label), std::move(text)});
  };
  const auto xOwn = [&](std::string text) {
    x(false, x86Pending, std::move(text));
    x86Pending.clear();
  };
  const auto next = [&] { return "L" + std::to_string(++labels); };
  // A continuation pushed and returned to: its label, which the next item
  // takes.
  const auto continuation = [&] {
    const std::string to = "K" + std::to_string(++labels);
    own("c=0     w", 1);
    own("ldi     @", 2, to);
    own("rcr     11", 1);
    own("stk=c", 1);
    own("rtn", 1);
    xOwn("lea " + to + "(%rip), %rax");
    xOwn("push %rax");
    xOwn("ret");
    return to;
  };
  // The words back to the return address from A, past the skipped words.
  const auto backInC = [&](bool far) {
    nut.push_back({far, far ? "" : pending, "c=a     w", 2});
    if (!far)
      pending.clear();
    for (int k = 0; k < callee.skip; ++k)
      nut.push_back({far, "", "c=c+1   m", 1});
  };
  for (const Move move : callee.moves) {
    switch (move) {
    case Move::TakeOff:
      own("c=stk", 1);
      own("a=c     w", 1);
      xOwn("pop %rbx");
      break;
    case Move::PutBack:
      own("c=a     w", 2);
      own("stk=c", 1);
      xOwn("push %rbx");
      break;
    case Move::Jump: {
      const std::string to = next();
      own("golong  " + to, 2);
      xOwn("jmp " + to);
      pending = x86Pending = to;
      break;
    }
    case Move::ComputedJump: {
      const std::string to = next();
      own("c=0     w", 1);
      own("ldi     @", 2, to);
      own("rcr     11", 1);
      own("gotoc", 1);
      xOwn("lea " + to + "(%rip), %rax");
      xOwn("jmp *%rax");
      pending = x86Pending = to;
      break;
    }
    case Move::FarHop: {
      const std::string away = "P" + std::to_string(++labels);
      const std::string back = next();
      own("golong  " + away, 2);
      nut.push_back({true, away, "nop", 1});
      nut.push_back({true, "", "golong  " + back, 2});
      xOwn("jmp " + away);
      x(true, away, "nop");
      x(true, "", "jmp " + back);
      pending = x86Pending = back;
      break;
    }
    case Move::FarComputedJump: {
      const std::string away = "P" + std::to_string(++labels);
      const std::string back = next();
      own("c=0     w", 1);
      own("pt=     6", 1);
      own("lc      1", 1);
      own("lc      @2", 1, away);
      own("lc      @1", 1, away);
      own("lc      @0", 1, away);
      own("gotoc", 1);
      nut.push_back({true, away, "c=0     w", 1});
      nut.push_back({true, "", "ldi     @", 2, back});
      nut.push_back({true, "", "rcr     11", 1});
      nut.push_back({true, "", "gotoc", 1});
      xOwn("lea " + away + "(%rip), %rax");
      xOwn("jmp *%rax");
      x(true, away, "lea " + back + "(%rip), %rax");
      x(true, "", "jmp *%rax");
      pending = x86Pending = back;
      break;
    }
    case Move::Helper: {
      const std::string helper = "H" + std::to_string(++labels);
      own("gosub   " + helper, 2);
      nutHelpers.push_back({false, helper, "rtn", 1});
      xOwn("call " + helper);
      x86Helpers.push_back({false, helper, "ret"});
      break;
    }
    case Move::HelperReadsOwn: {
      const std::string helper = "X" + std::to_string(++labels);
      own("gosub   " + helper, 2);
      nutHelpers.push_back({false, helper, "c=stk", 1});
      nutHelpers.push_back({false, "", "stk=c", 1});
      nutHelpers.push_back({false, "", "rtn", 1});
      xOwn("call " + helper);
      x86Helpers.push_back({false, helper, "pop %rax"});
      x86Helpers.push_back({false, "", "push %rax"});
      x86Helpers.push_back({false, "", "ret"});
      break;
    }
    case Move::Continuation: pending = x86Pending = continuation(); break;
    case Move::Reads:
      own("c=a     w", 2);
      for (int k = 0; k < callee.skip; ++k) {
        own("cxisa", 1);
        own("c=c+1   m", 1);
      }
      break;
    }
  }
  switch (callee.finale) {
  case Finale::Return:
    own("rtn", 1);
    xOwn("ret");
    break;
  case Finale::JumpBack:
    backInC(false);
    nut.push_back({false, "", "gotoc", 1});
    xOwn("jmp *%rbx");
    break;
  case Finale::PushBack:
    backInC(false);
    nut.push_back({false, "", "stk=c", 1});
    nut.push_back({false, "", "rtn", 1});
    xOwn("push %rbx");
    xOwn("ret");
    break;
  case Finale::FromFar: {
    const std::string away = "P" + std::to_string(++labels);
    own("golong  " + away, 2);
    nut.push_back({true, away, "nop", 1});
    backInC(true);
    nut.push_back({true, "", "gotoc", 1});
    xOwn("jmp " + away);
    x(true, away, "jmp *%rbx");
    break;
  }
  case Finale::Continuation: {
    const std::string to = continuation();
    pending = to;
    backInC(false);
    nut.push_back({false, "", "gotoc", 1});
    x(false, to, "jmp *%rbx");
    break;
  }
  }
  nut.insert(nut.end(), nutHelpers.begin(), nutHelpers.end());
  x86.insert(x86.end(), x86Helpers.begin(), x86Helpers.end());

  std::map<std::string, std::uint64_t> addresses;
  std::uint64_t here[2] = {gStart, farStart};
  for (const NutItem& item : nut) {
    if (!item.label.empty())
      addresses[item.label] = here[item.far];
    here[item.far] += item.size;
  }
  CalleeSources sources;
  std::string labelsOut;
  for (const auto& [label, address] : addresses)
    labelsOut += (labelsOut.empty() ? "" : ", ") + label;
  std::string sections[2];
  for (const NutItem& item : nut) {
    sections[item.far] += line(item.label, withAddress(item.text, addresses, item.ref));
  }
  sources.nut = line("", ".public " + labelsOut) + line("", ".section gcode") + sections[0] +
                line("", ".section hcode") + sections[1];
  std::string x86Sections[2];
  for (const X86Item& item : x86)
    x86Sections[item.far] += line(item.label, item.text);
  sources.x86 = line("", ".globl G") + line("", ".section .text.G,\"ax\",@progbits") +
                line("", ".type G,@function") + x86Sections[0] + line("", ".size G,.-G") +
                line("", ".section .text.far,\"ax\",@progbits") + x86Sections[1];
  return sources;
}

// main: its line with the call, the words after it that G skips (nop) or
// reads (.con), then the line it comes back to.
std::string nutMain(const Callee& callee) {
  std::string text = line("", ".public main") + line("", ".extern G") + line("", ".section FAT") +
                     line("", ".con    0, 0, 0, 0") + line("", ".section code") +
                     line("main", "c=0     w") + line("", "gosub   G");
  for (int k = 0; k < callee.skip; ++k)
    text += line("", callee.reads ? ".con    " + hex(0x30 + k) : "nop");
  return text + line("", "a=a+1   x") + line("", "b=a     w") + line("done", "goto    done");
}

const std::string x86Main = line("", ".globl main") +
                            line("", ".section .text.main,\"ax\",@progbits") +
                            line("", ".type main,@function") + line("main", "xor %edx, %edx") +
                            line("", "call G") + line("", "inc %edx") + line("", "mov %edx, %esi") +
                            line(".Ldone", "jmp .Ldone") + line("", ".size main,.-main");

std::vector<Function> nutFunctionsOf(const Callee& callee) {
  std::vector<std::uint64_t> sizes = {1, 2};
  sizes.insert(sizes.end(), static_cast<std::size_t>(callee.skip), 1);
  sizes.insert(sizes.end(), {1, 1, 1});
  return {{"main", 0x0004, sizes}, {"G", gStart, {1}}};
}

const std::vector<Function> x86CallerFunctions = {{"main", 0, {2, 5, 2, 2, 2}}, {"G", 0, {1}}};

std::string listing(const CalleeSources& sources, const std::string& main) {
  return "m.s:\n" + main + "g.s:\n" + sources.nut;
}

TEST(CallReturnTwin, AStepOverACallEndsWhereItsActivationComesBackAsGdbsDoes) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const bool gdb = gdbRunsHere();
  const unsigned long programs = numberFromEnvironment("VORNALE_CALL_RETURN_PROGRAMS", 24);
  for (std::uint32_t seed = 1; seed <= programs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Callee callee = generate(seed);
    const CalleeSources sources = calleeSources(callee);
    const std::string main = nutMain(callee);
    const ScratchDirectory dir("call-return-");
    dir.write("m.s", main);
    dir.write("g.s", sources.nut);
    for (const char* name : {"two.scm", "two.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("call_return/") + name), dir / name);
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{"gorvel", "-g", "m.s"},
          callee.lined ? std::vector<std::string>{"gorvel", "-g", "g.s"}
                       : std::vector<std::string>{"gorvel", "g.s"},
          {"morkin", "-g", "-o", "n.elf", "m.o", "g.o", "two.scm", "two.moddesc"}}) {
      const Outcome built =
          dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
      ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err << listing(sources, main);
    }
    const bool twin = gdb && callee.skip == 0;
    if (twin) {
      dir.write("tm.s", x86Main);
      dir.write("tg.s", sources.x86);
      ASSERT_TRUE(builtTwin(dir, {"tm", "tg"}, {true, callee.lined})) << sources.x86;
    }
    const std::vector<Function> functions = nutFunctionsOf(callee);
    const std::string back = "main:" + std::to_string(2 + callee.skip);
    for (const std::string step : {"next", "step", "nexti"}) {
      SCOPED_TRACE(step);
      const Stop stop = tavrelStop(dir, "n.elf", functions, {"break main", "run", "next", step});
      const std::string expected = step == "step" && callee.lined ? "G:0" : back;
      EXPECT_EQ(stop.place, expected) << listing(sources, main);
      EXPECT_EQ(stop.frames, expected == "G:0" ? 2U : 1U) << listing(sources, main);
      if (!twin)
        continue;
      const std::optional<Stop> theirs =
          gdbStop(dir, x86CallerFunctions,
                  "gdb.execute('break *main')\ngdb.execute('run')\ngdb.execute('delete')\n"
                  "gdb.execute('next')\ngdb.execute('" +
                      step + "', to_string=True)\n");
      ASSERT_TRUE(theirs.has_value()) << sources.x86;
      EXPECT_EQ(stop.place, theirs->place) << listing(sources, main) << sources.x86;
      EXPECT_EQ(stop.frames, theirs->frames) << listing(sources, main) << sources.x86;
    }
  }
}

// ---------------------------------------------------------------------------
// The landings

// Where the callee lies beside its caller: after it in the caller's page,
// before it there, in the next page, or behind a switch to the caller's
// page's other bank (a stub in bank 1 enters its code in bank 2, which
// switches back to bank 1 to come back).
enum class Layout : std::uint8_t { After, Before, OtherPage, OtherBank };

// Where the callee comes back to: past words after the call it skips, to
// a jump of a table after the call, to a target before the call whose
// address it reads after the call, or, once it took its callers' return
// addresses off too, past the outermost caller's call, to a handler or
// into code of no unit (the system's) that puts the calculator to sleep.
enum class Landing : std::uint8_t { Skip, Table, Before, Drop };
enum class DropTo : std::uint8_t { Back, Handler, System };

// How it gets there: a return to the address it pushed back at once, a
// push of it and a return at the end, or a computed jump.
enum class ComeBack : std::uint8_t { Return, PushAndReturn, ComputedJump };

// What it does before it comes back, its return address off the stack: a
// helper's call, a computed jump within its own code, a continuation it
// pushes and returns to, and in the other bank a computed jump to a word
// of its own bank whose address lies in the caller's code in bank 1.
enum class Turn : std::uint8_t { Helper, OwnJump, Continuation, BankPad };

struct Flight {
  Layout layout = Layout::After;
  Landing landing = Landing::Skip;
  // The words after the call: skipped, the table's jumps, or the
  // addresses of the targets before the call (one, or a table of them).
  int words = 0;
  // Where past the return address it lands (Skip: all the words; Table:
  // the jump), or the target before the call whose address it reads.
  int index = 0;
  // How many of the words after the call it reads (cxisa) first.
  int read = 0;
  int targets = 0;
  int drops = 0;
  DropTo to = DropTo::Back;
  ComeBack by = ComeBack::ComputedJump;
  std::vector<Turn> turns;
};

Flight generateFlight(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto upTo = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Flight f;
  f.layout = static_cast<Layout>(upTo(0, 3));
  f.landing = static_cast<Landing>(upTo(0, 3));
  f.by = static_cast<ComeBack>(upTo(0, 2));
  switch (f.landing) {
  case Landing::Skip:
    f.words = upTo(1, 16);
    f.index = f.words;
    f.read = std::vector<int>{0, upTo(1, f.words), f.words}[static_cast<std::size_t>(upTo(0, 2))];
    break;
  case Landing::Table:
    f.words = upTo(1, 32);
    // One in four comes back to the return address itself, where GDB's
    // step over the call ends on the x86 twin.
    f.index = upTo(0, 3) == 0 ? 0 : upTo(0, f.words - 1);
    f.read = upTo(0, 1) != 0 ? upTo(0, f.index + 1) : 0;
    break;
  case Landing::Before:
    f.targets = upTo(1, 4);
    f.index = upTo(0, f.targets - 1);
    f.words = upTo(0, 1) != 0 ? f.targets : 1;
    f.by = upTo(0, 1) != 0 ? ComeBack::PushAndReturn : ComeBack::ComputedJump;
    break;
  case Landing::Drop:
    f.drops = upTo(1, 3);
    f.to = static_cast<DropTo>(upTo(0, 2));
    f.by = upTo(0, 1) != 0 ? ComeBack::PushAndReturn : ComeBack::ComputedJump;
    break;
  }
  for (int k = 0, turns = upTo(0, 3); k < turns; ++k) {
    const int last = f.layout == Layout::OtherBank ? 3 : 2;
    f.turns.push_back(static_cast<Turn>(upTo(0, last)));
  }
  return f;
}

// Lines of Nut code in named sections: each with its label, text and
// size, and the label whose address (or digit K of it, "@K") the text
// takes in place of "@".
struct Placed {
  std::string section;
  std::string label;
  std::string text;
  std::uint64_t size;
  std::string ref = {};
};

// The sections' text, each line's "@" replaced by the address it names.
std::map<std::string, std::string> placedSources(const std::vector<Placed>& items,
                                                 const std::map<std::string, std::uint64_t>& starts,
                                                 std::map<std::string, std::uint64_t>& addresses) {
  std::map<std::string, std::uint64_t> here = starts;
  for (const Placed& item : items) {
    if (!item.label.empty())
      addresses[item.label] = here.at(item.section);
    here.at(item.section) += item.size;
  }
  std::map<std::string, std::string> sections;
  for (const Placed& item : items) {
    sections[item.section] += line(item.label, withAddress(item.text, addresses, item.ref));
  }
  return sections;
}

// A section at its address, in the rules' form: " (NAME #xADDR)".
std::string sectionAt(const std::string& section, std::uint64_t address) {
  return fmt::format(" ({} #x{:x})", section, address);
}

// A 4K memory of the rules from `first`, filled with 0 and with the page's
// checksum in its last word, holding the sections.
std::string romMemory(const std::string& name, std::uint64_t first, const std::string& sections) {
  return fmt::format(" (memory {} (address (#x{:x} . #x{:x})) (fill 0) (checksum #x{:x} hp41) "
                     "(section{}))",
                     name, first, first + 0xFFF, first + 0xFFF, sections);
}

// A page of a module description: its memory's name, page, bank and the
// group of its banks.
std::string pageDescription(const std::string& name, int number, int bank, int group) {
  return fmt::format("  <Page Name=\"{}\" Identity=\"\" Page=\"{}\" PageGroup=\"0\" Bank=\"{}\" "
                     "BankGroup=\"{}\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n",
                     name, number, bank, group);
}

std::string moduleDescription(const std::string& title, const std::string& pages) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ModFile FileFormat=\"MOD1\" Title=\"" +
         title +
         "\" Version=\"1\" PartNumber=\"\" Author=\"\" Copyright=\"\" License=\"\" "
         "Comments=\"\" Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" "
         "XMemoryModules=\"0\">\n" +
         pages + "</ModFile>\n";
}

// The programs of a flight: main's unit and G's, the rules that place
// them, main's lines, where the step is taken from and where it ends.
struct FlightProgram {
  std::string main;
  std::string callee;
  std::string rules;
  std::string moddesc;
  Function mainLines;
  std::string breakAt;
  std::string stop;
  // The x86 twin of G and of main, where the callee comes back to the
  // return address itself, where GDB's step over the call ends.
  std::optional<std::pair<std::string, std::string>> twin;
};

constexpr std::uint64_t systemCode = 0x0F00;
constexpr std::uint64_t otherBankPad = 0x9006;

FlightProgram flightProgram(const Flight& f) {
  const bool banked = f.layout == Layout::OtherBank;
  const std::uint64_t page = banked ? 0x9 : 0x0;
  const std::uint64_t mainStart = f.layout == Layout::Before ? 0x0200 : banked ? 0x9004 : 0x0004;
  FlightProgram program;
  program.mainLines = {"main", mainStart, {}};
  std::vector<std::uint64_t>& sizes = program.mainLines.sizes;
  std::string text;
  const auto mainLine = [&](const std::string& label, const std::string& code, std::uint64_t size) {
    text += line(label, code);
    sizes.push_back(size);
    return sizes.size() - 1;
  };
  const auto addressOfLine = [&](std::size_t k) {
    std::uint64_t at = mainStart;
    for (std::size_t j = 0; j < k; ++j)
      at += sizes[j];
    return at;
  };
  mainLine("main", "goto    start", 1);
  std::vector<std::size_t> targets;
  for (int k = 0; k < f.targets; ++k) {
    targets.push_back(mainLine("B" + std::to_string(k), "c=c+1   x", 1));
    mainLine("", "goto    done", 1);
  }
  const std::size_t handler = mainLine("H", "c=c+1   x", 1);
  mainLine("", "goto    done", 1);
  const std::size_t start = mainLine("start", f.drops > 0 ? "gosub   C1" : "gosub   G", 2);
  // The targets' addresses after the call are their words in the page.
  const auto target = [&](int k) {
    return hex(addressOfLine(targets[static_cast<std::size_t>(k)]) & 0x3FF);
  };
  for (int k = 0; k < f.words; ++k)
    mainLine("",
             f.landing == Landing::Table ? "goto    done"
             : f.landing == Landing::Before
                 ? ".con    " + target(f.words == 1 ? f.index : k)
                 : ".con    " + hex(0x20 + static_cast<std::uint64_t>(k)),
             1);
  mainLine("", "a=a+1   x", 1);
  mainLine("", "b=a     w", 1);
  mainLine("done", "goto    done", 1);
  for (int k = 1; k <= f.drops; ++k) {
    mainLine("C" + std::to_string(k),
             k == f.drops ? "gosub   G" : "gosub   C" + std::to_string(k + 1), 2);
    mainLine("", "nop", 1);
    mainLine("", "rtn", 1);
  }
  const std::string header =
      line("", ".public main, H") + line("", ".extern G") + line("", ".section FAT") +
      line("", "nop") + line("", "golong  main") + line("", ".con    0") +
      (banked ? line("", ".section H1") + line("", ".con    0, 0, 0, 0") : std::string()) +
      line("", ".section code");
  program.main = header + text;

  // G's code: its own section (in bank 2 behind the stub in bank 1 for the
  // other bank, where it comes back from bank 1).
  std::vector<Placed> items;
  int labels = 0;
  std::string pending = "G";
  const std::string body = banked ? "gbody" : "gcode";
  const auto own = [&](std::string code, std::uint64_t size, std::string ref = {},
                       std::string section = {}) {
    items.push_back(
        {section.empty() ? body : section, pending, std::move(code), size, std::move(ref)});
    pending.clear();
  };
  if (banked) {
    own("enrom2", 1, {}, "gstub");
    pending = "GB";
  }
  const auto loadAddress = [&](const std::string& ref, const std::string& section = {}) {
    own("c=0     w", 1, {}, section);
    own("pt=     6", 1, {}, section);
    for (const char* digit : {"lc      @3", "lc      @2", "lc      @1", "lc      @0"})
      own(digit, 1, ref, section);
  };
  const auto words = [&](int count, const std::string& section) {
    for (int k = 0; k < count; ++k)
      own("c=c+1   m", 1, {}, section);
  };
  own("c=stk", 1);
  own("a=c     w", 1);
  const bool pushedAtOnce =
      f.by == ComeBack::Return && f.landing != Landing::Drop && f.landing != Landing::Before;
  if (pushedAtOnce) {
    own("c=a     w", 2);
    words(f.index, {});
    own("stk=c", 1);
  }
  if (f.read > 0) {
    own("c=a     w", 2);
    for (int k = 0; k < f.read; ++k) {
      own("cxisa", 1);
      own("c=c+1   m", 1);
    }
  }
  std::vector<Placed> helpers;
  for (const Turn turn : f.turns) {
    const std::string to = "L" + std::to_string(++labels);
    switch (turn) {
    case Turn::Helper:
      own("gosub   " + to + "H", 2);
      helpers.push_back({body, to + "H", "rtn", 1});
      continue;
    case Turn::OwnJump:
      loadAddress(to);
      own("gotoc", 1);
      break;
    case Turn::Continuation:
      loadAddress(to);
      own("stk=c", 1);
      own("rtn", 1);
      break;
    case Turn::BankPad:
      loadAddress("PAD" + to);
      own("gotoc", 1);
      items.push_back({"gpad" + to, "PAD" + to, "golong  " + to, 2});
      break;
    }
    pending = to;
  }
  // Back from bank 2 into bank 1, where the words that come back are.
  std::string end = body;
  if (banked) {
    own("golong  GE2", 2);
    items.push_back({"gend2", "GE2", "enrom1", 1});
    end = "gend1";
    pending = "GE1";
  }
  const auto comeBack = [&](bool jump) {
    if (jump) {
      own("gotoc", 1, {}, end);
    } else {
      own("stk=c", 1, {}, end);
      own("rtn", 1, {}, end);
    }
  };
  switch (f.landing) {
  case Landing::Skip:
  case Landing::Table:
    if (pushedAtOnce) {
      own("rtn", 1, {}, end);
      break;
    }
    own("c=a     w", 2, {}, end);
    words(f.index, end);
    comeBack(f.by == ComeBack::ComputedJump);
    break;
  case Landing::Before:
    own("c=a     w", 2, {}, end);
    words(f.words == 1 ? 0 : f.index, end);
    own("cxisa", 1, {}, end);
    own("rcr     11", 1, {}, end);
    own("pt=     6", 1, {}, end);
    own("lc      " + std::to_string(page), 1, {}, end);
    comeBack(f.by == ComeBack::ComputedJump);
    break;
  case Landing::Drop:
    for (int k = 0; k < f.drops; ++k)
      own("c=stk", 1, {}, end);
    if (f.to == DropTo::Handler)
      loadAddress("H", end);
    else if (f.to == DropTo::System)
      loadAddress("SYS", end);
    comeBack(f.by == ComeBack::ComputedJump);
    break;
  }
  items.insert(items.end(), helpers.begin(), helpers.end());
  items.push_back({"scode", "", "powoff", 2});

  std::map<std::string, std::uint64_t> starts = {{"gcode", 0x0100}, {"scode", systemCode}};
  if (f.layout == Layout::Before)
    starts["gcode"] = 0x0004;
  if (f.layout == Layout::OtherPage)
    starts["gcode"] = 0x1000;
  if (banked)
    starts = {{"gstub", 0x9200},
              {"gbody", 0x9201},
              {"gend2", 0x93F0},
              {"gend1", 0x93F1},
              {"scode", systemCode}};
  std::uint64_t pad = otherBankPad;
  for (const Placed& item : items)
    if (item.section.starts_with("gpad")) {
      starts[item.section] = pad;
      pad += item.size;
    }
  std::map<std::string, std::uint64_t> addresses = {{"H", addressOfLine(handler)},
                                                    {"SYS", systemCode}};
  const std::map<std::string, std::string> sections = placedSources(items, starts, addresses);
  std::string publics;
  for (const auto& [label, address] : addresses)
    if (label != "H" && label != "SYS")
      publics += (publics.empty() ? "" : ", ") + label;
  program.callee = line("", ".public " + publics);
  for (const auto& [section, code] : sections)
    program.callee += line("", ".section " + section) + code;

  // The rules: the FAT (a jump to main, once a nop has cleared the carry
  // the start leaves set), main's code and G's sections where the layout puts
  // them; the system's code in page 0 without a label.
  std::string page0 = sectionAt("FAT", 0x0000);
  if (!banked)
    page0 += sectionAt("code", mainStart);
  for (const auto& [section, start] : starts)
    if (section == "scode" || (!banked && f.layout != Layout::OtherPage && section == "gcode"))
      page0 += sectionAt(section, start);
  std::string rules = romMemory("rom0", 0x0000, page0);
  if (f.layout == Layout::OtherPage)
    rules += romMemory("rom1", 0x1000, sectionAt("gcode", 0x1000));
  if (banked) {
    std::string bank2 =
        sectionAt("H2", 0x9000) + sectionAt("gbody", 0x9201) + sectionAt("gend2", 0x93F0);
    for (const auto& [section, start] : starts)
      if (section.starts_with("gpad"))
        bank2 += sectionAt(section, start);
    rules += romMemory("P1", 0x9000,
                       sectionAt("H1", 0x9000) + sectionAt("code", mainStart) +
                           sectionAt("gstub", 0x9200) + sectionAt("gend1", 0x93F1)) +
             romMemory("P2", 0x9000, bank2);
    program.callee += line("", ".section H2") + line("", ".con    0, 0, 0, 0");
  }
  program.rules = "(define memories '(" + rules + "))\n";
  program.moddesc = moduleDescription(
      "Flight",
      pageDescription("rom0", 0, 1, 0) +
          (f.layout == Layout::OtherPage ? pageDescription("rom1", 1, 1, 0) : std::string()) +
          (banked ? pageDescription("P1", 9, 1, 1) + pageDescription("P2", 9, 2, 1)
                  : std::string()));

  program.breakAt = f.drops > 0 ? "C" + std::to_string(f.drops) : "start";
  switch (f.landing) {
  case Landing::Skip:
  case Landing::Table: program.stop = "main:" + std::to_string(start + 1 + f.index); break;
  case Landing::Before:
    program.stop = "main:" + std::to_string(targets[static_cast<std::size_t>(f.index)]);
    break;
  case Landing::Drop:
    program.stop = f.to == DropTo::Back      ? "main:" + std::to_string(start + 1)
                   : f.to == DropTo::Handler ? "main:" + std::to_string(handler)
                                             : "FAT:0";
    break;
  }
  if (f.landing == Landing::Table && f.index == 0) {
    std::string g = line("", ".globl G") + line("", ".section .text.G,\"ax\",@progbits") +
                    line("", ".type G,@function") + line("G", "pop %rbx");
    if (pushedAtOnce)
      g += line("", "push %rbx");
    std::string helpersX86;
    int turnLabels = 0;
    for (const Turn turn : f.turns) {
      const std::string to = ".LT" + std::to_string(++turnLabels);
      if (turn == Turn::Helper) {
        g += line("", "call " + to + "H");
        helpersX86 += line(to + "H", "ret");
        continue;
      }
      if (turn == Turn::Continuation)
        g += line("", "lea " + to + "(%rip), %rax") + line("", "push %rax") + line("", "ret");
      else
        g += line("", "lea " + to + "(%rip), %rax") + line("", "jmp *%rax");
      g += line(to, "nop");
    }
    g += pushedAtOnce                     ? line("", "ret")
         : f.by == ComeBack::ComputedJump ? line("", "jmp *%rbx")
                                          : line("", "push %rbx") + line("", "ret");
    g += helpersX86 + line("", ".size G,.-G");
    std::string m = line("", ".globl main") + line("", ".section .text.main,\"ax\",@progbits") +
                    line("", ".type main,@function") + line("main", "xor %edx, %edx") +
                    line("", "call G");
    for (int k = 0; k < f.words; ++k)
      m += line("", "jmp .Ldone");
    m += line(".Ldone", "jmp .Ldone") + line("", ".size main,.-main");
    program.twin = std::pair{m, g};
  }
  return program;
}

std::string flightListing(const FlightProgram& program) {
  return "m.s:\n" + program.main + "g.s:\n" + program.callee + "rules:\n" + program.rules;
}

TEST(CallReturnTwin, AStepOverACallEndsWhereItsCalleeLandsBackInTheCallersCode) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const bool gdb = gdbRunsHere();
  const unsigned long programs = numberFromEnvironment("VORNALE_CALL_RETURN_PROGRAMS", 24);
  for (std::uint32_t seed = 1; seed <= programs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const FlightProgram program = flightProgram(generateFlight(seed));
    const ScratchDirectory dir("call-return-flight-");
    dir.write("m.s", program.main);
    dir.write("g.s", program.callee);
    dir.write("f.scm", program.rules);
    dir.write("f.moddesc", program.moddesc);
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{"gorvel", "-g", "m.s"},
          {"gorvel", "g.s"},
          {"morkin", "-g", "-o", "f.elf", "m.o", "g.o", "f.scm", "f.moddesc"}}) {
      const Outcome built =
          dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
      ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err << flightListing(program);
    }
    const std::vector<Function> functions = {program.mainLines, {"FAT", 0x0000, {1}}};
    for (const std::string step : {"next", "step", "nexti"}) {
      SCOPED_TRACE(step);
      const Stop stop =
          tavrelStop(dir, "f.elf", functions, {"break " + program.breakAt, "run", step});
      EXPECT_EQ(stop.place, program.stop) << flightListing(program);
      EXPECT_EQ(stop.frames, 1U) << flightListing(program);
      if (!gdb || !program.twin)
        continue;
      dir.write("tm.s", program.twin->first);
      dir.write("tg.s", program.twin->second);
      ASSERT_TRUE(builtTwin(dir, {"tm", "tg"}, {true, false})) << program.twin->second;
      const std::optional<Stop> theirs =
          gdbStop(dir, {{"main", 0, {2, 5}}, {"G", 0, {1}}},
                  "gdb.execute('break *main')\ngdb.execute('run')\ngdb.execute('delete')\n"
                  "gdb.execute('next')\ngdb.execute('" +
                      step + "', to_string=True)\n");
      ASSERT_TRUE(theirs.has_value()) << program.twin->second;
      // GDB's step ends at the line after the call, where the callee came
      // back, as tavrel's does.
      EXPECT_EQ(theirs->place, "main+7") << program.twin->second;
    }
  }
}

// ---------------------------------------------------------------------------
// The keepers

// Where the callee keeps its return address (or, where it takes its
// caller's return address off too, that outer one) while it goes on in
// other code: in A, B, C (shifted up out of the address field it builds the
// other code's address in), M, N, a data register, or the stack under an
// entry it pushes over it.
enum class Keep : std::uint8_t { A, B, C, M, N, DataRegister, Stack };

// Where that other code lies: in the callee's section before its entry, in
// the caller's section after the caller's code (between the call and the
// callee's entry where the callee lies after the caller), in the callee's
// section after its code, in the next page, or in the other bank of the
// caller's banked page.
enum class Onward : std::uint8_t { BeforeEntry, CallersSection, AfterCode, OtherPage, OtherBank };

// How it comes back from there: past the words after the call, which it
// reads (cxisa) or skips, to the return address itself where there are
// none; to a jump of the table after the call; before the call, where the
// word after the call names; or, once it took its caller's return address
// off too, past the outer call.
enum class KeptBack : std::uint8_t { Skip, Table, Before, Drop };

// Where a callee that lets its return address go lands: back before the
// call, past its own entry in its own code, or in code of no unit (the
// system's), which puts the calculator to sleep.
enum class LetGoTo : std::uint8_t { BeforeCall, PastEntry, System };

struct Keeper {
  // The callee keeps no copy of its return address.
  bool letsGo = false;
  Keep keep = Keep::A;
  Onward onward = Onward::AfterCode;
  KeptBack back = KeptBack::Skip;
  LetGoTo to = LetGoTo::BeforeCall;
  // Whether it goes on, and comes back, by gotoc (else by a push and a
  // return).
  bool jumps = true;
  bool jumpsBack = true;
  // The callee before the caller in the page.
  bool calleeFirst = false;
  // The program with its symbols (an ELF), else a module file alone.
  bool symbols = true;
  // The words after the call; how many of them it reads; the jump of the
  // table, or the target before the call, it comes back to.
  int words = 0;
  int read = 0;
  int index = 0;
  int targets = 0;
  // The callers' return addresses it takes off besides its own.
  int drops = 0;
};

// The program of the seed: where the callee keeps its return address and
// where it goes on take each of their values in turn, every pair of them in
// 35 seeds; a fourth of the callees let the address go instead.
Keeper generateKeeper(std::uint32_t seed) {
  std::mt19937 random(431000 + seed);
  const auto upTo = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Keeper k;
  k.letsGo = seed % 4 == 0;
  k.symbols = upTo(0, 3) != 0;
  k.onward = static_cast<Onward>(seed % 5);
  k.calleeFirst = k.onward != Onward::OtherBank && upTo(0, 2) == 0;
  k.jumps = upTo(0, 1) != 0;
  k.jumpsBack = upTo(0, 1) != 0;
  if (k.letsGo) {
    k.to = static_cast<LetGoTo>(upTo(0, 2));
    k.drops = upTo(0, 2) == 0 ? upTo(1, 2) : 0;
    return k;
  }
  k.keep = static_cast<Keep>(seed % 7);
  // Half come back to the return address itself, where GDB's step over the
  // call ends on the x86 twin: after no words, or to a table's first jump.
  const bool toItself = upTo(0, 1) != 0;
  k.back = toItself ? static_cast<KeptBack>(upTo(0, 1)) : static_cast<KeptBack>(upTo(0, 3));
  switch (k.back) {
  case KeptBack::Skip:
    k.words = toItself ? 0 : upTo(1, 5);
    k.read = upTo(0, k.words);
    k.index = k.words;
    break;
  case KeptBack::Table:
    k.words = upTo(1, 6);
    k.index = toItself ? 0 : upTo(1, k.words) % k.words;
    break;
  case KeptBack::Before:
    k.targets = upTo(1, 3);
    k.index = upTo(0, k.targets - 1);
    k.words = upTo(0, 1) != 0 ? k.targets : 1;
    break;
  case KeptBack::Drop: k.drops = upTo(1, 2); break;
  }
  return k;
}

std::string keeperName(const Keeper& k) {
  constexpr const char* keeps[] = {"A", "B", "C", "M", "N", "a data register", "the stack"};
  constexpr const char* onwards[] = {"before its entry", "in the caller's section",
                                     "after its code", "in another page", "in another bank"};
  constexpr const char* backs[] = {"past the words after the call", "to a jump of the table",
                                   "before the call by a word after it", "past the outer call"};
  constexpr const char* lands[] = {"before the call", "past its own entry", "in the system"};
  std::string name =
      k.letsGo
          ? fmt::format("lets its return address go and lands {}", lands[static_cast<int>(k.to)])
          : fmt::format("keeps it in {}, goes on {} and comes back {}",
                        keeps[static_cast<int>(k.keep)], onwards[static_cast<int>(k.onward)],
                        backs[static_cast<int>(k.back)]);
  return name + fmt::format(" ({}, {} words after the call, {} read, index {}, {} dropped, {}{})",
                            k.symbols ? "with symbols" : "a module without symbols", k.words,
                            k.read, k.index, k.drops, k.jumps ? "gotoc" : "push and rtn",
                            k.calleeFirst ? ", the callee first" : "");
}

// The programs of a keeper: main's unit and G's, their rules, where the
// step is taken from (the call site, and its label for a program with
// symbols) and the address where it ends.
struct KeeperProgram {
  std::string main;
  std::string callee;
  std::string rules;
  std::string moddesc;
  std::string breakAt;
  std::uint64_t callSite = 0;
  std::uint64_t stop = 0;
  // The x86 twin of main and G, where the callee comes back to the return
  // address itself, where GDB's step over the call ends.
  std::optional<std::pair<std::string, std::string>> twin;
};

constexpr std::uint64_t keptInRegister = 0x0C5;

KeeperProgram keeperProgram(const Keeper& k) {
  const bool banked = k.onward == Onward::OtherBank;
  const std::uint64_t page = banked ? 0x9 : 0x0;
  const std::uint64_t mainStart = k.calleeFirst ? 0x0200 : banked ? 0x9004 : 0x0004;
  const std::uint64_t calleeStart = k.calleeFirst ? 0x0004 : banked ? 0x9200 : 0x0100;
  std::vector<Placed> items;
  std::string pending;
  std::string section = "code";
  const auto at = [&](std::string label) { pending = std::move(label); };
  const auto in = [&](std::string name) { section = std::move(name); };
  const auto put = [&](std::string text, std::uint64_t size, std::string ref = {}) {
    items.push_back({section, pending, std::move(text), size, std::move(ref)});
    pending.clear();
  };

  // main: the targets before the call, the call (of G, or of the first of
  // the callers whose return addresses G takes off), the words after it.
  at("main");
  put("goto    start", 1);
  const int before = std::max(k.targets, k.letsGo && k.to == LetGoTo::BeforeCall ? 1 : 0);
  for (int t = 0; t < before; ++t) {
    at("B" + std::to_string(t));
    put("c=c+1   x", 1);
    put("goto    done", 1);
  }
  at("start");
  put(k.drops > 0 ? "gosub   C1" : "gosub   G", 2);
  for (int w = 0; w < k.words; ++w) {
    if (k.back == KeptBack::Table)
      put("goto    done", 1);
    else if (k.back == KeptBack::Before)
      put(".con    @p", 1, "B" + std::to_string(k.words == 1 ? k.index : w));
    else
      put(fmt::format(".con    0x{:x}", 0x20 + w), 1);
  }
  put("a=a+1   x", 1);
  put("b=a     w", 1);
  at("done");
  put("goto    done", 1);
  for (int d = 1; d <= k.drops; ++d) {
    at("C" + std::to_string(d));
    put(d == k.drops ? "gosub   G" : "gosub   C" + std::to_string(d + 1), 2);
    put("nop", 1);
    put("rtn", 1);
  }

  // G: the return addresses off, one kept or none, and on to K or to where
  // it lands.
  in("gcode");
  const auto loadAddress = [&](const std::string& ref, bool clear) {
    if (clear)
      put("c=0     w", 1);
    put("pt=     6", 1);
    for (const char* digit : {"lc      @3", "lc      @2", "lc      @1", "lc      @0"})
      put(digit, 1, ref);
  };
  const auto transfer = [&](bool jump) {
    if (jump) {
      put("gotoc", 1);
    } else {
      put("stk=c", 1);
      put("rtn", 1);
    }
  };
  const auto selectKeptRegister = [&] {
    put("c=0     w", 1);
    put(fmt::format("ldi     0x{:x}", keptInRegister), 2);
    put("dadd=c", 1);
  };
  at("G");
  if (k.letsGo) {
    for (int d = 0; d <= k.drops; ++d)
      put("c=stk", 1);
    loadAddress(k.to == LetGoTo::BeforeCall  ? "B0"
                : k.to == LetGoTo::PastEntry ? "after"
                                             : "SYS",
                true);
    transfer(k.jumps);
    at("after");
    put("c=c+1   x", 1);
    at("spin");
    put("goto    spin", 1);
  } else {
    if (k.keep == Keep::DataRegister)
      selectKeptRegister();
    for (int d = 0; d <= k.drops; ++d)
      put("c=stk", 1);
    switch (k.keep) {
    case Keep::A: put("a=c     w", 1); break;
    case Keep::B: put("b=c     w", 2); break;
    case Keep::C: put("rcr     10", 1); break;
    case Keep::M: put("m=c", 1); break;
    case Keep::N: put("n=c", 1); break;
    case Keep::DataRegister: put("data=c", 1); break;
    case Keep::Stack:
      put("stk=c", 1);
      put("c=0     w", 1);
      put("ldi     0x0ab", 2);
      put("rcr     11", 1);
      put("stk=c", 1);
      break;
    }
    loadAddress("K", k.keep != Keep::C);
    if (banked) {
      put("enrom2", 1);
      in("gswitch2");
    }
    transfer(k.jumps);

    // K: the kept address back into C, counted on or read through, and
    // back by it.
    in(banked                               ? "kcode2"
       : k.onward == Onward::CallersSection ? "code"
       : k.onward == Onward::OtherPage      ? "kcode"
       : k.onward == Onward::BeforeEntry    ? "kfirst"
                                            : "gcode");
    at("K");
    switch (k.keep) {
    case Keep::A: put("c=a     w", 2); break;
    case Keep::B: put("c=b     w", 1); break;
    case Keep::C: put("rcr     4", 1); break;
    case Keep::M: put("c=m", 1); break;
    case Keep::N: put("c=n", 1); break;
    case Keep::DataRegister:
      selectKeptRegister();
      put("c=data", 1);
      break;
    case Keep::Stack: put("spopnd", 1); break;
    }
    if (banked) {
      put("enrom1", 1);
      in("kswitch1");
    }
    const bool counts = k.back == KeptBack::Skip    ? k.words > 0
                        : k.back == KeptBack::Table ? k.index > 0
                                                    : k.back == KeptBack::Before;
    if (k.keep == Keep::Stack && !counts && !k.jumpsBack) {
      put("rtn", 1);
    } else {
      if (k.keep == Keep::Stack)
        put("c=stk", 1);
      switch (k.back) {
      case KeptBack::Skip:
        for (int r = 0; r < k.words; ++r) {
          if (r < k.read)
            put("cxisa", 1);
          put("c=c+1   m", 1);
        }
        break;
      case KeptBack::Table:
        for (int t = 0; t < k.index; ++t)
          put("c=c+1   m", 1);
        break;
      case KeptBack::Before:
        for (int t = 0; t < (k.words == 1 ? 0 : k.index); ++t)
          put("c=c+1   m", 1);
        put("cxisa", 1);
        put("rcr     11", 1);
        put("pt=     6", 1);
        put(fmt::format("lc      {}", page), 1);
        break;
      case KeptBack::Drop: break;
      }
      transfer(k.jumpsBack);
    }
  }
  // The system's code, of no unit: no label names it.
  in("scode");
  put("powoff", 2);

  // Where the sections go: G after main (or before it), K's where it lies,
  // the system's code at 0x0F00; in the banked page, G's switch to bank 2
  // and K's back to bank 1 at the words after their switches.
  const auto sizeOf = [&](const std::string& name) {
    std::uint64_t size = 0;
    for (const Placed& item : items)
      size += item.section == name ? item.size : 0;
    return size;
  };
  std::map<std::string, std::uint64_t> starts = {
      {"code", mainStart}, {"scode", systemCode}, {"kcode", 0x1000}};
  starts["kfirst"] = calleeStart;
  starts["gcode"] = calleeStart + sizeOf("kfirst");
  starts["kcode2"] = 0x9300;
  starts["gswitch2"] = starts["gcode"] + sizeOf("gcode");
  starts["kswitch1"] = starts["kcode2"] + sizeOf("kcode2");
  std::map<std::string, std::uint64_t> addresses = {{"SYS", systemCode}};
  const std::map<std::string, std::string> sections = placedSources(items, starts, addresses);

  KeeperProgram program;
  std::string mainPublics;
  std::string calleePublics;
  for (const Placed& item : items)
    if (!item.label.empty())
      (item.section == "code" ? mainPublics : calleePublics) +=
          (item.section == "code" ? (mainPublics.empty() ? "" : ", ")
                                  : (calleePublics.empty() ? "" : ", ")) +
          item.label;
  program.main =
      line("", ".public " + mainPublics) + line("", ".extern G") + line("", ".section FAT") +
      line("", "nop") + line("", "golong  main") + line("", ".con    0") +
      (banked ? line("", ".section H1") + line("", ".con    0, 0, 0, 0") : std::string()) +
      line("", ".section code") + sections.at("code");
  program.callee = line("", ".public " + calleePublics);
  for (const auto& [name, code] : sections)
    if (name != "code")
      program.callee += line("", ".section " + name) + code;
  if (banked)
    program.callee += line("", ".section H2") + line("", ".con    0, 0, 0, 0");

  const auto used = [&](const std::string& name) { return sections.contains(name); };
  std::string page0 = sectionAt("FAT", 0x0000) + sectionAt("scode", systemCode);
  std::string bank1 = sectionAt("H1", 0x9000);
  std::string bank2 = sectionAt("H2", 0x9000);
  for (const char* name : {"code", "kfirst", "gcode"})
    if (used(name))
      (banked ? bank1 : page0) += sectionAt(name, starts.at(name));
  for (const char* name : {"kswitch1"})
    if (used(name))
      bank1 += sectionAt(name, starts.at(name));
  for (const char* name : {"gswitch2", "kcode2"})
    if (used(name))
      bank2 += sectionAt(name, starts.at(name));
  std::string rules = romMemory("rom0", 0x0000, page0);
  std::string pages = pageDescription("rom0", 0, 1, 0);
  if (used("kcode")) {
    rules += romMemory("rom1", 0x1000, sectionAt("kcode", 0x1000));
    pages += pageDescription("rom1", 1, 1, 0);
  }
  if (banked) {
    rules += romMemory("P1", 0x9000, bank1) + romMemory("P2", 0x9000, bank2);
    pages += pageDescription("P1", 9, 1, 1) + pageDescription("P2", 9, 2, 1);
  }
  program.rules = "(define memories '(" + rules + "))\n";
  program.moddesc = moduleDescription("Keeper", pages);

  program.breakAt = k.drops > 0 ? "C" + std::to_string(k.drops) : "start";
  program.callSite = addresses.at(program.breakAt);
  const std::uint64_t returnAddress = addresses.at("start") + 2;
  if (k.letsGo)
    program.stop = k.to == LetGoTo::BeforeCall  ? addresses.at("B0")
                   : k.to == LetGoTo::PastEntry ? addresses.at("after")
                   : k.symbols                  ? 0x0000
                                                : systemCode;
  else if (k.back == KeptBack::Before)
    program.stop = addresses.at("B" + std::to_string(k.index));
  else if (k.back == KeptBack::Drop)
    program.stop = returnAddress;
  else
    program.stop = returnAddress + static_cast<std::uint64_t>(k.index);

  if (!k.letsGo && k.drops == 0 && program.stop == returnAddress) {
    // The twin keeps its return address where G keeps it and goes on at K
    // where it lies.
    const std::string keepX86[] = {"mov %rax, %rbx",
                                   "mov %rax, %r12",
                                   "mov %rax, %rcx\n        rol $32, %rcx",
                                   "mov %rax, %r13",
                                   "mov %rax, %r14",
                                   "mov %rax, kept(%rip)",
                                   "push %rax\n        push $0"};
    const std::string restoreX86[] = {"mov %rbx, %rax",
                                      "mov %r12, %rax",
                                      "mov %rcx, %rax\n        ror $32, %rax",
                                      "mov %r13, %rax",
                                      "mov %r14, %rax",
                                      "mov kept(%rip), %rax",
                                      "add $8, %rsp\n        pop %rax"};
    const int keep = static_cast<int>(k.keep);
    const auto toX86 = [](bool jump) {
      return jump ? line("", "jmp *%rax") : line("", "push %rax") + line("", "ret");
    };
    const std::string kX86 = line("K", restoreX86[keep]) + toX86(k.jumpsBack);
    std::string m = line("", ".globl main") + line("", ".section .text.main,\"ax\",@progbits") +
                    line("", ".type main,@function") + line("main", "xor %edx, %edx") +
                    line("", "call G");
    for (int w = 0; w < k.words; ++w)
      m += line("", "jmp .Ldone");
    m += line(".Ldone", "jmp .Ldone") + line("", ".size main,.-main");
    if (k.onward == Onward::CallersSection)
      m += line("", ".globl K") + kX86;
    std::string g = line("", ".globl G, kept") + line("", ".bss") + line("kept", ".quad 0") +
                    line("", ".section .text.G,\"ax\",@progbits");
    if (k.onward == Onward::BeforeEntry)
      g += kX86;
    g += line("", ".type G,@function") + line("G", "pop %rax") + line("", keepX86[keep]) +
         line("", "lea K(%rip), %rax") + toX86(k.jumps) + line("", ".size G,.-G");
    if (k.onward == Onward::AfterCode)
      g += kX86;
    if (k.onward == Onward::OtherPage || k.onward == Onward::OtherBank)
      g += line("", ".section .text.far,\"ax\",@progbits") + kX86;
    program.twin = std::pair{m, g};
  }
  return program;
}

std::string keeperListing(const Keeper& k, const KeeperProgram& program) {
  return keeperName(k) + "\nm.s:\n" + program.main + "g.s:\n" + program.callee + "rules:\n" +
         program.rules;
}

// Where `nexti` from the call site stops in the program loaded as a module
// file alone, without its symbols: the program counter.
std::uint64_t moduleStop(const ScratchDirectory& dir, std::uint64_t callSite) {
  const ScratchDirectory home("call-return-home");
  const std::vector<std::string> commands = {fmt::format("break *0x{:04x}", callSite), "run",
                                             "delete", "nexti", "print $pc"};
  std::vector<std::string> args = {"--batch", "--nx", "--disable-web-server", "--load-module",
                                   (dir / "k.mod").string()};
  for (const std::string& command : commands)
    args.insert(args.end(), {"-e", command});
  const Outcome session = runPaced({.home = home, .args = args, .limit = stepDeadline});
  EXPECT_EQ(session.status, 0) << session.err;
  std::vector<std::string> echoed = commands;
  echoed.push_back("quit");
  return printedValue(answersByCommand(session.out, echoed)[commands.size() - 1]);
}

TEST(CallReturnTwin, AStepOverACallEndsWhereTheCalleeComesBackByTheAddressItKeptOrWhereItLets) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const bool gdb = gdbRunsHere();
  const unsigned long programs = numberFromEnvironment("VORNALE_CALL_RETURN_PROGRAMS", 35);
  std::size_t twins = 0;
  for (std::uint32_t seed = 1; seed <= programs; ++seed) {
    const Keeper keeper = generateKeeper(seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + keeperName(keeper));
    const KeeperProgram program = keeperProgram(keeper);
    const ScratchDirectory dir("call-return-keeper-");
    dir.write("m.s", program.main);
    dir.write("g.s", program.callee);
    dir.write("k.scm", program.rules);
    dir.write("k.moddesc", program.moddesc);
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{"gorvel", "-g", "m.s"},
          {"gorvel", "g.s"},
          {"morkin", "-g", "-o", "k.elf", "m.o", "g.o", "k.scm", "k.moddesc"}}) {
      const Outcome built =
          dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
      ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err << keeperListing(keeper, program);
    }
    const std::string stop = hex(program.stop);
    twins += gdb && keeper.symbols && program.twin ? 1 : 0;
    if (!keeper.symbols) {
      EXPECT_EQ(hex(moduleStop(dir, program.callSite)), stop) << keeperListing(keeper, program);
      continue;
    }
    for (const std::string step : {"next", "step", "nexti"}) {
      SCOPED_TRACE(step);
      const Stop reached = tavrelStop(dir, "k.elf", {}, {"break " + program.breakAt, "run", step});
      EXPECT_EQ(reached.place, stop) << keeperListing(keeper, program);
      if (!gdb || !program.twin)
        continue;
      dir.write("tm.s", program.twin->first);
      dir.write("tg.s", program.twin->second);
      ASSERT_TRUE(builtTwin(dir, {"tm", "tg"}, {true, false})) << program.twin->second;
      const std::optional<Stop> theirs =
          gdbStop(dir, {{"main", 0, {2, 5}}, {"G", 0, {1}}},
                  "gdb.execute('break *main')\ngdb.execute('run')\ngdb.execute('delete')\n"
                  "gdb.execute('next')\ngdb.execute('" +
                      step + "', to_string=True)\n");
      ASSERT_TRUE(theirs.has_value()) << program.twin->first << program.twin->second;
      // GDB's step ends at the line after the call, where the callee came
      // back, as tavrel's does at the return address.
      EXPECT_EQ(theirs->place, "main+7") << program.twin->first << program.twin->second;
    }
  }
  std::cout << programs << " programs, " << twins << " of them beside an x86 twin under GDB\n";
}

// ---------------------------------------------------------------------------
// The recursions

std::string deepNut(int count) {
  return line("", ".public main, R") + line("", ".section FAT") + line("", ".con    0, 0, 0, 0") +
         line("", ".section code") + line("main", "ldi     " + std::to_string(count)) +
         line("", "a=c     x") + line("", "gosub   R") + line("done", "goto    done") +
         line("R", "a=a-1   x") + line("", "goc     Rend") + line("", "gosub   R") +
         line("", "c=c+1   x") + line("Rend", "rtn");
}

std::string deepX86(int count) {
  return line("", ".globl main, R") + line("", ".text") + line("", ".type main,@function") +
         line("main", "mov $" + std::to_string(count) + ", %ecx") + line("", "mov %ecx, %eax") +
         line("", "call R") + line(".Ldone", "jmp .Ldone") + line("", ".size main,.-main") +
         line("", ".type R,@function") + line("R", "sub $1, %eax") + line("", "jc .Lend") +
         line("", "call R") + line("", "inc %ecx") + line(".Lend", "ret") + line("", ".size R,.-R");
}

const std::vector<Function> deepNutFunctions = {
    {"main", 0x0004, {2, 1, 2, 1}}, {"R", 0x000a, {1, 1, 2, 1, 1}}, {"FAT", 0x0000, {1}}};
const std::vector<Function> deepX86Functions = {{"main", 0, {5, 2, 5, 2}},
                                                {"R", 0, {3, 2, 5, 2, 1}}};

TEST(CallReturnTwin, AStepOverARecursiveCallEndsWhereItsOwnActivationReturnsAsGdbsDoes) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const bool gdb = gdbRunsHere();
  std::mt19937 random(4221);
  const unsigned long programs = numberFromEnvironment("VORNALE_CALL_RETURN_PROGRAMS", 12);
  for (unsigned long k = 0; k < programs; ++k) {
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    const int activation = std::uniform_int_distribution<int>(1, count)(random);
    const std::string step = std::bernoulli_distribution(0.5)(random) ? "next" : "nexti";
    SCOPED_TRACE("A from " + std::to_string(count) + ", " + step + " over activation " +
                 std::to_string(activation) + "'s call");
    const ScratchDirectory dir("call-return-deep-");
    dir.write("deep.s", deepNut(count));
    std::filesystem::copy_file(checkoutPath("examples/tavrel/demo.scm"), dir / "demo.scm");
    std::filesystem::copy_file(checkoutPath("examples/tavrel/demo.moddesc"), dir / "demo.moddesc");
    for (const std::vector<std::string>& build :
         {std::vector<std::string>{"gorvel", "-g", "deep.s"},
          {"morkin", "-g", "-o", "deep.elf", "deep.o", "demo.scm", "demo.moddesc"}}) {
      const Outcome built =
          dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
      ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err;
    }
    std::vector<std::string> commands = {"break R"};
    if (activation > 1)
      commands.push_back("ignore 1 " + std::to_string(activation - 1));
    for (const char* command : {"run", "delete", "next", "next"})
      commands.push_back(command);
    commands.push_back(step);
    const Stop stop = tavrelStop(dir, "deep.elf", deepNutFunctions, commands);
    // The stack holds the last four of the count + 1 return addresses:
    // the call's own is lost where it is older.
    const bool lost = activation + 1 < count - 2;
    if (lost) {
      // The four returns left on the stack count C up, the next finds it
      // empty.
      EXPECT_EQ(stop, (Stop{"FAT:0", 1, static_cast<std::uint64_t>(count + 4)}));
      continue;
    }
    // Every activation deeper than the call's counts C up once.
    EXPECT_EQ(stop.place, "R:3");
    EXPECT_EQ(stop.c, static_cast<std::uint64_t>(count + count - activation));
    if (count + 1 <= 4) {
      EXPECT_EQ(stop.frames, static_cast<std::size_t>(activation + 1));
    }
    if (!gdb)
      continue;
    dir.write("deep_twin.s", deepX86(count));
    ASSERT_TRUE(builtTwin(dir, {"deep_twin"}, {true}));
    const std::optional<Stop> theirs = gdbStop(
        dir, deepX86Functions,
        "gdb.execute('break R')\n" +
            (activation > 1 ? "gdb.execute('ignore 1 " + std::to_string(activation - 1) + "')\n"
                            : std::string()) +
            "gdb.execute('run')\ngdb.execute('delete')\ngdb.execute('next')\n"
            "gdb.execute('next')\ngdb.execute('" +
            step + "', to_string=True)\n");
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(stop.place, theirs->place);
    EXPECT_EQ(stop.c, theirs->c);
    if (count + 1 <= 4) {
      EXPECT_EQ(stop.frames, theirs->frames);
    }
  }
}

// ---------------------------------------------------------------------------
// The steps without line rows

// Where R calls K: before its call of itself, after it, or both.
enum class KCall : std::uint8_t { Before, After, Both };

bool before(KCall at) { return at != KCall::After; }
bool after(KCall at) { return at != KCall::Before; }

std::string withKNut(KCall at) {
  std::string r = line("", ".public R") + line("", ".extern K") + line("", ".section gcode") +
                  line("R", "a=a-1   x") + line("", "goc     Rend");
  if (before(at))
    r += line("", "gosub   K");
  r += line("", "gosub   R");
  if (after(at))
    r += line("", "gosub   K");
  return r + line("Rend", "rtn");
}

std::string withKX86(KCall at) {
  std::string r = line("", ".globl R") + line("", ".text") + line("", ".type R,@function") +
                  line("R", "sub $1, %eax") + line("", "jc .Lend");
  if (before(at))
    r += line("", "call K");
  r += line("", "call R");
  if (after(at))
    r += line("", "call K");
  return r + line(".Lend", "ret") + line("", ".size R,.-R");
}

std::string withKMainNut(int count) {
  return line("", ".public main, K") + line("", ".extern R") + line("", ".section FAT") +
         line("", ".con    0, 0, 0, 0") + line("", ".section code") +
         line("main", "ldi     " + std::to_string(count)) + line("", "a=c     x") +
         line("", "gosub   R") + line("done", "goto    done") + line("K", "c=c+1   x") +
         line("", "rtn");
}

std::string withKMainX86(int count) {
  return line("", ".globl main, K") + line("", ".text") + line("", ".type main,@function") +
         line("main", "mov $" + std::to_string(count) + ", %ecx") + line("", "mov %ecx, %eax") +
         line("", "call R") + line(".Ldone", "jmp .Ldone") + line("", ".size main,.-main") +
         line("", ".type K,@function") + line("K", "inc %ecx") + line("", "ret") +
         line("", ".size K,.-K");
}

// R's lines by their sizes: in words on the Nut, in bytes on x86.
std::vector<std::uint64_t> withKSizes(KCall at, std::uint64_t dec, std::uint64_t branch,
                                      std::uint64_t call, std::uint64_t ret) {
  std::vector<std::uint64_t> sizes = {dec, branch};
  if (before(at))
    sizes.push_back(call);
  sizes.push_back(call);
  if (after(at))
    sizes.push_back(call);
  sizes.push_back(ret);
  return sizes;
}

// Where a `step` from the start of R's activation `from` stops, worked out
// from the order in which the activations run: the first entry into K by
// any activation from then on (the activations that `from` returns into
// are R's code, where the step goes on), else where the first activation
// returns into main, with the frames there and C, which each K that ran
// before counted up.
Stop withKStop(int count, KCall at, int from) {
  struct Event {
    bool k; // an entry into K, else a return of R
    int activation;
  };
  std::vector<Event> events;
  std::vector<std::size_t> entered;
  const auto run = [&](const auto& self, int activation) -> void {
    entered.push_back(events.size());
    if (activation <= count) {
      if (before(at))
        events.push_back({true, activation});
      self(self, activation + 1);
      if (after(at))
        events.push_back({true, activation});
    }
    events.push_back({false, activation});
  };
  run(run, 1);
  const std::size_t start = entered[static_cast<std::size_t>(from - 1)];
  std::uint64_t c = static_cast<std::uint64_t>(count);
  for (std::size_t k = 0; k < events.size(); ++k) {
    const Event& e = events[k];
    if (k >= start && e.k)
      return Stop{"K:0", static_cast<std::size_t>(e.activation + 2), c};
    if (k >= start && e.activation == 1)
      return Stop{"main:3", 1, c};
    c += e.k ? 1 : 0;
  }
  return Stop{"(never)"};
}

TEST(CallReturnTwin, AStepWithoutLineRowsStopsInTheFirstLinedFunctionAnActivationEnters) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const bool gdb = gdbRunsHere();
  for (const int count : {1, 2})
    for (const KCall at : {KCall::Before, KCall::After, KCall::Both})
      for (int activation = 1; activation <= count + 1; ++activation) {
        SCOPED_TRACE("A from " + std::to_string(count) + ", K called " +
                     (at == KCall::Before  ? "before"
                      : at == KCall::After ? "after"
                                           : "before and after") +
                     " R's call of itself, step from activation " + std::to_string(activation));
        const ScratchDirectory dir("call-return-lineless-");
        dir.write("km.s", withKMainNut(count));
        dir.write("kr.s", withKNut(at));
        std::filesystem::copy_file(fixturePath("recursive_step/g.scm"), dir / "g.scm");
        std::filesystem::copy_file(checkoutPath("examples/tavrel/demo.moddesc"),
                                   dir / "demo.moddesc");
        for (const std::vector<std::string>& build :
             {std::vector<std::string>{"gorvel", "-g", "km.s"},
              {"gorvel", "kr.s"},
              {"morkin", "-g", "-o", "k.elf", "km.o", "kr.o", "g.scm", "demo.moddesc"}}) {
          const Outcome built =
              dir.run(build[0], std::vector<std::string>(build.begin() + 1, build.end()));
          ASSERT_EQ(built.status, 0) << build[0] << ": " << built.err;
        }
        std::vector<std::string> commands = {"break R"};
        if (activation > 1)
          commands.push_back("ignore 1 " + std::to_string(activation - 1));
        for (const char* command : {"run", "delete", "step"})
          commands.push_back(command);
        const std::vector<Function> nutFunctions = {{"main", 0x0004, {2, 1, 2, 1}},
                                                    {"K", 0x000a, {1, 1}},
                                                    {"R", 0x0100, withKSizes(at, 1, 1, 2, 1)}};
        const Stop stop = tavrelStop(dir, "k.elf", nutFunctions, commands);
        EXPECT_EQ(stop, withKStop(count, at, activation));
        if (!gdb)
          continue;
        dir.write("tkm.s", withKMainX86(count));
        dir.write("tkr.s", withKX86(at));
        ASSERT_TRUE(builtTwin(dir, {"tkm", "tkr"}, {true, false}));
        const std::vector<Function> x86Functions = {
            {"main", 0, {5, 2, 5, 2}}, {"K", 0, {2, 1}}, {"R", 0, withKSizes(at, 3, 2, 5, 1)}};
        const std::optional<Stop> theirs = gdbStop(
            dir, x86Functions,
            "gdb.execute('break R')\n" +
                (activation > 1 ? "gdb.execute('ignore 1 " + std::to_string(activation - 1) + "')\n"
                                : std::string()) +
                "gdb.execute('run')\ngdb.execute('delete')\ngdb.execute('step', to_string=True)\n");
        ASSERT_TRUE(theirs.has_value());
        EXPECT_EQ(stop, *theirs);
      }
}

} // namespace
} // namespace call_return_twin_test
} // namespace vornale::e2e
