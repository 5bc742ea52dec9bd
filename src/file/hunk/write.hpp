#pragma once
// An Amiga hunk load file in memory and its encoder: a HUNK_HEADER block,
// then per hunk its block (code, data or bss), its HUNK_RELOC32 block when it
// has relocations, and HUNK_END. Every number is a big-endian longword and
// every size counts longwords. The encoder reads and writes no file.

#include "common/bytes.hpp"
#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::file::hunk {

enum class HunkKind : std::uint8_t {
  HunkHeader,
  HunkCode,
  HunkData,
  HunkBSS,
  HunkReloc32,
  HunkEnd
};

// The block identifier written for a kind.
std::uint32_t hunkKindIdentifier(HunkKind kind);

// The memory a hunk must be loaded into; it sets the top two bits of the
// hunk's size longword.
struct MemoryAny {
  bool operator==(const MemoryAny&) const = default;
};
struct MemoryChip {
  bool operator==(const MemoryChip&) const = default;
};
struct MemoryFast {
  bool operator==(const MemoryFast&) const = default;
};
// Both bits, followed by the attribute word as a longword of its own.
struct MemoryExtension {
  std::uint32_t attributes;
  bool operator==(const MemoryExtension&) const = default;
};
using HunkMemory = std::variant<MemoryAny, MemoryChip, MemoryFast, MemoryExtension>;

// A longword of the hunk's contents that the loader relocates: its byte
// offset in the contents (only the low 32 bits are written) and the name of
// the hunk whose load address the loader adds there.
struct HunkRelocation {
  std::uint64_t loadRelocOffset;
  std::string loadRelocIndex;
  bool operator==(const HunkRelocation&) const = default;
};

// The amount of memory a bss hunk reserves, in bytes; every other kind has
// its contents instead.
using HunkByteCount = std::uint32_t;
using HunkContents = std::variant<HunkByteCount, common::Bytes>;

struct Hunk {
  HunkKind hunkKind;
  HunkMemory hunkMemory;
  HunkContents hunkContents;
  // Ignored for a bss hunk.
  std::vector<HunkRelocation> hunkRelocs;
  // Relocations name their target hunk by this name.
  std::string hunkName;
  bool operator==(const Hunk&) const = default;
};

// The whole file: the header text (always empty in this system) and the
// hunks in file order, numbered from 0.
struct HunkInfo {
  std::string hunkInfoText;
  std::vector<Hunk> hunkInfoHunks;
  bool operator==(const HunkInfo&) const = default;
};

// The bytes of the file, or the error text of a file that cannot be
// encoded: "hunk relocation refers to unknown hunk 'N'" when no hunk has the
// name a relocation gives, "hunk 'N' is too large" when a hunk has 2^30
// longwords or more, which its size longword cannot hold beside the memory
// bits. A hunk whose kind and contents disagree is an internal error.
std::expected<common::Bytes, std::string> writeHunkFile(const HunkInfo& info);

} // namespace vornale::file::hunk

template <> struct vornale::common::EnumInfo<vornale::file::hunk::HunkKind> {
  static constexpr std::string_view typeName = "HunkKind";
  static constexpr std::array<std::string_view, 6> names = {"HunkHeader", "HunkCode",    "HunkData",
                                                            "HunkBSS",    "HunkReloc32", "HunkEnd"};
};
