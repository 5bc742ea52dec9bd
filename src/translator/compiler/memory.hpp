#pragma once
// The memories (address spaces) a target's C types live in: one record per
// memory, named by its memory or function qualifier, with the sizes of a
// stored address and of a pointer into it, the integer type that indexes
// into it, and its segment size.

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "translator/compiler/fallible.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace vornale::translator::compiler {

template <typename A> struct Memory {
  common::options::Qualifier memQualifier;
  // The room an address of this memory takes when stored, in bits.
  common::BitSize memStorageSize;
  // The width of a pointer into this memory, in bits.
  common::BitSize memPointerSize;
  // Void when the memory has none.
  Fallible<XType<A>> memIndexType;
  // The bytes of one segment.
  common::StorageSize memSegmentSize;
};

inline constexpr common::StorageSize segmentSize256{256};
inline constexpr common::StorageSize segmentSize64K{65536};
inline constexpr common::StorageSize segmentSize1M{1048576};
inline constexpr common::StorageSize segmentSize16M{16777216};
inline constexpr common::StorageSize segmentSize4G{4294967296};

// The signed index type of an index width of 8, 16 or 32 bits (signed char,
// short, long); absent for 0, which stands for no index type; a failure
// text for any other width.
std::expected<std::optional<Signed>, std::string> indexTypeOfWidth(std::int64_t width);

// The memory with the index type that `indexTypeOfWidth` chooses; with an
// unsupported width the record is built all the same and only reading its
// index type fails.
template <typename A>
Memory<A> memory(common::options::Qualifier qualifier, common::BitSize storageSize,
                 common::BitSize pointerSize, std::int64_t indexWidth,
                 common::StorageSize segmentSize) {
  const auto chosen = indexTypeOfWidth(indexWidth);
  auto indexType = Fallible<XType<A>>::failure(chosen ? std::string() : chosen.error());
  if (chosen)
    indexType = *chosen ? XType<A>{**chosen} : XType<A>{Void{}};
  return {qualifier, storageSize, pointerSize, std::move(indexType), segmentSize};
}

} // namespace vornale::translator::compiler
