/*
 * Works out which blocks a run has and builds the section that stands for each. Relocation symbols
 * are reduced to section names, filtered through the table of permitted names and stripped of
 * repeats; names without a description then become blocks of default size. No state is shared: the
 * table and the growing name list are handed from step to step. Sizes stay in address units until
 * the section header is filled in, where they become bytes.
 */
#include "linker/intake/block_sections.hpp"

#include "object/special_symbol.hpp"

#include <algorithm>
#include <set>

namespace vornale::translator::linker {

using file::elf::ELFObject;
using file::elf::ELFSectionType;
using file::elf::SectionAttributeFlags;

namespace {

constexpr std::uint64_t smallStackUnits = 256;
constexpr std::uint64_t blockUnits = 4096;

// The 6502's stacks live in its 256-byte stack page; its C stack does not.
std::uint64_t defaultBlockUnits(clang::Arch arch, const std::string& name) {
  // On the 6502 the small size goes to every name but "cstack", so an implicit "heap" gets 256
  // units there too.
  return arch == clang::Arch::Arch6502 && name != "cstack" ? smallStackUnits : blockUnits;
}

} // namespace

// The size comes from `units` alone; `block.b_size` is not read, because the caller has already
// let an option override it.
std::optional<Section> blockSectionOfSize(const LinkerSectionOrigin& origin,
                                          file::elf::SectionIndex index, const Block& block,
                                          std::uint64_t units) {
  if (units == 0)
    return std::nullopt;
  // `sh_size` is in bytes while `s_size` below stays in units: 0x800 units of 2 bytes give 0x1000.
  // `sh_data` stays empty because a NOBITS section takes no file space.
  LinkSectionHeader header{
      .sh_name = block.b_name,
      .sh_type = ELFSectionType::SHT_NOBITS,
      .sh_flags = {SectionAttributeFlags::SHF_WRITE, SectionAttributeFlags::SHF_ALLOC},
      .sh_addr = 0,
      .sh_offset = 0,
      .sh_size = units * origin.unitBytes,
      .sh_link = 0,
      .sh_info = 0,
      .sh_addralign = block.b_align,
      .sh_entsize = 0,
      .sh_data = {},
  };
  Section section;
  section.s_header = std::move(header);
  section.s_size = units;
  section.s_index = file::elf::SectionIndexPlus{origin.tuIndex, index};
  section.s_strfun = emptyText;
  section.s_filepath = origin.rulesFile;
  section.s_attributes = {assembler::FragmentAttribute::NoInit};
  return section;
}

BlockSectionTable blockSectionTable(const std::vector<std::pair<Bytes, std::uint64_t>>& possible) {
  BlockSectionTable table;
  // Overwriting makes the later pair count: "stack" with 2 and then 8 ends up with 8.
  for (const auto& [name, alignment] : possible)
    table.insert_or_assign(name, alignment);
  return table;
}

std::vector<Bytes> keepBlockSectionNames(const std::vector<Bytes>& names,
                                         const BlockSectionTable& table, std::vector<Bytes> rest) {
  std::vector<Bytes> kept;
  std::ranges::copy_if(names, std::back_inserter(kept),
                       [&](const Bytes& name) { return table.contains(name); });
  // `rest` is appended unfiltered, as an earlier call has already filtered it in
  // referencedBlockNames.
  kept.insert(kept.end(), std::make_move_iterator(rest.begin()),
              std::make_move_iterator(rest.end()));
  return kept;
}

// Repeats are not removed here: a name given twice would yield two blocks.
std::vector<Block> implicitBlocks(clang::Arch arch, const BlockSectionTable& table,
                                  const std::vector<std::string>& describedNames,
                                  const std::vector<Bytes>& names) {
  std::vector<Block> blocks;
  for (const Bytes& name : names) {
    std::string text = sectionNameText(name);
    if (std::ranges::find(describedNames, text) != describedNames.end())
      continue;
    // Both lookups need `text`, so they come before it is moved into the block.
    const auto alignment = table.find(text);
    const std::uint64_t units = defaultBlockUnits(arch, text);
    blocks.push_back(
        Block{std::move(text), units, Alignment{alignment == table.end() ? 1 : alignment->second}});
  }
  return blocks;
}

std::vector<Bytes> referencedSectionNames(const file::elf::ObjectRelocations& relocations) {
  std::vector<Bytes> names;
  // The map's key order decides which list comes first. The kind of operator is dropped, so the
  // start and the size of one section give the same name.
  for (const auto& [key, list] : relocations)
    for (const auto& relocation : list)
      if (auto directive = directiveSymbol(relocation.r_symtab_index.st_name))
        names.push_back(std::move(directive->second));
  return names;
}

std::vector<Bytes> referencedBlockNames(bool noTreeShake, const std::vector<ELFObject>& objects,
                                        const BlockSectionTable& table) {
  // From the last object back, so that each object's names go in front of
  // those of the objects after it.
  std::vector<Bytes> names;
  // With objects naming {stack, heap} and {data}, the list grows from {data} to {stack, heap,
  // data}.
  for (auto object = objects.rbegin(); object != objects.rend(); ++object)
    if (file::elf::prunableObject(noTreeShake, *object).language)
      names =
          keepBlockSectionNames(referencedSectionNames(object->eo_relas), table, std::move(names));
  return names;
}

std::vector<Block> completeBlockList(clang::Arch arch, const std::vector<Block>& described,
                                     const BlockSectionTable& table,
                                     const std::vector<Bytes>& referencedNames) {
  std::vector<std::string> describedNames;
  for (const Block& block : described)
    describedNames.push_back(block.b_name);
  // The set only detects repeats; the vector keeps the order of first reference, which the set
  // would lose by sorting.
  std::vector<Bytes> distinct;
  std::set<Bytes> seen;
  for (const Bytes& name : referencedNames)
    if (seen.insert(name).second)
      distinct.push_back(name);
  std::vector<Block> blocks = described;
  const std::vector<Block> implicit = implicitBlocks(arch, table, describedNames, distinct);
  blocks.insert(blocks.end(), implicit.begin(), implicit.end());
  return blocks;
}

} // namespace vornale::translator::linker
