#pragma once
// tavrel as the session tests start it: a home directory of its own, a
// free loopback port, command lines from -e options or written to its
// standard input one by one, each when the output has answered the one
// before, and a time limit after which the run is killed and reported as
// hung; the answers of each command picked out of what it wrote.

#include "run_program.hpp"
#include "tavrel_session.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {

// One line of standard input, written only once standard output has shown
// `awaited` (when given) since the line before was written, or since the
// start for the first line, and `pause` has passed after that: time for
// the session to do what it should not do meanwhile. With `interrupt`, a
// Ctrl-C in place of the line: tavrel gets a SIGINT; with `signal`, tavrel
// gets that signal in place of the line; with `action`, the action is
// called with tavrel's process id in place of the line.
struct InputLine {
  std::string line;
  std::string awaited = {};
  std::chrono::milliseconds pause{0};
  bool interrupt = false;
  int signal = 0;
  std::function<void(int)> action = {};
  // When not 0, the whole output must show `awaited` this many times: for
  // a text that may come before the line before is written.
  std::size_t awaitedTimes = 0;
};

// A line written at once each time standard output shows `awaited` once
// more, between the input lines, as a client answers every record of a
// kind (an IDE that continues at each stop of its log point).
struct Reply {
  std::string awaited;
  std::string line;
};

struct PacedRun {
  // The session's home directory, its working directory too.
  const ScratchDirectory& home;
  std::vector<std::string> args;
  // Written to standard input in order.
  std::vector<InputLine> input = {};
  std::chrono::seconds limit{30};
  // Standard input stays open after the last line, until tavrel ends.
  bool keepInputOpen = false;
  // The web server's port; a free one when 0.
  std::uint16_t port = 0;
  std::vector<Reply> replies = {};
  // Called with tavrel's process id when it is still going at the limit,
  // before it is killed: what it adds is added to the outcome's stderr (a
  // backtrace of its threads, say).
  std::function<std::string(int)> onHang = {};
};

// Runs tavrel with HOME set to the home directory and `-p` the port in
// front of the arguments, writing its input line by line as the output
// asks for it. A run still going at the limit is killed: its status is
// then 128 + SIGKILL and "tavrel hung" is added to its stderr.
Outcome runPaced(const PacedRun& run);

// A batch session: `--batch --nx --disable-web-server`, the program when
// one is given, then one `-e` per command; killed as hung at the limit.
Outcome batchSession(const ScratchDirectory& home, const std::string& program,
                     const std::vector<std::string>& commands,
                     std::chrono::seconds limit = std::chrono::seconds(30));

// A piped console session: the commands and then "quit" written to the
// standard input of `--nx --disable-web-server` with the program when one
// is given, all at once; killed as hung at the limit.
Outcome pipedSession(const ScratchDirectory& home, const std::string& program,
                     const std::vector<std::string>& commands,
                     std::chrono::seconds limit = std::chrono::seconds(30));

// An MI session: the lines piped into `-i mi --disable-web-server --silent`,
// with the program when one is given. A line that awaits nothing else
// awaits a prompt: the start-up prompt or the one that ends the answer to
// the line before. Standard input stays open until tavrel ends, so the
// lines must end the session (with "-gdb-exit").
Outcome miSession(const ScratchDirectory& home, const std::string& program,
                  const std::vector<InputLine>& lines);

// What followed each echoed command line in a console session's output,
// up to the next command's echo (or the end): the answers of each command,
// in order. A command whose echo is missing gets "(no echo of COMMAND)".
std::vector<std::string> answersByCommand(const std::string& out,
                                          const std::vector<std::string>& commands);

// The answers of each command of a batch session, the closing quit's echo
// ending the last; a session that does not end with status 0 (a hung one
// among them) fails the test that ran it.
std::vector<std::string> batchAnswers(const ScratchDirectory& home, const std::string& program,
                                      const std::vector<std::string>& commands,
                                      std::chrono::seconds limit = std::chrono::seconds(30));

// The records that follow each MI input line's answers: the output split at
// each "(gdb) " line, the start-up prompt's part dropped.
std::vector<std::string> answersByPrompt(const std::string& out);

// The stream records and the result record that answer the MI line with the
// token: the `~` and `&` records after the last result or run record before
// it, then its own result record without the token; "(no answer to N)"
// where none came.
std::string miAnswerOf(const std::string& out, int token);

// The tokens of the MI lines of the input, in order.
std::vector<std::string> miTokensOf(const std::vector<InputLine>& input);

// The rules of an MI session's output, each broken one a message: every
// token is answered by one result record, the session ends with the
// exit's record (under token 99), and the run records told last before it
// are no `*running` (a client told that the program runs is told its stop
// or its exit by the end).
std::vector<std::string> brokenMIAnswers(const std::string& out,
                                         const std::vector<std::string>& tokens);

// Lua for a script that has `db`: subscribes to the notifications and
// defines awaitStop(), which waits until the subscription has seen the
// program stop.
extern const std::string luaAwaitStop;

// Threads that keep cores of the machine busy while they live, as other
// work beside a session does: what a session prints must not depend on how
// its threads are scheduled.
class BusyThreads {
public:
  explicit BusyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i)
      threads_.emplace_back([](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
        }
      });
  }

private:
  std::vector<std::jthread> threads_;
};

// Runs `session` `count` times (each given its number), `atATime` of them
// at once beside six busy threads, as a loaded machine runs them: a race
// whose window is narrow shows in the outcomes, given in number order.
std::vector<Outcome> runSideBySide(int count, unsigned atATime,
                                   const std::function<Outcome(int)>& session);

// A number a row takes from the environment variable `name` where it is
// set, to run more rounds or programs, or another seed, by hand; else
// `otherwise`.
unsigned long numberFromEnvironment(const char* name, unsigned long otherwise);

// Whether tavrel runs sessions yet; while its entry is a stub, the sessions
// are skipped.
bool tavrelRunsSessions();

} // namespace vornale::e2e
