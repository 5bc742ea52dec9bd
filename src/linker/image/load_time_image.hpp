#pragma once
// The memory contents step: every memory gets its linked image, and for a
// primary output format that the loader relocates (Hunk, TOS) also a second
// image built from its sections' contents relocated for that format, with
// its own checksum, which the writers of that format read from the memory's
// relocated output together with the load-time relocations the relocation
// pass left there.

#include "common/exception.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_state.hpp"
#include "linker/image/memory_image.hpp"
#include "linker/relocation/relocation_pass.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vornale::translator::linker {

// The contents of a section relocated for the format. A section to be
// emitted without them breaks what the relocation pass guarantees: an
// internal error naming the format and the section.
const Bytes& relocatedContentsFor(OutputFormat format, const Section& section);

// The memory with its entry for the format holding the contents; the
// load-time relocations already recorded under it, and the entries of other
// formats, stay as they are.
template <typename Kind>
Memory<Kind> setMemoryRelocOutput(OutputFormat format, Memory<Kind> memory, Bytes contents) {
  memory.m_relocOutput[format].relocContents = std::move(contents);
  return memory;
}

// What every image of a link is built with.
struct MemoryContentsSettings {
  ImageCoding coding;
  bool moduleFileOutput;
  std::optional<OutputFormat> outputFormat;
};

// The second image of an imaged memory for a load-time format: the stream
// of the linked image with each section's relocated contents for the format,
// its checksum computed over its own bytes (left out when the area lies
// outside it: the linked image has reported that). A memory without program
// bits gets no entry. The linked image, its checksum and range stay.
template <typename Kind>
Memory<Kind> buildLoadTimeImage(const ImageCoding& coding, bool moduleFileOutput,
                                const ScatterMemories& scatter, OutputFormat format,
                                Memory<Kind> linked) {
  const SectionRefs candidates = imageCandidates(linked.m_sections);
  if (!holdsProgramBits(candidates))
    return linked;
  const std::uint64_t start = imageRange(linked).first;
  const SectionBytes relocated = [format](const Section& section) -> const Bytes& {
    return relocatedContentsFor(format, section);
  };
  Bytes image = imageStream(imageLayout(coding, moduleFileOutput, linked), scatter, relocated,
                            start, candidates);
  if (linked.m_checksum)
    if (auto placed = placeChecksum(coding, memoryName(linked), image, start, *linked.m_checksum))
      image = std::move(placed->image);
  return setMemoryRelocOutput(format, std::move(linked), std::move(image));
}

// The memory contents step for one memory: its linked image, and for a
// primary format that relocates at load time its load-time image too.
template <typename Kind>
std::pair<Memory<Kind>, PlacementState>
buildMemoryContents(const MemoryContentsSettings& settings, const ScatterMemories& scatter,
                    const Memory<Kind>& memory, PlacementState state) {
  auto [linked, next] =
      buildMemoryImage(settings.coding, settings.moduleFileOutput, scatter, memory, std::move(state));
  if (loadTimeRelocatedFormat(settings.outputFormat))
    linked = buildLoadTimeImage(settings.coding, settings.moduleFileOutput, scatter,
                                *settings.outputFormat, std::move(linked));
  return {std::move(linked), std::move(next)};
}

} // namespace vornale::translator::linker
