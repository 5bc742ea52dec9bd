// Disassembling the demo program that gorvel assembles with debug
// information: its words stand at their addresses in the simulated ROM, the
// lines carry the program's labels, and its conditional branches are found
// through the line table's instruction attributes.

#include "debug_info_support.hpp"
#include "simulator_session.hpp"

#include "debugger/kernel/disassembler.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/instruction.hpp"
#include "file/elf/read.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace disassembly_test {
namespace {

namespace nut = debugger::target::nut;
namespace target = debugger::target;
using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;
using debugger::kernel::disassembler::DisassemblerLine;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The words of the object's section `code`, which starts at address 0.
target::AddressWords codeWords(const std::string& path) {
  const auto contents = file::elf::readELF(translator::clang::Arch::ArchNut, std::nullopt,
                                           std::nullopt, path, fileBytes(path));
  EXPECT_TRUE(contents) << contents.error();
  target::AddressWords words;
  if (!contents)
    return words;
  for (const auto& [type, sections] : contents->ec_sectionsByType)
    for (const auto& [number, header] : sections) {
      if (header.sh_name != "code")
        continue;
      const std::string& bytes = header.sh_data;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.emplace_back(code(i / 2), (static_cast<unsigned char>(bytes[i]) << 8) |
                                            static_cast<unsigned char>(bytes[i + 1]));
    }
  return words;
}

// The demo assembled with debug information, its code written into the ROM
// of the simulator driver's one core. (The demo is not a module of its own:
// it calls an external routine and has a data section, so its words are
// written where the object places them.)
class DemoDisassembly : public ::testing::Test {
protected:
  void SetUp() override {
    const auto object = assembleDemo(dir);
    ASSERT_TRUE(object) << object.error();
    auto loaded = objectDebugInfo(*object);
    ASSERT_TRUE(loaded) << loaded.error();
    debugInfo = std::move(*loaded);

    const target::AddressWords words = codeWords(*object);
    ASSERT_EQ(words.size(), 0x1eu);
    nut::setBreakpointsNut(core, words);
  }

  ScratchDirectory dir{"vornale-disassembly-"};
  std::shared_ptr<const debugger::kernel::ProgramDebugInfo> debugInfo;
  target::Core core = newNutCore();
  nut::Simulator simulator =
      nut::newSimulator(simulatorSetup(target::makeCores({core}), (dir / "state.json").string()));
  const target::Driver& driver = simulator.driver;
  const target::DebuggerConfig& debuggerConfig = simulator.config;
};

TEST_F(DemoDisassembly, CountsLinesCarryItsLabels) {
  // COUNT from its first word through its rtn.
  const auto lines = debugger::kernel::disassembler::disassembleRange(
      debuggerConfig, driver, core, debugInfo.get(), code(0x0b), code(0x1d));
  ASSERT_FALSE(lines.empty());
  const auto& first = std::get<DisassemblerLine>(lines.front());
  EXPECT_EQ(first.address, code(0x0b));
  EXPECT_EQ(first.function, std::pair(common::intern("COUNT"), std::uint64_t{0}));
  EXPECT_EQ(first.contents.at(0).mnemonic, "gosub");
  // The label loop lies below CLLCDE's value, too far away to name it, so
  // the absolute symbol is not looked for.
  EXPECT_EQ(first.contents.at(0).operands, std::vector<std::string>{"0x0a5c"});

  std::vector<std::uint64_t> addresses;
  for (const auto& entry : lines) {
    const auto& line = std::get<DisassemblerLine>(entry);
    addresses.push_back(line.address._address._unAddress);
    if (line.address == code(0x19)) {
      EXPECT_EQ(line.function, std::pair(common::intern("loop"), std::uint64_t{0}));
    } else if (line.address != code(0x0b)) {
      EXPECT_EQ(line.function, std::nullopt) << line.address._address._unAddress;
    }
    if (line.address == code(0x1a)) {
      EXPECT_EQ(line.contents.at(0).mnemonic, "gonc");
    }
  }
  EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0x0b, 0x0d, 0x0f, 0x11, 0x12, 0x14, 0x15, 0x16,
                                                   0x17, 0x19, 0x1a, 0x1b, 0x1d}));
}

TEST_F(DemoDisassembly, ItsOneConditionalBranchIsFound) {
  ASSERT_TRUE(*debugInfo->_sourceLineInfo);
  const auto found = debugger::info::instructionsWithIAttr(
      debuggerConfig, driver, core, debugInfo.get(), **debugInfo->_sourceLineInfo,
      {{translator::IAttr::IA_Cond, {}}});
  EXPECT_EQ(found,
            (debugger::info::InstructionsByIAttr{{translator::IAttr::IA_Cond, {code(0x1a)}}}));
}

} // namespace
} // namespace disassembly_test
} // namespace vornale::e2e
