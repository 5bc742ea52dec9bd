#pragma once
// The page-mapping code of one variant: for each mapping value a `movlw` of
// it followed by a `movwf` into every mapping variable (romPbBmap) of the
// calculator pages and banks that show that board page. In PIC assembler
// syntax the bare lines form a variant's mapping file; in the toolchain's
// own syntax they form a routine in the section Mapping.

#include "tools/loxwen/allocation.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace vornale::tools::loxwen {

// "rom", the page as one lower-case hexadecimal digit, "b", the bank in
// decimal, "map": rom8b1map, romab3map.
std::string mappingVariable(const MappingKey& key);

// The instruction lines of a variant, one group per mapping value in
// ascending order, the keys of a group from the highest down; own syntax
// (mpasm false) declares each variable with `.extern` first.
std::string mappingGroups(bool mpasm, const PageMap& pageMap);

// The own-syntax routine: the section line, a `.public` line per label, a
// line per label, the groups, `return` and an empty line.
std::string mappingBlock(const std::vector<std::string>& labels, const PageMap& pageMap);

// The variants whose mapping variant k's mapping stands for: k itself, and
// k + 1 as well when the board holds more variants than were given.
std::vector<std::size_t> mappedVariants(const RavivoModule& board, std::size_t variantsGiven,
                                        std::size_t k);

// "mapping.asm" on a board of one variant, else "mapping" k ".asm".
std::string mappingFileName(const RavivoModule& board, std::size_t k);

// The mapping files that receive variant k's mapping lines.
std::vector<std::string> mappingFileNames(const RavivoModule& board, std::size_t variantsGiven,
                                          std::size_t k);

// The labels of variant k's routine: "Mapping" on a board of one variant,
// else "Mapping" and the number of each variant it stands for.
std::vector<std::string> mappingLabels(const RavivoModule& board, std::size_t variantsGiven,
                                       std::size_t k);

} // namespace vornale::tools::loxwen
