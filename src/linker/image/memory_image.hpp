#pragma once
// The linked image of a placed memory: one byte string from the first
// address of its range (for a vector area: from its lowest section) in which
// every section stands at its address, gaps and zero-initialised sections
// hold the memory's fill unit, the sections of a scatter-to copy stand where
// its placeholder lies, the tail is filled to the end of the range when the
// memory has a fill value or a checksum or the output is a module file, and
// the checksum area holds the checksum of the rest of the image.
//
// Addresses and sizes are address units; the unit at address a begins at
// byte (a - image start) x unit size. The builder refuses to write anything
// that would break that layout: section contents of the wrong length and
// sections out of address order are internal errors, a checksum area outside
// the image is an error of the link.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "object/assembler/as_config.hpp"
#include "object/checksum.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// What images are encoded and read by: the target's byte order and unit
// size, its encoder of a value into a number of units (encodeUnit') and its
// encoder of one fill unit.
struct ImageCoding {
  clang::Endian endian;
  std::int64_t unitSize;
  std::function<void(common::ByteBuilder&, const assembler::ExtraBits&, common::StorageSize,
                     std::int64_t)>
      encodeUnits;
  std::function<void(common::ByteBuilder&, std::int64_t)> fillUnit;
};

template <typename Register> ImageCoding imageCoding(const assembler::AsConfig<Register>& config) {
  return ImageCoding{config.endian, assembler::supported(config.opcodeByteSize),
                     config.encodeUnitPrime, config.fillUnit};
}

// --- The checksum -------------------------------------------------------------------------

struct PlacedChecksum {
  std::int64_t value;
  Bytes image;
};

// The checksum function applied to the units of the image outside the
// checksum area, and the image with the value encoded into that area. The
// area must lie wholly inside the image; otherwise nothing is computed and
// the result is the error "checksum at <hex> outside the image of memory
// '<name>'". An encoding of another length than the area is an internal
// error.
std::expected<PlacedChecksum, std::string>
placeChecksum(const ImageCoding& coding, std::string_view memoryName, std::string_view image,
              std::uint64_t imageStart, const ChecksumDef& checksum);

// --- The stream of an image ---------------------------------------------------------------

// A memory that scatter-to placeholders stand for: the first address of its
// range and its placed sections in stored order.
struct ScatterContents {
  std::uint64_t rangeStart;
  std::vector<Section> sections;
};

// The scatter memories by name, as their placeholders name them.
using ScatterMemories = std::map<std::string, ScatterContents>;

// The memories of the list that scatter their contents to another memory. A
// name borne by two of them, or one without a range, is an internal error:
// the placeholders could not tell which contents they stand for.
template <typename Kind>
ScatterMemories scatterMemories(const std::vector<Memory<Kind>>& memories) {
  ScatterMemories scatter;
  for (const Memory<Kind>& memory : memories) {
    if (!memory.m_scatterTo)
      continue;
    if (!memory.m_range)
      common::internalError("scatter memory '" + memoryName(memory) + "' without a range");
    if (!scatter
             .emplace(memoryName(memory), ScatterContents{memory.m_range->first, memory.m_sections})
             .second)
      common::internalError("scatter memory name '" + memoryName(memory) +
                            "' borne by more than one memory");
  }
  return scatter;
}

using SectionRefs = std::vector<std::reference_wrapper<const Section>>;

// The bytes a section contributes to an image: the linked image takes its
// contents, a load-time image the contents relocated for its format.
using SectionBytes = std::function<const Bytes&(const Section&)>;

const Bytes& sectionContents(const Section& section);

// What the stream of one memory's image is laid out by.
struct ImageLayout {
  std::string memoryName;
  std::uint64_t rangeEnd;
  // The memory has a fill value or a checksum, whose area no section covers,
  // or the output is a module file: the tail after the last section is
  // filled to the end of the range.
  bool fillToEnd;
  Bytes fillUnit;
  std::int64_t unitSize;
};

template <typename Kind> const AddressRange& imageRange(const Memory<Kind>& memory) {
  if (!memory.m_range)
    common::internalError("image of memory '" + memoryName(memory) + "' without an address range");
  return *memory.m_range;
}

template <typename Kind>
ImageLayout imageLayout(const ImageCoding& coding, bool moduleFileOutput,
                        const Memory<Kind>& memory) {
  common::ByteBuilder fill;
  coding.fillUnit(fill, memory.m_filler.value_or(0));
  return ImageLayout{memoryName(memory), imageRange(memory).second,
                     memory.m_filler.has_value() || memory.m_checksum.has_value() ||
                         moduleFileOutput,
                     fill.bytes(), coding.unitSize};
}

// The sections that take room, in ascending order of their locations;
// sections at one address keep their stored order.
SectionRefs imageCandidates(const std::vector<Section>& sections);

// The lowest candidate's location for a vector area that has one, the first
// address of the range otherwise.
std::uint64_t imageStartAddress(const AddressRange& range, bool vectorArea,
                                const SectionRefs& candidates);

// Some candidate holds program bits, so the memory gets an image.
bool holdsProgramBits(const SectionRefs& candidates);

// The image from `address` on: fill up to each section, then its bytes (or,
// for a zero-initialised section, its size in fill units); a scatter-to
// placeholder gives way to the sections of its memory, moved so that the
// memory's range start lands on the placeholder's address; last the tail
// fill. A section whose bytes are not its size in units, or that starts below
// the end of the section before it, is an internal error naming the memory
// and the sections.
Bytes imageStream(const ImageLayout& layout, const ScatterMemories& scatter,
                  const SectionBytes& bytesOf, std::uint64_t address, const SectionRefs& sections);

// --- The image builder --------------------------------------------------------------------

// The error of a memory whose range is larger than its image may be: a
// module file holds pages of 0x1000 units, an ELF32 executable no more than
// 2^32 bytes. Checked before any byte of the image is made, so that a range
// mistyped in the rules file costs neither time nor memory.
std::optional<std::string> oversizedImageError(const ImageCoding& coding, bool moduleFileOutput,
                                               const std::string& memoryName,
                                               const AddressRange& range);

// The memory with its image: `m_contents` the image, the first address of
// `m_range` the image's start and the checksum's `actualChecksum` the value
// stored. A memory without program bits among its sections gets no image
// and keeps its contents and checksum; its range still starts where an image
// would; a memory with a fill value gets one all the same. A range larger
// than the image may be is an error of the state, and the memory gets no
// image. A checksum area outside the image is added to the state's errors
// and the image is kept without a checksum.
template <typename Kind>
std::pair<Memory<Kind>, PlacementState>
buildMemoryImage(const ImageCoding& coding, bool moduleFileOutput, const ScatterMemories& scatter,
                 const Memory<Kind>& memory, PlacementState state) {
  const AddressRange& range = imageRange(memory);
  const SectionRefs candidates = imageCandidates(memory.m_sections);
  const std::uint64_t start = imageStartAddress(range, memory.m_vectorArea, candidates);
  Memory<Kind> built = memory;
  built.m_range = AddressRange{start, range.second};
  // A filled memory is imaged even when no section uses it: a blank page
  // with its checksum.
  if (!holdsProgramBits(candidates) && !memory.m_filler)
    return {std::move(built), std::move(state)};
  if (auto oversized =
          oversizedImageError(coding, moduleFileOutput, memoryName(memory), *built.m_range))
    return {std::move(built), addPlacementError(std::move(state), std::move(*oversized))};
  Bytes image = imageStream(imageLayout(coding, moduleFileOutput, memory), scatter, sectionContents,
                            start, candidates);
  if (memory.m_checksum) {
    auto placed = placeChecksum(coding, memoryName(memory), image, start, *memory.m_checksum);
    if (placed) {
      image = std::move(placed->image);
      built.m_checksum->actualChecksum = placed->value;
    } else {
      state = addPlacementError(std::move(state), std::move(placed.error()));
    }
  }
  built.m_contents = std::move(image);
  return {std::move(built), std::move(state)};
}

} // namespace vornale::translator::linker
