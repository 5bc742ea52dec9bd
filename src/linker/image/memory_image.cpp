/*
 * Builds the bytes of a memory's image and puts the checksum into them. The sections that take
 * room are sorted by address, then streamed in one pass that fills gaps, replaces scatter
 * placeholders by the sections they stand for and checks that no section with a size starts below
 * what is already written. The checksum is placed afterwards in a finished image, since it is
 * computed over all units outside its own area. Addresses and sizes are in units throughout and
 * become byte counts only when bytes are cut or appended.
 */
#include "linker/image/memory_image.hpp"

#include "linker/core/placement_texts.hpp"
#include "linker/core/required_lookup.hpp"
#include "linker/image/memory_units.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vornale::translator::linker {

std::expected<PlacedChecksum, std::string>
placeChecksum(const ImageCoding& coding, std::string_view memoryName, std::string_view image,
              std::uint64_t imageStart, const ChecksumDef& checksum) {
  const auto unitSize = static_cast<std::uint64_t>(coding.unitSize);
  // An area below the image start wraps to an offset beyond any image, so it
  // lies outside the image as much as one past its end.
  const std::uint64_t offsetUnits = checksum.chk_adr - imageStart;
  const std::uint64_t imageUnits = image.size() / unitSize;
  // Comparing against what remains after the offset avoids a sum that could overflow, and the
  // first test keeps that subtraction from wrapping. For an image of 0xFFF units, an area of 2
  // units at offset 0xFFE fails because only 1 unit remains.
  if (offsetUnits > imageUnits || checksum.chk_size > imageUnits - offsetUnits)
    return std::unexpected(fmt::format("checksum at {:x} outside the image of memory '{}'",
                                       checksum.chk_adr, memoryName));
  const std::uint64_t offset = offsetUnits * unitSize;
  const std::uint64_t length = checksum.chk_size * unitSize;
  const std::string_view before = image.substr(0, offset);
  const std::string_view after = image.substr(offset + length);
  const std::array<std::string_view, 2> rest{before, after};
  // The function sees the units before and after the area but not the area itself, so whatever
  // fill or section bytes stand there cannot affect the value.
  const std::int64_t value =
      checksum.chk_fun(contentsToUnits(coding.endian, coding.unitSize, rest));
  common::ByteBuilder encoded;
  coding.encodeUnits(encoded, std::nullopt, common::StorageSize{checksum.chk_size}, value);
  // An encoding of another length would move everything behind the area to a different address.
  if (encoded.size() != length)
    common::internalError(
        fmt::format("checksum of memory '{}' encoded in {} bytes for an area of {} bytes",
                    memoryName, encoded.size(), length));
  Bytes placed;
  placed.reserve(image.size());
  placed.append(before).append(encoded.bytes()).append(after);
  return PlacedChecksum{value, std::move(placed)};
}

std::optional<std::string> oversizedImageError(const ImageCoding& coding, bool moduleFileOutput,
                                               const std::string& memoryName,
                                               const AddressRange& range) {
  constexpr std::uint64_t modulePageUnits = 0x1000;
  constexpr std::uint64_t executableBytes = std::uint64_t{1} << 32;
  const auto unitSize = static_cast<std::uint64_t>(coding.unitSize);
  // With two-byte units the executable limit is 2^32 / 2 = 0x80000000 units.
  const std::uint64_t limit = moduleFileOutput ? modulePageUnits : executableBytes / unitSize;
  // The last unit's distance from the first, so that a range of the whole
  // address space does not wrap.
  const std::uint64_t span = range.second - range.first;
  // The span is one less than the number of units, so "less than" admits a range of exactly the
  // limit: 0-fff has span 0xfff and fits a module page, 0-1000 does not.
  if (span < limit)
    return std::nullopt;
  return fmt::format(
      "memory '{}' at {:x}-{:x} is larger than {}", memoryName, range.first, range.second,
      moduleFileOutput ? fmt::format("the {:#x} units of a module file page", modulePageUnits)
                       : fmt::format("the {:#x} units an ELF32 executable holds", limit));
}

const Bytes& sectionContents(const Section& section) { return section.s_header.sh_data; }

// The result refers to elements of the given vector, which must stay alive and unchanged as long
// as the references are used.
SectionRefs imageCandidates(const std::vector<Section>& sections) {
  SectionRefs candidates;
  for (const Section& section : sections)
    if (section.s_size != 0)
      candidates.push_back(std::cref(section));
  std::ranges::stable_sort(candidates, {},
                           [](const Section& section) { return section.s_location; });
  return candidates;
}

std::uint64_t imageStartAddress(const AddressRange& range, bool vectorArea,
                                const SectionRefs& candidates) {
  // The front is the lowest section only because imageCandidates has sorted the list.
  if (vectorArea && !candidates.empty())
    return candidates.front().get().s_location;
  return range.first;
}

bool holdsProgramBits(const SectionRefs& candidates) {
  return std::ranges::any_of(candidates, [](const Section& section) {
    return section.s_header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS;
  });
}

namespace {

// A section still to be written, at its address in this image: a section of
// a scatter memory stands elsewhere than its own location says.
struct PendingSection {
  const Section* section;
  std::uint64_t location;
  // How many placeholders deep the section was reached.
  std::size_t depth;
};

std::string describeSection(const Section& section) {
  return "section '" + escapeObjectName(sectionName(section)) + "' of " +
         escapeObjectName(section.s_filepath);
}

// Appends to the image and keeps no position of its own; imageStream tracks the address. Each call
// must therefore add exactly the units it is asked for, which the two length checks ensure.
class ImageWriter {
public:
  explicit ImageWriter(const ImageLayout& layout) : layout_(layout) {
    if (layout.fillUnit.size() != static_cast<std::uint64_t>(layout.unitSize))
      common::internalError(fmt::format("image of memory '{}': a fill unit of {} bytes for units "
                                        "of {} bytes",
                                        layout.memoryName, layout.fillUnit.size(),
                                        layout.unitSize));
  }

  void fill(std::uint64_t units) {
    if (layout_.fillUnit.size() == 1) {
      image_.append(units, layout_.fillUnit.front());
      return;
    }
    for (std::uint64_t i = 0; i < units; ++i)
      image_.append(layout_.fillUnit);
  }

  void write(const Section& section, const Bytes& bytes) {
    const auto unitSize = static_cast<std::uint64_t>(layout_.unitSize);
    // Both tests are needed: 5 bytes of two-byte units divide to 2 and would pass for a section of
    // 2 units if the remainder were ignored.
    if (bytes.size() % unitSize != 0 || bytes.size() / unitSize != section.s_size)
      common::internalError(fmt::format("image of memory '{}': {} holds {} bytes for {} units of "
                                        "{} bytes",
                                        layout_.memoryName, describeSection(section), bytes.size(),
                                        section.s_size, unitSize));
    image_.append(bytes);
  }

  Bytes take() { return std::move(image_); }

private:
  // Held by reference, so the layout must outlive the writer.
  const ImageLayout& layout_;
  Bytes image_;
};

[[noreturn]] void sectionBelowCursor(const ImageLayout& layout, const Section* previous,
                                     const PendingSection& next, std::uint64_t cursor) {
  // There is no previous section until one with a size has been written; the message then names
  // the image start instead.
  const std::string below =
      previous ? "the end " + fmt::format("{:x}", cursor) + " of " + describeSection(*previous)
               : "the image start " + fmt::format("{:x}", cursor);
  common::internalError(fmt::format("image of memory '{}': {} at {:x} lies below {}",
                                    layout.memoryName, describeSection(*next.section),
                                    next.location, below));
}

} // namespace

Bytes imageStream(const ImageLayout& layout, const ScatterMemories& scatter,
                  const SectionBytes& bytesOf, std::uint64_t address, const SectionRefs& sections) {
  ImageWriter writer(layout);
  // The next section to write is at the back.
  std::vector<PendingSection> pending;
  // Pushed in reverse, so that popping from the back yields the sections in ascending order.
  for (auto it = sections.rbegin(); it != sections.rend(); ++it)
    pending.push_back({&it->get(), it->get().s_location, 0});
  // The address of the next unit to be appended.
  std::uint64_t cursor = address;
  const Section* previous = nullptr;
  while (!pending.empty()) {
    const PendingSection next = pending.back();
    pending.pop_back();
    const Section& section = *next.section;
    if (section.s_scatterMemory) {
      const ScatterContents& contents =
          requiredLookup(scatter, section.s_scatterMemory->first, "scatter memory");
      // Each expansion goes one memory deeper; deeper than there are scatter
      // memories means a memory holds a copy of itself.
      if (next.depth >= scatter.size())
        common::internalError("image of memory '" + layout.memoryName + "': scatter memory '" +
                              section.s_scatterMemory->first + "' holds a copy of itself");
      // The copies go on top of the stack and are written before whatever follows the placeholder.
      // A section at 0x8010 of a memory starting at 0x8000 lands at 0x210 when the placeholder is
      // at 0x200. These sections are not sorted here, so their stored order must ascend.
      for (auto it = contents.sections.rbegin(); it != contents.sections.rend(); ++it)
        pending.push_back(
            {&*it, next.location + (it->s_location - contents.rangeStart), next.depth + 1});
      // The placeholder itself writes nothing and leaves the cursor alone; its own bytes and size
      // are not used.
      continue;
    }
    // Unsigned subtraction wraps when the section lies below the cursor; read as signed, the
    // result is then negative. Location 1 with cursor 2 gives -1.
    const std::uint64_t gap = next.location - cursor;
    if (section.s_size == 0) {
      // Nothing of it is written, so it cannot be out of place; only the
      // fill up to it counts.
      if (static_cast<std::int64_t>(gap) > 0) {
        writer.fill(gap);
        cursor = next.location;
      }
      continue;
    }
    if (static_cast<std::int64_t>(gap) < 0)
      sectionBelowCursor(layout, previous, next, cursor);
    writer.fill(gap);
    // bytesOf is not asked about a zero-initialised section, so such a section needs no relocated
    // contents.
    if (section.s_header.sh_type == file::elf::ELFSectionType::SHT_NOBITS)
      writer.fill(section.s_size);
    else
      writer.write(section, bytesOf(section));
    cursor = next.location + section.s_size;
    previous = &section;
  }
  if (layout.fillToEnd) {
    // The range end is inclusive, hence the 1: end 0xF with cursor 6 leaves 10 units. If the last
    // section runs past the end, the result is zero or negative and nothing is added.
    const auto tail = static_cast<std::int64_t>(layout.rangeEnd - cursor + 1);
    if (tail > 0)
      writer.fill(static_cast<std::uint64_t>(tail));
  }
  return writer.take();
}

} // namespace vornale::translator::linker
