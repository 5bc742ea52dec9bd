#pragma once
// The debugger's layer over GNU readline, the only place that includes it.
// Readline keeps global state, and more than one thread completes (the
// console's and the kernel's): every call into readline here holds one
// process-wide lock.
//
// The console reads its lines through readline's callback interface, so
// that the reading thread waits in a poll of its own choosing (standard
// input beside its interrupt gate) and no signal handler of readline's is
// involved. While a line is edited at the prompt, other threads' output
// goes above it (`writeAbovePrompt`) and the reading thread redraws the
// prompt with the typed text.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::platform::line_editor {

// A completion of the word before the cursor: the text that replaces the
// word, the text a listing shows, and whether the word is finished (a blank
// may follow it).
struct Candidate {
  std::string replacement;
  std::string display;
  bool isFinished = false;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Completes the last word of the text left of the cursor, given with its
// characters in reverse order, as a file name. Words are separated by blanks
// and tabs, with no quoting. Yields the left text without that word (still
// reversed) and the names that begin with the word, sorted: a directory ends
// with "/" and is not finished, every other name is; each displays as its
// last component. `right`, the text right of the cursor, plays no part.
std::pair<std::string, std::vector<Candidate>> completeFileName(const std::string& leftReversed,
                                                                const std::string& right);

// A completion request: the text left of the cursor, its characters in
// reverse order, and the text right of it. The answer is the part of the
// left text that stays (reversed too) and the candidates that replace what
// lies between that part and the cursor.
using CompletionHandler = std::function<std::pair<std::string, std::vector<Candidate>>(
    const std::string& leftReversed, const std::string& right)>;

// Whether standard input is a terminal, where lines are edited.
bool inputIsTerminal();

struct SessionSettings {
  CompletionHandler completion;
  std::string historyFile;
  // Each line read at the prompt that is not blank joins the history.
  bool automaticHistory = true;
};

// The line-editor session of the process: at most one at a time. On a
// terminal it reads the history file at its start (a missing or unreadable
// one leaves the history empty) and offers `completion` at TAB.
class Session {
public:
  explicit Session(SessionSettings settings);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool isInteractive() const { return interactive_; }
  // Writes the history file on a terminal; nothing otherwise, so that a
  // piped session leaves the file alone. A history file that is a symbolic
  // link is kept and its target written, a relative target found from the
  // link's directory. Gives the error number of a failed write, 0 on
  // success.
  int saveHistory() const;
  // The lines of the history, oldest first, and their replacement.
  std::vector<std::string> history() const;
  void setHistory(const std::vector<std::string>& lines);

private:
  friend class PromptedRead;
  SessionSettings settings_;
  bool interactive_;
};

// One line read with editing at a prompt on the terminal, fed by its owner
// whenever standard input is readable. Dropping it unfinished (at a
// Ctrl-C) ends the line on the screen and gives the terminal back as it
// was, the typed text dropped.
class PromptedRead {
public:
  // Shows `prompt`. A finished line joins the history when the session's
  // automatic history is on and the line is not blank.
  PromptedRead(Session& session, const std::string& prompt);
  ~PromptedRead();
  PromptedRead(const PromptedRead&) = delete;
  PromptedRead& operator=(const PromptedRead&) = delete;

  enum class Progress : std::uint8_t {
    Editing,
    // A line was entered: `line()`.
    Entered,
    // Ctrl-D on an empty line.
    EndKey,
    // Standard input is gone (the terminal hung up).
    Closed,
  };

  // Standard input, which `feed` reads.
  static int inputDescriptor();
  // Readable when other output has cleared the prompt line; `redraw` takes
  // the request.
  static int redrawDescriptor();
  // Handles the characters that wait on standard input.
  Progress feed();
  const std::string& line() const { return line_; }
  // Shows the prompt and the typed text again below the other output.
  void redraw();

private:
  Session& session_;
  bool finished_ = false;
  std::string line_;
};

// Writes `text` on `handle`; false when the write failed. While a prompted
// read is editing a line, a write on standard output or standard error
// first clears the prompt line, is flushed, and leaves the redraw to the
// reading thread, so that no output lands inside the typed text.
bool writeAbovePrompt(std::FILE* handle, std::string_view text);

} // namespace vornale::platform::line_editor
