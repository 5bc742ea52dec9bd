#include "file/hunk/write.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "file/elf/put.hpp"

#include <algorithm>
#include <map>

namespace vornale::file::hunk {

namespace {

using common::Bytes;

// The size longword keeps its top two bits for the memory bits.
constexpr std::uint64_t longwordLimit = std::uint64_t{1} << 30;

void putLongword(Bytes& out, std::uint32_t value) {
  elf::putRecord(translator::clang::Endian::BigEndian).putWord32(out, value);
}

void putPadding(Bytes& out, std::uint64_t length) { out.append((4 - length % 4) % 4, '\0'); }

std::uint64_t longwords(std::uint64_t bytes) { return bytes / 4 + (bytes % 4 != 0); }

// What the encoder needs of a hunk once it is checked: its size in
// longwords and its contents, absent for a bss hunk.
struct CheckedHunk {
  const Hunk& hunk;
  std::uint32_t size;
  const Bytes* contents;
};

std::expected<CheckedHunk, std::string> checkHunk(const Hunk& hunk) {
  const bool bss = hunk.hunkKind == HunkKind::HunkBSS;
  const Bytes* contents = std::get_if<Bytes>(&hunk.hunkContents);
  if (bss == (contents != nullptr))
    common::internalError(
        "hunk '" + hunk.hunkName + "' of kind " + std::string(common::enumName(hunk.hunkKind)) +
        (bss ? " has contents instead of a byte count" : " has a byte count instead of contents"));
  const std::uint64_t size =
      longwords(contents ? contents->size() : std::get<HunkByteCount>(hunk.hunkContents));
  if (size >= longwordLimit)
    return std::unexpected("hunk '" + hunk.hunkName + "' is too large");
  return CheckedHunk{hunk, static_cast<std::uint32_t>(size), contents};
}

void putSize(Bytes& out, std::uint32_t size, const HunkMemory& memory) {
  std::visit(common::overloaded{
                 [&](MemoryAny) { putLongword(out, size); },
                 [&](MemoryChip) { putLongword(out, size | 0x40000000U); },
                 [&](MemoryFast) { putLongword(out, size | 0x80000000U); },
                 [&](MemoryExtension extension) {
                   putLongword(out, size | 0xC0000000U);
                   putLongword(out, extension.attributes);
                 },
             },
             memory);
}

// The HUNK_RELOC32 block: one group per target name in ascending order,
// each its count, the target's number and the offsets in ascending order.
std::expected<void, std::string>
putRelocations(Bytes& out, const std::vector<HunkRelocation>& relocations,
               const std::map<std::string, std::uint32_t>& numbers) {
  std::map<std::string, std::vector<std::uint32_t>> groups;
  for (const HunkRelocation& relocation : relocations)
    groups[relocation.loadRelocIndex].push_back(
        static_cast<std::uint32_t>(relocation.loadRelocOffset));
  putLongword(out, hunkKindIdentifier(HunkKind::HunkReloc32));
  for (auto& [target, offsets] : groups) {
    const auto number = numbers.find(target);
    if (number == numbers.end())
      return std::unexpected("hunk relocation refers to unknown hunk '" + target + "'");
    std::ranges::sort(offsets);
    putLongword(out, static_cast<std::uint32_t>(offsets.size()));
    putLongword(out, number->second);
    for (const std::uint32_t offset : offsets)
      putLongword(out, offset);
  }
  putLongword(out, 0);
  return {};
}

} // namespace

std::uint32_t hunkKindIdentifier(HunkKind kind) {
  switch (kind) {
  case HunkKind::HunkHeader: return 0x3F3;
  case HunkKind::HunkCode: return 0x3E9;
  case HunkKind::HunkData: return 0x3EA;
  case HunkKind::HunkBSS: return 0x3EB;
  case HunkKind::HunkReloc32: return 0x3EC;
  case HunkKind::HunkEnd: return 0x3F2;
  }
  common::internalError("hunkKindIdentifier: no hunk kind " +
                        std::to_string(static_cast<int>(kind)));
}

std::expected<Bytes, std::string> writeHunkFile(const HunkInfo& info) {
  // A header text would stand where loaders read the table size.
  if (!info.hunkInfoText.empty())
    common::internalError("writeHunkFile: the header text of a hunk file must be empty");
  std::vector<CheckedHunk> hunks;
  std::map<std::string, std::uint32_t> numbers;
  for (const Hunk& hunk : info.hunkInfoHunks) {
    auto checked = checkHunk(hunk);
    if (!checked)
      return std::unexpected(checked.error());
    // The last hunk of a name is the one relocations reach.
    numbers[hunk.hunkName] = static_cast<std::uint32_t>(hunks.size());
    hunks.push_back(*checked);
  }

  Bytes out;
  putLongword(out, hunkKindIdentifier(HunkKind::HunkHeader));
  putLongword(out, 0);
  putLongword(out, static_cast<std::uint32_t>(hunks.size()));
  putLongword(out, 0);
  putLongword(out, static_cast<std::uint32_t>(hunks.size() - 1));
  for (const CheckedHunk& checked : hunks)
    putLongword(out, checked.size);

  for (const CheckedHunk& checked : hunks) {
    putLongword(out, hunkKindIdentifier(checked.hunk.hunkKind));
    putSize(out, checked.size, checked.hunk.hunkMemory);
    if (checked.contents) {
      out += *checked.contents;
      putPadding(out, checked.contents->size());
      if (!checked.hunk.hunkRelocs.empty())
        if (auto placed = putRelocations(out, checked.hunk.hunkRelocs, numbers); !placed)
          return std::unexpected(placed.error());
    }
    putLongword(out, hunkKindIdentifier(HunkKind::HunkEnd));
  }
  return out;
}

} // namespace vornale::file::hunk
