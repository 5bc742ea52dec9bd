#pragma once
// Reading the memory description: the rules file (Scheme) is run by the
// Scheme layer, the value of the memories expression is split into block,
// base-address and memory entries, and each entry becomes its record or the
// messages that say what is wrong with it. Every fault of the rules file is
// a message line "PATH: message"; nothing here throws for one.

#include "common/options/record.hpp"
#include "linker/core/data.hpp"
#include "platform/scheme/scheme.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vornale::translator::linker {

using Messages = std::vector<std::string>;
template <typename T> using ReadResult = std::expected<T, Messages>;
using SchemeValue = platform::scheme::Value;

// The relocation kind of a memory as the rules file describes it: it has no
// relocated output yet, so any kind will do; `withRelocationKind` gives it
// the link's own.
struct DescribedKind {};
using DescribedMemory = Memory<DescribedKind>;
using Description = TopLevel<DescribedKind>;

// --- Entries -----------------------------------------------------------------------

// (block NAME (size N) (align N) ...): size 256 and alignment 1 unless given.
ReadResult<Block> readBlockEntry(const SchemeValue& entry);
ReadResult<Block> readBlockAttributes(const std::string& name, std::uint64_t size,
                                      std::uint64_t align,
                                      const std::vector<SchemeValue>& attributes);
// (base-address NAME MEMORY OFFSET).
ReadResult<BaseAddress> readBaseAddressEntry(const SchemeValue& entry);

// (memory NAME ATTRIBUTE ...), the `index`-th memory entry, its attributes
// taken from left to right; the first that fails ends the entry.
ReadResult<DescribedMemory> readMemoryEntry(MemoryRelocIndex index, const SchemeValue& entry);
ReadResult<DescribedMemory> readMemoryAttribute(const DescribedMemory& memory,
                                                const SchemeValue& attribute);

// Section descriptions of a `section` attribute or a placement group; the
// memory's name only names it in messages.
ReadResult<std::vector<SectionDesc>> readSectionList(const std::string& memory,
                                                     const std::vector<SchemeValue>& values);
ReadResult<SectionDesc> readSectionDescription(const std::string& memory, const SchemeValue& value);
// A section-kind word or a list of them.
ReadResult<std::vector<SectionType>> readPlacementType(const SchemeValue& type);

// --- The description ---------------------------------------------------------------

// "PATH: " and the message with its first character in lower case; line
// ends in it are written as \n and \r, so that a message is one line. An
// empty message stays empty.
std::string prefixMessage(const std::string& path, const std::string& message);

// The entries of the value: all block entries, then, when none failed, all
// base-address entries, then all memory entries, numbered from 1.
ReadResult<Description> convertDescription(const std::string& path, const SchemeValue& value);

// Reads the rules file at `path`, runs it in the Scheme layer's sandbox
// and converts the value of `expression`. A rules file that cannot be read
// raises the file layer's failure.
ReadResult<Description> readDescriptionAt(const std::string& expression, const std::string& path);

template <typename Kind> Memory<Kind> withRelocationKind(const DescribedMemory& m) {
  return Memory<Kind>{m.m_key,
                      m.m_placementKey,
                      m.m_addressSpace,
                      m.m_relocIndex,
                      m.m_filler,
                      m.m_checksum,
                      m.m_prefix,
                      m.m_range,
                      m.m_originalRange,
                      m.m_freeList,
                      m.m_sectionNames,
                      m.m_placementGroups,
                      m.m_placementParent,
                      m.m_placementGroupVisited,
                      m.m_sections,
                      m.m_contents,
                      {},
                      m.m_vectorArea,
                      m.m_hasFixedAddressBindings,
                      m.m_scatterTo,
                      m.m_generateInstances};
}

template <typename Kind> TopLevel<Kind> withRelocationKind(const Description& d) {
  TopLevel<Kind> out{d.descfilename, {}, d.blocks, d.bases};
  out.memories.reserve(d.memories.size());
  for (const DescribedMemory& m : d.memories)
    out.memories.push_back(withRelocationKind<Kind>(m));
  return out;
}

// The memory description of the link: the rules file at `path`, the value
// of the options' memories expression.
template <typename Kind, typename Core>
ReadResult<TopLevel<Kind>> readDescription(const common::options::Options<Core>& options,
                                           const std::string& path) {
  auto description = readDescriptionAt(options._optMemoriesExpression, path);
  if (!description)
    return std::unexpected(std::move(description.error()));
  return withRelocationKind<Kind>(*description);
}

} // namespace vornale::translator::linker
