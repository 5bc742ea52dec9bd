#include "debugger/symbols/source_cache.hpp"

#include "common/diagnostic_sink.hpp"
#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"
#include "common/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <string_view>
#include <variant>

namespace vornale::debugger::info {

namespace {

using Lines = std::vector<std::string>;

// Split at every line feed; a final line feed ends the last line without
// adding an empty one.
Lines splitLines(std::string_view text) {
  Lines lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    lines.emplace_back(text.substr(0, feed));
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
  }
  return lines;
}

// The largest source file read. The front end reads a stop's file while
// its state is held, so a huge file would freeze it.
constexpr std::size_t maxSourceFileSize = 16 * 1024 * 1024;

// The file's lines, or the text of the failure. Only regular files of at
// most `maxSourceFileSize` bytes are read: a FIFO or a device named by the
// line table would block for ever.
std::expected<Lines, std::string> readSourceLines(const std::string& path) {
  common::Bytes bytes;
  try {
    bytes = common::readRegularFileBytes(path, maxSourceFileSize + 1);
    if (bytes.size() > maxSourceFileSize)
      return std::unexpected(common::IOFailure(path, "hGetContents", EFBIG).what());
  } catch (const common::IOFailure& failure) {
    return std::unexpected(failure.what());
  } catch (const common::MyException& refusal) {
    // The reader refuses anything but a regular file with a fatal error.
    if (!std::holds_alternative<common::FatalError>(refusal.alternative()))
      throw;
    return std::unexpected(path + ": openFile: not a regular file");
  }
  if (common::firstIllFormedUtf8(bytes))
    return std::unexpected(common::IOFailure(path, "hGetContents", EILSEQ).what());
  return splitLines(bytes);
}

// Lines `start` to `end` of the window, clipped to the file; the numbers
// are as wide as the requested end.
Lines formatWindow(const Lines& lines, const SourceContextRange& window) {
  const std::int64_t first = std::max<std::int64_t>(window.pscStart, 1);
  const std::int64_t last = std::min<std::int64_t>(window.pscEnd, std::ssize(lines));
  Lines shown;
  if (first > last)
    return shown;
  const std::size_t width = std::to_string(window.pscEnd).size();
  for (std::int64_t i = first; i <= last; ++i)
    shown.push_back(fmt::format("{}{:>{}} {}", i == window.pscCaret ? "-> " : "   ", i, width,
                                lines[static_cast<std::size_t>(i - 1)]));
  return shown;
}

} // namespace

std::pair<SourceCache, Location> upgradeLocation(const SourceCache& cache,
                                                 const Location& location) {
  if (!location.locSourceDesc)
    return {cache, location};
  const SourceContextRange& window = *location.locSourceDesc;
  SourceCache result = cache;
  auto cached = result._cache.find(window.pscFile);
  if (cached == result._cache.end()) {
    auto lines = readSourceLines(window.pscFile);
    if (!lines) {
      common::reportDiagnostic(lines.error());
      return {cache, location};
    }
    cached = result._cache.emplace(window.pscFile, std::make_shared<const Lines>(std::move(*lines)))
                 .first;
  }
  Location upgraded = location;
  upgraded.locSource = formatWindow(*cached->second, window);
  return {std::move(result), std::move(upgraded)};
}

} // namespace vornale::debugger::info
