#include "translator/assembler/list_split.hpp"

#include "common/exception.hpp"

#include <tuple>
#include <utility>

namespace vornale::translator::assembler {

namespace {

auto posKey(const common::Pos<>& p) { return std::tie(p.posFile, p.posLine, p.posCol); }

// Source lines read by index: a list of positions, or the line table.
// The position `pos` gives stays valid until its next call.
class ListLines {
public:
  explicit ListLines(const std::vector<common::SourcePos>& lines) : lines_(lines) {}
  std::size_t size() const { return lines_.size(); }
  const common::Pos<>& pos(std::size_t i) { return lines_[i].sourcePosition; }
  common::SourcePos line(std::size_t i) const { return lines_[i]; }
  // The position in the main file of an item's positions, comparable with
  // those of the lines.
  common::Pos<> mainPos(const PositionStack& positions) const {
    return positions.pos(positions.size() - 1);
  }

private:
  const std::vector<common::SourcePos>& lines_;
};

// The lines are matched with the items by their place in the file, and
// shown as the line directives number them.
class TableLines {
public:
  explicit TableLines(const LineTable& table) : table_(table), pos_{table.file(), 0, 1} {}
  std::size_t size() const { return table_.size(); }
  const common::Pos<>& pos(std::size_t i) {
    pos_.posLine = table_.lineNumber(i);
    return pos_;
  }
  common::SourcePos line(std::size_t i) const { return table_.shownPosition(i); }
  // The place of the item's line in the file, as `pos` gives it, whatever
  // number a line directive gave the line: its text is the table's line.
  common::Pos<> mainPos(const PositionStack& positions) const {
    const common::SourcePos main = positions.back();
    if (const std::optional<std::size_t> index = table_.indexOfText(main.sourceText.view()))
      return {table_.file(), table_.lineNumber(*index), 1};
    return main.sourcePosition;
  }

private:
  const LineTable& table_;
  common::Pos<> pos_;
};

// Where the split of lines[from, end) falls: the lines that go before the
// item are [from, runEnd) plus, when `extra` is set, the line at runEnd;
// `at` is the item's own line; the remaining lines start at `rest`.
struct SplitPoint {
  std::size_t runEnd;
  bool extra = false;
  bool at = false;
  std::size_t rest;
};

template <typename Lines>
SplitPoint splitPoint(PosOrdering cmp, Lines& lines, std::size_t from,
                      const PositionStack& positions) {
  if (positions.empty())
    common::internalError("sourceBeforeCmp: an item without source positions");
  const common::Pos<> last = lines.mainPos(positions);
  std::size_t j = from;
  while (j < lines.size()) {
    const common::Pos<>& line = lines.pos(j);
    if (line.posFile != last.posFile || !cmp(line, last))
      break;
    ++j;
  }
  if (j == lines.size())
    return {j, false, false, j};
  const common::Pos<>& z = lines.pos(j);
  // The innermost file: that of `last` for a stack of one.
  const bool inHeadFile =
      positions.size() == 1 ? z.posFile == last.posFile : z.posFile == positions.pos(0).posFile;
  if (inHeadFile)
    return {j, false, true, j + 1};
  if (z.posLine == last.posLine)
    return {j, true, false, j + 1};
  return {j, false, false, j};
}

// The split of lines[from, end) as a Split, with `after` made from the index
// of the remaining lines.
template <typename S, typename Lines, typename MakeAfter>
Split<S> splitAt(PosOrdering cmp, Lines lines, std::size_t from, const PositionStack& positions,
                 MakeAfter makeAfter) {
  const SplitPoint p = splitPoint(cmp, lines, from, positions);
  std::vector<common::SourcePos> before;
  before.reserve(p.runEnd - from + (p.extra ? 1 : 0));
  for (std::size_t i = from; i < p.runEnd; ++i)
    before.push_back(lines.line(i));
  std::optional<common::SourcePos> at;
  if (p.extra)
    before.push_back(lines.line(p.runEnd));
  if (p.at)
    at = lines.line(p.runEnd);
  return {std::move(before), std::move(at), makeAfter(p.rest)};
}

std::size_t lineCount(const SourceLines& source) {
  return source.table ? source.table->size() : source.lines ? source.lines->size() : 0;
}

common::SourcePos lineAt(const SourceLines& source, std::size_t i) {
  return source.table ? source.table->shownPosition(i) : (*source.lines)[i];
}

bool isLineAt(const SourceLines& source, std::size_t i, const common::SourcePos& line) {
  return source.table ? source.table->shownPosition(i) == line : (*source.lines)[i] == line;
}

SourceLines consAtLines(common::SourcePos line, SourceLines source) {
  if (source.next > 0 && isLineAt(source, source.next - 1, line)) {
    --source.next;
    return source;
  }
  std::vector<common::SourcePos> lines{std::move(line)};
  for (std::size_t i = source.next; i < lineCount(source); ++i)
    lines.push_back(lineAt(source, i));
  return sourceLines(std::move(lines));
}

std::vector<common::SourcePos> remainingLines(const SourceLines& source) {
  std::vector<common::SourcePos> lines;
  for (std::size_t i = source.next; i < lineCount(source); ++i)
    lines.push_back(lineAt(source, i));
  return lines;
}

Split<SourceLines> splitLines(PosOrdering cmp, SourceLines source, const PositionStack& positions) {
  const std::size_t count = lineCount(source);
  if (count == 0) {
    if (positions.empty())
      common::internalError("sourceBeforeCmp: an item without source positions");
    return {{}, std::nullopt, SourceLines{}};
  }
  const auto makeAfter = [&](std::size_t rest) {
    if (rest == count)
      return SourceLines{};
    source.next = rest;
    return source;
  };
  if (source.table)
    return splitAt<SourceLines>(cmp, TableLines(*source.table), source.next, positions, makeAfter);
  return splitAt<SourceLines>(cmp, ListLines(*source.lines), source.next, positions, makeAfter);
}

Split<SourceCache> splitCache(PosOrdering cmp, SourceCache cache,
                              const PositionStack& positions) {
  if (positions.empty())
    common::internalError("sourceBeforeCmp: an item without source positions");
  if (!cache.activeSource) {
    const std::string file = positions.pos(0).posFile;
    if (!cache.fileCache.contains(file))
      return {{}, std::nullopt, std::move(cache)};
    cache = activateSource(file, std::move(cache));
  }
  std::vector<common::SourcePos> active = std::move(*cache.activeSource);
  return splitAt<SourceCache>(cmp, ListLines(active), 0, positions, [&](std::size_t rest) {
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
  if (lines.empty())
    return {};
  return {std::make_shared<const std::vector<common::SourcePos>>(std::move(lines)), nullptr, 0};
}

SourceLines tableSourceLines(std::shared_ptr<const LineTable> table) {
  if (!table || table->size() == 0)
    return {};
  return {nullptr, std::move(table), 0};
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
