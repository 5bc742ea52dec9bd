#pragma once
// The debugger's layer over GNU readline, the only place that includes it.
// Readline keeps global state, and more than one thread completes (the
// console's and the kernel's): every call into readline here holds one
// process-wide lock.

#include <string>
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

} // namespace vornale::platform::line_editor
