// An oracle of where a step over a call ends, on the calculator's own
// operating system (the image VORNALE_OS_MOD names; without one the oracle
// is skipped): every call that the system's key work makes is stepped over
// with `nexti` in a replay of that work, and the step must stop where the
// call's activation comes back, as a trace of the same work shows it.
//
// The work: each of the calculator's keys, numbers and arithmetic, the
// functions of the keyboard and SHIFT, STO and RCL, two error messages
// (DATA ERROR and NONEXISTENT), XEQ of a function of the system by its name
// (SQRT) and of a module's function (orc.s's ORC, in page 8), ALPHA entry,
// PRGM entry of a program with a label, R/S and SST, CAT 1, and the ON key
// twice. Each key is pressed as the work of the one before ends: the list
// of a breakpoint on each power-off presses it and steps the power-off, and
// the key reaches the calculator as it sleeps (or, where the work has gone
// on finding no key down for a while, at once), in the trace and in every
// replay alike.
//
// The trace is tavrel's own single steps (`stepi`), the program counter,
// the return stack, the cycle count, the address in C, the banks, the digit
// pointers and the data register selected at each instruction, from the
// run's start to the sleep after the last key. The instructions come from
// the words of the calculator's pages, read once.
//
// From the trace alone, the oracle finds where the activation of each call
// comes back, by the address the call left. With the return stack it
// follows every entry past the processor's four levels, and from each call
// it follows where the data of the return address goes, digit by digit,
// from the instructions' words: the stack's entries, A, B, C, M, N and the
// data registers, what holds the return address or a count from it, an
// address from before the call the callee took off, or a word read (cxisa)
// through one of those. The activation comes back at the first return or
// computed jump (gotoc, gokeys) after which the stack holds no more than
// before the call, other than the coming back of a call the callee made at
// that level (a helper that takes its own return address off and puts it
// back among them), whose target's three low digits all came from those;
// or, where the callee built the target itself, once it keeps no copy of
// them (three digits or more in one place; the return address only while
// the caller's frame stands), where it lands in the program's code (the
// module's unit for its calls, any code for the system's). So a jump of
// the callee into code of its own while it keeps its return address ends
// nothing (the system's routine at 0x27e6 keeps it in C, shifted, as it
// jumps into page 5, and comes back by a gotoc in page 3). An activation
// still open when the calculator goes to sleep (the callee sleeps, or took
// its return off and never came back) ends at the sleep, where a step
// ends. Where the trace ends before a come-back, the call is counted apart
// and not stepped; every call site must have an activation that comes
// back, and each is stepped over.
//
// The replay: each call site the work executes is stepped over in up to
// VORNALE_CALL_RETURN_ORACLE_SAMPLE of its activations (3; the first and
// others picked by VORNALE_CALL_RETURN_ORACLE_SEED). A replay session
// reaches each activation with a breakpoint at its call site and an ignore
// count (the arrivals there that the trace shows since the last stop), runs
// `nexti` over it, and the stop must be at the trace's program counter and
// cycle count, at the call and after the step. Activations that do not lie
// inside each other's steps share a session, up to the first whose stops
// differ; the rest go on in a session of their own. One reached otherwise
// than in the trace after its session's earlier stops is reached again as a
// session's first: a breakpoint's stop of the debugger can change what the
// display's registers give the program after it. VORNALE_CALL_RETURN_ORACLE_SITE
// (a hexadecimal address) replays every activation of one call site alone;
// VORNALE_CALL_RETURN_ORACLE_TAVREL names another tavrel to judge, as the
// build before a change.

#include "os_session.hpp"
#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace os_call_return_oracle_test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The keys of the work, by `osKeyCode`'s names (a letter is the key that
// types it in ALPHA mode).
constexpr const char* keyWork =
    "1 ENTER 2 + 3 * 4 - 5 / 6 7 8 9 . 0 CHS EEX 2 BACK BACK "
    "SIGMA+ 1/X SQRT LOG LN X<>Y RDN SIN COS TAN SHIFT SQRT STO 0 1 RCL 0 1 USER USER "
    "0 1/X BACK XEQ ALPHA Z Z ALPHA BACK XEQ ALPHA S Q R T ALPHA XEQ ALPHA O R C ALPHA "
    "ALPHA A B C ALPHA PRGM SHIFT STO ALPHA A B ALPHA 1 + PRGM R/S SST SHIFT ENTER 1 ON ON";

// The program counter with the cycle count above it, as one number.
std::string pcAndCycles() { return "(unsigned long long)$pc | (unsigned long long)$cycles << 16"; }

// The displays of a stop's state in the trace: the program counter and the
// return stack; the fourth level and the cycle count; the address in C, the
// active bank of each banked page (up to five), the digit pointers, which
// of them is active, and the data register selected.
std::vector<std::string> stateDisplays(const std::vector<int>& bankedPages) {
  std::string third = "((unsigned long long)$c >> 12) & 0xffff";
  for (std::size_t k = 0; k < bankedPages.size(); ++k)
    third += fmt::format(" | (unsigned long long)$bank[{}] << {}", bankedPages[k], 16 + 3 * k);
  third += " | (unsigned long long)$pactive << 31 | (unsigned long long)$p << 44 | "
           "(unsigned long long)$q << 48 | (unsigned long long)$dadd << 52";
  return {"display/x (unsigned long long)$pc | (unsigned long long)$stk[0] << 16 | "
          "(unsigned long long)$stk[1] << 32 | (unsigned long long)$stk[2] << 48",
          "display/x (unsigned long long)$stk[3] | (unsigned long long)$cycles << 16",
          "display/x " + third};
}

// A console session of tavrel whose lines go as it takes them and whose
// output is read a line at a time; killed when it goes.
class Session {
public:
  Session(const std::string& program, const ScratchDirectory& home,
          const std::vector<std::string>& args)
      : tavrel_(startPipedTavrel(home.path(), args, {{"HOME", home.path().string()}}, program)) {}
  ~Session() {
    for (const int fd : {tavrel_.input, tavrel_.output, tavrel_.errors})
      if (fd >= 0)
        ::close(fd);
    reapTavrel(tavrel_.pid, false);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void write(const std::string& text) { pending_ += text; }
  // The input ends once what is pending is written.
  void endInput() { closeInput_ = true; }

  // The next line of standard output; nothing once the output ends or the
  // deadline passes.
  std::optional<std::string> line(Clock::time_point deadline) {
    while (true) {
      if (const auto end = out_.find('\n', read_); end != std::string::npos) {
        std::string text = out_.substr(read_, end - read_);
        read_ = end + 1;
        last_.push_back(text);
        if (last_.size() > 16)
          last_.pop_front();
        if (read_ > 65536) {
          out_.erase(0, read_);
          read_ = 0;
        }
        return text;
      }
      if (tavrel_.output < 0 || !pump(deadline))
        return std::nullopt;
    }
  }

  // Its standard error, and the last lines read from its output.
  std::string told() const {
    std::string text = err_;
    for (const std::string& line : last_)
      text += "\n  " + line;
    return text;
  }

private:
  // One round of writing what is pending and reading what came; false at
  // the deadline.
  bool pump(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
      return false;
    if (pending_.empty() && closeInput_ && tavrel_.input >= 0) {
      ::close(tavrel_.input);
      tavrel_.input = -1;
    }
    pollfd fds[3] = {{tavrel_.output, POLLIN, 0},
                     {tavrel_.errors, POLLIN, 0},
                     {pending_.empty() ? -1 : tavrel_.input, POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR)
      throw std::runtime_error("poll failed");
    std::string* sinks[2] = {&out_, &err_};
    if (readReadyPipes(std::span(fds, 2), sinks) > 0) {
      tavrel_.output = fds[0].fd;
      tavrel_.errors = fds[1].fd;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(fds[2].fd, pending_.data(), pending_.size());
      if (n <= 0) {
        ::close(tavrel_.input);
        tavrel_.input = -1;
        pending_.clear();
      } else {
        pending_.erase(0, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  PipedTavrel tavrel_;
  std::string pending_;
  std::string out_;
  std::string err_;
  std::size_t read_ = 0;
  std::deque<std::string> last_;
  bool closeInput_ = false;
};

// The value a display line or an output line shows ("1: EXPR = 0x1a2" or
// "0x1a2"), or nothing.
std::optional<std::uint64_t> shownValue(const std::string& text) {
  const auto equals = text.rfind("= ");
  const std::string value = equals == std::string::npos ? text : text.substr(equals + 2);
  if (!value.starts_with("0x") || value.size() == 2 ||
      value.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
    return std::nullopt;
  return std::stoull(value.substr(2), nullptr, 16);
}

// The words of the calculator's pages: bank 1 of every page (an empty one
// reads 0) and the other banks of the banked pages.
class Words {
public:
  void add(std::uint32_t bankedAddress, std::uint16_t word) { words_[bankedAddress] = word; }
  void markBanked(int page) { banked_.insert(page); }

  std::vector<int> bankedPages() const { return {banked_.begin(), banked_.end()}; }
  bool banked(std::uint16_t address) const { return banked_.contains(address >> 12); }

  // The word at `address` in its page's bank `bank` (1 for a page without
  // banks).
  std::uint16_t at(int bank, std::uint16_t address) const {
    const auto found =
        words_.find((static_cast<std::uint32_t>(banked(address) ? bank : 1) << 16) | address);
    return found == words_.end() ? 0 : found->second;
  }

  // Every place whose word is a power-off (0x060), in code or not.
  std::vector<std::uint32_t> powerOffs() const {
    std::vector<std::uint32_t> places;
    for (const auto& [place, word] : words_)
      if (word == 0x060)
        places.push_back(place);
    return places;
  }

private:
  std::map<std::uint32_t, std::uint16_t> words_;
  std::set<int> banked_;
};

// The words a read of memory answered: `^done,memory=[{begin="0x1a000",
// ..., contents="0201..."}]`, each word in four hexadecimal digits.
void readWords(const std::string& answer, Words& words) {
  const auto begin = answer.find("begin=\"0x");
  const auto contents = answer.find("contents=\"");
  if (answer.find("^done,memory") == std::string::npos || begin == std::string::npos ||
      contents == std::string::npos)
    return;
  const std::uint32_t first =
      static_cast<std::uint32_t>(std::stoul(answer.substr(begin + 9), nullptr, 16));
  const std::size_t from = contents + 10;
  const std::size_t to = answer.find('"', from);
  if ((first >> 16) > 1)
    words.markBanked(static_cast<int>((first >> 12) & 0xf));
  for (std::size_t k = 0; from + 4 * k + 4 <= to; ++k)
    words.add(first + static_cast<std::uint32_t>(k),
              static_cast<std::uint16_t>(std::stoul(answer.substr(from + 4 * k, 4), nullptr, 16)));
}

// The instructions that move the program counter or the return stack, and
// those the oracle reads.
enum class Kind : std::uint8_t {
  Other,
  Call,         // a taken gosub
  Return,       // a taken rtn, rtnc, rtnnc, or a nop or wmldl right after a taken gosub
  ComputedJump, // gotoc, gotokey
  Push,         // stk=c
  Pop,          // c=stk
  Discard,      // spopnd
  Read,         // cxisa
  PowerOff,
};

// One instruction of the trace: the state before it.
struct Step {
  std::uint16_t pc = 0;
  std::array<std::uint16_t, 4> stack{};
  std::uint64_t cycles = 0;
  // The address field of C, which cxisa reads.
  std::uint16_t cAddress = 0;
  // The banked pages' active banks, three bits each in `bankedPages`'s
  // order.
  std::uint32_t banks = 0;
  // The digit pointers, whether P is the active one, and the data register
  // selected.
  int p = 0;
  int q = 0;
  bool pActive = true;
  std::uint16_t dadd = 0;

  int pointer() const { return pActive ? p : q; }
};

struct Trace {
  Words words;
  std::vector<int> bankedPages;
  // The code of the module's unit: ORC's first word to F's last.
  std::uint16_t unitStart = 0;
  std::uint16_t unitEnd = 0;
  std::vector<Step> steps;
  // What went wrong in taking it; empty when nothing did.
  std::string trouble;

  int bankAt(std::size_t step, std::uint16_t address) const {
    for (std::size_t k = 0; k < bankedPages.size(); ++k)
      if (bankedPages[k] == address >> 12)
        return static_cast<int>((steps[step].banks >> (3 * k)) & 7);
    return 1;
  }
  std::uint16_t wordAt(std::size_t step, std::uint16_t address) const {
    return words.at(bankAt(step, address), address);
  }
};

// Whether the program stands at a power-off at that step.
bool onPowerOff(const Trace& trace, std::size_t step) {
  return trace.wordAt(step, trace.steps[step].pc) == 0x060;
}

// The place of a word as the console names it: `*2:0x5004` in a bank
// other than 1 of a banked page, `*0x5004` elsewhere.
std::string breakpointPlace(const Words& words, int bank, std::uint16_t address) {
  return words.banked(address) ? fmt::format("*{}:0x{:04x}", bank, address)
                               : fmt::format("*0x{:04x}", address);
}

// The files every session's scripts read, in its home directory: the
// scripts, the key codes, and the numbers of the power-offs' breakpoints
// (2 on).
void writeSessionFiles(const ScratchDirectory& home, const std::vector<std::int64_t>& keys,
                       std::size_t powerOffs) {
  for (const char* script : {"oracle.lua", "press.lua", "go.lua"})
    std::filesystem::copy_file(fixturePath(std::string("call_return_oracle/") + script),
                               home / script);
  std::string codes;
  for (const std::int64_t code : keys)
    codes += fmt::format("{}\n", code);
  home.write("keys.txt", codes);
  std::string breakpoints = "return {";
  for (std::size_t k = 0; k < powerOffs; ++k)
    breakpoints += fmt::format("[{}] = true, ", k + 2);
  home.write("power_off_breakpoints.lua", breakpoints + "}\n");
}

// The console lines that set a breakpoint on every power-off (numbers 2
// on), after the run's first stop: its list presses the next key and steps
// the power-off, so that the key reaches the calculator as it goes on, as
// it sleeps (or at once, where it has gone on finding no key down for a
// while), however the program came there.
std::string powerOffLists(const Words& words, const std::vector<std::uint32_t>& powerOffs) {
  std::string lines;
  for (std::size_t k = 0; k < powerOffs.size(); ++k)
    lines += fmt::format("break {}\ncommands {}\nsilent\nsource press.lua\nstepi\nend\n",
                         breakpointPlace(words, static_cast<int>(powerOffs[k] >> 16),
                                         static_cast<std::uint16_t>(powerOffs[k])),
                         k + 2);
  return lines;
}

std::vector<std::string> sessionArgs(const std::string& image, const std::string& program) {
  return {"--nx", "--disable-web-server", "--load-module", image, program};
}

// The trace of the work, stepped by `stepi` from the run's start to the
// sleep after the last key. The steps go a few at a time ahead of their
// answers; a power-off's list adds an answer of its own (its step's).
Trace recordTrace(const std::string& tavrel, const std::string& image, const std::string& program,
                  const std::vector<std::int64_t>& keys) {
  Trace trace;
  const ScratchDirectory home("vornale-oracle-trace-");
  Session session(tavrel, home, sessionArgs(image, program));
  const Clock::time_point deadline = Clock::now() + 15min;
  const auto await = [&](const std::string& marker,
                         const std::function<void(const std::string&)>& each) {
    while (const auto text = session.line(deadline)) {
      if (*text == marker)
        return true;
      each(*text);
    }
    trace.trouble = "the session ended before " + marker + ": " + session.told();
    return false;
  };
  std::string lines = "break *0\nrun\ndelete\n";
  for (int bank = 1; bank <= 4; ++bank)
    for (int page = 0; page < 16; ++page)
      lines += fmt::format("interpreter-exec mi \"-data-read-memory-bytes 0x{:x}{:x}000 4096\"\n",
                           bank, page);
  session.write(lines + "echo @WORDS\\n\necho @UNIT \noutput/x ORC\necho  TO \noutput/x F\n"
                        "echo \\n\n");
  if (!await("@WORDS", [&](const std::string& text) { readWords(text, trace.words); }))
    return trace;
  const auto unit = session.line(deadline);
  if (!unit || !unit->starts_with("@UNIT 0x") || unit->find("TO 0x") == std::string::npos) {
    trace.trouble = "no unit of the module: " + unit.value_or("") + session.told();
    return trace;
  }
  trace.unitStart = static_cast<std::uint16_t>(std::stoul(unit->substr(8), nullptr, 16));
  // F: c=stk, c=stk, gotoc.
  trace.unitEnd = static_cast<std::uint16_t>(
      std::stoul(unit->substr(unit->find("TO 0x") + 5), nullptr, 16) + 2);
  trace.bankedPages = trace.words.bankedPages();
  if (trace.bankedPages.size() > 5) {
    trace.trouble = "more banked pages than the trace's displays show";
    return trace;
  }
  const std::vector<std::uint32_t> powerOffs = trace.words.powerOffs();
  writeSessionFiles(home, keys, powerOffs.size());
  lines = powerOffLists(trace.words, powerOffs);
  // The wake runs on from 0 until it stops: at the next word the one at 0
  // goes to, the first the trace records after the sleep.
  const std::uint16_t wake = trace.words.at(1, 0);
  std::set<std::uint16_t> afterWake{static_cast<std::uint16_t>((wake & 3) == 1 ? 2 : 1)};
  if ((wake & 3) == 1)
    afterWake.insert(static_cast<std::uint16_t>(((trace.words.at(1, 1) >> 2) << 8) | (wake >> 2)));
  else if ((wake & 3) == 3)
    afterWake.insert(static_cast<std::uint16_t>((((wake >> 3) & 0x7f) ^ 0x40) - 0x40));
  for (const std::uint16_t place : afterWake)
    lines += fmt::format("break *0x{:04x}\n", place);
  for (const std::string& display : stateDisplays(trace.bankedPages))
    lines += display + "\n";
  session.write(lines + "echo @SETUP\\n\ndisplay\n");
  if (!await("@SETUP", [](const std::string&) {}))
    return trace;

  constexpr std::size_t window = 32;
  std::size_t sent = 0;
  // The answers of the lists, which no stepi of the trace asked for.
  std::size_t listAnswers = 0;
  std::array<std::optional<std::uint64_t>, 3> shown;
  bool last = false;
  while (true) {
    // The first record is the display's, before any step.
    while (!last && sent + 1 + listAnswers < trace.steps.size() + window) {
      session.write("stepi\n");
      ++sent;
    }
    const auto text = session.line(Clock::now() + 60s);
    if (!text) {
      trace.trouble =
          fmt::format("the trace stalled after {} steps: {}", trace.steps.size(), session.told());
      return trace;
    }
    // The list of the last power-off has a step to go.
    if (*text == "@NO-KEYS-LEFT")
      last = true;
    if (text->size() < 3 || (*text)[1] != ':' || (*text)[0] < '1' || (*text)[0] > '3')
      continue;
    const auto value = shownValue(*text);
    if (!value)
      continue;
    shown[static_cast<std::size_t>((*text)[0] - '1')] = *value;
    if (!shown[2])
      continue;
    if (!shown[0] || !shown[1]) {
      trace.trouble = "a stop showed its displays in part: " + session.told();
      return trace;
    }
    Step step;
    step.pc = static_cast<std::uint16_t>(*shown[0]);
    for (std::size_t k = 0; k < 3; ++k)
      step.stack[k] = static_cast<std::uint16_t>(*shown[0] >> (16 * (k + 1)));
    step.stack[3] = static_cast<std::uint16_t>(*shown[1]);
    step.cycles = *shown[1] >> 16;
    step.cAddress = static_cast<std::uint16_t>(*shown[2]);
    step.banks = static_cast<std::uint32_t>(*shown[2] >> 16) & 0x7fff;
    step.pActive = ((*shown[2] >> 31) & 1) != 0;
    step.p = static_cast<int>(*shown[2] >> 44) & 0xf;
    step.q = static_cast<int>(*shown[2] >> 48) & 0xf;
    step.dadd = static_cast<std::uint16_t>(*shown[2] >> 52);
    shown = {};
    trace.steps.push_back(step);
    if (last && step.pc == 0)
      return trace;
    if (onPowerOff(trace, trace.steps.size() - 1))
      ++listAnswers;
  }
}

// What the instruction at step `t` did, by its word and the step after it.
Kind kindOf(const Trace& trace, std::size_t t, bool afterCall) {
  const Step& before = trace.steps[t];
  const Step& after = trace.steps[t + 1];
  const std::uint16_t word = trace.wordAt(t, before.pc);
  const std::array<std::uint16_t, 4> pushed{static_cast<std::uint16_t>(before.pc + 2),
                                            before.stack[0], before.stack[1], before.stack[2]};
  const std::array<std::uint16_t, 4> popped{before.stack[1], before.stack[2], before.stack[3], 0};
  if ((word & 3) == 1) {
    const std::uint16_t second = trace.wordAt(t, static_cast<std::uint16_t>(before.pc + 1));
    const auto target = static_cast<std::uint16_t>(((second >> 2) << 8) | (word >> 2));
    return (second & 2) == 0 && after.pc == target && after.stack == pushed ? Kind::Call
                                                                            : Kind::Other;
  }
  const bool returning = word == 0x3e0 || word == 0x360 || word == 0x3a0 ||
                         ((word == 0x000 || word == 0x040) && afterCall);
  if (returning)
    return after.pc == before.stack[0] && after.stack == popped ? Kind::Return : Kind::Other;
  switch (word) {
  case 0x1e0:
  case 0x230: return Kind::ComputedJump;
  case 0x170: return Kind::Push;
  case 0x1b0: return Kind::Pop;
  case 0x020: return Kind::Discard;
  case 0x330: return Kind::Read;
  case 0x060: return Kind::PowerOff;
  default: return Kind::Other;
  }
}

// An entry of the return stack as the oracle follows it: the call whose
// slot it is (the call that pushed it, or the one whose entry was last
// taken off at its level by c=stk, for an entry pushed there by stk=c), or
// none (-1); and whether the processor's four levels have lost it.
struct Entry {
  std::uint16_t value = 0;
  std::ptrdiff_t owner = -1;
  bool lost = false;
};

struct Move {
  Kind kind = Kind::Other;
  std::size_t depthBefore = 0;
  std::size_t depthAfter = 0;
  std::optional<Entry> taken;
  // The entries the processor's four levels hold before the instruction.
  std::size_t heldBefore = 0;
};

// The moves of every instruction, with the return stack followed past the
// processor's four levels; what differs from the stack the trace recorded.
std::pair<std::vector<Move>, std::string> movesOf(const Trace& trace) {
  std::vector<Move> moves;
  std::vector<Entry> stack;
  std::map<std::size_t, std::ptrdiff_t> lastTakenOwner;
  bool afterCall = false;
  for (std::size_t t = 0; t + 1 < trace.steps.size(); ++t) {
    Move move{kindOf(trace, t, afterCall), stack.size(), 0, std::nullopt,
              static_cast<std::size_t>(std::ranges::count(stack, false, &Entry::lost))};
    afterCall = move.kind == Kind::Call;
    const std::uint16_t top = trace.steps[t + 1].stack[0];
    switch (move.kind) {
    case Kind::Call: stack.push_back({top, static_cast<std::ptrdiff_t>(t), false}); break;
    case Kind::Push: {
      const auto owner = lastTakenOwner.find(stack.size());
      stack.push_back({top, owner == lastTakenOwner.end() ? -1 : owner->second, false});
      break;
    }
    case Kind::Return:
    case Kind::Pop:
    case Kind::Discard:
      if (!stack.empty()) {
        move.taken = stack.back();
        stack.pop_back();
        if (move.kind == Kind::Pop)
          lastTakenOwner[stack.size()] = move.taken->owner;
      }
      break;
    default: break;
    }
    if (move.kind == Kind::Call || move.kind == Kind::Push) {
      std::size_t live = 0;
      for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
        if (!entry->lost && ++live > 4)
          entry->lost = true;
    }
    move.depthAfter = stack.size();
    std::array<std::uint16_t, 4> held{};
    std::size_t k = 0;
    for (auto entry = stack.rbegin(); entry != stack.rend() && k < 4; ++entry)
      if (!entry->lost)
        held[k++] = entry->value;
    if (held != trace.steps[t + 1].stack)
      return {moves, fmt::format("the return stack after the instruction at 0x{:04x} (step {}) "
                                 "is {:04x} in the trace, {:04x} as the oracle follows it",
                                 trace.steps[t].pc, t, fmt::join(trace.steps[t + 1].stack, " "),
                                 fmt::join(held, " "))};
    moves.push_back(move);
  }
  return {moves, ""};
}

// How an activation came back, as its trace shows.
enum class ComeBack : std::uint8_t {
  // A return of the call's own entry.
  Return,
  // A return of an entry the callee pushed.
  PushedReturn,
  // A computed jump (gotoc, gokeys).
  ComputedJump,
  // A return of its own entry that the processor's stack had lost: at 0.
  LostReturn,
  // The calculator went to sleep with the activation open.
  Sleep,
  // A return or computed jump to an address the stack held before the
  // call: the callee dropped its caller's frames.
  Dropped,
  // A return or computed jump to an address the callee built, into the
  // program's code, once it kept no copy of its return address.
  LetGo,
  // The trace cannot tell.
  Undecided,
};

struct Verdict {
  ComeBack how = ComeBack::Undecided;
  // The step where a step over the call stops.
  std::size_t stop = 0;
  // The step of the instruction that came back.
  std::size_t by = 0;
  // How far past the return address it came back (before it: negative).
  std::int64_t past = 0;
  // How many of the words from the return address up to the landing the
  // callee read.
  std::size_t read = 0;
  // Whether the callee took its return address off the stack.
  bool tookItOff = false;
  std::string why = {};
};

std::string comeBackName(ComeBack how) {
  constexpr const char* names[] = {"rtn",          "push and rtn", "gotoc",  "rtn of a lost entry",
                                   "at the sleep", "drop",         "let go", "undecided"};
  return names[static_cast<int>(how)];
}

// Where each digit of the processor's data came from, as the oracle follows
// the call's return address: four bits for a digit, laid out as the digits.
enum Origin : std::uint64_t {
  // The return address, or a count from it.
  OfTheCall = 1,
  // An address the stack held before the call, once the callee took it off.
  OfAnOuterCall = 2,
  // An entry of the stack from before the call, where it was.
  OuterFrame = 4,
  // A word read (cxisa) through an address of the above.
  ReadThere = 8,
};

constexpr std::uint64_t inEveryDigit(std::uint64_t origin) { return 0x11111111111111ULL * origin; }

// Digits lo to hi of a register.
std::uint64_t digitsFrom(int lo, int hi) {
  if (hi < lo)
    return 0;
  const std::uint64_t upTo = hi >= 13 ? 0xffffffffffffffULL : (1ULL << (4 * (hi + 1))) - 1;
  return upTo & ~((1ULL << (4 * lo)) - 1);
}

// The digits of a register field (bits 2 to 4 of a word of the register
// class): pt, x, wpt, w, pq, xs, m, s.
std::uint64_t fieldDigits(int field, const Step& at) {
  const int pt = at.pointer();
  switch (field) {
  case 0: return digitsFrom(pt, pt);
  case 1: return digitsFrom(0, 2);
  case 2: return digitsFrom(0, pt);
  case 3: return digitsFrom(0, 13);
  case 4: return digitsFrom(at.p, at.q >= at.p ? at.q : 13);
  case 5: return digitsFrom(2, 2);
  case 6: return digitsFrom(3, 12);
  default: return digitsFrom(13, 13);
  }
}

// The origins of the processor's data during an activation: A, B, C, M, N,
// the return stack's four levels (the most recent first) and the data
// registers.
struct Origins {
  std::array<std::uint64_t, 5> reg{};
  std::array<std::uint16_t, 4> stack{};
  std::map<std::uint16_t, std::uint64_t> ram;

  std::uint64_t& a() { return reg[0]; }
  std::uint64_t& b() { return reg[1]; }
  std::uint64_t& c() { return reg[2]; }
  std::uint16_t cAddress() const { return static_cast<std::uint16_t>(reg[2] >> 12); }

  void push(std::uint16_t entry) {
    std::copy_backward(stack.begin(), stack.end() - 1, stack.end());
    stack[0] = entry;
  }
  std::uint16_t pop() {
    const std::uint16_t top = stack[0];
    std::copy(stack.begin() + 1, stack.end(), stack.begin());
    stack[3] = 0;
    return top;
  }
};

// The origins a sum or difference leaves in its field: the addresses either
// operand counts from, and a word read there only where both hold it (a
// word read after the call added to an address of the callee's own is no
// address of the caller's).
std::uint64_t summed(std::uint64_t x, std::uint64_t y) {
  return ((x | y) & inEveryDigit(OfTheCall | OfAnOuterCall)) | (x & y & inEveryDigit(ReadThere));
}

// Whether each of the three low digits of an address has an origin.
bool fromTheCallers(std::uint16_t address) {
  return (address & 0xf) != 0 && (address & 0xf0) != 0 && (address & 0xf00) != 0;
}

// The rotation of C that each rcr word's count field gives.
constexpr int rotations[16] = {3, 4, 5, 10, 8, 6, 11, 14, 2, 9, 7, 13, 1, 12, 0, 15};

class Oracle {
public:
  // The program's own code: the module's unit, for the calls made in it
  // (the system's code has no symbols: all of it is the program's for its
  // calls).
  Oracle(const Trace& trace, std::uint16_t unitStart, std::uint16_t unitEnd)
      : trace_(trace), unitStart_(unitStart), unitEnd_(unitEnd) {
    std::tie(moves_, trouble_) = movesOf(trace);
    for (std::size_t t = 0; t < moves_.size(); ++t)
      if (moves_[t].kind == Kind::Call) {
        calls_.push_back(t);
        verdicts_[t] = judge(t);
      }
  }

  const std::string& trouble() const { return trouble_; }
  const std::vector<std::size_t>& calls() const { return calls_; }
  const Verdict& verdict(std::size_t call) const { return verdicts_.at(call); }

private:
  bool inUnit(std::uint16_t address) const { return address >= unitStart_ && address <= unitEnd_; }

  // The instruction at step t's effect on the origins of the data it moves
  // (the return stack's instructions aside).
  void moveData(std::size_t t, Origins& o) const {
    const Step& at = trace_.steps[t];
    const std::uint16_t w = trace_.wordAt(t, at.pc);
    auto& r = o.reg;
    if ((w & 3) == 2) {
      const std::uint64_t f = fieldDigits((w >> 2) & 7, at);
      const auto set = [&](int dest, std::uint64_t value) {
        r[dest] = (r[dest] & ~f) | (value & f);
      };
      const auto swap = [&](int x, int y) {
        const std::uint64_t old = r[x];
        set(x, r[y]);
        set(y, old);
      };
      const auto shift = [&](int x, bool right) {
        set(x, right ? (r[x] & f) >> 4 : (r[x] & f) << 4);
      };
      switch (w >> 5) {
      case 0: set(0, 0); break;
      case 1: set(1, 0); break;
      case 2: set(2, 0); break;
      case 3: swap(0, 1); break;
      case 4: set(1, r[0]); break;
      case 5: swap(0, 2); break;
      case 6: set(2, r[1]); break;
      case 7: swap(1, 2); break;
      case 8: set(0, r[2]); break;
      case 9:
      case 12: set(0, summed(r[0], r[1])); break;
      case 10:
      case 14: set(0, summed(r[0], r[2])); break;
      case 15: set(2, summed(r[2], r[2])); break;
      case 16:
      case 18: set(2, summed(r[0], r[2])); break;
      case 20:
      case 21: set(2, 0); break;
      case 28: shift(0, true); break;
      case 29: shift(1, true); break;
      case 30: shift(2, true); break;
      case 31: shift(0, false); break;
      default: break;
      }
      return;
    }
    if ((w & 3) != 0)
      return;
    const int n = w >> 6;
    const int pt = at.pointer();
    const auto clear = [&](std::uint64_t digits) { o.c() &= ~digits; };
    switch ((w >> 2) & 15) {
    case 4: clear(digitsFrom(pt, pt)); break;
    case 6:
      if (n == 2 || n == 3)
        clear(pt == 13 ? digitsFrom(13, 13) | digitsFrom(0, 0) : digitsFrom(pt, pt + 1));
      else if (n == 5)
        r[3] = r[2];
      else if (n == 6)
        r[2] = r[3];
      else if (n == 7)
        std::swap(r[2], r[3]);
      else if (n == 14 || n == 15)
        clear(digitsFrom(0, 1));
      break;
    case 8:
      if (n == 6)
        r[0] = r[1] = r[2] = 0;
      else if (n == 8)
        clear(digitsFrom(3, 4));
      break;
    case 10: {
      // A write of a register of the selected unit: where the unit has
      // registers, the selection moves to it.
      const auto address = static_cast<std::uint16_t>((at.dadd & 0xff0) | n);
      if (trace_.steps[t + 1].dadd == address)
        written(o, address);
      break;
    }
    case 12:
      if (n == 1)
        r[4] = r[2];
      else if (n == 2)
        r[2] = r[4];
      else if (n == 3)
        std::swap(r[2], r[4]);
      else if (n == 4)
        clear(digitsFrom(0, 2));
      else if (n == 11)
        written(o, at.dadd);
      else if (n == 12)
        o.c() = (o.c() & ~digitsFrom(0, 2)) |
                (fromTheCallers(o.cAddress()) ? inEveryDigit(ReadThere) & 0xfff : 0);
      else if (n == 13 || n == 14)
        o.c() |= o.a();
      break;
    case 14: {
      const auto address = static_cast<std::uint16_t>(n == 0 ? at.dadd : (at.dadd & 0xff0) | n);
      const auto held = o.ram.find(address);
      o.c() = held == o.ram.end() ? 0 : held->second;
      break;
    }
    case 15: {
      const int k = rotations[n];
      o.c() = ((o.c() >> (4 * k)) | (o.c() << (4 * (14 - k)))) & 0xffffffffffffffULL;
      break;
    }
    default: break;
    }
  }

  static void written(Origins& o, std::uint16_t address) {
    if (o.c() == 0)
      o.ram.erase(address);
    else
      o.ram[address] = o.c();
  }

  // Whether some register, data register or stack entry holds three
  // digits or more of the return address (while the caller's frame
  // stands) or of an address from before the call that the callee took
  // off: a way back the callee keeps.
  static bool keepsAWayBack(const Origins& o, bool callersFrame) {
    const auto holds = [callersFrame](std::uint64_t origins) {
      const auto count = [origins](std::uint64_t origin) {
        return std::popcount(origins & inEveryDigit(origin));
      };
      return count(OfAnOuterCall) >= 3 || (callersFrame && count(OfTheCall) >= 3);
    };
    return std::ranges::any_of(o.reg, holds) || std::ranges::any_of(o.stack, holds) ||
           std::ranges::any_of(o.ram, [&](const auto& held) { return holds(held.second); });
  }

  // Where the activation of the call at step `call` comes back: the first
  // return or computed jump with no more calls open than before the call,
  // other than the coming back of a call the callee made at that level,
  // whose target came from the return address, the words read through it
  // or the addresses from before the call, or, once the callee keeps no way
  // back by them, that lands in the program's code; or the sleep.
  Verdict judge(std::size_t call) const {
    const std::size_t depth = moves_[call].depthBefore;
    const auto back = static_cast<std::uint16_t>(trace_.steps[call].pc + 2);
    const bool inModule =
        trace_.steps[call].pc >> 12 == unitStart_ >> 12 && inUnit(trace_.steps[call].pc);
    Origins o;
    for (std::size_t k = 0; k < moves_[call].heldBefore && k < 3; ++k)
      o.stack[k] = static_cast<std::uint16_t>(inEveryDigit(OuterFrame) & 0xffff);
    o.push(static_cast<std::uint16_t>(inEveryDigit(OfTheCall) & 0xffff));
    // The calls the callee made at the caller's level or below, still to
    // come back: their level and return address.
    std::vector<std::pair<std::size_t, std::uint16_t>> own;
    std::bitset<65536> read;
    bool peripheral = false;
    bool tookItOff = false;
    for (std::size_t t = call + 1; t < moves_.size(); ++t) {
      const Move& move = moves_[t];
      const Step& step = trace_.steps[t];
      if (peripheral) {
        peripheral = (trace_.wordAt(t, step.pc) & 1) == 0;
        continue;
      }
      if (move.kind == Kind::PowerOff)
        return {.how = ComeBack::Sleep, .stop = t + 1, .by = t, .tookItOff = tookItOff};
      if (move.kind == Kind::Read)
        read.set(step.cAddress);
      std::uint16_t target = 0;
      switch (move.kind) {
      case Kind::Call:
        o.push(0);
        if (move.depthBefore <= depth)
          own.emplace_back(move.depthBefore, static_cast<std::uint16_t>(step.pc + 2));
        continue;
      case Kind::Push: o.push(o.cAddress()); continue;
      case Kind::Pop: {
        const std::uint16_t entry = o.pop();
        const std::uint16_t frame = entry & static_cast<std::uint16_t>(inEveryDigit(OuterFrame));
        const std::uint64_t taken = (entry & ~frame) | (frame >> 1);
        o.c() = (o.c() & ~digitsFrom(3, 6)) | (taken << 12);
        tookItOff = tookItOff || (entry & OfTheCall) != 0;
        continue;
      }
      case Kind::Discard: o.pop(); continue;
      case Kind::Return: target = o.pop(); break;
      case Kind::ComputedJump:
        target = trace_.wordAt(t, step.pc) == 0x1e0 ? o.cAddress() : 0;
        break;
      default:
        if ((trace_.wordAt(t, step.pc) & 0x3f) == 0x24)
          peripheral = true;
        moveData(t, o);
        continue;
      }
      // A return or a computed jump.
      const std::uint16_t landing = trace_.steps[t + 1].pc;
      Verdict verdict{.stop = t + 1,
                      .by = t,
                      .past = static_cast<std::int64_t>(landing) - back,
                      .tookItOff = tookItOff};
      for (std::uint32_t address = back; address < landing; ++address)
        verdict.read += read.test(address) ? 1 : 0;
      if (move.kind == Kind::Return && move.taken && move.taken->lost)
        return {.how = ComeBack::LostReturn, .stop = t + 1, .by = t};
      if (move.depthAfter > depth)
        continue;
      std::erase_if(own, [&](const auto& made) { return made.first > move.depthAfter; });
      const auto made = std::ranges::find_if(own.rbegin(), own.rend(), [&](const auto& made) {
        return made.first == move.depthAfter && made.second == landing;
      });
      if (made != own.rend()) {
        own.erase(std::prev(made.base()), own.end());
        continue;
      }
      if (fromTheCallers(target)) {
        const bool outer = (target & inEveryDigit(OfAnOuterCall | OuterFrame)) != 0 &&
                           (target & inEveryDigit(OfTheCall | ReadThere)) == 0;
        verdict.how = outer || move.depthAfter < depth  ? ComeBack::Dropped
                      : move.kind == Kind::ComputedJump ? ComeBack::ComputedJump
                      : tookItOff                       ? ComeBack::PushedReturn
                                                        : ComeBack::Return;
        return verdict;
      }
      if (keepsAWayBack(o, move.depthAfter == depth) || (inModule && !inUnit(landing)))
        continue;
      verdict.how = ComeBack::LetGo;
      return verdict;
    }
    return {.how = ComeBack::Undecided, .why = "the trace ends before it comes back"};
  }

  const Trace& trace_;
  std::uint16_t unitStart_;
  std::uint16_t unitEnd_;
  std::vector<Move> moves_;
  std::string trouble_;
  std::vector<std::size_t> calls_;
  std::map<std::size_t, Verdict> verdicts_;
};

// A call site: its address with the bank of its page.
std::uint32_t siteOf(const Trace& trace, std::size_t call) {
  const std::uint16_t pc = trace.steps[call].pc;
  return static_cast<std::uint32_t>(trace.bankAt(call, pc)) << 16 | pc;
}

std::string siteName(std::uint32_t site) {
  return (site >> 16) > 1 ? fmt::format("{}:0x{:04x}", site >> 16, site & 0xffff)
                          : fmt::format("0x{:04x}", site & 0xffff);
}

// What a come-back was, for a reader: how, where, and the pages of the
// instruction that came back beside the caller's and the callee's.
std::string shapeOf(const Trace& trace, const Oracle& oracle, std::size_t call) {
  const Verdict& verdict = oracle.verdict(call);
  if (verdict.how == ComeBack::Undecided)
    return "undecided: " + verdict.why;
  if (verdict.how == ComeBack::Sleep)
    return comeBackName(verdict.how) +
           fmt::format(" (the power-off at 0x{:04x}{})", trace.steps[verdict.by].pc,
                       verdict.tookItOff ? ", the return address taken off" : "");
  std::string shape = comeBackName(verdict.how);
  const auto at = [](std::int64_t past) {
    return past == 0 ? std::string("R") : fmt::format("R{:+}", past);
  };
  shape += fmt::format(" at 0x{:04x} in page {}", trace.steps[verdict.by].pc,
                       trace.steps[verdict.by].pc >> 12);
  if (verdict.how != ComeBack::Dropped && verdict.how != ComeBack::LetGo)
    shape += fmt::format(", to {} ({} of the words read)", at(verdict.past), verdict.read);
  else
    shape += fmt::format(", to 0x{:04x}", trace.steps[verdict.stop].pc);
  return shape;
}

// The activations to step over: up to `perSite` of each call site's (the
// first and others picked by the seed), or every one of `onlySite`'s.
std::vector<std::size_t> sample(const Trace& trace, const Oracle& oracle, std::size_t perSite,
                                std::uint32_t seed, std::optional<std::uint32_t> onlySite) {
  std::map<std::uint32_t, std::vector<std::size_t>> bySite;
  for (const std::size_t call : oracle.calls())
    if (oracle.verdict(call).how != ComeBack::Undecided)
      bySite[siteOf(trace, call)].push_back(call);
  std::mt19937 random(seed);
  std::vector<std::size_t> chosen;
  for (auto& [site, calls] : bySite) {
    if (onlySite && (site & 0xffff) != *onlySite)
      continue;
    if (!onlySite && calls.size() > perSite) {
      std::shuffle(calls.begin() + 1, calls.end(), random);
      calls.resize(perSite);
    }
    chosen.insert(chosen.end(), calls.begin(), calls.end());
  }
  std::ranges::sort(chosen);
  return chosen;
}

// The activations in sessions of their own, each's in trace order, none
// stepped over from inside another's step. A step that stops on a
// power-off ends its session: there its breakpoint, whose list presses the
// next key as the program goes on, is passed, and the key would go
// otherwise than in the trace.
std::vector<std::vector<std::size_t>> chains(const Trace& trace, const Oracle& oracle,
                                             std::vector<std::size_t> left) {
  std::vector<std::vector<std::size_t>> sessions;
  while (!left.empty()) {
    std::vector<std::size_t> chain;
    std::vector<std::size_t> later;
    std::optional<std::size_t> standing = 0;
    for (const std::size_t call : left) {
      if (standing && call >= *standing) {
        chain.push_back(call);
        standing = oracle.verdict(call).stop;
        if (onPowerOff(trace, *standing))
          standing.reset();
      } else {
        later.push_back(call);
      }
    }
    sessions.push_back(std::move(chain));
    left = std::move(later);
  }
  return sessions;
}

// Where a replay stopped: at the call and after the step, each as the
// program counter with the cycle count above it; nothing where it did not.
struct Stepped {
  std::size_t call;
  std::optional<std::uint64_t> atCall;
  std::optional<std::uint64_t> afterStep;
  // The session's step before, if any.
  std::optional<std::size_t> after = std::nullopt;
};

std::uint64_t pcAndCyclesOf(const Step& step) { return step.pc | step.cycles << 16; }

std::string pcAndCyclesText(std::uint64_t shown) {
  return fmt::format("0x{:04x} at cycle {}", shown & 0xffff, shown >> 16);
}

// Replays the work in one session, stepping over each activation of the
// chain with `nexti`, up to the first whose stops differ from the trace's:
// the program has gone elsewhere from there.
std::vector<Stepped> replay(const std::string& tavrel, const std::string& image,
                            const std::string& program, const std::vector<std::int64_t>& keys,
                            const Trace& trace, const Oracle& oracle,
                            const std::map<std::uint32_t, std::vector<std::size_t>>& arrivals,
                            const std::vector<std::size_t>& chain) {
  const ScratchDirectory home("vornale-oracle-replay-");
  const std::vector<std::uint32_t> powerOffs = trace.words.powerOffs();
  writeSessionFiles(home, keys, powerOffs.size());
  std::map<std::uint32_t, std::size_t> powerOffBreakpoint;
  for (std::size_t k = 0; k < powerOffs.size(); ++k)
    powerOffBreakpoint[powerOffs[k]] = k + 2;
  std::string lines = "break *0\nrun\ndelete\n" + powerOffLists(trace.words, powerOffs);
  std::size_t breakpoint = 1 + powerOffs.size();
  std::size_t standing = 0;
  for (const std::size_t call : chain) {
    if (call != standing) {
      const std::uint32_t site = siteOf(trace, call);
      const std::vector<std::size_t>& there = arrivals.at(site);
      const auto passed = std::upper_bound(there.begin(), there.end(), standing);
      const auto reached = std::lower_bound(there.begin(), there.end(), call);
      lines += fmt::format("break {}\n", breakpointPlace(trace.words, static_cast<int>(site >> 16),
                                                         static_cast<std::uint16_t>(site)));
      ++breakpoint;
      if (reached > passed)
        lines += fmt::format("ignore {} {}\n", breakpoint, reached - passed);
      lines += fmt::format("source go.lua\ndelete {}\n", breakpoint);
    }
    // A step that comes back onto a power-off must end there, its
    // breakpoint passed (this once): the list would step it.
    const std::size_t stop = oracle.verdict(call).stop;
    const auto powerOff = powerOffBreakpoint.find(siteOf(trace, stop));
    lines += fmt::format("echo @AT \noutput/x {}\necho \\n\n", pcAndCycles());
    if (powerOff != powerOffBreakpoint.end())
      lines +=
          fmt::format("condition {} $cycles != {}\n", powerOff->second, trace.steps[stop].cycles);
    lines += fmt::format("nexti\necho @END \noutput/x {}\necho \\n\n", pcAndCycles());
    standing = stop;
  }
  Session session(tavrel, home, sessionArgs(image, program));
  session.write(lines + "quit\n");
  session.endInput();
  // The calculator runs at its own pace: the next stop comes as late as the
  // cycles to it take, and some time more.
  const auto due = [&](std::size_t from, std::size_t to) {
    const std::uint64_t cycles = trace.steps[to].cycles - trace.steps[from].cycles;
    return Clock::now() + 30s + std::chrono::milliseconds(cycles / 4);
  };
  std::size_t from = 0;
  const auto shown = [&](std::string_view marker, std::size_t until) {
    const Clock::time_point deadline = due(from, until);
    from = until;
    std::optional<std::uint64_t> value;
    while (const auto text = session.line(deadline))
      if (text->starts_with(marker))
        return shownValue(text->substr(marker.size()));
    return value;
  };
  std::vector<Stepped> stepped;
  for (const std::size_t call : chain) {
    const std::size_t stop = oracle.verdict(call).stop;
    Stepped step{call, shown("@AT ", call), std::nullopt,
                 stepped.empty() ? std::nullopt : std::optional(stepped.back().call)};
    if (step.atCall)
      step.afterStep = shown("@END ", stop);
    stepped.push_back(step);
    if (step.atCall != pcAndCyclesOf(trace.steps[call]) ||
        step.afterStep != pcAndCyclesOf(trace.steps[stop]))
      break;
  }
  return stepped;
}

std::optional<std::uint32_t> onlySite() {
  const char* text = std::getenv("VORNALE_CALL_RETURN_ORACLE_SITE");
  if (text == nullptr || *text == '\0')
    return std::nullopt;
  return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
}

// The count of activations and sites of each shape, for a reader of the
// test's output.
void summarize(const Trace& trace, const Oracle& oracle) {
  std::map<std::string, std::pair<std::size_t, std::set<std::uint32_t>>> shapes;
  for (const std::size_t call : oracle.calls()) {
    const Verdict& verdict = oracle.verdict(call);
    std::string shape = comeBackName(verdict.how);
    if (verdict.how == ComeBack::Sleep && verdict.tookItOff)
      shape += ", the return address taken off";
    if (verdict.how != ComeBack::Sleep && verdict.how != ComeBack::Undecided) {
      const int by = trace.steps[verdict.by].pc >> 12;
      const int caller = trace.steps[call].pc >> 12;
      const int callee = trace.steps[call + 1].pc >> 12;
      shape += verdict.past == 0 ? " to R" : fmt::format(" to R{:+}", verdict.past);
      if (verdict.past > 0)
        shape += verdict.read == 0                                        ? ", unread"
                 : verdict.read == static_cast<std::size_t>(verdict.past) ? ", all read"
                                                                          : ", partly read";
      shape += by == caller   ? ", from the caller's page"
               : by == callee ? ", from the callee's page"
                              : ", from another page";
    }
    auto& [activations, sites] = shapes[shape];
    ++activations;
    sites.insert(siteOf(trace, call));
  }
  std::cout << fmt::format("{} steps, {} calls:\n", trace.steps.size(), oracle.calls().size());
  for (const auto& [shape, counts] : shapes) {
    std::vector<std::string> some;
    for (const std::uint32_t site : counts.second)
      if (some.size() < 6)
        some.push_back(siteName(site));
    std::cout << fmt::format("  {:6} calls at {:4} sites: {} ({}{})\n", counts.first,
                             counts.second.size(), shape, fmt::join(some, " "),
                             counts.second.size() > some.size() ? " ..." : "");
  }
}

class OsCallReturnOracle : public ::testing::Test {
protected:
  void SetUp() override {
    const std::optional<std::string> image = operatingSystemImage();
    if (!image)
      GTEST_SKIP() << noOperatingSystemImage;
    image_ = *image;
    const char* other = std::getenv("VORNALE_CALL_RETURN_ORACLE_TAVREL");
    tavrel_ = other != nullptr ? other : "";
    std::filesystem::copy_file(fixturePath("call_return_oracle/orc.s"), dir_ / "orc.s");
    for (const char* layout : {"msg.scm", "msg.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("recursive_step/") + layout),
                                 dir_ / layout);
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"gorvel", "orc.s"},
          {"morkin", "-o", "orc.elf", "orc.o", "msg.scm", "msg.moddesc"}}) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    std::istringstream names(keyWork);
    for (std::string name; names >> name;) {
      keys_.push_back(osKeyCode(name));
      ASSERT_GE(keys_.back(), 0) << name;
    }
  }

  std::string program() const { return (dir_ / "orc.elf").string(); }

  std::string image_;
  std::string tavrel_;
  std::vector<std::int64_t> keys_;
  const ScratchDirectory dir_{"vornale-oracle-"};
};

TEST_F(OsCallReturnOracle, AStepOverEachCallOfTheSystemsWorkEndsWhereItsActivationComesBack) {
  const Trace trace = recordTrace("", image_, program(), keys_);
  ASSERT_EQ(trace.trouble, "");
  const Oracle oracle(trace, trace.unitStart, trace.unitEnd);
  ASSERT_EQ(oracle.trouble(), "");
  summarize(trace, oracle);
  // The work reaches the module's function and its calls.
  ASSERT_TRUE(std::ranges::any_of(
      oracle.calls(), [&](std::size_t call) { return trace.steps[call].pc >> 12 == 8; }));
  // Every call site the work executes has an activation the trace tells.
  std::set<std::uint32_t> allSites;
  std::set<std::uint32_t> toldSites;
  for (const std::size_t call : oracle.calls()) {
    allSites.insert(siteOf(trace, call));
    if (oracle.verdict(call).how != ComeBack::Undecided)
      toldSites.insert(siteOf(trace, call));
  }
  for (const std::uint32_t site : allSites)
    EXPECT_TRUE(toldSites.contains(site))
        << "no activation of the call at " << siteName(site) << " comes back before the trace ends";

  std::map<std::uint32_t, std::vector<std::size_t>> arrivals;
  for (std::size_t t = 0; t < trace.steps.size(); ++t)
    arrivals[static_cast<std::uint32_t>(trace.bankAt(t, trace.steps[t].pc)) << 16 |
             trace.steps[t].pc]
        .push_back(t);
  const std::vector<std::size_t> chosen = sample(
      trace, oracle, numberFromEnvironment("VORNALE_CALL_RETURN_ORACLE_SAMPLE", 3),
      static_cast<std::uint32_t>(numberFromEnvironment("VORNALE_CALL_RETURN_ORACLE_SEED", 426)),
      onlySite());
  ASSERT_FALSE(chosen.empty());
  // A session ends at its first step that differs; the rest of its chain
  // goes on in a session of its own.
  std::vector<std::vector<std::size_t>> sessions = chains(trace, oracle, chosen);
  std::vector<Stepped> outcomes;
  std::size_t sessionsRun = 0;
  std::size_t reachedAgain = 0;
  {
    std::mutex work;
    std::condition_variable changed;
    std::size_t busy = 0;
    std::vector<std::jthread> runners;
    for (int runner = 0; runner < 4; ++runner)
      runners.emplace_back([&] {
        std::unique_lock lock(work);
        while (true) {
          changed.wait(lock, [&] { return !sessions.empty() || busy == 0; });
          if (sessions.empty())
            return;
          std::vector<std::size_t> chain = std::move(sessions.back());
          sessions.pop_back();
          ++busy;
          ++sessionsRun;
          lock.unlock();
          std::vector<Stepped> stepped =
              replay(tavrel_, image_, program(), keys_, trace, oracle, arrivals, chain);
          lock.lock();
          --busy;
          // A replay that reached a call otherwise than the trace did after
          // the session's earlier stops reaches it again as a session's
          // first: a stop of the debugger can change what the program does
          // after it (the display's registers that the program reads).
          std::size_t done = stepped.size();
          if (!stepped.empty() && stepped.back().after &&
              stepped.back().atCall != pcAndCyclesOf(trace.steps[stepped.back().call])) {
            --done;
            stepped.pop_back();
            ++reachedAgain;
          }
          if (done < chain.size())
            sessions.emplace_back(chain.begin() + static_cast<std::ptrdiff_t>(done), chain.end());
          outcomes.insert(outcomes.end(), stepped.begin(), stepped.end());
          changed.notify_all();
        }
      });
  }
  std::ranges::sort(outcomes, {}, &Stepped::call);
  std::set<std::uint32_t> sites;
  std::size_t differ = 0;
  for (const Stepped& step : outcomes) {
    sites.insert(siteOf(trace, step.call));
    const std::uint64_t atCall = pcAndCyclesOf(trace.steps[step.call]);
    const std::uint64_t expected = pcAndCyclesOf(trace.steps[oracle.verdict(step.call).stop]);
    if (step.atCall == atCall && step.afterStep == expected)
      continue;
    ++differ;
    ADD_FAILURE() << fmt::format(
        "nexti over the call at {} ({} of the trace{}): {}; the trace's activation comes back "
        "{}, where the step should stop: {}",
        siteName(siteOf(trace, step.call)), pcAndCyclesText(atCall),
        step.after ? fmt::format(", after the step over {} in its session",
                                 pcAndCyclesText(pcAndCyclesOf(trace.steps[*step.after])))
                   : std::string(", its session's first"),
        step.atCall != atCall
            ? (step.atCall ? "the replay reached " + pcAndCyclesText(*step.atCall) + " instead"
                           : std::string("the replay did not reach it"))
            : (step.afterStep ? "stopped at " + pcAndCyclesText(*step.afterStep)
                              : std::string("did not stop")),
        shapeOf(trace, oracle, step.call), pcAndCyclesText(expected));
  }
  std::cout << fmt::format("{} activations at {} call sites stepped over in {} sessions ({} "
                           "reached again in a session of their own), {} differ\n",
                           chosen.size(), sites.size(), sessionsRun, reachedAgain, differ);
  if (!onlySite()) {
    EXPECT_EQ(sites, toldSites) << "every call site the trace tells is stepped over";
  }
}

} // namespace
} // namespace os_call_return_oracle_test
} // namespace vornale::e2e
