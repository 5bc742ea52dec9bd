/*
 * Loads source files as lines and hands them to a listing through a SourceCache. readFileCache
 * opens the files, activateSource takes one out and turns its lines into numbered positions, and
 * consAt and remaingSource work on what is then active. The functions that change a cache take it
 * by value and return the new one, so a caller must keep the result.
 */
#include "translator/source_files.hpp"

#include "common/exception.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace vornale::translator {

// Copies of a CachedFile share one State, so the first copy to read fills the lines for all of
// them.
struct CachedFile::State {
  std::string path;
  std::ifstream stream;
  std::optional<std::vector<common::Bytes>> lines;
};

CachedFile::CachedFile(std::string path) : state_(std::make_shared<State>()) {
  state_->path = std::move(path);
  state_->stream.open(state_->path, std::ios::binary);
}

// Reading closes the stream, so lines already held must count as open too.
bool CachedFile::isOpen() const { return state_->lines || state_->stream.is_open(); }

const std::vector<common::Bytes>& CachedFile::lines() const {
  if (!state_->lines) {
    std::ostringstream contents;
    // For an empty file this sets the fail bit of contents, whose text stays empty, and the file
    // has no lines.
    contents << state_->stream.rdbuf();
    if (state_->stream.bad())
      common::fatalError(std::nullopt, "cannot read source file " + state_->path);
    state_->lines = splitLines(contents.str());
    state_->stream.close();
  }
  return *state_->lines;
}

ChunkedLineReader::NextChunk wholeText(common::Bytes text) {
  // The exchange empties the closure's own copy, so the second call ends the text. An empty text
  // still counts as one piece.
  return [text = std::optional<common::Bytes>(std::move(text))]() mutable {
    return std::exchange(text, std::nullopt);
  };
}

std::vector<common::Bytes> splitLines(const common::Bytes& contents) {
  std::vector<common::Bytes> out;
  for (LineReader reader(contents); !reader.atEnd();)
    out.emplace_back(reader.next());
  return out;
}

SourceCache readFileCache(const std::vector<std::string>& names) {
  SourceCache cache;
  for (const std::string& name : names) {
    // With an error code the query does not throw for a missing name; it answers false, and the
    // open below then fails.
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
      continue;
    CachedFile file(name);
    if (file.isOpen())
      cache.fileCache.insert_or_assign(name, std::move(file));
  }
  return cache;
}

SourceCache emptySource() { return {}; }

SourceCache consAt(common::SourcePos line, SourceCache cache) {
  if (cache.activeSource)
    cache.activeSource->insert(cache.activeSource->begin(), std::move(line));
  return cache;
}

std::vector<common::SourcePos> remaingSource(const SourceCache& cache) {
  return cache.activeSource ? *cache.activeSource : std::vector<common::SourcePos>{};
}

SourceCache activateSource(const std::string& name, SourceCache cache) {
  const auto it = cache.fileCache.find(name);
  if (it == cache.fileCache.end()) {
    cache.activeSource.reset();
    return cache;
  }
  std::vector<common::SourcePos> active;
  std::int64_t number = 0;
  for (const common::Bytes& text : it->second.lines())
    active.push_back(common::SourcePos{{name, ++number, 1}, text});
  // Erased only after the loop, which reads lines owned by the entry. Activating the same name
  // again therefore finds nothing.
  cache.fileCache.erase(it);
  cache.activeSource = std::move(active);
  return cache;
}

} // namespace vornale::translator
