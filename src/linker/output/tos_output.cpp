/*
 * Turns the memories of a link into the bytes of a TOS program. The memories are sorted by address
 * and their contents gathered into a text and a data part, while bss memories add only to a size.
 * The load-time relocations become one list of positions and addends, which feeds both the
 * relocation table and the patching of the image. The header is written last, once the sizes are
 * known and the checks have passed.
 */
#include "linker/output/tos_output.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "file/elf/put.hpp"

#include <algorithm>
#include <map>

namespace vornale::translator::linker {

namespace {

const file::elf::PutRecord& bigEndian() { return file::elf::putRecord(clang::Endian::BigEndian); }

// None means that a memory adds neither bytes nor bss size; its relocations are still collected.
enum class PartKind : std::uint8_t { Text, Data, Bss, None };

// One TEXT or RODATA among the kinds is enough for the text part, whatever else is there. Data and
// bss need a list of exactly that one kind, so {DATA, BSS} and {DATA, DATA} both give None.
PartKind partKind(const std::vector<SectionType>& kinds) {
  if (std::ranges::any_of(kinds, [](SectionType kind) {
        return kind == SectionType::TEXT || kind == SectionType::RODATA;
      }))
    return PartKind::Text;
  if (kinds == std::vector{SectionType::DATA})
    return PartKind::Data;
  if (kinds == std::vector{SectionType::BSS})
    return PartKind::Bss;
  return PartKind::None;
}

// The memory of each name; of memories with one name the last in order.
using MemoriesByName = std::map<std::string, const TOSMemory*>;

const TOSMemory& named(const MemoriesByName& names, const std::string& name) {
  const auto it = names.find(name);
  if (it == names.end())
    common::internalError("TOS output: a load-time relocation refers to unknown memory '" + name +
                          "'");
  return *it->second;
}

// The relocated fields as (position in the image, start of the target
// memory), memory after memory, each memory's by offset.
std::vector<std::pair<std::uint64_t, std::uint64_t>>
tosRelocationPositions(const std::vector<TOSMemory>& sorted, const MemoriesByName& names) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> list;
  for (const TOSMemory& memory : sorted) {
    // The kind of the memory is not asked for here, only whether it has relocations.
    if (!memory.output || memory.output->relocations.empty())
      continue;
    // A position is the memory's first address plus the offset, so offset 0 in a memory that
    // starts at 4 gives position 4.
    const std::uint64_t base = named(names, memory.name).range.first;
    auto relocations = memory.output->relocations;
    // Sorts a copy, as the memories are const. Equal offsets both stay in the list and are caught
    // when the table is made.
    std::ranges::stable_sort(relocations, {}, [](const auto& r) { return r.first; });
    for (const auto& [offset, target] : relocations)
      list.emplace_back(base + offset, named(names, target).range.first);
  }
  return list;
}

std::string relocationOrderError(const std::vector<std::uint64_t>& positions) {
  return "GEMDOS bad relocation order: " + common::show(positions);
}

// Adds each addend to the longword at its position; a field that overlaps
// the one before is passed over.
std::expected<void, std::string>
applyLoadTimeRelocs(Bytes& image,
                    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& list) {
  std::uint64_t next = 0;
  for (const auto& [position, addend] : list) {
    if (position < next)
      continue;
    // The size is tested first because image.size() - 4 is unsigned and would wrap for an image
    // shorter than a longword. In an image of 8 bytes, 4 is the last position accepted.
    if (image.size() < 4 || position > image.size() - 4)
      return std::unexpected("TOS relocation at position " + std::to_string(position) +
                             " lies outside the program image of " + std::to_string(image.size()) +
                             " bytes");
    std::uint32_t value = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
    // bits.
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(image[position + i]);
    Bytes field;
    // The sum is cut to 32 bits: 0xFFFFFFFF plus 12 is stored as 11.
    bigEndian().putWord32(field, static_cast<std::uint32_t>(value + addend));
    image.replace(position, 4, field);
    next = position + 4;
  }
  return {};
}

void appendStep(Bytes& out, std::uint64_t distance) {
  // 256 becomes the bytes 1 and 2, and 510 becomes 1, 1 and 2. After a round of the loop the rest
  // is between 2 and 255, so it cannot be mistaken for the end byte 0 or for another 1.
  for (; distance >= 256; distance -= 254)
    out += '\x01';
  out += static_cast<char>(distance);
}

} // namespace

Bytes gemdosRelocationTable(const std::vector<std::uint64_t>& positions) {
  Bytes out;
  // The list must not be empty, since front() is read unchecked; dumpTOSMemories makes no table
  // without positions. A position beyond 32 bits keeps only its low longword.
  bigEndian().putWord32(out, static_cast<std::uint32_t>(positions.front()));
  for (std::size_t i = 1; i < positions.size(); ++i) {
    // Equal positions would give the distance 0, which is the end byte, and falling ones would
    // wrap to a huge unsigned distance.
    if (positions[i] <= positions[i - 1])
      common::internalError(relocationOrderError(positions));
    appendStep(out, positions[i] - positions[i - 1]);
  }
  out += '\0';
  return out;
}

std::expected<Bytes, std::string> dumpTOSMemories(std::vector<TOSMemory> memories) {
  // Ranges compare by first address and then by last. The sort has to come before the name map,
  // which holds pointers into this vector; moving or adding elements later would leave them wrong.
  std::ranges::stable_sort(memories, {}, &TOSMemory::range);
  MemoriesByName names;
  for (const TOSMemory& memory : memories)
    names[memory.name] = &memory;

  Bytes text;
  Bytes data;
  std::uint64_t bssSize = 0;
  for (const TOSMemory& memory : memories) {
    const PartKind kind = partKind(memory.kinds);
    // Both ends of a range belong to it, so 0x8000 to 0x8FFF counts 0x1000 bytes.
    if (kind == PartKind::Bss)
      bssSize += memory.range.second - memory.range.first + 1;
    if (kind != PartKind::Text && kind != PartKind::Data)
      continue;
    if (!memory.output)
      common::internalError("TOS output: memory '" + memory.name + "' has no relocated contents");
    (kind == PartKind::Text ? text : data) += memory.output->contents;
  }

  // Everything that can fail is settled before the file's bytes are made.
  const auto list = tosRelocationPositions(memories, names);
  std::vector<std::uint64_t> positions;
  for (const auto& [position, addend] : list)
    positions.push_back(position);
  const Bytes table = positions.empty() ? Bytes{} : gemdosRelocationTable(positions);
  Bytes image = text + data;
  if (auto applied = applyLoadTimeRelocs(image, list); !applied)
    return std::unexpected(applied.error());

  const auto& put = bigEndian();
  Bytes out{"\x60\x1A"};
  put.putWord32(out, static_cast<std::uint32_t>(text.size()));
  put.putWord32(out, static_cast<std::uint32_t>(data.size()));
  put.putWord32(out, static_cast<std::uint32_t>(bssSize));
  put.putWord32(out, 0);
  put.putWord32(out, 0);
  put.putWord32(out, 6);
  // 0 announces that a relocation table follows the image, 1 that there is none.
  put.putWord16(out, positions.empty() ? 1 : 0);
  return out + image + table;
}

} // namespace vornale::translator::linker
