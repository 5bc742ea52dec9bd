// The symbol queries of the debug information on an assembled object: its
// symbols by name and value, the nearest name of an address and the
// program's language.

#include "debugger/kernel/debug_info.hpp"
#include "file/elf/execution_read.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace vornale::e2e {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;
using translator::target::nut::Reg;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

const auto config =
    translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());

TEST(DebugSymbols, TheDemoObjectNamesItsAddresses) {
  const ScratchDirectory dir("vornale-debug-symbols-");
  std::filesystem::copy_file(
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" /
          "gorvel" / "demo.s",
      dir / "demo.s");
  const Outcome assembled = dir.run("gorvel", {"-g", "demo.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const std::string object = (dir / "demo.o").string();
  const auto program = file::elf::readProgram(config, object);
  ASSERT_TRUE(program) << program.error();

  // An object is not placed: its symbol values are code addresses as they are.
  debugger::kernel::SymbolTable symbols;
  for (const auto& [name, symbol] : program->symbolTable) {
    const auto& [value, binding, type] = symbol;
    symbols.emplace(name, std::tuple{code(value), binding, type});
  }
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  const auto loaded = debugger::kernel::createDebugInfo<Reg>(
      file::dwarf::registerOfOrdinal<Reg>, config, object, program->debugSections, code, symbols,
      program->absSymbolTable, addFile, {});
  ASSERT_TRUE(loaded) << loaded.error().front();
  const auto& info = **loaded;

  // A label keeps its place in the code, its binding and its missing type.
  EXPECT_EQ(info._symbolAddress(translator::mkSymbol("COUNT")),
            (debugger::kernel::SymbolEntry{code(0x0b), translator::Public{}, std::nullopt}));
  EXPECT_EQ(info._symbolValue(translator::mkSymbol("STEPS")), 4);
  const auto clear = info._lookupSymbolFromValue(0x0a5c);
  ASSERT_TRUE(clear);
  EXPECT_EQ(clear->text(), "CLLCDE");
  // Assembler symbols have no ELF type and its entries no subprograms, so no
  // function names an address inside COUNT.
  EXPECT_FALSE(info._locationSymbolLE(code(0x19)));
  EXPECT_FALSE(info._locationSymbol(code(0x0b)));
  // The labels still name every address after them.
  using debugger::kernel::SymbolOffset;
  EXPECT_EQ(info._locationAllSymbolsLE(code(0x19)),
            (SymbolOffset{translator::mkSymbol("loop"), 1}));
  EXPECT_EQ(info._locationAllSymbolsLE(code(0x0c)),
            (SymbolOffset{translator::mkSymbol("COUNT"), 1}));
  EXPECT_EQ(*info._sourceLanguage, common::Language::Assembly);
}

} // namespace
} // namespace vornale::e2e
