#pragma once
// Source interleaving for listings: the list-file writer walks the generated
// items in order and asks a splitter, for each item, which of the source
// lines not yet printed come before it, which line (if any) is the item's
// own, and what remains. Two splitters: one over the plain list of a
// source's lines, one over a cache of whole files of which it lists one.

#include "common/loc.hpp"
#include "translator/assembler/context.hpp"
#include "translator/source_files.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vornale::translator::assembler {

// An order on positions: file name as text, then line, then column.
using PosOrdering = bool (*)(const common::Pos<>&, const common::Pos<>&);

bool strictlyBefore(const common::Pos<>& a, const common::Pos<>& b);
bool beforeOrAt(const common::Pos<>& a, const common::Pos<>& b);

template <typename S> struct Split {
  std::vector<common::SourcePos> before;
  std::optional<common::SourcePos> at;
  S after;
};

template <typename S> struct Splitter {
  std::function<std::vector<common::SourcePos>(const S&)> remaingSource;
  std::function<S(common::SourcePos, S)> consAt;
  S emptySource;
  // The item's positions, innermost first; the list must not be empty.
  std::function<Split<S>(PosOrdering, S, const PositionStack&)> sourceBeforeCmp;
};

// The lines still to be printed of a plain source list: a shared list (or
// the unit's line table, read as the same list of positions) and the index
// of the first line not yet printed. Lines put back that are not the one
// just taken make a new list.
struct SourceLines {
  std::shared_ptr<const std::vector<common::SourcePos>> lines;
  std::shared_ptr<const LineTable> table; // in place of `lines`
  std::size_t next = 0;
};

SourceLines sourceLines(std::vector<common::SourcePos> lines);
// The lines of a unit's line table.
SourceLines tableSourceLines(std::shared_ptr<const LineTable> table);

const Splitter<SourceLines>& sourcePosSplitter();
const Splitter<SourceCache>& cacheSplitter();

} // namespace vornale::translator::assembler
