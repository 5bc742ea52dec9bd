#pragma once
// The debugger's view of a linked executable: the file header, the segments
// grouped by segment type, the section-name lookup, the debugging sections by
// name and the symbols split into those that name addresses (functions, data
// objects and labels) on one side and every other symbol on the other.

#include "common/clang/arch.hpp"
#include "file/elf/data.hpp"
#include "file/elf/read.hpp"
#include "object/assembler/as_config.hpp"
#include "object/rel_id.hpp"
#include "object/symbol.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::file::elf {

// A function, data object or label: its address, binding and type (absent
// for a label, which has none).
using TypedSymbol =
    std::tuple<std::uint64_t, translator::SymbolBinding, std::optional<translator::SymbolType>>;

struct ProgramImage {
  Header programHeader;
  // By p_type; each list in the order of the program header table.
  std::map<std::uint32_t, std::vector<Segment>> segmentMap;
  SectionNameTable strfun;
  // The PROGBITS sections whose names begin with ".debug" and the vendor
  // configuration section, by name; same-named sections in file order.
  std::map<std::string, std::vector<NamedSectionHeader>> debugSections;
  // The functions and data objects, and the untyped symbols defined in a
  // section of the file (the assembler's labels); several objects' local
  // labels of one name are each there, in the order of the file's table.
  std::multimap<std::string, TypedSymbol> symbolTable;
  // Every other symbol: its value as a signed number.
  std::map<std::string, std::int64_t> absSymbolTable;
  // The extent of the code that a function symbol names, by its address:
  // the largest size of the functions there, 0 where each has none.
  std::map<std::uint64_t, std::uint64_t> functionSizes = {};
};

// The image of the executable at the path, for the architecture. An ELF
// reader error and a file that cannot be read are the error result, with
// the reader's text ("PATH: not an ELF file") or the platform's
// ("x.elf: openFile: does not exist (No such file or directory)").
std::expected<ProgramImage, std::string>
readProgramImage(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
                 const std::string& path);

template <typename R>
std::expected<ProgramImage, std::string>
readProgram(const translator::assembler::AsConfig<R>& config, const std::string& path) {
  return readProgramImage(config.theArch, config.shadowRelID, path);
}

} // namespace vornale::file::elf
