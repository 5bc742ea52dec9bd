// The call-frame table of an object that gorvel -g writes reads back,
// through the ELF reader and the debugger's .debug_frame reader, to the
// assembler's one common information entry.

#include "debugger/symbols/dwarf/read.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace vornale::e2e {
namespace debug_frame_test {
namespace {

namespace dwarf = file::dwarf;
using translator::target::nut::Reg;

// Passed to the frame reader as a function, so that the plain numbers it reads become addresses in
// code memory.
debugger::FullAddress code(std::uint64_t n) {
  return debugger::FullAddress{debugger::Address{n}, debugger::MemoryKind::Code, {}};
}

TEST(DebugFrame, TheFrameTableOfAnAssembledObjectIsTheAssemblersCie) {
  ScratchDirectory dir("vornale-debug-frame-");
  dir.write("f.s", "\tnop\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "f.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;

  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto image = file::elf::readProgram(config, (dir / "f.o").string());
  ASSERT_TRUE(image.has_value()) << image.error();
  ASSERT_TRUE(image->debugSections.contains(".debug_frame"));
  const auto& headers = image->debugSections.at(".debug_frame");
  // front() on an empty vector is undefined, so the count has to stop the test, not just record a
  // failure.
  ASSERT_EQ(headers.size(), 1U);
  // A reference into image, which must stay alive as long as section is used.
  const std::string& section = headers.front().sh_data;
  // The explicit length 16 is needed because the literal holds zero bytes: built from the pointer
  // alone, the string would end at the first of them and be empty.
  ASSERT_EQ(section,
            std::string("\x00\x00\x00\x0c\xff\xff\xff\xff\x04\x00\x04\x00\x01\x01\x09\x00", 16));

  const auto lookup =
      dwarf::readDebugFrame<Reg>(dwarf::registerOfOrdinal<Reg>, config, code, section);
  ASSERT_TRUE(lookup.has_value()) << lookup.error();
  const auto& table = lookup->table();
  ASSERT_EQ(table.cies().size(), 1U);
  // Stops the test before at(0), which would throw on a missing key.
  ASSERT_TRUE(table.cies().contains(0));
  const auto& cie = table.cies().at(0);
  EXPECT_EQ(cie.codeFactor, 1U);
  EXPECT_EQ(cie.dataFactor, 1);
  EXPECT_EQ(cie.returnAddressRegister, Reg::PC);
  // The loop below passes on an empty list, so this check is what proves that there are
  // instructions at all.
  EXPECT_FALSE(cie.initialInstructions.instructions.empty());
  for (const auto& instruction : cie.initialInstructions.instructions)
    EXPECT_TRUE(std::holds_alternative<dwarf::DW_CFA_nop>(instruction));
  // No entry describes a range of code, so the table holds the common entry alone and gives no
  // unwinding row for an address.
  EXPECT_TRUE(table.fdes().empty());
}

} // namespace
} // namespace debug_frame_test
} // namespace vornale::e2e
