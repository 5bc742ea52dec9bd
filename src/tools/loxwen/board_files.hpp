#pragma once
// The files a run of the board tool writes, as texts made in full before
// the first of them is written.

#include <cstddef>
#include <string>
#include <vector>

namespace vornale::tools::loxwen {

struct BoardFile {
  std::string path;
  std::string text;

  friend bool operator==(const BoardFile&, const BoardFile&) = default;
};

struct BoardFiles {
  // In the order they are written.
  std::vector<BoardFile> files;
  // The number of board pages that hold an image.
  std::size_t pagesInUse;
};

} // namespace vornale::tools::loxwen
