#pragma once
// The blocks of a link (stacks, heaps and other reserved areas): the options
// that override their sizes, the blocks that objects refer to through the
// section operators without the rules file describing them, the block list
// of the run, and the section the linker makes for each block so that it is
// placed like any other section.
//
// Block sizes are address units; a block section's `sh_size` is bytes.

#include "common/clang/arch.hpp"
#include "common/options/record.hpp"
#include "file/elf/linking_read.hpp"
#include "linker/core/data.hpp"
#include "linker/core/placement_utilities.hpp"
#include "linker/intake/object_pass.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::linker {

// --- Size options ----------------------------------------------------------------------

template <typename Core>
using BlockSizeField = std::optional<std::uint64_t> common::options::Options<Core>::*;

// The option that sets the size of the block of each name.
template <typename Core> const std::map<std::string, BlockSizeField<Core>>& blockSizeOverrides() {
  using O = common::options::Options<Core>;
  static const std::map<std::string, BlockSizeField<Core>> table = {
      {"cstack", &O::_optCStackSize},
      {"heap", &O::_optHeapSize},
      {"sstack", &O::_optSStackSize},
      {"stack", &O::_optStackSize},
  };
  return table;
}

// The size that the options give the block of that name (compared exactly);
// none for another name or an option not given.
template <typename Core>
std::optional<std::uint64_t> blockSizeOverride(const common::options::Options<Core>& options,
                                               const std::string& blockName) {
  const auto& table = blockSizeOverrides<Core>();
  const auto row = table.find(blockName);
  return row == table.end() ? std::nullopt : options.*(row->second);
}

// --- Block sections --------------------------------------------------------------------

// What the driver fixes for the sections the linker makes: the object number
// it reserves for them, the bytes of one address unit and the rules file,
// which they name as their file.
struct LinkerSectionOrigin {
  file::elf::TUIndex tuIndex;
  std::uint64_t unitBytes;
  std::string rulesFile;
};

// The uninitialised, writable, allocated section of the block at the
// index, `units` address units long; none for 0 units.
std::optional<Section> blockSectionOfSize(const LinkerSectionOrigin& origin,
                                          file::elf::SectionIndex index, const Block& block,
                                          std::uint64_t units);

// The group that the maker makes of the block's section, sized by the
// block's option when it is given (0 suppresses the section), else by the
// block; none when the size is 0.
template <typename Core>
std::optional<SectionGroup>
blockSection(const LinkerSectionOrigin& origin, const common::options::Options<Core>& options,
             const SectionGroupMaker& maker, file::elf::SectionIndex index, const Block& block) {
  const std::uint64_t units = blockSizeOverride(options, block.b_name).value_or(block.b_size);
  std::optional<Section> section = blockSectionOfSize(origin, index, block, units);
  if (!section)
    return std::nullopt;
  return maker({std::move(*section)});
}

// The sections of the blocks, the k-th block taking the k-th block index
// whether it gets a section or not. More blocks than there are indexes is an
// error.
template <typename Core>
std::expected<std::vector<Section>, std::string>
initialBlockSections(const LinkerSectionOrigin& origin,
                     const common::options::Options<Core>& options, const SectionGroupMaker& maker,
                     const std::vector<Block>& blocks) {
  const auto indexes = blockIndexes(blocks.size());
  if (!indexes)
    return std::unexpected(indexes.error());
  std::vector<Section> sections;
  for (std::size_t k = 0; k < blocks.size(); ++k)
    if (auto group = blockSection(origin, options, maker, (*indexes)[k], blocks[k]))
      sections.insert(sections.end(), std::make_move_iterator(group->sg_sections.begin()),
                      std::make_move_iterator(group->sg_sections.end()));
  return sections;
}

// --- Implicit blocks ---------------------------------------------------------------------

// The names of the block sections that the target allows objects to refer
// to, with their alignments; of a name listed twice the later pair counts.
using BlockSectionTable = std::map<Bytes, std::uint64_t>;

BlockSectionTable blockSectionTable(const std::vector<std::pair<Bytes, std::uint64_t>>& possible);

// The names that the table holds, in order, then the rest.
std::vector<Bytes> keepBlockSectionNames(const std::vector<Bytes>& names,
                                         const BlockSectionTable& table, std::vector<Bytes> rest);

// A block for each of the (distinct) names that the description does not
// describe: 256 units on the 6502 except for "cstack", 4096 units otherwise,
// aligned as the table says or to 1.
std::vector<Block> implicitBlocks(clang::Arch arch, const BlockSectionTable& table,
                                  const std::vector<std::string>& describedNames,
                                  const std::vector<Bytes>& names);

// --- The block list ------------------------------------------------------------------------

// The name of the section of every relocation whose symbol is a section
// operator (its start, end or size), lists in key order, each in its order.
std::vector<Bytes> referencedSectionNames(const file::elf::ObjectRelocations& relocations);

// The block-section names that the objects refer to, objects in order,
// repeats kept. An object that cannot be pruned refers to none.
std::vector<Bytes> referencedBlockNames(bool noTreeShake,
                                        const std::vector<file::elf::ELFObject>& objects,
                                        const BlockSectionTable& table);

// The described blocks, in order, then the implicit blocks of the referred
// names, each name at its first reference.
std::vector<Block> completeBlockList(clang::Arch arch, const std::vector<Block>& described,
                                     const BlockSectionTable& table,
                                     const std::vector<Bytes>& referencedNames);

template <typename Kind>
std::vector<Block> blockList(clang::Arch arch, const TopLevel<Kind>& description,
                             const MetaRules<Kind>& rules, bool noTreeShake,
                             const std::vector<file::elf::ELFObject>& objects) {
  const BlockSectionTable table = blockSectionTable(rules.possibleBlockSections);
  return completeBlockList(arch, description.blocks, table,
                           referencedBlockNames(noTreeShake, objects, table));
}

} // namespace vornale::translator::linker
