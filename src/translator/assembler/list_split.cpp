#include "translator/assembler/list_split.hpp"

#include "common/exception.hpp"

#include <tuple>
#include <utility>

namespace vornale::translator::assembler {

namespace {

auto posKey(const common::Pos<>& p) { return std::tie(p.posFile, p.posLine, p.posCol); }

// Where the split of lines[from, end) falls: the lines that go before the
// item are [from, runEnd) plus, when `extra` is set, the line at runEnd;
// `at` is the item's own line; the remaining lines start at `rest`.
struct SplitPoint {
  std::size_t runEnd;
  bool extra = false;
  bool at = false;
  std::size_t rest;
};

SplitPoint splitPoint(PosOrdering cmp, const std::vector<common::SourcePos>& lines,
                      std::size_t from, const PositionStack& positions) {
  if (positions.empty())
    common::internalError("sourceBeforeCmp: an item without source positions");
  const common::Pos<>& head = positions.front().sourcePosition;
  const common::Pos<>& last = positions.back().sourcePosition;
  std::size_t j = from;
  while (j < lines.size() && lines[j].sourcePosition.posFile == last.posFile &&
         cmp(lines[j].sourcePosition, last))
    ++j;
  if (j == lines.size())
    return {j, false, false, j};
  const common::Pos<>& z = lines[j].sourcePosition;
  if (z.posFile == head.posFile)
    return {j, false, true, j + 1};
  if (z.posLine == last.posLine)
    return {j, true, false, j + 1};
  return {j, false, false, j};
}

// The split of lines[from, end) as a Split, with `after` made from the index
// of the remaining lines.
template <typename S, typename MakeAfter>
Split<S> splitAt(PosOrdering cmp, const std::vector<common::SourcePos>& lines, std::size_t from,
                 const PositionStack& positions, MakeAfter makeAfter) {
  const SplitPoint p = splitPoint(cmp, lines, from, positions);
  const auto first = lines.begin() + static_cast<std::ptrdiff_t>(from);
  std::vector<common::SourcePos> before(first,
                                        lines.begin() + static_cast<std::ptrdiff_t>(p.runEnd));
  std::optional<common::SourcePos> at;
  if (p.extra)
    before.push_back(lines[p.runEnd]);
  if (p.at)
    at = lines[p.runEnd];
  return {std::move(before), std::move(at), makeAfter(p.rest)};
}

SourceLines consAtLines(common::SourcePos line, SourceLines source) {
  if (source.next > 0 && (*source.lines)[source.next - 1] == line) {
    --source.next;
    return source;
  }
  std::vector<common::SourcePos> lines{std::move(line)};
  if (source.lines)
    lines.insert(lines.end(), source.lines->begin() + static_cast<std::ptrdiff_t>(source.next),
                 source.lines->end());
  return sourceLines(std::move(lines));
}

std::vector<common::SourcePos> remainingLines(const SourceLines& source) {
  if (!source.lines)
    return {};
  return {source.lines->begin() + static_cast<std::ptrdiff_t>(source.next), source.lines->end()};
}

Split<SourceLines> splitLines(PosOrdering cmp, SourceLines source,
                              const PositionStack& positions) {
  if (!source.lines) {
    if (positions.empty())
      common::internalError("sourceBeforeCmp: an item without source positions");
    return {{}, std::nullopt, source};
  }
  // The remaining lines take the list over: it is not shared once more.
  return splitAt<SourceLines>(cmp, *source.lines, source.next, positions, [&](std::size_t rest) {
    if (rest == source.lines->size())
      return SourceLines{};
    return SourceLines{std::move(source.lines), rest};
  });
}

Split<SourceCache> splitCache(PosOrdering cmp, SourceCache cache,
                              const PositionStack& positions) {
  if (positions.empty())
    common::internalError("sourceBeforeCmp: an item without source positions");
  if (!cache.activeSource) {
    const std::string& file = positions.front().sourcePosition.posFile;
    if (!cache.fileCache.contains(file))
      return {{}, std::nullopt, std::move(cache)};
    cache = activateSource(file, std::move(cache));
  }
  std::vector<common::SourcePos> active = std::move(*cache.activeSource);
  return splitAt<SourceCache>(cmp, active, 0, positions, [&](std::size_t rest) {
    cache.activeSource = std::vector<common::SourcePos>(
        active.begin() + static_cast<std::ptrdiff_t>(rest), active.end());
    return std::move(cache);
  });
}

} // namespace

bool strictlyBefore(const common::Pos<>& a, const common::Pos<>& b) {
  return posKey(a) < posKey(b);
}

bool beforeOrAt(const common::Pos<>& a, const common::Pos<>& b) { return posKey(a) <= posKey(b); }

SourceLines sourceLines(std::vector<common::SourcePos> lines) {
  return sharedSourceLines(
      std::make_shared<const std::vector<common::SourcePos>>(std::move(lines)));
}

SourceLines sharedSourceLines(std::shared_ptr<const std::vector<common::SourcePos>> lines) {
  if (!lines || lines->empty())
    return {};
  return {std::move(lines), 0};
}

const Splitter<SourceLines>& sourcePosSplitter() {
  static const Splitter<SourceLines> splitter{remainingLines, consAtLines, SourceLines{},
                                              splitLines};
  return splitter;
}

const Splitter<SourceCache>& cacheSplitter() {
  static const Splitter<SourceCache> splitter{
      [](const SourceCache& cache) { return remaingSource(cache); },
      [](common::SourcePos line, SourceCache cache) { return consAt(std::move(line), std::move(cache)); },
      emptySource(), splitCache};
  return splitter;
}

} // namespace vornale::translator::assembler
