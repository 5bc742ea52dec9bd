#pragma once
// Loading a linked program into the simulated calculator: the executable's
// module image is plugged into the ROM as a plug-in module (which chooses
// its pages) and its debug information is built with every address moved
// to the page where it landed. A program loaded before is taken out first,
// so that the ROM never holds two copies.

#include "common/address.hpp"
#include "common/util.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/symbols/source_file.hpp"
#include "file/elf/execution_read.hpp"
#include "file/nut/mod_file.hpp"
#include "object/assembler/as_config.hpp"
#include "object/symbol.hpp"
#include "simulator/rom.hpp"

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {

// The segment type of the module image in an executable.
inline constexpr std::uint32_t moduleSegmentType = 0x70000000;

// Where each relocatable page of a placed module went.
using PageAllocation = std::map<std::int64_t, simulator::PagePlacement>;

// A packed link address (object/nut/packed_address.hpp: a relocatable page
// index, a bank and the linked 16-bit address) as a code address in the ROM. Index 0 is absolute
// and an index the allocation lacks is not moved; a placed index takes the ROM page (the address's
// low 12 bits kept) and the placement's bank. An absolute address keeps the bank it was linked in
// where the module placed that bank of its page; bank 0 names none (an address outside banked
// pages, or a program linked without banks).
FullAddress unpackAddress(const PageAllocation& allocation, std::uint64_t packed);

// The function, data and label symbols with their addresses converted.
using ConvertedSymbolTable =
    std::multimap<std::string, std::tuple<FullAddress, translator::SymbolBinding,
                                          std::optional<translator::SymbolType>>>;

ConvertedSymbolTable
convertSymbols(const PageAllocation& allocation,
               const std::multimap<std::string, file::elf::TypedSymbol>& symbols);

// What a program says once as it loads when its module has banked pages at
// fixed places but its symbols there name no bank (it was linked without
// the banks of its pages): "PATH: the program records no bank for the
// symbols and lines of banked page 9, which name no function there and are
// broken on in bank 1"; nothing for a program that records them.
std::optional<std::string>
unrecordedBanks(const std::string& path, const PageAllocation& allocation,
                const std::multimap<std::string, file::elf::TypedSymbol>& symbols);

// The module image that the executable carries in its one segment of the
// module type, decoded: "no module file found in ELF file", "expecting
// only one loadable segment in ELF file", or the decoder's text.
std::expected<file::nut::Plugin, std::string>
moduleOfProgram(const std::string& path, const file::elf::ProgramImage& program);

// The distinct messages in their first-seen order, one per line.
std::string joinDistinctMessages(const std::vector<std::string>& messages);

// The sizes of the program's function symbols that the executable gives
// (the linker's extent of each to the end of its section, 0 for a label at
// its section's end), by the ROM address of the function. An executable
// whose function symbols all have size 0 was linked before the sizes and
// gives none.
using FunctionSizes = std::map<FullAddress, std::uint64_t>;

FunctionSizes convertFunctionSizes(const PageAllocation& allocation,
                                   const std::map<std::uint64_t, std::uint64_t>& sizes);

// The memory that holds the code of the function that starts at
// `function`: from its start, on the ROM page and in the bank of its start,
// to the end of its code where the executable gives its size (a label of
// size 0 its own word only), else to the end of the page.
FullAddressRange functionCode(const FunctionSizes& sizes, const FullAddress& function);

// Whether a place lies in that memory (`functionCode`). A place elsewhere
// (another page, one without the program or another module's; fill past a
// section, also past a label at the section's end; another section's words)
// is in none of the program's functions, however near a symbol below it is.
bool inFunctionMemory(const FunctionSizes& sizes, const FullAddress& function,
                      const FullAddress& place);

// What the debug-information builder is given, beside the assembler
// configuration: the canonical path of the executable, its debugging
// sections, the conversion of packed addresses, its converted symbol table
// and its other symbols, the source-file registration and the directories.
struct DebugInfoInputs {
  const std::string& path;
  const std::map<std::string, std::vector<file::elf::NamedSectionHeader>>& debugSections;
  std::function<FullAddress(std::uint64_t)> convertAddress;
  const ConvertedSymbolTable& symbolTable;
  const std::map<std::string, std::int64_t>& absSymbolTable;
  const info::AddSourceFile& addSourceFile;
  const kernel::EnvironmentDirectories& directories;
  const FunctionSizes& functionSizes;
};

// What the builder gives: the debug information, with the messages of the
// sections it could not read.
template <typename Build>
using BuiltDebugInfo = std::invoke_result_t<const Build&, const DebugInfoInputs&>;

// The loaded program: its handle in the ROM, its debug information and the
// messages of the debugging sections that could not be read.
template <typename DebugInfo> struct LoadedProgram {
  simulator::AttachedPlugin handle;
  DebugInfo debugInfo;
  std::vector<std::string> warnings;
};

// Loads the executable at `path` in place of the module of `previous`.
// `createDebugInfo` maps the inputs to the debug information and the
// messages of the sections it could not read (the caller binds the
// assembler configuration and the register set): those do not stop the
// load, the program is loaded with what could be read. The file is read,
// its module decoded and placed in a copy of the state, and its debug
// information built for that placement before the state cell is taken, so
// that the executor and every reader of the state wait only for the
// replacement. Should the state have changed meanwhile so that the module
// lands elsewhere, the debug information is built again for where it
// landed. Any failure, also an exception, puts the old state back. A file
// that cannot be opened raises the platform's failure.
template <typename R, typename Build>
std::expected<LoadedProgram<typename BuiltDebugInfo<Build>::first_type>, std::string>
loadELF(const translator::assembler::AsConfig<R>& config, LockedCell<NutState>& cell,
        const std::optional<simulator::AttachedPlugin>& previous, const std::string& path,
        const info::AddSourceFile& addSourceFile, const kernel::EnvironmentDirectories& directories,
        const Build& createDebugInfo) {
  const std::string canonical = common::canonicalize(directories.cwd, directories.homePath, path);
  const auto program = file::elf::readProgram(config, canonical);
  if (!program)
    return std::unexpected(program.error());
  const auto module = moduleOfProgram(canonical, *program);
  if (!module)
    return std::unexpected(module.error());

  // The module in place of the previous one in the state given.
  const auto placed = [&](NutState& state) {
    if (previous)
      unloadModuleM(*previous, state);
    return insertModuleM(*module, state);
  };
  const auto build = [&](const PageAllocation& allocation) {
    const ConvertedSymbolTable symbols = convertSymbols(allocation, program->symbolTable);
    const FunctionSizes sizes = convertFunctionSizes(allocation, program->functionSizes);
    return createDebugInfo(DebugInfoInputs{
        canonical, program->debugSections,
        [&allocation](std::uint64_t packed) { return unpackAddress(allocation, packed); }, symbols,
        program->absSymbolTable, addSourceFile, directories, sizes});
  };

  NutState planned = cell.with([](const NutState& state) { return state; });
  auto plan = placed(planned);
  if (!plan)
    return std::unexpected(std::move(plan.error()));
  auto built = build(plan->second._attachedAllocation);

  NutState before = cell.take();
  try {
    NutState state = before;
    auto inserted = placed(state);
    if (!inserted) {
      cell.put(std::move(before));
      return std::unexpected(std::move(inserted.error()));
    }
    simulator::AttachedPlugin handle = std::move(inserted->second);
    if (handle._attachedAllocation != plan->second._attachedAllocation)
      built = build(handle._attachedAllocation);
    cell.put(std::move(state));
    if (auto unrecorded =
            unrecordedBanks(canonical, handle._attachedAllocation, program->symbolTable))
      built.second.push_back(std::move(*unrecorded));
    return LoadedProgram<typename BuiltDebugInfo<Build>::first_type>{
        std::move(handle), std::move(built.first), std::move(built.second)};
  } catch (...) {
    cell.put(std::move(before));
    throw;
  }
}

// Takes the module of the handle out of the ROM; nothing without a handle.
void unloadModule(LockedCell<NutState>& cell,
                  const std::optional<simulator::AttachedPlugin>& handle);

} // namespace vornale::debugger::target::nut
