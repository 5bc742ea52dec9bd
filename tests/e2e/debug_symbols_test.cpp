// The symbol queries of the debug information on an assembled object: its
// symbols by name and value, the nearest name of an address and the
// program's language.

#include "debug_info_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vornale::e2e {
namespace debug_symbols_test {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

TEST(DebugSymbols, TheDemoObjectNamesItsAddresses) {
  const ScratchDirectory dir("vornale-debug-symbols-");
  const auto object = assembleDemo(dir);
  ASSERT_TRUE(object) << object.error();
  const auto loaded = objectDebugInfo(*object);
  ASSERT_TRUE(loaded) << loaded.error();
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
  EXPECT_FALSE(info._locationSymbolLE(code(0x1a)));
  EXPECT_FALSE(info._locationSymbol(code(0x0b)));
  // The labels still name every address after them.
  using debugger::kernel::SymbolOffset;
  EXPECT_EQ(info._locationAllSymbolsLE(code(0x1a)),
            (SymbolOffset{translator::mkSymbol("loop"), 1}));
  EXPECT_EQ(info._locationAllSymbolsLE(code(0x0c)),
            (SymbolOffset{translator::mkSymbol("COUNT"), 1}));
  EXPECT_EQ(*info._sourceLanguage, common::Language::Assembly);
}

} // namespace
} // namespace debug_symbols_test
} // namespace vornale::e2e
