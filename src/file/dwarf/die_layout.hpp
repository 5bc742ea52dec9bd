#pragma once
// The layout of a unit's entries: the abbreviation registry that hands out
// abbreviation codes, and the binding of offsets, reference widths and
// abbreviation codes, which depend on each other and are iterated until the
// layout no longer changes.

#include "common/bytes.hpp"
#include "common/exception.hpp"
#include "common/graph.hpp"
#include "file/dwarf/die_encode.hpp"
#include "file/dwarf/leb128.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// Abbreviation keys (declarations without code and closing zeros) with their
// codes, in unsigned byte order of the keys, a prefix before its extensions.
using AbbrevRegistry = std::map<common::Bytes, std::int64_t>;

// The registry with the key: a new key gets the code size + 1, a key present
// keeps its code.
AbbrevRegistry addAbbreviation(const common::Bytes& key, AbbrevRegistry registry);

// The width of a reference to an entry at the offset: 1, 2, 4 or 8 bytes.
std::uint64_t refWidth(std::uint64_t offset);

// The offset of each entry of a unit, by node number.
using OffsetMap = std::map<common::Node, std::uint64_t>;

struct BoundOffsets {
  std::uint64_t end = 0;
  AbbrevRegistry registry;
  // The final offset of each node; a node that is no entry of the unit is the
  // internal error "Just offset".
  NodeOffsets offsets;
};

namespace die_detail {

// Passes of each iteration before the layout counts as unsettled.
inline constexpr int layoutPassBudget = 1000;

[[noreturn]] void layoutFailure(const char* what);
[[noreturn]] void layoutUnsettled();

inline std::uint64_t offsetIn(const OffsetMap& m, common::Node n, const char* what) {
  const auto it = m.find(n);
  if (it == m.end())
    layoutFailure(what);
  return it->second;
}

// The lookup owns the map through a shared pointer: every entry's encoder
// copies the lookup, and a copy must not copy the map of all entries.
inline NodeOffsets lookupIn(OffsetMap m) {
  return [m = std::make_shared<const OffsetMap>(std::move(m))](common::Node n) {
    return offsetIn(*m, n, "Just offset");
  };
}

// The laid-out size of the entry under the offsets, with `code` the size of
// its abbreviation code: every reference charged its width, every expression
// its extra ULEB128 operand bytes and the prefix of its real length.
template <typename State>
std::uint64_t entrySize(const EncodeActions<State>& e, const OffsetMap& m, std::uint64_t codeSize) {
  std::uint64_t size = e.encodeSize + codeSize;
  for (const auto n : e.encodeRefs)
    size += refWidth(offsetIn(m, n, "Just refOffset"));
  for (const auto& [key, refs] : e.encodeExprRefs) {
    std::uint64_t extra = 0;
    for (const auto& [operandSize, n] : refs)
      if (!operandSize)
        extra += lengthULEB128(common::integerFromUint64(offsetIn(m, n, "Just refOffset"))) - 1;
    const auto length = e.encodeExprLengths.find(key);
    const std::uint64_t base = length == e.encodeExprLengths.end() ? 0 : length->second;
    size += extra + lengthULEB128(common::integerFromUint64(base + extra));
  }
  return size;
}

struct Pass {
  std::uint64_t end;
  OffsetMap offsets;
};

template <typename State, typename CodeSize>
Pass layoutPass(std::uint64_t start, const std::vector<EncodeActions<State>>& entries,
                const OffsetMap& m, CodeSize codeSize) {
  Pass p{start, {}};
  for (const auto& e : entries) {
    p.offsets.insert_or_assign(e.encodeNode, p.end);
    p.end += entrySize(e, m, codeSize(e));
  }
  return p;
}

} // namespace die_detail

// Lays out the entries from the start offset: first with every abbreviation
// code charged one byte until the end offset no longer moves (at most 1000
// passes), then with the registered codes until a pass gives the same offsets
// again. Keys are registered from the last entry to the first, so the last
// entry's key takes the lowest new code. A layout that does not settle within
// 1000 passes of the second kind is an internal error; so are references to
// nodes that are no entries of the unit ("Just refOffset", "Just offset").
template <typename State>
BoundOffsets bindOffsetsDIE(std::uint64_t start, AbbrevRegistry registry,
                            const std::vector<EncodeActions<State>>& entries) {
  using namespace die_detail;
  Pass current{start, {}};
  for (const auto& e : entries) {
    current.offsets.insert_or_assign(e.encodeNode, current.end);
    current.end += e.encodeSize;
  }
  const auto oneByte = [](const EncodeActions<State>&) { return std::uint64_t{1}; };
  for (int pass = 1;; ++pass) {
    Pass next = layoutPass(start, entries, current.offsets, oneByte);
    if (next.end == current.end)
      break;
    current = std::move(next);
    if (pass == layoutPassBudget)
      break;
  }
  for (int pass = 1;; ++pass) {
    const NodeOffsets lookup = lookupIn(current.offsets);
    std::vector<common::Bytes> keys(entries.size());
    for (std::size_t i = entries.size(); i-- > 0;) {
      keys[i] = entries[i].encodeValueAbbrevs(lookup).second;
      registry = addAbbreviation(keys[i], std::move(registry));
    }
    std::map<const EncodeActions<State>*, std::uint64_t> codeSizes;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto code = registry.find(keys[i]);
      if (code == registry.end())
        layoutFailure("Just an");
      codeSizes[&entries[i]] = lengthULEB128(common::integerFromInt64(code->second));
    }
    Pass next = layoutPass(start, entries, current.offsets,
                           [&](const EncodeActions<State>& e) { return codeSizes.at(&e); });
    if (next.end == current.end && next.offsets == current.offsets)
      return {current.end, std::move(registry), lookup};
    if (pass == layoutPassBudget)
      layoutUnsettled();
    current = std::move(next);
  }
}

} // namespace vornale::file::dwarf
