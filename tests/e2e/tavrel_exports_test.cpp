// The debugger program exports the byte-memory slice functions, for code
// loaded into it to call.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace vornale::e2e {
namespace {

// The comparison is of whole sets, so the test fails both when a listed function is absent from
// the program and when another text symbol with the `_hs_` prefix appears. A change to the
// exported functions therefore has to change the list as well.
TEST(TavrelExports, DynamicSymbolTableHoldsEverySliceFunction) {
  const ScratchDirectory dir("vornale-exports-");
  // `-D` reads the dynamic symbol table, the one that a loaded library is resolved against.
  const Outcome nm =
      dir.runTool("/usr/bin/nm", {"-D", "--defined-only", programDirectory() + "/tavrel"});
  ASSERT_EQ(nm.status, 0) << nm.err;
  // Lines of "ADDRESS TYPE NAME"; the functions are text symbols.
  std::set<std::string> exported;
  std::istringstream lines(nm.out);
  std::string address;
  std::string type;
  std::string name;
  // Extraction splits at any whitespace, three words a symbol. `--defined-only` matters here: an
  // undefined symbol has no address, and its line would shift each triple after it.
  while (lines >> address >> type >> name)
    if (type == "T" && name.starts_with("_hs_"))
      exported.insert(name);
  EXPECT_EQ(exported, (std::set<std::string>{
                          "_hs_byte_memory_read16",
                          "_hs_byte_memory_read24",
                          "_hs_byte_memory_read32",
                          "_hs_byte_memory_read64",
                          "_hs_byte_memory_read8",
                          "_hs_byte_memory_write16",
                          "_hs_byte_memory_write24",
                          "_hs_byte_memory_write32",
                          "_hs_byte_memory_write64",
                          "_hs_byte_memory_write8",
                          "_hs_free_slice",
                          "_hs_initialize_chunk_part",
                          "_hs_malloc_slice",
                          "_hs_set_start_address",
                      }));
}

} // namespace
} // namespace vornale::e2e
