// The machine interface on the demo's program as an IDE drives it, its
// lines written in one go: every line gets one result record under its
// token, a run's `*running` comes before the next line's answer, every
// spelling of an interrupt reaches a running script, a command that a
// script added is known to the next call, and the inferior exists before
// its program runs. A seeded generator checks the same invariants over
// random sequences of lines.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace mi_session_order_test {
namespace {

using Strings = std::vector<std::string>;

// One line of the output that a client pairs or waits for: a result
// record with its token (none when the line has no digits), or an async
// record.
struct Record {
  std::optional<long> token;
  // "done", "running", "error", "exit" for a result record; "*running",
  // "*stopped" for an async one.
  std::string kind;
  std::string line;
};

std::vector<Record> recordsOf(const std::string& out) {
  std::vector<Record> records;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("*running") || line.starts_with("*stopped")) {
      records.push_back({std::nullopt, line.substr(0, 8), line});
      continue;
    }
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      ++digits;
    if (digits >= line.size() || line[digits] != '^')
      continue;
    const std::size_t end = line.find(',', digits);
    const std::optional<long> token =
        digits == 0 ? std::nullopt : std::optional<long>(std::stol(line.substr(0, digits)));
    records.push_back(
        {token,
         line.substr(digits + 1, end == std::string::npos ? std::string::npos : end - digits - 1),
         line});
  }
  return records;
}

bool isResult(const Record& record) { return !record.kind.starts_with("*"); }

bool isResultLine(const std::string& line) {
  const std::vector<Record> records = recordsOf(line);
  return !records.empty() && isResult(records.front());
}

// What a client relies on, over the records of a whole session whose
// tokened lines were written in `tokens` order (`overtaking` may be
// answered before lines written ahead of them): one result record per
// token, in that order; a `*running` after every `^running` before the
// next result record; no `*stopped` without a run; the last record the
// exit's. With `nested`, the number of lines that run an MI line of their
// own under no token (`-interpreter-exec mi "..."`): one untokened result
// record for each, and none else. Each broken rule is one message.
Strings brokenRules(const std::string& out, const std::vector<long>& tokens,
                    const std::set<long>& overtaking,
                    std::optional<std::size_t> nested = std::nullopt) {
  Strings broken;
  const std::vector<Record> records = recordsOf(out);
  if (nested) {
    const auto untokened = static_cast<std::size_t>(std::ranges::count_if(
        records, [](const Record& record) { return isResult(record) && !record.token; }));
    if (untokened != *nested)
      broken.push_back(std::to_string(untokened) + " untokened result records for " +
                       std::to_string(*nested) + " nested MI lines");
  }
  std::vector<long> answered;
  for (const Record& record : records)
    if (isResult(record) && record.token && !overtaking.contains(*record.token))
      answered.push_back(*record.token);
  std::vector<long> inOrder;
  for (const long token : tokens)
    if (!overtaking.contains(token))
      inOrder.push_back(token);
  if (answered != inOrder)
    broken.push_back("the tokened result records are not one per line in line order");
  for (const long token : overtaking) {
    std::size_t count = 0;
    for (const Record& record : records)
      count += isResult(record) && record.token == token ? 1 : 0;
    if (count != 1)
      broken.push_back("line " + std::to_string(token) + " has " + std::to_string(count) +
                       " result records");
  }
  // A run that is told and not yet stopped.
  bool running = false;
  for (std::size_t at = 0; at < records.size(); ++at) {
    const Record& record = records[at];
    if (record.kind == "*running")
      running = true;
    else if (record.kind == "*stopped") {
      if (!running)
        broken.push_back("a *stopped without its run: " + record.line);
      running = false;
    } else if (record.kind == "running") {
      std::size_t next = at + 1;
      while (next < records.size() && records[next].kind != "*running" && !isResult(records[next]))
        ++next;
      if (next == records.size() || records[next].kind != "*running")
        broken.push_back("no *running between " + record.line + " and the next answer");
    }
  }
  if (records.empty() || records.back().kind != "exit" || records.back().token != tokens.back())
    broken.push_back("the session does not end with the exit's record");
  return broken;
}

std::size_t resultsUnder(const std::vector<Record>& records, std::optional<long> token) {
  std::size_t count = 0;
  for (const Record& record : records)
    count += isResult(record) && record.token == token ? 1 : 0;
  return count;
}

// The result record under the token, or a note that none came.
std::string resultUnder(const std::vector<Record>& records, long token) {
  for (const Record& record : records)
    if (isResult(record) && record.token == token)
      return record.line;
  return "(no result record under " + std::to_string(token) + ")";
}

// The number of a display's console-stream record ("~\"2: count = 5\n\""),
// none for any other line.
std::optional<int> displayNumber(const std::string& line) {
  if (!line.starts_with("~\""))
    return std::nullopt;
  std::size_t digits = 2;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
    ++digits;
  if (digits == 2 || line.compare(digits, 9, ": count =") != 0)
    return std::nullopt;
  return std::stoi(line.substr(2, digits - 2));
}

// The rules of a stop's actions, over a session's output, each broken one
// a message: each display of a stop comes between the run's `*running` and
// the stop's `*stopped` (once a display exists, every stop shows it there,
// and after a `*stopped` only a new display's first showing comes before
// the next run); a list's output (`listMarker`, a console-stream record)
// comes after the `*stopped` of a breakpoint's hit and before the next run;
// no thread stops after its `=thread-exited` (until a new run's thread is
// created with its number, as GDB numbers them), and no stop's displays run on
// a program that a kill took. A line that edits the breakpoints, taken
// while the program ran and carried out after a stop came, tells that stop
// first: then the stop's displays come after its `*stopped` and the line's
// result record.
Strings brokenStopActions(const std::string& out, const std::string& listMarker) {
  Strings broken;
  std::istringstream lines(out);
  std::string line;
  // The newest display number seen, and the one seen before the last run.
  int newest = 0;
  int beforeRun = 0;
  bool running = false;
  bool shownInRun = false;
  std::string lastRunRecord;
  // The threads whose `=thread-exited` came: none of them stops again.
  std::set<std::string> exited;
  // A stop without its displays before it, until they come after a result
  // record.
  std::optional<std::string> displaysOwed;
  // The displays of a stop that an edit told first: once a stop is told
  // while displays exist, they may come in one batch after a result record.
  enum class Trailing { Closed, AwaitingResult, Armed, InBatch };
  Trailing trailing = Trailing::Closed;
  const auto settleOwed = [&] {
    if (displaysOwed)
      broken.push_back("no display before " + *displaysOwed);
    displaysOwed.reset();
  };
  while (std::getline(lines, line)) {
    const std::optional<int> number = displayNumber(line);
    if (trailing == Trailing::InBatch && !number)
      trailing = Trailing::Closed;
    if (line.starts_with("*running")) {
      settleOwed();
      trailing = Trailing::Closed;
      running = true;
      shownInRun = false;
      beforeRun = newest;
      lastRunRecord = line;
    } else if (line.starts_with("*stopped")) {
      settleOwed();
      if (beforeRun > 0 && !shownInRun)
        displaysOwed = line;
      trailing = newest > 0 ? Trailing::AwaitingResult : Trailing::Closed;
      const std::size_t named = line.find(",thread-id=\"");
      if (named != std::string::npos &&
          exited.contains(line.substr(named + 12, line.find('"', named + 12) - named - 12)))
        broken.push_back("a stop of a thread that exited: " + line);
      running = false;
      lastRunRecord = line;
    } else if (line.starts_with("=thread-exited,id=\"")) {
      exited.insert(line.substr(19, line.find('"', 19) - 19));
    } else if (line.starts_with("=thread-created,id=\"")) {
      exited.erase(line.substr(20, line.find('"', 20) - 20));
    } else if (line == "~\"no active auto-display expressions\\n\"") {
      // A stop's displays ran on no program: a kill or a restart took the
      // program, and the stop's actions were not dropped with it.
      broken.push_back("displays of a killed program's stop: " + line);
    } else if (number) {
      if (running)
        shownInRun = true;
      else if (trailing == Trailing::Armed || trailing == Trailing::InBatch) {
        displaysOwed.reset();
        trailing = Trailing::InBatch;
      } else if (*number <= newest)
        broken.push_back("a display after its stop's *stopped: " + line);
      newest = std::max(newest, *number);
    } else if (isResultLine(line)) {
      if (trailing == Trailing::AwaitingResult)
        trailing = Trailing::Armed;
    } else if (line == listMarker &&
               !lastRunRecord.starts_with("*stopped,reason=\"breakpoint-hit\"")) {
      broken.push_back("a list's output after " +
                       (lastRunRecord.empty() ? std::string("no stop") : lastRunRecord));
    }
  }
  settleOwed();
  return broken;
}

// The rules' own edge: displays after a `*stopped` are a stop told first
// by an edit only when the edit's result record comes between.
TEST(MIStopActionRules, DisplaysAfterAStopStandOnlyBehindAResultRecord) {
  const std::string run = "*running,thread-id=\"all\"\n";
  const std::string stop = "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"\n";
  const std::string shown = "~\"1: count = 3\\n\"\n~\"2: count = 3\\n\"\n";
  const std::string before = run + shown + stop + run + shown + stop;
  EXPECT_EQ(brokenStopActions(before, ""), Strings{});
  EXPECT_EQ(brokenStopActions(before + run + stop + "7^done\n" + shown, ""), Strings{});
  EXPECT_EQ(brokenStopActions(before + run + stop + shown, ""),
            (Strings{"a display after its stop's *stopped: ~\"1: count = 3\\n\"",
                     "a display after its stop's *stopped: ~\"2: count = 3\\n\"",
                     "no display before " + stop.substr(0, stop.size() - 1)}));
  EXPECT_EQ(brokenStopActions(before + run + stop + "7^done\n" + run + shown + stop, ""),
            Strings{"no display before " + stop.substr(0, stop.size() - 1)});
  // One batch only, and also for a display first shown in the stop's run.
  EXPECT_EQ(brokenStopActions(before + run + stop + "7^done\n" + shown + "8^done\n" + shown, ""),
            (Strings{"a display after its stop's *stopped: ~\"1: count = 3\\n\"",
                     "a display after its stop's *stopped: ~\"2: count = 3\\n\""}));
  const std::string first = "~\"1: count = 0\\n\"\n";
  EXPECT_EQ(brokenStopActions(run + first + stop + "8^done\n" + first, ""), Strings{});
}

// A thread that exited stops no more, until a new run's thread is created
// with its number.
TEST(MIStopActionRules, AThreadThatExitedStopsOnlyOnceItsNumberIsCreatedAgain) {
  const std::string run = "*running,thread-id=\"all\"\n";
  const std::string stop =
      "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",thread-id=\"1\",stopped-threads=\"all\"";
  const std::string exited = "=thread-exited,id=\"1\",group-id=\"1\"\n";
  const std::string created = "=thread-created,id=\"1\",group-id=\"2\"\n";
  EXPECT_EQ(brokenStopActions(run + stop + "\n" + exited + created + run + stop + "\n", ""),
            Strings{});
  EXPECT_EQ(brokenStopActions(run + stop + "\n" + exited + run + stop + "\n", ""),
            Strings{"a stop of a thread that exited: " + stop});
}

// What the run records of a session told last of its thread: nothing yet
// (or its thread exited), that it runs, or that it stopped.
enum class Told { Nothing, Running, Stopped };

// Takes one output line into `told`, and a stop's record into `stop`;
// whether the line was a run record.
bool followRunRecords(const std::string& line, Told& told, std::string& stop) {
  if (line.starts_with("*running"))
    told = Told::Running;
  else if (line.starts_with("*stopped")) {
    told = Told::Stopped;
    stop = line;
  } else if (line.starts_with("=thread-exited"))
    told = Told::Nothing;
  else
    return false;
  return true;
}

// The answers of the views (the thread listings and the frame commands)
// against the state the records told last, each broken rule a message: a
// view answered after a `*running` and before the next `*stopped` reads the
// thread running ("Selected thread is running.", `state="running"`); one
// answered after a `*stopped` reads it stopped there, its innermost frame
// at the stop's address. The tokens are those of the view lines.
Strings brokenViews(const std::string& out, const std::set<long>& views) {
  Strings broken;
  Told told = Told::Nothing;
  std::string stopRecord;
  // The address of the first frame in the line; none without a frame.
  const auto frameAddress = [](const std::string& line) {
    const std::size_t frame = line.find("frame={");
    const std::size_t at = frame == std::string::npos ? frame : line.find("addr=\"", frame);
    if (at == std::string::npos)
      return std::string();
    const std::size_t from = at + 6;
    return line.substr(from, line.find('"', from) - from);
  };
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (followRunRecords(line, told, stopRecord))
      continue;
    const std::string stopAddress = frameAddress(stopRecord);
    const std::vector<Record> records = recordsOf(line);
    if (records.empty() || !isResult(records.front()) || !records.front().token ||
        !views.contains(*records.front().token))
      continue;
    const bool running =
        line.find("^error,msg=\"Selected thread is running.\"") != std::string::npos ||
        line.find("state=\"running\"") != std::string::npos;
    const bool stopped = line.find("state=\"stopped\"") != std::string::npos ||
                         (line.find("^done,") != std::string::npos &&
                          line.find("^done,threads=") == std::string::npos &&
                          line.find("^done,groups=") == std::string::npos);
    if (running && told != Told::Running)
      broken.push_back("read running after the stop was told: " + line);
    if (stopped && told != Told::Stopped)
      broken.push_back("read stopped while the records say running: " + line);
    const std::string innermost = frameAddress(line);
    if (stopped && told == Told::Stopped && !innermost.empty() && innermost != stopAddress)
      broken.push_back("frame 0 at " + innermost + " after a stop at " + stopAddress + ": " + line);
  }
  return broken;
}

// The rules' own edge: a view's reading against the records before it.
TEST(MIViewRules, AViewReadsTheStateLastTold) {
  const std::string run = "*running,thread-id=\"all\"\n";
  const std::string stop =
      "*stopped,reason=\"breakpoint-hit\",frame={level=\"0\",addr=\"0x000c\",func=\"bump\"}\n";
  const std::string refused = "^error,msg=\"Selected thread is running.\"\n";
  const std::string depth = "^done,depth=\"2\"\n";
  const std::string frames = "^done,stack=[frame={level=\"0\",addr=\"0x0009\",func=\"LOOP\"}]\n";
  EXPECT_EQ(brokenViews(run + "3" + refused + stop + "4" + depth, {3, 4}), Strings{});
  EXPECT_EQ(
      brokenViews(run + "3" + depth + stop, {3}),
      Strings{"read stopped while the records say running: 3" + depth.substr(0, depth.size() - 1)});
  EXPECT_EQ(
      brokenViews(run + stop + "3" + refused, {3}),
      Strings{"read running after the stop was told: 3" + refused.substr(0, refused.size() - 1)});
  EXPECT_EQ(
      brokenViews(run + stop + "3" + frames, {3}),
      Strings{"frame 0 at 0x0009 after a stop at 0x000c: 3" + frames.substr(0, frames.size() - 1)});
  EXPECT_EQ(brokenViews(run + "3" + depth + stop, {4}), Strings{});
}

// The readers of the pc that the register rows write behind a line that
// moves the program, by the last digit of their token; 5 is a script's.
enum class PcReader {
  Evaluate = 1,
  RegisterValues = 2,
  ObjectUpdate = 3,
  ConsolePrint = 4,
  ConsoleDisassemble = 6,
  DataDisassemble = 7
};

// The number in a text of hexadecimal digits after "0x"; none without one.
std::optional<long> hexAfter(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before + "0x");
  if (at == std::string::npos)
    return std::nullopt;
  return std::stol(text.substr(at + before.size() + 2), nullptr, 16);
}

// The answers of the register reads against the records told before each,
// each broken rule a message. A read answered after a `*running` (or its
// run's `^running`) and before the next `*stopped` is refused: "Selected
// thread is running.", an object update that changes nothing. One answered
// after a `*stopped` gives that stop's pc (its frame's address); an object
// update then shows the pc when it moved from the object's last value. A
// script's read, which prints "LUA" and its pc after its answer, gives the
// pc of a stop told since the last `^running` before its print, or
// "refused". A disassembly's pc is the address of its one line. The readers
// are those whose tokens are 10 or more, the object the one a `-var-create`
// made last.
Strings brokenRegisterReads(const std::string& out) {
  Strings broken;
  Told told = Told::Nothing;
  std::string stopRecord;
  long stopPc = -1;
  std::vector<long> stopsSinceRun;
  std::optional<long> objectPc;
  std::optional<long> printedPc;
  std::optional<long> disassembledPc;
  const std::string refusal = "^error,msg=\"Selected thread is running.\"";
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (followRunRecords(line, told, stopRecord)) {
      if (line.starts_with("*stopped")) {
        stopPc = hexAfter(line, "frame={level=\"0\",addr=\"").value_or(-1);
        stopsSinceRun.push_back(stopPc);
      }
      continue;
    }
    if (line.starts_with("~\"LUA ")) {
      const std::optional<long> pc = hexAfter(line, "LUA ");
      if (pc ? std::ranges::find(stopsSinceRun, *pc) == stopsSinceRun.end()
             : !line.starts_with("~\"LUA refused\\n\""))
        broken.push_back("a script read no stop's pc: " + line);
      continue;
    }
    if (line.starts_with("~\"(void*) $")) {
      printedPc = hexAfter(line, "= ");
      continue;
    }
    if (line.starts_with("~\"0x")) {
      disassembledPc = hexAfter(line, "~\"");
      continue;
    }
    const std::vector<Record> records = recordsOf(line);
    if (records.empty() || !isResult(records.front()) || !records.front().token)
      continue;
    const long token = *records.front().token;
    if (records.front().kind == "running") {
      told = Told::Running;
      stopsSinceRun.clear();
      continue;
    }
    if (line.find("^done,name=") != std::string::npos)
      objectPc = hexAfter(line, "value=\"");
    const long digit = token % 10;
    if (token < 10 || digit < 1 || digit == 5 || digit > 7) {
      disassembledPc.reset();
      continue;
    }
    const auto reader = static_cast<PcReader>(digit);
    const bool unchanged = line.ends_with("^done,changelist=[]");
    std::optional<long> pc;
    if (reader == PcReader::ConsolePrint && line.ends_with("^done"))
      pc = printedPc;
    else if (reader == PcReader::ConsoleDisassemble && line.ends_with("^done"))
      pc = disassembledPc;
    else if (reader == PcReader::RegisterValues)
      pc = hexAfter(line, "register-values=[{number=\"0\",value=\"");
    else if (reader == PcReader::DataDisassemble)
      pc = hexAfter(line, "asm_insns=[{address=\"");
    else if (!unchanged)
      pc = hexAfter(line, "value=\"");
    printedPc.reset();
    disassembledPc.reset();
    const bool refused = line.ends_with(refusal) && reader != PcReader::ObjectUpdate;
    if (!pc && !refused && !(unchanged && reader == PcReader::ObjectUpdate)) {
      broken.push_back("an answer of no kind known: " + line);
      continue;
    }
    if (refused && told != Told::Running)
      broken.push_back("refused after the stop was told: " + line);
    if (unchanged && told == Told::Stopped && objectPc != stopPc)
      broken.push_back("no change after a stop that moved the pc: " + line);
    if (pc && told != Told::Stopped)
      broken.push_back("a pc while the records say running: " + line);
    else if (pc && *pc != stopPc)
      broken.push_back("a pc other than the stop's: " + line);
    if (pc && reader == PcReader::ObjectUpdate)
      objectPc = pc;
  }
  return broken;
}

// The rules' own edges: each reader's answer against the records before it.
TEST(MIRegisterReadRules, AReadGivesThePcOfTheStopLastToldOrIsRefusedBeforeIt) {
  const std::string run = "10^running\n*running,thread-id=\"all\"\n";
  const std::string stop = "*stopped,reason=\"end-stepping-range\",frame={level=\"0\",addr="
                           "\"0x000e\",func=\"bump\"}\n";
  const std::string refused = "^error,msg=\"Selected thread is running.\"\n";
  const std::string object = "9^done,name=\"v\",numchild=\"0\",value=\"0x000c\"\n";
  const std::string unchanged = "13^done,changelist=[]\n";
  const std::string moved = "13^done,changelist=[{name=\"v\",value=\"0x000e\"}]\n";
  const std::string printed = "~\"(void*) $1 = 0x000e\\n\"\n14^done\n";
  const std::string values = "12^done,register-values=[{number=\"0\",value=\"0xe\"}]\n";
  const std::string disassembled = "~\"0x000e              dadd=c\\n\"\n16^done\n";
  const std::string instructions = "17^done,asm_insns=[{address=\"0x000e\",inst=\"dadd=c\"}]\n";
  EXPECT_EQ(brokenRegisterReads(object + run + "11" + refused + "12" + refused + unchanged + "14" +
                                refused + "16" + refused + "17" + refused +
                                "~\"LUA refused\\n\"\n" + stop + "11^done,value=\"0x000e\"\n" +
                                values + moved + printed + disassembled + instructions +
                                "~\"LUA 0x000e\\n\"\n"),
            Strings{});
  EXPECT_EQ(brokenRegisterReads(run + "~\"0x000c              ldi     192\\n\"\n16^done\n"),
            Strings{"a pc while the records say running: 16^done"});
  EXPECT_EQ(brokenRegisterReads(run + stop + "~\"0x000c bump         ldi     192\\n\"\n16^done\n" +
                                "17^done,asm_insns=[{address=\"0x000c\",inst=\"ldi     192\"}]\n"),
            (Strings{"a pc other than the stop's: 16^done",
                     "a pc other than the stop's: 17^done,asm_insns=[{address=\"0x000c\",inst="
                     "\"ldi     192\"}]"}));
  EXPECT_EQ(brokenRegisterReads(run + stop + "11" + refused),
            Strings{"refused after the stop was told: 11" + refused.substr(0, refused.size() - 1)});
  EXPECT_EQ(brokenRegisterReads(run + "11^done,value=\"0x000c\"\n"),
            Strings{"a pc while the records say running: 11^done,value=\"0x000c\""});
  EXPECT_EQ(brokenRegisterReads(run + stop + "~\"(void*) $1 = 0x000c\\n\"\n14^done\n"),
            Strings{"a pc other than the stop's: 14^done"});
  EXPECT_EQ(brokenRegisterReads(object + run + stop + unchanged),
            Strings{"no change after a stop that moved the pc: " +
                    unchanged.substr(0, unchanged.size() - 1)});
  EXPECT_EQ(brokenRegisterReads(run + stop + "~\"LUA 0x000c\\n\"\n"),
            Strings{"a script read no stop's pc: ~\"LUA 0x000c\\n\""});
  EXPECT_EQ(brokenRegisterReads(run + stop + "11^error,msg=\"No symbol\"\n"),
            Strings{"an answer of no kind known: 11^error,msg=\"No symbol\""});
}

class MIDemoSession : public ::testing::Test {
protected:
  void SetUp() override { program_ = buildDemoProgram(home_); }

  // An MI session on the demo, its lines written as each awaits.
  Outcome session(const std::vector<InputLine>& lines) const {
    return runPaced({home_,
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                     lines,
                     std::chrono::seconds(30)});
  }

  const ScratchDirectory home_{"tavrel-home"};
  std::string program_;
};

// The lines that bring the program into a state, and what the line under
// test waits for: nothing before a run, the run's stop at bump, or its
// `*running`.
struct ProgramState {
  std::string name;
  std::vector<InputLine> lines;
  std::string awaited;
};

const std::vector<ProgramState> programStates = {
    {"no run", {}, ""},
    {"stopped", {{"1-break-insert bump"}, {"2-exec-run"}}, "*stopped"},
    {"running", {{"2-exec-run"}}, "*running"},
};

// A run-control command in each of its MI spellings, and the class of its
// one answer in each state, as GDB 13 answers: a refused continue or step
// is an error, an interrupt of a program at rest is done.
struct RunControl {
  std::string console;
  std::string mi;
  std::string noRun;
  std::string stopped;
  std::string running;
};

const std::vector<RunControl> runControls = {
    {"continue", "-exec-continue", "error", "running", "error"},
    {"interrupt", "-exec-interrupt", "done", "done", "done"},
    {"step", "-exec-step", "error", "running", "error"},
    {"next", "-exec-next", "error", "running", "error"},
    {"stepi", "-exec-step-instruction", "error", "running", "error"},
    {"nexti", "-exec-next-instruction", "error", "running", "error"},
    {"run", "-exec-run", "running", "running", "running"},
};

TEST_F(MIDemoSession, EveryRunControlLineGetsOneResultRecordUnderItsToken) {
  for (const ProgramState& state : programStates)
    for (const RunControl& command : runControls) {
      const std::string& expected = state.name == "no run"    ? command.noRun
                                    : state.name == "stopped" ? command.stopped
                                                              : command.running;
      const struct {
        std::string form;
        std::string line;
        // The inner line of a nested one answers without a token.
        bool nested;
      } forms[] = {
          {"MI", "50" + command.mi, false},
          {"bare", "50" + command.console, false},
          {"console", "50-interpreter-exec console " + command.console, false},
          {"nested", "50-interpreter-exec mi \"-interpreter-exec console " + command.console + "\"",
           true},
      };
      for (const auto& form : forms) {
        SCOPED_TRACE(state.name + ", " + form.line);
        std::vector<InputLine> lines = state.lines;
        lines.push_back({form.line, state.awaited});
        lines.push_back({"60-data-evaluate-expression 6*7"});
        lines.push_back({"99-gdb-exit"});
        const Outcome outcome = session(lines);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::vector<Record> records = recordsOf(outcome.out);
        ASSERT_EQ(resultsUnder(records, 50), 1u) << outcome.out;
        ASSERT_EQ(resultsUnder(records, 60), 1u) << outcome.out;
        ASSERT_EQ(resultsUnder(records, std::nullopt), form.nested ? 1u : 0u) << outcome.out;
        for (const Record& record : records) {
          if (!isResult(record))
            continue;
          if (record.token == 50) {
            EXPECT_EQ(record.kind, form.nested ? "done" : expected) << outcome.out;
          } else if (!record.token) {
            EXPECT_EQ(record.kind, expected) << outcome.out;
          }
        }
        EXPECT_NE(outcome.out.find("60^done,value=\"42\""), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
      }
    }
}

// A run's `*running` comes right behind its `^running`, before the answer
// of the next line, whatever starts the run and whatever else runs on the
// machine; a script's run is told before the script goes on.
TEST_F(MIDemoSession, ARunIsToldBeforeTheNextLinesAnswer) {
  home_.write("run.lua", "local db = require \"db\"\n"
                         "db:consoleCommand(\"run\")\n"
                         "print(\"run.lua ran\")\n");
  const std::vector<InputLine> atBump = {{"1-break-insert bump"}, {"2-exec-run"}};
  const std::vector<InputLine> after = {{"10-thread-info"},
                                        {"11-data-evaluate-expression 6*7"},
                                        {"12-exec-interrupt"},
                                        {"13-gdb-exit"}};
  const struct {
    std::string what;
    std::vector<InputLine> before;
    InputLine start;
    std::vector<long> tokens;
  } rows[] = {
      {"-exec-run", {}, {"3-exec-run"}, {3}},
      {"-exec-continue", atBump, {"3-exec-continue", "*stopped"}, {1, 2, 3}},
      {"-exec-step", atBump, {"3-exec-step", "*stopped"}, {1, 2, 3}},
      {"-exec-next", atBump, {"3-exec-next", "*stopped"}, {1, 2, 3}},
      {"console continue", atBump, {"3-interpreter-exec console continue", "*stopped"}, {1, 2, 3}},
      {"a script's run", {}, {"3-interpreter-exec console \"source run.lua\""}, {3}},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<InputLine> lines = row.before;
      lines.push_back(row.start);
      lines.insert(lines.end(), after.begin(), after.end());
      std::vector<long> tokens = row.tokens;
      tokens.insert(tokens.end(), {10, 11, 12, 13});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, tokens, {12}), Strings{}) << outcome.out;
      if (row.what == "a script's run") {
        const std::size_t told = outcome.out.find("*running");
        EXPECT_LT(told, outcome.out.find("~\"run.lua ran\\n\"")) << outcome.out;
        EXPECT_LT(told, outcome.out.find("3^done")) << outcome.out;
      }
    }
}

// Whichever way the MI spells an interrupt, however nested, it ends a
// script that runs on, and the line after it is answered.
TEST_F(MIDemoSession, EverySpellingOfAnInterruptEndsALoopingScript) {
  home_.write("loop.lua", "print('looping') io.stdout:flush()\nwhile true do end\n");
  for (const std::string interrupt :
       {"2-exec-interrupt", "2-exec-interrupt --all", "2interrupt",
        "2-interpreter-exec console interrupt", "2-interpreter-exec mi \"-exec-interrupt\"",
        "2-interpreter-exec console \"interpreter-exec mi \\\"-exec-interrupt\\\"\"",
        "2-interpreter-exec mi \"-interpreter-exec console interrupt\""}) {
    SCOPED_TRACE(interrupt);
    const Outcome outcome = session({{"1-interpreter-exec console \"source loop.lua\""},
                                     {interrupt, "looping"},
                                     {"3-data-evaluate-expression 6*7"},
                                     {"4-gdb-exit"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("1^error,msg=\"interrupted Lua instance 1\""), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("3^done,value=\"42\""), std::string::npos) << outcome.out;
    EXPECT_EQ(resultsUnder(recordsOf(outcome.out), 2), 1u) << outcome.out;
  }
}

// An interrupt spelt for the console that meets a stop whose list prints
// and does not resume the program is answered once, as GDB answers it: a
// nested one's own MI line once too, under no token, then the line. The
// client writes it once the stop shows, while the list's prints run; the
// line after it is answered. Twenty sessions of each, a dozen at a time
// beside busy threads.
TEST_F(MIDemoSession, AConsoleInterruptAtAStopWhoseListStaysIsAnsweredOnce) {
  const struct {
    std::string line;
    std::size_t nested;
  } rows[] = {
      {"105-interpreter-exec console \"interrupt\"", 0},
      {"105interrupt", 0},
      {"105-interpreter-exec console interrupt", 0},
      {"105-interpreter-exec console \"interpreter-exec console interrupt\"", 0},
      {"105-interpreter-exec mi \"-interpreter-exec console \\\"interrupt\\\"\"", 1},
      {"105-interpreter-exec mi \"-interpreter-exec console interrupt\"", 1},
      {"105-exec-interrupt", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::vector<Outcome> outcomes = runSideBySide(20, 12, [&](int) {
      const ScratchDirectory home("tavrel-home");
      std::vector<InputLine> lines = {{"100-break-insert bump"}, {"102commands 1"}};
      for (int print = 1; print <= 20; ++print)
        lines.push_back({"print " + std::to_string(print)});
      lines.insert(lines.end(), {{"print 1102"},
                                 {"end"},
                                 {"103-exec-run"},
                                 {row.line, "*stopped"},
                                 // The list's last print may come before the
                                 // interrupt is written.
                                 {.line = "106-data-evaluate-expression 6*7",
                                  .awaited = "~\"(int) $21 = 1102\\n\"",
                                  .awaitedTimes = 1},
                                 {"999-gdb-exit", "106^"}});
      return runPaced({home,
                       {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_},
                       std::move(lines)});
    });
    for (const Outcome& outcome : outcomes) {
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {100, 102, 103, 105, 106, 999}, {105}, row.nested),
                Strings{})
          << outcome.out;
      EXPECT_EQ(resultUnder(recordsOf(outcome.out), 106), "106^done,value=\"42\"") << outcome.out;
    }
  }
}

// A command that a script added is known to the very next Lua call, be it
// added by a script that the call's script sourced and that has ended, or
// by the calling script itself; whatever else runs on the machine.
TEST_F(MIDemoSession, AScriptsAddedCommandIsKnownToTheNextCall) {
  home_.write("sleepcmd.lua", "local db = require \"db\"\n"
                              "os.execute(\"sleep 0.3\")\n"
                              "db:addCommand(\"hello\", function() print(\"hi\") end)\n");
  const struct {
    std::string what;
    std::string script;
  } rows[] = {
      {"through db.miCommand", "local db = require \"db\"\n"
                               "db.miCommand('-interpreter-exec console \"source sleepcmd.lua\"')\n"
                               "db.miCommand('-interpreter-exec console \"hello\"')\n"},
      {"through db:consoleCommand", "local db = require \"db\"\n"
                                    "db:consoleCommand(\"source sleepcmd.lua\")\n"
                                    "db:consoleCommand(\"hello\")\n"},
      {"added by the caller", "local db = require \"db\"\n"
                              "db:addCommand(\"hello\", function() print(\"hi\") end)\n"
                              "db.miCommand('-interpreter-exec console \"hello\"')\n"},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      home_.write("caller.lua", row.script);
      const Outcome outcome =
          session({{"1-interpreter-exec console \"source caller.lua\""}, {"2-gdb-exit"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_NE(outcome.out.find("~\"hi\\n\""), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("1^done\n"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("undefined command"), std::string::npos) << outcome.out;
    }
}

// The inferior i1 is there from the start, as in GDB: an interrupt of its
// threads and the listing of thread groups answer before a run as after.
TEST_F(MIDemoSession, TheInferiorAnswersBeforeAndAfterARun) {
  const Outcome outcome = session({{"1-list-thread-groups"},
                                   {"2-exec-interrupt --thread-group i1"},
                                   {"3-break-insert bump"},
                                   {"4-exec-run"},
                                   {"5-exec-interrupt --thread-group i1", "*stopped"},
                                   {"6-list-thread-groups"},
                                   {"7-gdb-exit"}});
  ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  EXPECT_NE(outcome.out.find("1^done,groups=[{id=\"i1\",type=\"process\"}]\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("2^done\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("5^done\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("6^done,groups=[{id=\"1\",type=\"process\""), std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
}

// Each spelling of a run and of its resume from a stop, under tokens 4
// and 5.
struct RunSpelling {
  std::string what;
  std::string run;
  std::string resume;
};

const std::vector<RunSpelling> runSpellings = {
    {"MI run and continue", "4-exec-run", "5-exec-continue"},
    {"console run and continue", "4-interpreter-exec console run",
     "5-interpreter-exec console continue"},
    {"bare run and continue", "4run", "5continue"},
};

// The text of a display as a console-stream record comes before the
// `*stopped` of each stop, after the record before it, as GDB's MI writes
// it; whichever spelling starts and resumes the run, whatever else runs on
// the machine.
TEST_F(MIDemoSession, EachStopShowsTheDisplaysBeforeItsRecord) {
  const BusyThreads busy(3);
  for (const RunSpelling& row : runSpellings)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert bump"},
                                       {"3-interpreter-exec console \"display count\""},
                                       {row.run},
                                       {row.resume, "*stopped"},
                                       {"9-gdb-exit", "*stopped"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 3, 4, 5, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      // The display's first showing answers the display command itself.
      const std::size_t answered = out.find("3^done");
      const std::size_t first = out.find("*stopped");
      ASSERT_NE(first, std::string::npos) << out;
      const std::size_t second = out.find("*stopped", first + 1);
      ASSERT_NE(second, std::string::npos) << out;
      const std::size_t atFirst = out.find("~\"1: count = 0\\n\"", answered);
      const std::size_t atSecond = out.find("~\"1: count = 1\\n\"", answered);
      EXPECT_LT(out.find("4^running"), atFirst) << out;
      EXPECT_LT(atFirst, first) << out;
      EXPECT_LT(first, atSecond) << out;
      EXPECT_LT(out.find("5^running"), atSecond) << out;
      EXPECT_LT(atSecond, second) << out;
      // A console line's run tells each stop as text too, before its displays.
      if (!row.run.starts_with("4-exec")) {
        const std::size_t told = out.find("program hit breakpoint 1", answered);
        EXPECT_LT(told, atFirst) << out;
        EXPECT_LT(out.find("program hit breakpoint 1", told + 1), atSecond) << out;
      }
    }
}

// A continue that a client sends while the program runs may reach the
// debugger only once the program has stopped, before the stop's displays
// are shown: the stop's `*stopped` is told before the continue's
// `^running` all the same, so that every stop follows its run and the next
// run follows the stop. Another line in its place keeps the rules too.
TEST_F(MIDemoSession, ARunSentBeforeAStopIsToldAfterItsRecord) {
  const BusyThreads busy(3);
  for (const std::string resume : {"4-exec-continue", "4-data-evaluate-expression 6*7"})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(resume + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert bump"},
                                       {"2-interpreter-exec console \"display count\""},
                                       {"3-exec-run"},
                                       {resume},
                                       {"9-gdb-exit", "4^"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 3, 4, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      // Accepted, the continue comes after the stop it resumes from.
      if (const std::size_t resumed = out.find("4^running"); resumed != std::string::npos) {
        EXPECT_LT(out.find("*stopped"), resumed) << out;
      }
    }
}

// A restart that comes while a step of the program is on its way kills
// that program: the stop that the step would have given is not told after
// the new run's start, whose own stop at bump, of the new program's thread
// (thread 1 again, in group 2), comes next.
TEST_F(MIDemoSession, ARestartTellsNoStopOfTheProgramItKilled) {
  const BusyThreads busy(3);
  const std::string hit = "*stopped,reason=\"breakpoint-hit\"";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome =
        session({{"1-break-insert bump"},
                 {"2-exec-run"},
                 {"3-exec-step", "*stopped"},
                 {"4-exec-run"},
                 {.line = "9-gdb-exit", .awaited = hit, .awaitedTimes = 2}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    const std::size_t restarted = out.find("4^running");
    ASSERT_NE(restarted, std::string::npos) << out;
    const std::size_t created = out.find("=thread-created,id=\"1\",group-id=\"2\"");
    ASSERT_NE(created, std::string::npos) << out;
    const std::size_t stop = out.find("*stopped", restarted);
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_GT(stop, created) << out;
    const std::string told = out.substr(stop, out.find('\n', stop) - stop);
    EXPECT_TRUE(told.starts_with(hit)) << out;
    EXPECT_NE(told.find("thread-id=\"1\""), std::string::npos) << out;
  }
}

// The lines of a console `commands` block, read from the MI input: a `~">"`
// before each, the breakpoint told as modified with its new script, then
// the line's done record, as GDB 13 answers.
const std::vector<InputLine> printListOnBump = {{"1-break-insert bump"},
                                                {"2-interpreter-exec console \"commands 1\""},
                                                {"print 100+23"},
                                                {"print 200+34"},
                                                {"end"}};

// A breakpoint's command list runs at each stop after the stop's
// `*stopped` (and after the displays before it), its output console-stream
// records, before the answer of any line that the client sends once it has
// read the stop; whichever spelling starts and resumes the run.
TEST_F(MIDemoSession, EachStopRunsItsCommandListAfterItsRecord) {
  const BusyThreads busy(3);
  for (const RunSpelling& row : runSpellings)
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(row.what + ", round " + std::to_string(round));
      std::vector<InputLine> lines = printListOnBump;
      lines.insert(lines.end(), {{"3-interpreter-exec console \"display count\""},
                                 {row.run},
                                 {row.resume, "*stopped"},
                                 {"6-data-evaluate-expression 6*7", "*stopped"},
                                 {"9-gdb-exit"}});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 3, 4, 5, 6, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      const std::size_t prompt = out.find("~\">\"\n", out.find("1^done"));
      const std::size_t modified = out.find("=breakpoint-modified,bkpt={number=\"1\"");
      ASSERT_NE(modified, std::string::npos) << out;
      EXPECT_NE(out.find("script=[\"print 100+23\",\"print 200+34\"]", modified), std::string::npos)
          << out;
      EXPECT_LT(out.find("~\">\"\n", out.find("~\">\"\n", prompt + 1) + 1), modified) << out;
      EXPECT_LT(modified, out.find("2^done")) << out;
      EXPECT_EQ(out.find("enter commands"), std::string::npos) << out;
      const std::size_t first = out.find("*stopped");
      const std::size_t second = out.find("*stopped", first + 1);
      ASSERT_NE(second, std::string::npos) << out;
      // Each stop's list, in its order, before the next line's answer.
      const std::size_t list[] = {
          out.find("~\"(int) $1 = 123\\n\""), out.find("~\"(int) $2 = 234\\n\""),
          out.find("~\"(int) $3 = 123\\n\""), out.find("~\"(int) $4 = 234\\n\"")};
      EXPECT_LT(out.find("~\"1: count = 0\\n\""), first) << out;
      EXPECT_LT(first, list[0]) << out;
      EXPECT_LT(list[0], list[1]) << out;
      EXPECT_LT(list[1], out.find("5^running")) << out;
      EXPECT_LT(out.find("~\"1: count = 1\\n\""), second) << out;
      EXPECT_LT(second, list[2]) << out;
      EXPECT_LT(list[2], list[3]) << out;
      EXPECT_LT(list[3], out.find("6^done,value=\"42\"")) << out;
    }
}

// What a list does besides printing: `silent` keeps the console's text of
// the stop from showing but not its `*stopped`, which an MI client needs; a
// command that resumes the program ends the list, whose later commands never
// run, and the next stop runs its own.
TEST_F(MIDemoSession, ACommandListIsSilentOrResumesAsGDBsDoes) {
  const BusyThreads busy(3);
  for (const std::string run : {"3-exec-run", "3-interpreter-exec console run"})
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(run + ", round " + std::to_string(round));
      const Outcome outcome = session({{"1-break-insert LOOP"},
                                       {"2-break-insert bump"},
                                       {"4-interpreter-exec console \"commands 1\""},
                                       {"silent"},
                                       {"print count + 100"},
                                       {"continue"},
                                       {"print 99"},
                                       {"end"},
                                       {run},
                                       {"5-data-evaluate-expression count", "bkptno=\"2\""},
                                       {"9-gdb-exit"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 4, 3, 5, 9}, {}), Strings{}) << outcome.out;
      const std::string& out = outcome.out;
      const std::size_t atLoop = out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\"");
      const std::size_t atBump = out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"2\"");
      ASSERT_NE(atLoop, std::string::npos) << out;
      const std::size_t printed = out.find("~\"(int) $1 = 100\\n\"");
      EXPECT_LT(atLoop, printed) << out;
      EXPECT_LT(printed, atBump) << out;
      EXPECT_EQ(out.find("$2 = 99"), std::string::npos) << out;
      EXPECT_EQ(out.find("program hit breakpoint 1"), std::string::npos) << out;
      EXPECT_LT(atBump, out.find("5^done,value=\"1\"")) << out;
    }
}

// A list whose `continue` resumes the program runs at its own stop, before
// the kernel takes the steps that the client wrote blind behind the run:
// each step finds the program running, no step's stop takes the list, and
// each list's output follows a breakpoint's `*stopped`, before the next run.
// The breakpoint stops the program the first time bump runs: the first
// list sees count still 0, and every round has its stops.
TEST_F(MIDemoSession, AListRunsAtItsOwnStopBeforeTheStepsWrittenBehindTheRun) {
  const BusyThreads busy(3);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<InputLine> lines = {{"1-break-insert bump"},
                                    {"2-interpreter-exec console \"commands 1\""},
                                    {"echo <list>\\n"},
                                    {"print 1105"},
                                    {"print count"},
                                    {"continue"},
                                    {"end"},
                                    {"3-exec-run"}};
    std::vector<long> tokens = {1, 2, 3};
    for (long token = 10; token < 40; token += 2) {
      lines.push_back({std::to_string(token) + "-data-evaluate-expression count"});
      lines.push_back({std::to_string(token + 1) + "-exec-step-instruction"});
      tokens.insert(tokens.end(), {token, token + 1});
    }
    // Where the program stands when the kernel takes the last lines: a
    // round without a stop shows whether the program never ran (pc and
    // cycles 0), went to sleep (pc 0, cycles counted) or ran past bump.
    lines.insert(lines.end(), {{"90-thread-info"},
                               {"91-data-evaluate-expression $pc"},
                               {"92-data-evaluate-expression $cycles"}});
    tokens.insert(tokens.end(), {90, 91, 92});
    // The exit waits for a stop: on a busy machine the kernel may take every
    // line written blind before the program runs its first instruction, and
    // an exit taken then ends the session before any stop.
    lines.push_back({"99-gdb-exit", "*stopped"});
    tokens.push_back(99);
    const Outcome outcome = session(lines);
    const std::string& out = outcome.out;
    const std::vector<Record> records = recordsOf(out);
    const std::string atTheEnd = "at the last lines:\n" + resultUnder(records, 90) + "\n" +
                                 resultUnder(records, 91) + "\n" + resultUnder(records, 92) +
                                 "\nthe session:\n";
    ASSERT_EQ(outcome.status, 0) << atTheEnd << out << outcome.err;
    EXPECT_EQ(brokenRules(out, tokens, {}), Strings{}) << out;
    EXPECT_EQ(brokenStopActions(out, "~\"<list>\\n\""), Strings{}) << out;
    EXPECT_NE(out.find("~\"(int) $1 = 1105\\n\""), std::string::npos) << atTheEnd << out;
    const std::size_t stop = out.find("*stopped,reason=\"breakpoint-hit\"");
    ASSERT_NE(stop, std::string::npos) << atTheEnd << out;
    EXPECT_EQ(out.find("~\"(unsigned char) $"), out.find("~\"(unsigned char) $2 = 0\\n\"", stop))
        << out;
    EXPECT_EQ(out.find("reason=\"end-stepping-range\""), std::string::npos) << out;
    for (long token = 11; token < 40; token += 2)
      EXPECT_NE(out.find(std::to_string(token) + "^error"), std::string::npos) << out;
  }
}

// A list that asks for the stack runs before a continue and an evaluation
// written blind behind the run: its `bt` sees the program stopped, and the
// first stop's list comes before the continue's run, when the continue
// finds the program stopped, and before the second stop.
TEST_F(MIDemoSession, AListsBacktraceSeesItsStopBeforeTheContinueBehindIt) {
  const BusyThreads busy(3);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"1-break-insert bump"},
                                     {"2-interpreter-exec console \"commands 1\""},
                                     {"print $pc"},
                                     {"bt"},
                                     {"end"},
                                     {"3-exec-run"},
                                     {"4-exec-continue"},
                                     {"5-data-evaluate-expression count"},
                                     {"6-gdb-exit", "*stopped"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_EQ(brokenRules(out, {1, 2, 3, 4, 5, 6}, {}), Strings{}) << out;
    EXPECT_EQ(out.find("Selected thread is running"), std::string::npos) << out;
    const std::size_t first = out.find("*stopped");
    const std::size_t trace =
        out.find("~\"#0 0x000c in bump() at demo.s:32\\n#1 0x000b in LOOP() at demo.s:28\\n\"");
    EXPECT_LT(first, out.find("~\"(void*) $1 = 0x000c\\n\"")) << out;
    EXPECT_LT(first, trace) << out;
    EXPECT_LT(trace, out.find("4^running")) << out;
    EXPECT_LT(trace, out.find("*stopped", first + 1)) << out;
  }
}

// The displays of each stop come before its `*stopped`, whatever resumes
// the program blind behind the run: a client's step, a script's stepi, a
// list's continue.
TEST_F(MIDemoSession, EachStopsDisplaysComeBeforeItsRecordWhateverResumes) {
  home_.write("stepi.lua", "local db = require \"db\"\ndb:consoleCommand(\"stepi\")\n");
  const BusyThreads busy(3);
  const std::vector<std::vector<InputLine>> resumes = {
      {{"4-exec-step-instruction"}, {"5-exec-step-instruction"}, {"6-exec-step-instruction"}},
      {{"4source stepi.lua"}, {"5source stepi.lua"}, {"6source stepi.lua"}},
      {{"4-interpreter-exec console \"commands 1\""},
       {"continue"},
       {"end"},
       {"5-exec-continue"},
       {"6-data-evaluate-expression count"}},
  };
  for (const std::vector<InputLine>& resume : resumes)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(resume.front().line + ", round " + std::to_string(round));
      std::vector<InputLine> lines = {{"1-break-insert bump"},
                                      {"2-interpreter-exec console \"display count\""},
                                      {"3-exec-run"}};
      lines.insert(lines.end(), resume.begin(), resume.end());
      lines.push_back({"9-gdb-exit"});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(brokenRules(outcome.out, {1, 2, 3, 4, 5, 6, 9}, {}), Strings{}) << outcome.out;
      EXPECT_EQ(brokenStopActions(outcome.out, ""), Strings{}) << outcome.out;
    }
}

// A script's run of a program that a console line ran before is told once:
// one `*stopped` per stop, each after a run.
TEST_F(MIDemoSession, AScriptsRunsStopIsToldOnce) {
  home_.write("run.lua", "local db = require \"db\"\ndb:consoleCommand(\"run\")\n"
                         "print(\"run.lua ran\")\n");
  const BusyThreads busy(3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"100-break-insert bump"},
                                     {"101-exec-run"},
                                     {"102continue"},
                                     {"103source run.lua"},
                                     {"104-gdb-show version"},
                                     {"105-interpreter-exec console \"run\""},
                                     {"106-exec-interrupt"},
                                     {"107-data-evaluate-expression count"},
                                     {"999-gdb-exit"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenRules(outcome.out, {100, 101, 102, 103, 104, 105, 107, 999}, {106}), Strings{})
        << outcome.out;
  }
}

// A restart that comes while a breakpoint function's hit is on its way
// kills that program: the hit is dropped, and the new run stops at bump.
TEST_F(MIDemoSession, ARestartDropsTheHitOfTheProgramItKilled) {
  home_.write("hit.lua", "local db = require \"db\"\n"
                         "db:breakInsert(\"bump\", function (db, bp) print(\"hit \" .. bp.number) "
                         "return true end)\n");
  const BusyThreads busy(3);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"1-break-insert LOOP"},
                                     {"2-break-insert bump"},
                                     {"3-interpreter-exec console \"commands 2\""},
                                     {"print 102+1000"},
                                     {"end"},
                                     {"4-interpreter-exec console \"display count\""},
                                     {"5-exec-run"},
                                     {"6source hit.lua"},
                                     {"7-break-delete 1"},
                                     {"8-exec-continue"},
                                     {"9-exec-run"},
                                     {"10-gdb-exit", "*stopped"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("executor thread ended"), std::string::npos) << outcome.out;
    EXPECT_EQ(brokenStopActions(outcome.out, ""), Strings{}) << outcome.out;
  }
}

// A restart taken while the program runs to a breakpoint with a list and a
// display kills that program: a stop of it that comes meanwhile is told to
// no one, and its displays and list do not run. Every stop told shows its
// display and runs its list.
TEST_F(MIDemoSession, ARestartTellsNoStopNorActionsOfTheProgramItKilled) {
  const BusyThreads busy(3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"100-break-insert LOOP"},
                                     {"102commands 1"},
                                     {"print 102+1000"},
                                     {"print count"},
                                     {"end"},
                                     {"103-interpreter-exec console \"display count\""},
                                     {"104-exec-run"},
                                     {"105-exec-run"},
                                     {"106-interpreter-exec console \"step\""},
                                     {"107-exec-run"},
                                     {"108-data-evaluate-expression count"},
                                     {"999-gdb-exit"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_EQ(brokenRules(out, {100, 102, 103, 104, 105, 106, 107, 108, 999}, {}), Strings{})
        << out;
    EXPECT_EQ(brokenStopActions(out, ""), Strings{}) << out;
    EXPECT_EQ(out.find("no core"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, " = 1102\\n\""),
              occurrences(out, "*stopped,reason=\"breakpoint-hit\""))
        << out;
  }
}

// An interrupt that comes while a breakpoint's function judges a hit in a
// step over a call stops the program once: the stop that serves it is the
// SIGINT, or the hit, never both.
TEST_F(MIDemoSession, AnInterruptWhileABreakpointFunctionJudgesIsOneStop) {
  home_.write("bpskip.lua", "local db = require \"db\"\nlocal hits = 0\n"
                            "db:breakInsert(\"LOOP\", function (db, bp) hits = hits + 1 "
                            "print(\"bpskip \" .. hits) return hits > 2 end)\n");
  const BusyThreads busy(3);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome =
        session({{"100-break-insert LOOP"},
                 {"104-exec-run"},
                 {"110-interpreter-exec console \"source bpskip.lua\""},
                 {"112next"},
                 {"114-exec-interrupt"},
                 {"115-interpreter-exec console \"echo <end>\\n\""},
                 {"999-gdb-exit", "~\"<end>\\n\"", std::chrono::milliseconds(300)}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_EQ(brokenRules(out, {100, 104, 110, 112, 114, 115, 999}, {114}), Strings{}) << out;
    // The step may find the program still running to its first stop.
    const std::size_t step = out.find("112^running");
    if (step == std::string::npos)
      continue;
    EXPECT_LE(occurrences(out.substr(step), "*stopped"), 1u) << out;
  }
}

// Once a continue is answered with `^running` and its `*running`, the
// thread reads as running to every command, as the frame commands say:
// the thread listings show it running without a frame.
TEST_F(MIDemoSession, AThreadWhoseRunIsOnItsWayReadsAsRunningEverywhere) {
  const BusyThreads busy(3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Outcome outcome = session({{"1-break-insert LOOP"},
                                     {"2-exec-run"},
                                     {"3-break-delete 1", "*stopped"},
                                     {"4-exec-continue"},
                                     {"5-thread-info"},
                                     {"51-list-thread-groups --recurse 1"},
                                     {"52-interpreter-exec console \"info threads\""},
                                     {"53-stack-info-depth"},
                                     {"6-exec-interrupt"},
                                     {"9-gdb-exit", "*stopped"}});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    EXPECT_NE(out.find("5^done,threads=[{id=\"1\",target-id=\"process 1\",state=\"running\","
                       "core=\"0\"}],current-thread-id=\"1\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("threads=[{id=\"1\",target-id=\"process 1\",state=\"running\","
                       "core=\"0\"}]}]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("~\"* 1 (running)\\n\"\n52^done"), std::string::npos) << out;
    EXPECT_NE(out.find("53^error,msg=\"Selected thread is running.\""), std::string::npos) << out;
  }
}

// Each view written in one go behind the line that runs the program (a
// first run to bump, a restart that runs to it again, a step from LOOP into
// bump) reads the thread running when it is answered before the run's
// `*stopped`, else the frames of that stop, read from one state of the
// thread: frame 0 at bump (0x000c, line 32) over its caller at LOOP's
// `goto` (0x000b), never the place the run left nor a mix of both.
TEST_F(MIDemoSession, EachViewBehindARunReadsTheStateLastTold) {
  const std::string bump = "{level=\"0\",addr=\"0x000c\",func=\"bump\",";
  const std::string caller = "{level=\"1\",addr=\"0x000b\",func=\"LOOP\",";
  const std::string refused = "^error,msg=\"Selected thread is running.\"";
  struct View {
    std::string command;
    std::string running;
    Strings stopped;
  };
  // The views of the thread of that number, in the process of that number.
  const auto viewsOf = [&](const std::string& thread, const std::string& process) {
    const std::string listed =
        "^done,threads=[{id=\"" + thread + "\",target-id=\"process " + process + "\",state=";
    const std::string current = "}],current-thread-id=\"" + thread + "\"";
    return std::vector<View>{
        {"-stack-info-depth", refused, {"^done,depth=\"2\""}},
        {"-stack-list-frames",
         refused,
         {"^done,stack=[frame=" + bump, "line=\"32\"}", "frame=" + caller}},
        {"-stack-list-arguments 0",
         refused,
         {"^done,stack-args=[frame={level=\"0\",args=[]},frame={level=\"1\",args=[]}]"}},
        {"-stack-info-frame", refused, {"^done,frame=" + bump, "line=\"32\"}"}},
        {"-thread-info",
         listed + "\"running\",core=\"0\"" + current,
         {listed + "\"stopped\",core=\"0\",frame=" + bump, "line=\"32\"}" + current}},
    };
  };
  struct Start {
    std::string name;
    std::vector<InputLine> lines;
    // The token of the line whose run the view follows.
    long run;
    // The number of the thread it runs, and of its process: a restart's
    // thread keeps the number, as GDB's does, in a new process.
    std::string thread;
    std::string process;
  };
  const std::vector<Start> starts = {
      {"a first run", {{"1-break-insert bump"}, {"2-exec-run"}}, 2, "1", "1"},
      {"a restart",
       {{"1-break-insert bump"}, {"2-exec-run"}, {"3-exec-run", "*stopped"}},
       3,
       "1",
       "2"},
      {"a step",
       {{"1-break-insert LOOP"}, {"2-exec-run"}, {"3-exec-step-instruction", "*stopped"}},
       3,
       "1",
       "1"},
  };
  const BusyThreads busy(3);
  const unsigned long rounds = numberFromEnvironment("VORNALE_VIEW_ROUNDS", 20);
  for (unsigned long round = 0; round < rounds; ++round)
    for (const Start& start : starts)
      for (const View& view : viewsOf(start.thread, start.process)) {
        SCOPED_TRACE(view.command + " after " + start.name + ", round " + std::to_string(round));
        const long token = start.run + 1;
        std::vector<InputLine> lines = start.lines;
        lines.push_back({std::to_string(token) + view.command});
        // The exit waits for the stop of each run line; a step's may come
        // before the view is written.
        const auto runs = static_cast<std::size_t>(
            std::count_if(start.lines.begin(), start.lines.end(), [](const InputLine& line) {
              return line.line.find("-exec-") != std::string::npos;
            }));
        lines.push_back({.line = "9-gdb-exit", .awaited = "*stopped", .awaitedTimes = runs});
        const Outcome outcome = session(lines);
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        const std::string& out = outcome.out;
        const std::size_t ran = out.find("\n" + std::to_string(start.run) + "^running");
        ASSERT_NE(ran, std::string::npos) << out;
        const std::size_t stop = out.find("*stopped", ran);
        const std::string under = "\n" + std::to_string(token);
        const std::size_t answer = out.find(under + "^");
        ASSERT_NE(answer, std::string::npos) << out;
        const std::size_t from = answer + under.size();
        const std::string answered = out.substr(from, out.find('\n', from) - from);
        if (answered == view.running) {
          EXPECT_LT(answer, stop) << out;
          continue;
        }
        EXPECT_GT(answer, stop) << out;
        std::size_t at = 0;
        for (const std::string& part : view.stopped) {
          at = answered.find(part, at);
          EXPECT_NE(at, std::string::npos) << part << "\n" << out;
          if (at == std::string::npos)
            break;
        }
      }
}

// The register readers written in one go behind each line that moves the
// program (a first run to bump, a step, a next, a continue to a hit at
// LOOP, an interrupt of the running program, a restart to bump, a continue
// to bump whose list steps): `-data-evaluate-expression $pc`,
// `-data-list-register-values x 0`, `-var-update --all-values *` of an
// object of `$pc` (once the thread has one), a console `print $pc`, a
// script's `db:evaluateExpression("$pc")`, its disassembly of the word at
// `$pc` at the console and by MI, and the same two disassemblies. Every
// answer after a `*stopped` gives that stop's pc, every refusal comes
// before it (`brokenRegisterReads`), 300 sessions a dozen at a time beside
// busy threads.
TEST_F(MIDemoSession, EachRegisterReadBehindALineThatMovesTheProgramReadsTheStopLastTold) {
  const std::string script =
      "local db = require \"db\"\n"
      "local function report(read)\n"
      "  local ok, pc = pcall(read)\n"
      "  print(ok and string.format(\"LUA 0x%04x\", pc) or\n"
      "        (tostring(pc):find(\"Selected thread is running.\", 1, true) and \"LUA refused\"\n"
      "         or \"LUA \" .. tostring(pc)))\n"
      "end\n"
      "report(function() return db:evaluateExpression(\"$pc\").value end)\n"
      "report(function()\n"
      "  return tonumber(db:consoleCommand(\"disassemble $pc,+1\"):match(\"^0x%x+\"))\n"
      "end)\n"
      "report(function()\n"
      "  local answer = db.miCommand(\"-data-disassemble -s $pc -e $pc+1 -- 0\")\n"
      "  if answer.class == \"error\" then error(answer.value.msg) end\n"
      "  return answer.value.asm_insns[1].address.address\n"
      "end)\n";
  // The mover and its readers, one text written in one go.
  const auto moving = [](long token, const std::string& mover, bool object) {
    const auto reader = [&](long offset, const std::string& line) {
      return "\n" + std::to_string(token + offset) + line;
    };
    return std::to_string(token) + mover + reader(1, "-data-evaluate-expression $pc") +
           reader(2, "-data-list-register-values x 0") +
           (object ? reader(3, "-var-update --all-values *") : "") +
           reader(4, "-interpreter-exec console \"print $pc\"") +
           reader(5, "-interpreter-exec console \"source read.lua\"") +
           reader(6, "-interpreter-exec console \"disassemble $pc,+1\"") +
           reader(7, "-data-disassemble -s $pc -e $pc+1 -- 0");
  };
  // A line that waits for the stops told so far, and one that waits for the
  // script's read of the block before (its source's answer).
  const auto afterStops = [](std::string line, std::size_t stops) {
    return InputLine{.line = std::move(line), .awaited = "*stopped", .awaitedTimes = stops};
  };
  const auto afterScript = [](std::string line, long block) {
    return InputLine{.line = std::move(line),
                     .awaited = "\n" + std::to_string(block + 5) + "^",
                     .awaitedTimes = 1};
  };
  const std::vector<InputLine> lines = {
      {"1-break-insert bump"},
      {moving(10, "-exec-run", false), "1^done"},
      afterStops("19-var-create v @ $pc", 1),
      afterScript(moving(20, "-exec-step-instruction", true), 10),
      afterStops("29-thread-info", 2),
      afterScript(moving(30, "-exec-next", true), 20),
      afterStops("39-break-insert LOOP", 3),
      afterScript(moving(40, "-exec-continue", true), 30),
      afterStops("48-break-delete", 4),
      afterScript("49-exec-continue", 40),
      {moving(50, "-exec-interrupt", true)},
      afterStops("58-break-insert bump", 5),
      afterScript(moving(60, "-exec-run", false), 50),
      afterStops("68-var-delete v", 6),
      {"69-interpreter-exec console \"commands 3\""},
      {"stepi", "~\">\""},
      {"end", "~\">\""},
      {"79-var-create w @ $pc", "69^done"},
      afterScript(moving(70, "-exec-continue", true), 60),
      afterScript("98-thread-info", 70),
      afterStops("99-gdb-exit", 8),
  };
  const std::vector<Outcome> outcomes = runSideBySide(300, 12, [&](int) {
    const ScratchDirectory home("tavrel-home");
    home.write("read.lua", script);
    return runPaced(
        {home, {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_}, lines});
  });
  int wrong = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(occurrences(outcome.out, "~\"LUA "), 21u) << outcome.out;
    if (const Strings broken = brokenRegisterReads(outcome.out); !broken.empty()) {
      ++wrong;
      ADD_FAILURE() << ::testing::PrintToString(broken) << "\n" << outcome.out;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Inside a list loop (a breakpoint whose list prints and continues, and a
// display), the thread listings and the frames written every 20 ms read the
// thread running between each `*running` and the next `*stopped`, and
// stopped at bump between a `*stopped` and the next run, each answered from
// one read: a listing and a frame list written together never disagree.
TEST_F(MIDemoSession, ViewsInsideAListLoopReadTheStateLastTold) {
  const BusyThreads busy(3);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<InputLine> lines = {{"1-break-insert bump"},
                                    {"2-interpreter-exec console \"commands 1\""},
                                    {"print count"},
                                    {"continue"},
                                    {"end"},
                                    {"3-interpreter-exec console \"display count\""},
                                    {"4-exec-run"}};
    std::set<long> views;
    for (long token = 100; token < 300; token += 2) {
      lines.push_back({std::to_string(token) + "-thread-info", "", std::chrono::milliseconds(20)});
      lines.push_back({std::to_string(token + 1) + "-stack-list-frames"});
      views.insert({token, token + 1});
    }
    lines.push_back({"999-gdb-exit"});
    const Outcome outcome = session(lines);
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_GE(occurrences(outcome.out, "*stopped"), 2u) << outcome.out;
    EXPECT_EQ(brokenViews(outcome.out, views), Strings{}) << outcome.out;
  }
}

// The list of a temporary breakpoint runs at its stop, which deletes the
// breakpoint, however the breakpoint was made and the program run: a
// console's `tbreak` with `commands` or `commands 1`, a script's run, the
// MI's `-break-insert -t`. The list's text comes after the stop and before
// the line written after the run.
TEST_F(MIDemoSession, ATemporaryBreakpointsListRunsAtItsStop) {
  home_.write("run.lua", "local db = require \"db\"\ndb:consoleCommand(\"run\")\n");
  struct Row {
    std::string name;
    bool mi;
    std::vector<InputLine> lines;
    // The stop's text, which the list's comes after.
    std::string stop;
  };
  const std::vector<InputLine> block = {{"echo LIST\\n"}, {"end"}};
  const auto withBlock = [&](std::vector<InputLine> before, const std::vector<InputLine>& after) {
    before.insert(before.end(), block.begin(), block.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  const std::vector<InputLine> consoleEnd = {{"echo B\\n"}, {"info breakpoints"}, {"quit"}};
  const std::vector<Row> rows = {
      {"console tbreak, commands", false,
       withBlock({{"tbreak bump"}, {"commands"}},
                 {{"run"}, consoleEnd[0], consoleEnd[1], consoleEnd[2]}),
       "program hit breakpoint 1"},
      {"console tbreak, commands 1", false,
       withBlock({{"tbreak bump"}, {"commands 1"}},
                 {{"run"}, consoleEnd[0], consoleEnd[1], consoleEnd[2]}),
       "program hit breakpoint 1"},
      {"console tbreak, a script's run", false,
       withBlock({{"tbreak bump"}, {"commands 1"}}, {{"source run.lua"},
                                                     {"echo B\\n", "program hit breakpoint 1"},
                                                     consoleEnd[1],
                                                     consoleEnd[2]}),
       "program hit breakpoint 1"},
      {"MI -break-insert -t", true,
       withBlock({{"1-break-insert -t bump"}, {"2-interpreter-exec console \"commands 1\""}},
                 {{"3-exec-run"},
                  {"4-interpreter-exec console \"echo B\\n\"", "*stopped"},
                  {"5-interpreter-exec console \"info breakpoints\""},
                  {"9-gdb-exit"}}),
       "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""},
      {"MI -break-insert -t, a script's run", true,
       withBlock({{"1-break-insert -t bump"}, {"2-interpreter-exec console \"commands 1\""}},
                 {{"3-interpreter-exec console \"source run.lua\""},
                  {"4-interpreter-exec console \"echo B\\n\"", "*stopped"},
                  {"5-interpreter-exec console \"info breakpoints\""},
                  {"9-gdb-exit"}}),
       "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome outcome = row.mi ? session(row.lines)
                                   : runPaced({home_,
                                               {"--nx", "--disable-web-server", program_},
                                               row.lines,
                                               std::chrono::seconds(30)});
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    const std::string& out = outcome.out;
    const std::string list = row.mi ? "~\"LIST\\n\"" : "\nLIST\n";
    const std::string after = row.mi ? "~\"B\\n\"" : "\nB\n";
    const std::size_t stop = out.find(row.stop);
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_NE(out.find(list, stop), std::string::npos) << out;
    EXPECT_LT(out.find(list, stop), out.find(after, stop)) << out;
    EXPECT_NE(out.find("no breakpoints"), std::string::npos) << out;
  }
}

// A breakpoint whose list prints and resumes the program, with a display:
// the IDE's tracing breakpoint.
const std::vector<InputLine> tracingBump = {{"1-break-insert bump"},
                                            {"2-interpreter-exec console \"commands 1\""},
                                            {"print 1102"},
                                            {"continue"},
                                            {"end"},
                                            {"3-interpreter-exec console \"display count\""},
                                            {"4-exec-run"}};

// An IDE's Pause while a breakpoint's list keeps resuming the program stops
// it, in each spelling of the interrupt, as GDB's does: whether it meets the
// program running or at rest between a hit and its list's resume, the
// thread then reads stopped and the count stays where it is.
TEST_F(MIDemoSession, AnInterruptWhileAListRunsTheProgramOnStopsIt) {
  const BusyThreads busy(3);
  const std::chrono::milliseconds settle{300};
  for (const std::string interrupt :
       {"-exec-interrupt", "-exec-interrupt --all", "-interpreter-exec console \"interrupt\""})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(interrupt + ", round " + std::to_string(round));
      std::vector<InputLine> lines = tracingBump;
      lines.insert(lines.end(), {{"5" + interrupt, "~\"(int) $3 = 1102\\n\""},
                                 {"6-thread-info", "5^", settle},
                                 {"7-data-evaluate-expression count", "6^"},
                                 {"8-data-evaluate-expression count", "7^", settle},
                                 {"9-gdb-exit", "8^"}});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      const std::string& out = outcome.out;
      const std::vector<Record> records = recordsOf(out);
      EXPECT_EQ(resultUnder(records, 5), "5^done") << out;
      EXPECT_NE(resultUnder(records, 6).find("state=\"stopped\""), std::string::npos) << out;
      const std::string first = resultUnder(records, 7);
      EXPECT_EQ(first.substr(1), resultUnder(records, 8).substr(1)) << out;
      EXPECT_EQ(brokenStopActions(out, ""), Strings{}) << out;
    }
}

// A restart or a kill taken while a breakpoint's list keeps resuming the
// program tells no stop of the program it kills, with no display to hold
// a stop's record: no `*stopped` of thread 1 comes after the kernel read
// the line, and each stop told before it runs its list, whatever sends the
// line (an MI line, a console one, a script).
TEST_F(MIDemoSession, ARestartWhileAListRunsTheProgramOnTellsNoStopOfTheKilledProgram) {
  home_.write("restart.lua", "local db = require \"db\"\ndb:consoleCommand(\"run\")\n");
  const BusyThreads busy(3);
  for (const std::string restart :
       {"105-exec-run", "105-interpreter-exec console \"kill\"", "105source restart.lua"})
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(restart + ", round " + std::to_string(round));
      const Outcome outcome = session({{"100-break-insert bump"},
                                       {"101-interpreter-exec console \"commands 1\""},
                                       {"print 1103"},
                                       {"continue"},
                                       {"end"},
                                       {"102-exec-run"},
                                       {"103-exec-continue"},
                                       {"104-data-evaluate-expression count"},
                                       {restart},
                                       {"106-data-evaluate-expression count"},
                                       {"999-gdb-exit"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      const std::string& out = outcome.out;
      EXPECT_EQ(brokenStopActions(out, ""), Strings{}) << out;
      const std::size_t exited = out.find("=thread-exited,id=\"1\"");
      ASSERT_NE(exited, std::string::npos) << out;
      const std::string killed = out.substr(0, exited);
      EXPECT_EQ(occurrences(killed, "~\"(int) $"),
                occurrences(killed, "*stopped,reason=\"breakpoint-hit\""))
          << out;
      const std::size_t lastStop = killed.rfind("*stopped");
      if (lastStop != std::string::npos) {
        EXPECT_NE(killed.find("~\"(int) $", lastStop), std::string::npos) << out;
      }
    }
}

// A breakpoint edited while its list keeps resuming the program stops no
// more as it did after the edit's answer: disabled, given a condition that
// never holds or an ignore count, by an MI line, a console one or a
// script, no stop of it is told after that answer; given a new list, a stop
// told after the answer runs the new list, not the old one (a stop told
// before the answer, its displays and list after it, runs the old one).
TEST_F(MIDemoSession, ABreakpointEditedWhileItsListRunsTheProgramOnFollowsTheEdit) {
  home_.write("disable.lua", "local db = require \"db\"\ndb:consoleCommand(\"disable 1\")\n");
  const struct {
    std::vector<InputLine> edit;
    // The text that may not come after the edit's answer, or with
    // `afterNextStop` after the first stop told after it.
    std::string after;
    bool afterNextStop = false;
  } rows[] = {
      {{{"5-break-disable 1"}}, "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\""},
      {{{"5-interpreter-exec console \"disable 1\""}}, "*stopped,reason=\"breakpoint-hit\""},
      {{{"5source disable.lua"}}, "*stopped,reason=\"breakpoint-hit\""},
      {{{"5-break-condition 1 count==300"}}, "*stopped,reason=\"breakpoint-hit\""},
      {{{"5-interpreter-exec console \"condition 1 count==300\""}},
       "*stopped,reason=\"breakpoint-hit\""},
      {{{"5-break-after 1 100000"}}, "*stopped,reason=\"breakpoint-hit\""},
      {{{"5-interpreter-exec console \"ignore 1 100000\""}}, "*stopped,reason=\"breakpoint-hit\""},
      {{{"5-interpreter-exec console \"commands 1\""}, {"print 1104"}, {"end"}},
       "= 1102\\n\"",
       true},
  };
  const BusyThreads busy(3);
  for (const auto& row : rows)
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE(row.edit.front().line + ", round " + std::to_string(round));
      std::vector<InputLine> lines = tracingBump;
      InputLine first = row.edit.front();
      first.awaited = "~\"(int) $3 = 1102\\n\"";
      lines.push_back(first);
      lines.insert(lines.end(), row.edit.begin() + 1, row.edit.end());
      lines.insert(lines.end(), {{"6-data-evaluate-expression 6*7"},
                                 {"7-exec-interrupt", "6^", std::chrono::milliseconds(300)},
                                 {"8-data-evaluate-expression count", "7^"},
                                 {"9-gdb-exit", "8^"}});
      const Outcome outcome = session(lines);
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      const std::string& out = outcome.out;
      std::size_t answered = out.find("\n5^done");
      ASSERT_NE(answered, std::string::npos) << out;
      if (row.afterNextStop)
        answered = out.find("*stopped", answered);
      if (answered != std::string::npos) {
        EXPECT_EQ(out.find(row.after, answered), std::string::npos) << out;
      }
      EXPECT_EQ(brokenStopActions(out, ""), Strings{}) << out;
    }
}

// Each command of a breakpoint's list shows at the stop what it shows on a
// line of its own at that stop, at the console and in MI: a stack, a
// frame, the registers, a disassembly, the breakpoint table, a value, a
// text. Each list command sits between two echoes, and so does its twin,
// typed after the stop.
struct ListedCommand {
  std::string command;
  // A part of its answer's text.
  std::string shows;
};

const std::vector<ListedCommand> listedCommands = {
    {"bt", "#0 0x000c in bump() at demo.s:32"},
    {"where", "#0 0x000c in bump() at demo.s:32"},
    {"frame", "stack level 0"},
    {"info frame", "stack level 0"},
    {"info registers", "pc                   000c"},
    {"disassemble $pc,+2", "0x000c bump         ldi     192"},
    {"info breakpoints", "1        breakpoint      keep  y"},
    {"print 1105", "= 1105"},
    {"echo listed\\n", "listed"},
    // Its script ends before the list goes on, as on a line of its own.
    {"source said.lua", "said from the script"},
};

// The lines between the shown texts `from` and `to`: a console's, which
// is a line of its own with the line ends around it, or an MI record.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
  const std::size_t start = out.find(from);
  if (start == std::string::npos)
    return "(no " + from + ")";
  const std::size_t begin = from.back() == '\n' ? start + from.size() : out.find('\n', start) + 1;
  const std::size_t end = out.find(to, begin - 1);
  if (end == std::string::npos)
    return "(no " + to + ")";
  return out.substr(begin, end + (to.front() == '\n' ? 1 : 0) - begin);
}

// The console-stream records of an MI session's text, without their other
// lines; the `$N` of a value left out, which differs between the list's
// and the typed one.
std::string consoleRecords(const std::string& text) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("~\"") || line.starts_with("&\""))
      kept += line + "\n";
  return kept;
}

std::string withoutValueNumber(std::string text) {
  if (const std::size_t dollar = text.find("$"); dollar != std::string::npos)
    text.erase(dollar, text.find(' ', dollar) - dollar);
  return text;
}

TEST_F(MIDemoSession, EachListedCommandShowsItsAnswerAtTheStop) {
  home_.write("said.lua", "local db = require \"db\"\ndb:consoleCommand('info frame')\n"
                          "print('said from the script')\n");
  const BusyThreads busy(3);
  for (const bool mi : {false, true})
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(mi ? "MI" : "console") + ", round " + std::to_string(round));
      std::vector<InputLine> lines = {
          {mi ? "1-break-insert bump" : "break bump"},
          {mi ? "2-interpreter-exec console \"commands 1\"" : "commands 1"}};
      for (std::size_t at = 0; at < listedCommands.size(); ++at)
        lines.insert(lines.end(),
                     {{"echo <" + std::to_string(at) + ">\\n"}, {listedCommands[at].command}});
      lines.insert(lines.end(), {{"echo <end>\\n"}, {"end"}, {mi ? "3-exec-run" : "run"}});
      for (std::size_t at = 0; at < listedCommands.size(); ++at) {
        const std::string echo = "echo [" + std::to_string(at) + "]\\n";
        const std::string& command = listedCommands[at].command;
        // Written once the stop is out (a line read while the program runs
        // finds it running), in one go.
        lines.push_back({mi ? "-interpreter-exec console \"" + echo + "\"" : echo,
                         at == 0 && mi ? "*stopped" : ""});
        lines.push_back({mi ? "-interpreter-exec console \"" + command + "\"" : command});
      }
      const std::string last = "echo [end]\\n";
      lines.push_back({mi ? "-interpreter-exec console \"" + last + "\"" : last});
      if (mi)
        lines.push_back({"9-gdb-exit"});
      const Outcome outcome = mi ? session(lines)
                                 : runPaced({home_,
                                             {"--nx", "--disable-web-server", program_},
                                             lines,
                                             std::chrono::seconds(30)});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      const std::string& out = outcome.out;
      const std::size_t stop = out.find(mi ? "*stopped" : "program hit breakpoint 1");
      ASSERT_NE(stop, std::string::npos) << out;
      // An echo's text as the session shows it, not the line that asks for
      // it, which a console at a terminal echoes.
      const auto shown = [mi](const std::string& text) {
        return mi ? "~\"" + text + "\\n\"" : "\n" + text + "\n";
      };
      EXPECT_LT(stop, out.find(shown("<0>"))) << out;
      EXPECT_LT(out.find(shown("<end>")), out.find(shown("[0]"))) << out;
      for (std::size_t at = 0; at < listedCommands.size(); ++at) {
        SCOPED_TRACE(listedCommands[at].command);
        const std::string next = at + 1 < listedCommands.size() ? std::to_string(at + 1) : "end";
        std::string listed =
            between(out, shown("<" + std::to_string(at) + ">"), shown("<" + next + ">"));
        std::string typed =
            between(out, shown("[" + std::to_string(at) + "]"), shown("[" + next + "]"));
        if (mi) {
          listed = consoleRecords(listed);
          typed = consoleRecords(typed);
        }
        EXPECT_NE(listed.find(listedCommands[at].shows), std::string::npos) << out;
        EXPECT_EQ(withoutValueNumber(listed), withoutValueNumber(typed)) << out;
      }
    }
}

// One random line: its text under the token, and whether it interrupts
// (such a line may be answered before the lines written ahead of it).
struct GeneratedLine {
  std::string text;
  bool interrupts = false;
  // A thread listing or a frame command, whose answer reads the state.
  bool views = false;
  // It runs an MI line of its own, untokened, which has its own result.
  bool nests = false;
};

GeneratedLine generatedLine(std::mt19937& random, long token) {
  const std::string t = std::to_string(token);
  // The console commands, each in the three console spellings; a block
  // command's lines follow its line.
  static const Strings console = {
      "continue",
      "interrupt",
      "step",
      "next",
      "stepi",
      "run",
      "print 6*7",
      "display count",
      "info breakpoints",
      "hello",
      "source add.lua",
      "commands\nprint count + 1\nend",
      "commands\nsilent\necho <list>\\n\nprint count + 1000\ncontinue\nend",
      "commands\necho <list>\\n\nbt\nend",
      "commands\necho <list>\\n\nprint 1102\ncontinue\nend",
      "source run.lua",
      "source stepi.lua",
      "source hit.lua",
      "source key.lua",
      "kill",
      "disable",
      "enable",
      "condition 1 count > 3",
      "ignore 1 2"};
  static const Strings mi = {"-exec-run",
                             "-exec-continue",
                             "-exec-interrupt",
                             "-exec-step",
                             "-exec-next",
                             "-exec-step-instruction",
                             "-break-insert bump",
                             "-break-delete",
                             "-break-disable 1",
                             "-break-enable 1",
                             "-break-condition 1 count < 9",
                             "-break-after 1 1",
                             "-data-evaluate-expression count",
                             "-thread-info",
                             "-list-thread-groups",
                             "-stack-info-depth",
                             "-stack-list-frames",
                             "-stack-list-arguments 0",
                             "-stack-info-frame",
                             "-exec-interrupt --thread-group i1",
                             "-interpreter-exec mi \"-data-evaluate-expression 1+1\""};
  std::uniform_int_distribution<std::size_t> pick(0, console.size() * 3 + mi.size() - 1);
  const std::size_t chosen = pick(random);
  if (chosen >= console.size() * 3) {
    const std::string& line = mi[chosen - console.size() * 3];
    return {t + line, line.starts_with("-exec-interrupt"),
            line.starts_with("-thread-info") || line.starts_with("-stack-"),
            line.starts_with("-interpreter-exec mi ")};
  }
  const std::string& entry = console[chosen % console.size()];
  const std::string command = entry.substr(0, entry.find('\n'));
  const std::string block = entry.substr(command.size());
  const bool interrupts = command == "interrupt";
  switch (chosen / console.size()) {
  case 0: return {t + command + block, interrupts};
  case 1: return {t + "-interpreter-exec console \"" + command + "\"" + block, interrupts};
  default:
    return {t + "-interpreter-exec mi \"-interpreter-exec console \\\"" + command + "\\\"\"" +
                block,
            interrupts, false, true};
  }
}

// Seeded random sequences of lines, each written in one go and ended by
// the exit, in every state the lines bring the program to, keep every rule
// a client relies on, every rule of a stop's actions (command lists that
// print, resume or are silent, displays, scripts that run or step the
// program, press a key or set a breakpoint function, interrupts, kills and
// restarts while stopped and running, and every edit of the breakpoints
// while their lists resume the program), and no view answers a state other
// than the last one told.
// VORNALE_MI_SEQUENCES and VORNALE_MI_SEED run other sequences by hand.
TEST_F(MIDemoSession, RandomLineSequencesKeepTheRulesOfTheInterface) {
  home_.write("add.lua", "local db = require \"db\"\n"
                         "db:addCommand(\"hello\", function() print(\"hi\") end)\n");
  home_.write("run.lua", "local db = require \"db\"\ndb:consoleCommand(\"run\")\n");
  home_.write("stepi.lua", "local db = require \"db\"\ndb:consoleCommand(\"stepi\")\n");
  home_.write("hit.lua", "local db = require \"db\"\n"
                         "db:breakInsert(\"bump\", function (db, bp) print(\"hit \" .. bp.number) "
                         "return true end)\n");
  home_.write("key.lua", "local db = require \"db\"\ndb:keyPress(0xc3, 100)\n");
  std::mt19937 random(numberFromEnvironment("VORNALE_MI_SEED", 20261));
  std::uniform_int_distribution<int> length(4, 14);
  const BusyThreads busy(3);
  const unsigned long sequences = numberFromEnvironment("VORNALE_MI_SEQUENCES", 12);
  for (unsigned long sequence = 0; sequence < sequences; ++sequence) {
    std::vector<InputLine> lines;
    std::vector<long> tokens;
    std::set<long> overtaking;
    std::set<long> views;
    std::size_t nested = 0;
    std::string written;
    const int count = length(random);
    for (long token = 1; token <= count; ++token) {
      const GeneratedLine line = generatedLine(random, token);
      lines.push_back({line.text});
      tokens.push_back(token);
      if (line.interrupts)
        overtaking.insert(token);
      if (line.views)
        views.insert(token);
      if (line.nests)
        ++nested;
      written += line.text + "\n";
    }
    lines.push_back({std::to_string(count + 1) + "-gdb-exit"});
    tokens.push_back(count + 1);
    SCOPED_TRACE("sequence " + std::to_string(sequence) + ":\n" + written);
    const Outcome outcome = session(lines);
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(brokenRules(outcome.out, tokens, overtaking, nested), Strings{}) << outcome.out;
    EXPECT_EQ(brokenStopActions(outcome.out, "~\"<list>\\n\""), Strings{}) << outcome.out;
    EXPECT_EQ(brokenViews(outcome.out, views), Strings{}) << outcome.out;
    EXPECT_EQ(outcome.out.find("internal error"), std::string::npos) << outcome.out;
  }
}

} // namespace
} // namespace mi_session_order_test
} // namespace vornale::e2e
