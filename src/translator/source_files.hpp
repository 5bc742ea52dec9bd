#pragma once
// Source files kept in memory as lines, for a listing that prints source
// lines beside the code made from them. A file is looked up by the exact
// name it was asked for, and its contents are read when its lines are first
// needed.

#include "common/bytes.hpp"
#include "common/loc.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator {

// One cached file: opened when the cache was built, read on first use.
class CachedFile {
public:
  explicit CachedFile(std::string path);
  // Whether the file could be opened for reading.
  bool isOpen() const;
  // The file's lines: split at 0x0A only, which belongs to no line; a final
  // line without 0x0A is a line, a final 0x0A makes no empty line.
  const std::vector<common::Bytes>& lines() const;

private:
  struct State;
  std::shared_ptr<State> state_;
};

// Reads a byte string a line at a time, split as CachedFile::lines splits
// it, each line a view into the string.
class LineReader {
public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  // The next line without its 0x0A; only before the end.
  std::string_view next() {
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
  }

private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads a text that arrives in pieces a line at a time, as LineReader reads
// the whole text: every piece but the last ends with a line feed, so no
// line spans two. Only the piece being read is held; each line is a view
// into it until the next call.
class ChunkedLineReader {
public:
  // The next piece; none after the last.
  using NextChunk = std::function<std::optional<common::Bytes>()>;

  explicit ChunkedLineReader(NextChunk nextChunk) : nextChunk_(std::move(nextChunk)) {}
  ChunkedLineReader(const ChunkedLineReader&) = delete;
  ChunkedLineReader& operator=(const ChunkedLineReader&) = delete;

  // The next line without its 0x0A; none after the last.
  std::optional<std::string_view> next() {
    if (!fill())
      return std::nullopt;
    return lines_.next();
  }

  // The line that `next` gives next, left to it; once this has read a new
  // piece, the line that `next` gave last is gone.
  std::optional<std::string_view> peek() {
    if (!fill())
      return std::nullopt;
    LineReader ahead = lines_;
    return ahead.next();
  }

private:
  // Reads pieces until one holds a line not read yet; whether there is one.
  bool fill() {
    while (lines_.atEnd()) {
      std::optional<common::Bytes> chunk = nextChunk_ ? nextChunk_() : std::nullopt;
      if (!chunk) {
        nextChunk_ = nullptr;
        return false;
      }
      chunk_ = std::move(*chunk);
      lines_ = LineReader(chunk_);
    }
    return true;
  }

  NextChunk nextChunk_;
  common::Bytes chunk_;
  LineReader lines_{chunk_};
};

// The pieces of a text that is whole already: the text, once.
ChunkedLineReader::NextChunk wholeText(common::Bytes text);

// The lines of a byte string, as CachedFile::lines splits them.
std::vector<common::Bytes> splitLines(const common::Bytes& contents);

struct SourceCache {
  std::map<std::string, CachedFile> fileCache;
  // The lines of the file being listed that are not printed yet.
  std::optional<std::vector<common::SourcePos>> activeSource;
};

// Every file of the list that can be opened, under its name as given (the
// last of equal names wins); no active source. Files that cannot be opened
// are left out without a message.
SourceCache readFileCache(const std::vector<std::string>& names);

// The cache without files or active source.
SourceCache emptySource();

// The line put before the active lines; without an active source the cache
// unchanged.
SourceCache consAt(common::SourcePos line, SourceCache cache);

// The active lines; none without an active source.
std::vector<common::SourcePos> remaingSource(const SourceCache& cache);

// The file of the name taken out of the cache and made the active source,
// its lines numbered from 1 at column 1; a name the cache lacks leaves no
// active source.
SourceCache activateSource(const std::string& name, SourceCache cache);

} // namespace vornale::translator
