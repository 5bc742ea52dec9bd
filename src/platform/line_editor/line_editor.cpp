#include "platform/line_editor/line_editor.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <readline/history.h>
#include <readline/readline.h>

namespace vornale::platform::line_editor {

namespace {

std::mutex& readlineLock() {
  static std::mutex lock;
  return lock;
}

using MallocText = std::unique_ptr<char, decltype(&std::free)>;

// The names readline's file-name completion offers for `word`, each once,
// sorted. The caller holds the lock.
std::vector<std::string> fileNamesBeginningWith(const std::string& word) {
  std::vector<std::string> names;
  // Readline keeps the directory open between calls until it runs out of
  // names: always read to the end.
  for (int state = 0;; ++state) {
    const MallocText name(rl_filename_completion_function(word.c_str(), state), &std::free);
    if (!name)
      break;
    names.emplace_back(name.get());
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// Whether the name, with a "~" in front expanded, names a directory. The
// caller holds the lock.
bool isDirectory(const std::string& name) {
  const MallocText expanded(tilde_expand(name.c_str()), &std::free);
  struct stat status {};
  return expanded && stat(expanded.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string lastComponent(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// What readline's callbacks reach, all under the lock.
struct EditingState {
  // The session's completion; null outside a session.
  const CompletionHandler* completion = nullptr;
  // The read that edits a line at the prompt now; null when none.
  PromptedRead* active = nullptr;
  // The reading thread's hold of the lock while readline handles its
  // characters; the completion lets go of it while it runs, as the
  // completion takes the front end's state, which writers hold while they
  // wait for this lock.
  std::unique_lock<std::mutex>* readerHold = nullptr;
  // Set by the line handler: the line entered, or null at the end of input.
  bool lineDone = false;
  char* enteredText = nullptr;
  // The last text written above the prompt did not end its line.
  bool midLine = false;
};

EditingState& editing() {
  static EditingState state;
  return state;
}

// Readable while other output waits for the prompt to be drawn again.
int redrawEvent() {
  static const int descriptor = [] {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
      throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    return fd;
  }();
  return descriptor;
}

// The line handler of readline's callback interface: keeps the line and
// removes itself, so that readline neither shows the prompt again nor
// reads on behind the caller's back.
void lineEntered(char* text) {
  EditingState& state = editing();
  state.lineDone = true;
  state.enteredText = text;
  rl_callback_handler_remove();
}

// The whole left text is the word readline completes: the session's
// completion decides itself where the replaced part begins.
char* noWordBreaks() {
  static char none[] = "";
  return none;
}

// The longest common beginning of the texts, cut back to whole UTF-8
// characters.
std::string commonBeginning(const std::vector<std::string>& texts) {
  std::string common = texts.front();
  for (const std::string& text : texts) {
    std::size_t n = 0;
    while (n < common.size() && n < text.size() && common[n] == text[n])
      ++n;
    common.resize(n);
  }
  while (!common.empty() && (static_cast<unsigned char>(common.back()) & 0xC0) == 0x80)
    common.pop_back();
  if (!common.empty() && (static_cast<unsigned char>(common.back()) & 0x80) != 0)
    common.pop_back();
  return common;
}

char* mallocCopy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy)
    std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The session's answer for the current line, with the reader's hold let go
// while it runs. No exception may cross readline's frames: a failing
// completion offers nothing.
std::pair<std::string, std::vector<Candidate>> askCompletion(const std::string& left,
                                                             const std::string& right) {
  EditingState& state = editing();
  if (!state.completion || !*state.completion)
    return {};
  std::unique_lock<std::mutex>* hold = state.readerHold;
  const CompletionHandler& completion = *state.completion;
  if (hold)
    hold->unlock();
  std::pair<std::string, std::vector<Candidate>> answer;
  try {
    answer = completion(common::reverseCharacters(left), right);
  } catch (...) {
    answer = {};
  }
  if (hold)
    hold->lock();
  return answer;
}

// readline's completion entry. readline replaces the whole left text (no
// word breaks) by the first match: the kept part followed by the
// candidate's replacement, or by the common beginning of the replacements
// when there are more; a single finished candidate is followed by a blank.
// The further matches are what a listing shows: the display texts.
char** attemptCompletion(const char*, int, int) {
  rl_attempted_completion_over = 1;
  rl_completion_suppress_append = 1;
  const std::string left(rl_line_buffer, static_cast<std::size_t>(rl_point));
  const std::string right(rl_line_buffer + rl_point, static_cast<std::size_t>(rl_end - rl_point));
  auto [keptReversed, candidates] = askCompletion(left, right);
  if (candidates.empty())
    return nullptr;
  const std::string kept = common::reverseCharacters(keptReversed);
  char** matches = static_cast<char**>(std::calloc(candidates.size() + 2, sizeof(char*)));
  if (!matches)
    return nullptr;
  if (candidates.size() == 1) {
    const Candidate& only = candidates.front();
    if (only.isFinished) {
      rl_completion_suppress_append = 0;
      rl_completion_append_character = ' ';
    }
    matches[0] = mallocCopy(kept + only.replacement);
    return matches;
  }
  std::vector<std::string> replacements;
  for (const Candidate& candidate : candidates)
    replacements.push_back(candidate.replacement);
  matches[0] = mallocCopy(kept + commonBeginning(replacements));
  for (std::size_t i = 0; i < candidates.size(); ++i)
    matches[i + 1] = mallocCopy(candidates[i].display.empty() ? candidates[i].replacement
                                                              : candidates[i].display);
  return matches;
}

bool isBlank(const std::string& line) {
  return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

bool inputHungUp() {
  pollfd wait{STDIN_FILENO, POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0 && (wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool writeAll(std::FILE* handle, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), handle) == text.size();
}

} // namespace

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

// The file that a history file names: a symbolic link followed to its
// target, a relative target read from the link's own directory, as the
// system resolves it; the link stays and its target is written. Readline
// would read a relative target from the working directory. A chain longer
// than the system follows is left to fail at the write.
std::filesystem::path historyTarget(const std::filesystem::path& file) {
  constexpr int linkLimit = 40;
  std::filesystem::path current = file;
  for (int followed = 0; followed < linkLimit; ++followed) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)))
      return current;
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error)
      return current;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return file;
}

Session::Session(SessionSettings settings)
    : settings_(std::move(settings)), interactive_(inputIsTerminal()) {
  const std::lock_guard<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  if (state.completion)
    throw std::logic_error("a second line-editor session");
  state.completion = &settings_.completion;
  // The debugger turns Ctrl-C into an interrupt of its own.
  rl_catch_signals = 0;
  rl_attempted_completion_function = attemptCompletion;
  // Two candidates may list alike; readline must not take them for one.
  rl_ignore_completion_duplicates = 0;
  rl_completion_word_break_hook = noWordBreaks;
  if (interactive_) {
    using_history();
    (void)read_history(settings_.historyFile.c_str());
  }
}

Session::~Session() {
  const std::lock_guard<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  state.completion = nullptr;
  rl_attempted_completion_function = nullptr;
  rl_completion_word_break_hook = nullptr;
}

int Session::saveHistory() const {
  if (!interactive_)
    return 0;
  const std::lock_guard<std::mutex> hold(readlineLock());
  return write_history(historyTarget(settings_.historyFile).c_str());
}

std::vector<std::string> Session::history() const {
  const std::lock_guard<std::mutex> hold(readlineLock());
  std::vector<std::string> lines;
  if (HIST_ENTRY** entries = history_list())
    for (; *entries; ++entries)
      lines.emplace_back((*entries)->line);
  return lines;
}

void Session::setHistory(const std::vector<std::string>& lines) {
  const std::lock_guard<std::mutex> hold(readlineLock());
  clear_history();
  for (const std::string& line : lines)
    add_history(line.c_str());
}

PromptedRead::PromptedRead(Session& session, const std::string& prompt) : session_(session) {
  const std::lock_guard<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  state.lineDone = false;
  state.enteredText = nullptr;
  state.midLine = false;
  // A redraw asked for during an earlier read is not this one's.
  std::uint64_t count = 0;
  (void)!::read(redrawEvent(), &count, sizeof count);
  rl_callback_handler_install(prompt.c_str(), lineEntered);
  std::fflush(rl_outstream ? rl_outstream : stdout);
  state.active = this;
}

PromptedRead::~PromptedRead() {
  if (finished_)
    return;
  const std::lock_guard<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  state.active = nullptr;
  // The line stays on the screen as typed; the next prompt starts below.
  rl_free_line_state();
  rl_callback_sigcleanup();
  rl_callback_handler_remove();
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

int PromptedRead::inputDescriptor() { return STDIN_FILENO; }

int PromptedRead::redrawDescriptor() { return redrawEvent(); }

PromptedRead::Progress PromptedRead::feed() {
  if (finished_)
    throw std::logic_error("a finished read fed again");
  std::unique_lock<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  state.readerHold = &hold;
  rl_callback_read_char();
  state.readerHold = nullptr;
  std::fflush(stdout);
  if (!state.lineDone)
    return Progress::Editing;
  finished_ = true;
  state.active = nullptr;
  const MallocText text(state.enteredText, &std::free);
  state.enteredText = nullptr;
  if (!text) {
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return inputHungUp() ? Progress::Closed : Progress::EndKey;
  }
  line_ = text.get();
  if (session_.settings_.automaticHistory && !isBlank(line_))
    add_history(line_.c_str());
  return Progress::Entered;
}

void PromptedRead::redraw() {
  std::uint64_t count = 0;
  (void)!::read(redrawEvent(), &count, sizeof count);
  const std::lock_guard<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  if (state.active != this)
    return;
  if (state.midLine) {
    std::fputs("\n", stdout);
    state.midLine = false;
  }
  rl_forced_update_display();
  std::fflush(stdout);
}

bool writeAbovePrompt(std::FILE* handle, std::string_view text) {
  if (handle != stdout && handle != stderr)
    return writeAll(handle, text);
  std::unique_lock<std::mutex> hold(readlineLock());
  EditingState& state = editing();
  if (!state.active) {
    hold.unlock();
    return writeAll(handle, text);
  }
  const bool cleared = state.midLine || writeAll(stdout, "\r\x1b[K");
  std::fflush(stdout);
  const bool written = writeAll(handle, text);
  std::fflush(handle);
  if (!text.empty())
    state.midLine = text.back() != '\n';
  const std::uint64_t one = 1;
  (void)!::write(redrawEvent(), &one, sizeof one);
  return cleared && written;
}

std::pair<std::string, std::vector<Candidate>> completeFileName(const std::string& leftReversed,
                                                                const std::string&) {
  const std::size_t wordEnd = std::min(leftReversed.find_first_of(" \t"), leftReversed.size());
  const std::string word =
      common::reverseCharacters(std::string_view(leftReversed).substr(0, wordEnd));
  std::vector<Candidate> candidates;
  const std::lock_guard<std::mutex> hold(readlineLock());
  for (const std::string& name : fileNamesBeginningWith(word)) {
    if (isDirectory(name))
      candidates.push_back({name + "/", lastComponent(name) + "/", false});
    else
      candidates.push_back({name, lastComponent(name), true});
  }
  return {leftReversed.substr(wordEnd), std::move(candidates)};
}

} // namespace vornale::platform::line_editor
