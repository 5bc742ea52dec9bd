#include "platform/line_editor/line_editor.hpp"

#include "common/utf8.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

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

} // namespace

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
