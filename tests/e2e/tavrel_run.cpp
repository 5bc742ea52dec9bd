/*
 * Runs tavrel as a child process with pipes on its streams and takes its output apart for the
 * tests. The session helpers put arguments and input lines together and hand them to runPaced,
 * which starts the process, lets exchange feed and read it until the deadline, and then reaps it.
 * The parsing functions work on the collected text afterwards: echoed commands or prompts divide
 * console output, tokens pick out MI records. Sessions share no state here, so runSideBySide can
 * run several at once.
 */
#include "tavrel_run.hpp"

#include "run_program.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vornale::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the output shows what `line` awaits: since `from`, or as often
// as it asks from the output's start.
bool awaitedShown(const InputLine& line, const std::string& out, std::size_t from) {
  if (line.awaited.empty())
    return true;
  // With a count, occurrences from the very start of the output matter, including those before the
  // previous line was written: 2 is met by the second one overall. Without a count, only text
  // after `from` will do.
  if (line.awaitedTimes == 0)
    return out.find(line.awaited, from) != std::string::npos;
  return occurrences(out, line.awaited) >= line.awaitedTimes;
}

// The lines of the replies that the output asks for since `answered`
// counted the awaited texts shown, which it brings up to date.
std::string dueReplies(const std::vector<Reply>& replies, const std::string& out,
                       std::vector<std::size_t>& answered) {
  std::string due;
  // Each counter catches up with its text: with 3 occurrences shown and 1 answered, the line is
  // added twice. Replies due together come in the order of `replies`, not in that of the output.
  for (std::size_t k = 0; k < replies.size(); ++k)
    for (const std::size_t shown = occurrences(out, replies[k].awaited); answered[k] < shown;
         ++answered[k])
      due += replies[k].line + "\n";
  return due;
}

// Feeds the input lines, each once the output shows what it awaits, and
// the replies as the output asks for them, and reads both outputs until
// they end or the deadline passes; whether they ended in time.
bool exchange(int pid, int inFd, int outFd, int errFd, const std::vector<InputLine>& input,
              const std::vector<Reply>& replies, bool keepInputOpen, std::string& out,
              std::string& err, Clock::time_point deadline) {
  // `line` is the next input line and `written` the number of its bytes already sent; nonzero
  // means that the pipe took only part of it.
  std::size_t line = 0;
  std::size_t written = 0;
  // The replies' lines still to write, and the awaited texts answered.
  std::string replying;
  std::vector<std::size_t> answered(replies.size(), 0);
  // Where the output stood when the line before was written.
  std::size_t awaitedFrom = 0;
  // When the output first showed what the next line awaits.
  std::optional<Clock::time_point> awaitedSeen;
  pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
  std::string* sinks[2] = {&out, &err};
  // Counts the output pipes that have not ended yet; the loop runs until both have.
  int open = 2;
  const auto closeInput = [&] {
    if (fds[2].fd >= 0)
      close(fds[2].fd);
    // poll passes over a negative descriptor, so the entry can stay in the array, and the other
    // steps test for it to see that input is closed.
    fds[2].fd = -1;
  };
  while (open > 0) {
    replying += dueReplies(replies, out, answered);
    // A reply goes between two input lines, never into one.
    if (!replying.empty() && written == 0 && fds[2].fd >= 0) {
      // The pipe may take only part of the text; what is left stays in `replying` for a later
      // turn.
      const ssize_t n = write(fds[2].fd, replying.data(), replying.size());
      if (n > 0)
        replying.erase(0, static_cast<std::size_t>(n));
    }
    // Closing gives tavrel its end of input, so it has to wait for the last line and for the
    // replies still to be written.
    if (line == input.size() && !keepInputOpen && replying.empty())
      closeInput();
    // The moment is kept once found, so that the line's pause runs from the first sight of the
    // text and does not start again each turn.
    if (!awaitedSeen && line < input.size() && awaitedShown(input[line], out, awaitedFrom))
      awaitedSeen = Clock::now();
    const Clock::time_point now = Clock::now();
    const std::optional<Clock::time_point> due =
        awaitedSeen ? std::optional(*awaitedSeen + input[line].pause) : std::nullopt;
    const bool ready = fds[2].fd >= 0 && due && *due <= now;
    // An action or a signal takes the place of a written line. It moves the state on in the same
    // way and goes round again without polling, as the next line may be due already.
    if (ready && input[line].action) {
      input[line].action(pid);
      ++line;
      awaitedFrom = out.size();
      awaitedSeen.reset();
      continue;
    }
    if (ready && (input[line].interrupt || input[line].signal != 0)) {
      kill(pid, input[line].interrupt ? SIGINT : input[line].signal);
      ++line;
      awaitedFrom = out.size();
      awaitedSeen.reset();
      continue;
    }
    // An idle pipe is nearly always writable, so asking for POLLOUT before the line is due would
    // make poll return at once, over and over. With no events asked for, poll still reports errors
    // and hangups.
    fds[2].events = ready ? POLLOUT : 0;
    // Sleeps no longer than the pause: with 200 ms of it left and 30 s to the deadline, poll waits
    // 200 ms unless output comes first.
    const Clock::time_point wake = due && *due > now ? std::min(*due, deadline) : deadline;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    if (left <= 0)
      break;
    // Rounded up, since a remainder of 0.4 ms would otherwise become a wait of 0 and the loop
    // would spin until the time came.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (poll(fds, 3, static_cast<int>(wait)) < 0 && errno != EINTR)
      throw std::runtime_error("poll failed");
    open -= readReadyPipes(fds, sinks);
    if (fds[2].fd < 0 || fds[2].revents == 0)
      continue;
    if (!ready) {
      // Only a reader gone away shows here.
      closeInput();
      continue;
    }
    // Built again each turn, with `written` as the offset into it: if 4 of 10 bytes went out, the
    // next write starts at the fifth. `awaitedSeen` stays set meanwhile, so the line remains
    // ready.
    const std::string text = input[line].line + "\n";
    const ssize_t n = (fds[2].revents & POLLOUT) != 0
                          ? write(fds[2].fd, text.data() + written, text.size() - written)
                          : -1;
    // The reader takes no more input. The lines left are given up, but the outputs are still read
    // to their end.
    if (n <= 0) {
      closeInput();
      continue;
    }
    written += static_cast<std::size_t>(n);
    if (written == text.size()) {
      ++line;
      written = 0;
      // Output read before this point can't satisfy the next line's uncounted wait.
      awaitedFrom = out.size();
      awaitedSeen.reset();
    }
  }
  // After the deadline the outputs may still be open, and the input may be in either case.
  for (const pollfd& fd : fds)
    if (fd.fd >= 0)
      close(fd.fd);
  return open == 0;
}

std::vector<std::string> sessionArgs(std::vector<std::string> args, const std::string& program) {
  if (!program.empty())
    args.push_back(program);
  return args;
}

} // namespace

Outcome runPaced(const PacedRun& run) {
  // Port 0 in the run stands for any free one, which keeps sessions running at the same time off
  // each other's port.
  std::vector<std::string> args{"-p",
                                std::to_string(run.port != 0 ? run.port : freeLoopbackPort())};
  args.insert(args.end(), run.args.begin(), run.args.end());
  const PipedTavrel tavrel =
      startPipedTavrel(run.home.path(), args, {{"HOME", run.home.path().string()}});
  Outcome outcome{{}, {}, -1};
  const bool ended =
      exchange(tavrel.pid, tavrel.input, tavrel.output, tavrel.errors, run.input, run.replies,
               run.keepInputOpen, outcome.out, outcome.err, Clock::now() + run.limit);
  // The hook gets the pid before reapTavrel is called, while the hung process is still there to be
  // examined.
  if (!ended) {
    outcome.err += "tavrel hung";
    if (run.onHang)
      outcome.err += "\n" + run.onHang(tavrel.pid);
  }
  outcome.status = reapTavrel(tavrel.pid, ended);
  return outcome;
}

Outcome batchSession(const ScratchDirectory& home, const std::string& program,
                     const std::vector<std::string>& commands, std::chrono::seconds limit) {
  std::vector<std::string> args = sessionArgs({"--batch", "--nx", "--disable-web-server"}, program);
  // The commands travel as arguments, each behind its own `-e`, and not through the input pipe.
  for (const std::string& command : commands) {
    args.push_back("-e");
    args.push_back(command);
  }
  return runPaced({.home = home, .args = args, .limit = limit});
}

Outcome pipedSession(const ScratchDirectory& home, const std::string& program,
                     const std::vector<std::string>& commands, std::chrono::seconds limit) {
  std::vector<InputLine> lines;
  for (const std::string& command : commands)
    lines.push_back({command});
  // Added here, so callers leave it out of their commands.
  lines.push_back({"quit"});
  return runPaced({.home = home,
                   .args = sessionArgs({"--nx", "--disable-web-server"}, program),
                   .input = lines,
                   .limit = limit});
}

Outcome miSession(const ScratchDirectory& home, const std::string& program,
                  const std::vector<InputLine>& lines) {
  std::vector<InputLine> paced = lines;
  // A line that names no text of its own waits for a prompt newer than the line before it, so
  // commands go out one at a time.
  for (InputLine& line : paced)
    if (line.awaited.empty())
      line.awaited = "(gdb) \n";
  return runPaced({home, sessionArgs({"-i", "mi", "--disable-web-server", "--silent"}, program),
                   paced, std::chrono::seconds(30), true});
}

// Gives one answer for each command, at the same index. For the output "a\n1\nb\n2\n" and the
// commands a and b, the answers are "1\n" and "2\n".
std::vector<std::string> answersByCommand(const std::string& out,
                                          const std::vector<std::string>& commands) {
  // Where each echo line starts, found in order; npos for a missing one.
  std::vector<std::size_t> echoes;
  std::size_t cursor = 0;
  for (const std::string& command : commands) {
    std::size_t found = out.find(command + "\n", cursor);
    // An echo has to begin its line: for the command "x", the end of a line "max" is passed over.
    while (found != std::string::npos && found > 0 && out[found - 1] != '\n')
      found = out.find(command + "\n", found + 1);
    echoes.push_back(found);
    // Moving past the echo lets a repeated command find its next one. A missing echo leaves the
    // cursor alone, so the commands after it can still be found.
    if (found != std::string::npos)
      cursor = found + command.size() + 1;
  }
  std::vector<std::string> answers;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (echoes[i] == std::string::npos) {
      answers.push_back("(no echo of " + commands[i] + ")");
      continue;
    }
    const std::size_t start = echoes[i] + commands[i].size() + 1;
    std::size_t end = out.size();
    // Commands without an echo are skipped, so whatever they printed falls into the answer of the
    // last one found before them.
    for (std::size_t j = i + 1; j < commands.size(); ++j)
      if (echoes[j] != std::string::npos) {
        end = echoes[j];
        break;
      }
    answers.push_back(out.substr(start, end - start));
  }
  return answers;
}

std::vector<std::string> batchAnswers(const ScratchDirectory& home, const std::string& program,
                                      const std::vector<std::string>& commands,
                                      std::chrono::seconds limit) {
  const Outcome session = batchSession(home, program, commands, limit);
  EXPECT_EQ(session.status, 0) << session.err;
  std::vector<std::string> echoed = commands;
  // The echo of `quit` ends the last command's answer. Its own entry is dropped again below, so
  // that the result matches `commands` index for index.
  echoed.push_back("quit");
  std::vector<std::string> told = answersByCommand(session.out, echoed);
  told.pop_back();
  return told;
}

// Text before the first prompt is left out. "hi(gdb) \nA(gdb) \nB" gives "A" and "B"; two prompts
// in a row give an empty part, while a prompt at the very end adds none.
std::vector<std::string> answersByPrompt(const std::string& out) {
  std::vector<std::string> parts;
  const std::string prompt = "(gdb) \n";
  std::size_t at = out.find(prompt);
  if (at == std::string::npos)
    return parts;
  at += prompt.size();
  for (std::size_t next = out.find(prompt, at); next != std::string::npos;
       next = out.find(prompt, at)) {
    parts.push_back(out.substr(at, next - at));
    at = next + prompt.size();
  }
  if (at < out.size())
    parts.push_back(out.substr(at));
  return parts;
}

// Returns the stream lines gathered just before the token's result, then the result without its
// token: for 7, the lines `~"x"` and `7^done` give `~"x"` and `^done`.
std::string miAnswerOf(const std::string& out, int token) {
  const std::regex result("^[0-9]*\\^.*");
  const std::string own = std::to_string(token) + "^";
  std::istringstream lines(out);
  std::string streams;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("~") || line.starts_with("&")) {
      streams += line + "\n";
    } else if (line.starts_with(own)) {
      return streams + line.substr(std::to_string(token).size()) + "\n";
    } else if (line.starts_with("*") || std::regex_match(line, result)) {
      // Stream lines before another command's result, or before a change of the running state,
      // don't belong to this answer.
      streams.clear();
    }
  }
  return "(no answer to " + std::to_string(token) + ")";
}

std::vector<std::string> miTokensOf(const std::vector<InputLine>& input) {
  std::vector<std::string> tokens;
  for (const InputLine& line : input) {
    std::istringstream lines(line.line);
    for (std::string text; std::getline(lines, text);) {
      // A token is the run of digits right before a dash: "12-exec-run" gives "12", while a line
      // without digits in front, or with something else after them, gives nothing. One input line
      // may hold several commands, divided by newlines.
      const std::size_t digits = text.find_first_not_of("0123456789");
      if (digits != 0 && digits != std::string::npos && text[digits] == '-')
        tokens.push_back(text.substr(0, digits));
    }
  }
  return tokens;
}

std::vector<std::string> brokenMIAnswers(const std::string& out,
                                         const std::vector<std::string>& tokens) {
  std::vector<std::string> broken;
  std::map<std::string, int> answered;
  std::string lastRun;
  std::string last;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Prompts and blank lines don't count, so `last` ends up as the last real record.
    if (line.empty() || line == "(gdb) ")
      continue;
    last = line;
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits != 0 && digits != std::string::npos && line[digits] == '^')
      ++answered[line.substr(0, digits)];
    // An exited thread counts as a later state too, so a `*running` followed by it is not reported
    // below.
    if (line.starts_with("*running") || line.starts_with("*stopped") ||
        line.starts_with("=thread-exited"))
      lastRun = line;
  }
  for (const std::string& token : tokens)
    if (answered[token] != 1)
      broken.push_back("token " + token + " answered " + std::to_string(answered[token]) +
                       " times");
  if (lastRun.starts_with("*running"))
    broken.push_back("the client is last told that the program runs");
  // Callers have to end the session with an exit command under the token 99.
  if (!last.starts_with("99^exit"))
    broken.push_back("the session does not end with the exit's record");
  return broken;
}

std::vector<Outcome> runSideBySide(int count, unsigned atATime,
                                   const std::function<Outcome(int)>& session) {
  // Declared before the runners, so the load lasts until the last session has ended.
  const BusyThreads busy(6);
  std::vector<Outcome> outcomes(static_cast<std::size_t>(std::max(count, 0)));
  std::atomic<int> next{0};
  {
    std::vector<std::jthread> runners;
    for (unsigned runner = 0; runner < atATime; ++runner)
      runners.emplace_back([&] {
        // The atomic counter hands out each number once, and a runner writes only the slot of the
        // number it took, so the vector needs no lock. With 5 sessions and 2 runners, whichever is
        // free first takes the next. The jthreads join at the end of the inner block, before the
        // outcomes are returned.
        for (int taken = next++; taken < count; taken = next++)
          outcomes[static_cast<std::size_t>(taken)] = session(taken);
      });
  }
  return outcomes;
}

bool tavrelRunsSessions() {
  // The probe session runs on the first call only; later calls in the same process get the stored
  // answer.
  static const bool runs = [] {
    const ScratchDirectory home("tavrel-probe-");
    const Outcome probe = runPaced({home, {"--batch", "--disable-web-server"}});
    return probe.err.find("not built yet") == std::string::npos &&
           probe.out.find("not built yet") == std::string::npos;
  }();
  return runs;
}

// Notifications are switched on as the chunk is run, before a script can call awaitStop. That
// function keeps collecting, passes over other kinds and returns at the first stop.
const std::string luaAwaitStop =
    "db:enableNotifications(true)\n"
    "local function awaitStop()\n"
    "  while true do\n"
    "    for _, r in ipairs(db:collectNotifications()) do\n"
    "      if r.type == 'async' and r.class == 'stopped' then return end\n"
    "    end\n"
    "  end\n"
    "end\n";

unsigned long numberFromEnvironment(const char* name, unsigned long otherwise) {
  const char* text = std::getenv(name);
  // Only an unset variable gives `otherwise`. One that is set but does not start with a number
  // gives 0, as strtoul does: "250" becomes 250, "abc" becomes 0.
  return text != nullptr ? std::strtoul(text, nullptr, 10) : otherwise;
}

} // namespace vornale::e2e
