#pragma once
// Real Nut code for the CPU tests: a source assembled in memory by the
// assembler, its code words, and a processor whose ROM page 8 starts with
// them. The code is placed as it was assembled, without a linker, so an
// object whose code needs relocating is refused; sources therefore name
// their call targets as absolute values (`.equ` of 0x8000 plus an offset).
// Tests that include this link the tools library.

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "file/elf/read.hpp"
#include "object/nut/options.hpp"
#include "simulator/rom.hpp"
#include "tools/gorvel/gorvel.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut::testing {

// Where the program's first word lies.
inline constexpr std::uint16_t programStart = 0x8000;

// The words of the assembled object's one executable section, each from
// its two big-endian bytes. Fails with a text that says why on assembly
// errors, on no or several executable sections, and on relocations that
// apply to the code.
inline std::expected<std::vector<simulator::RomWord>, std::string>
assembledCode(std::string_view source, const translator::target::nut::NutOptions& options =
                                           translator::target::nut::defaultOptionsNut()) {
  const tools::gorvel::MemoryAssembly assembly = tools::gorvel::assembleInMemory(source, options);
  if (assembly.errors != 0)
    return std::unexpected("the source has " + std::to_string(assembly.errors) +
                           " assembly errors");
  const auto contents = file::elf::readELF(translator::clang::Arch::ArchNut, std::nullopt,
                                           std::nullopt, "fuzz.o", assembly.object);
  if (!contents)
    return std::unexpected(contents.error());
  const file::elf::NamedSectionHeader* code = nullptr;
  std::int64_t codeNumber = 0;
  for (const auto& [type, sections] : contents->ec_sectionsByType)
    for (const auto& [number, header] : sections) {
      if (std::ranges::find(header.sh_flags, file::elf::SectionAttributeFlags::SHF_EXECINSTR) ==
          header.sh_flags.end())
        continue;
      if (code != nullptr)
        return std::unexpected("the object has more than one code section");
      code = &header;
      codeNumber = number;
    }
  if (code == nullptr)
    return std::unexpected("the object has no code section");
  if (contents->ec_relocations.contains(codeNumber) || contents->ec_shadows.contains(codeNumber))
    return std::unexpected("the code section '" + code->sh_name + "' needs relocating");
  std::vector<simulator::RomWord> words;
  const std::string& bytes = code->sh_data;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    words.push_back(static_cast<simulator::RomWord>((static_cast<unsigned char>(bytes[i]) << 8) |
                                                    static_cast<unsigned char>(bytes[i + 1])));
  return words;
}

// A new processor (see newState) whose ROM page 8 holds the source's code
// from its first word on, pc at that word. A program longer than the page
// is refused.
inline std::expected<NutState, std::string> programState(std::string_view source) {
  const auto words = assembledCode(source);
  if (!words)
    return std::unexpected(words.error());
  if (words->size() > simulator::pageHigh + 1)
    return std::unexpected("the program is longer than one ROM page");
  NutState state = newState();
  simulator::RomPages page = simulator::emptyPage();
  page.romPage = simulator::createPage(*words);
  state._mem._rompages[programStart >> 12] =
      std::make_shared<const simulator::RomPages>(std::move(page));
  state._pc = programStart;
  return state;
}

} // namespace vornale::debugger::target::nut::testing
