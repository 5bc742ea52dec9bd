// Fuzz target of the ROM listing: the input, two bytes per word
// (big-endian, low 10 bits kept), fills pages 3 to 15 of a fresh
// calculator one after the other, repeated from its start as often as
// needed, so that a short input still gives every page function address
// tables, name walks and user-code programs to follow. The default styles
// of the whole ROM are computed, then the line at every 97th address of
// those pages in every style the Nut target lists. Every line is one line
// whose length is the number of its words, at least one; the one failure
// allowed is a user-code step that does not decode.

#include "common/exception.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/disassembler.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/rom.hpp"
#include "translator/target/nut/operand_module.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace {

namespace nut = vornale::debugger::target::nut;
namespace simulator = vornale::simulator;
using vornale::debugger::Address;
using vornale::debugger::FullAddress;
using vornale::debugger::MemoryKind;
using Style = vornale::debugger::kernel::disassembler::DisassembleStyle;

constexpr std::uint64_t firstPage = 3;
constexpr std::uint64_t sampleStep = 97;
constexpr Style listedStyles[] = {Style::DisassembleInstr, Style::DisassembleChar,
                                  Style::DisassembleData1, Style::DisassembleFAT,
                                  Style::DisassembleRPN};

simulator::ROM romWith(const std::uint8_t* data, std::size_t size) {
  simulator::ROM rom = simulator::newROM();
  const std::size_t words = size / 2;
  std::size_t next = 0;
  for (std::uint64_t p = firstPage; p < simulator::romPageCount; ++p) {
    simulator::RomPages page = simulator::emptyPage();
    for (std::size_t i = 0; words != 0 && i <= simulator::pageHigh; ++i, next = (next + 1) % words)
      page.romPage[i] =
          static_cast<simulator::RomWord>(((data[2 * next] << 8) | data[2 * next + 1]) & 0x3FF);
    rom._rompages[p] = std::make_shared<const simulator::RomPages>(page);
  }
  return rom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const simulator::ROM rom = romWith(data, size);
  const nut::StyleMap styles = nut::romStyleMap(rom);
  const vornale::debugger::target::SymbolLookup noSymbols = [](const FullAddress&) {
    return std::optional<
        std::pair<vornale::common::Symbol, vornale::debugger::target::AddressVal>>{};
  };
  for (std::uint64_t a = firstPage << 12; a < simulator::romPageCount << 12; a += sampleStep) {
    const FullAddress start{Address{a}, MemoryKind::Code, std::nullopt};
    (void)nut::styleAt(styles, start);
    for (const Style style : listedStyles) {
      try {
        const auto [next, lines] = nut::disassembleRom(
            vornale::translator::target::nut::operandModuleHP, rom, noSymbols, style, start);
        check(lines.size() == 1);
        check(!lines.front().words.empty());
        check(next._address._unAddress - a == lines.front().words.size());
      } catch (const vornale::common::MyException&) {
        check(style == Style::DisassembleRPN);
      }
    }
  }
  return 0;
}
