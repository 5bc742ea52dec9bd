// The core an assembled program was built for reaches the debugger's options
// through the vendor configuration of its object.

#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debugee_options.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace debugee_options_test {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;
using translator::target::nut::CPU;
using translator::target::nut::Reg;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

// The core of the default options after the merge with the object that
// gorvel assembles from t.s with these arguments.
CPU mergedCore(const std::vector<std::string>& arguments) {
  const ScratchDirectory dir("vornale-debugee-options-");
  dir.write("t.s", "\tnop\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", arguments);
  EXPECT_EQ(assembled.status, 0) << assembled.err;
  const auto& options = translator::target::nut::defaultOptionsNut();
  const auto config = translator::target::nut::configNut(options);
  const std::string object = (dir / "t.o").string();
  const auto program = file::elf::readProgram(config, object);
  EXPECT_TRUE(program) << program.error();
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  const auto loaded =
      debugger::kernel::createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, config, object,
                                             program->debugSections, code, {}, {}, addFile, {});
  EXPECT_TRUE(loaded) << loaded.error().front();
  return debugger::kernel::debugeeOptions(debugger::kernel::coreNames<CPU>(), options,
                                          loaded->get())
      ._optCore;
}

TEST(DebugeeOptions, TheRecordedCoreIsTheDebuggersCore) {
  EXPECT_EQ(mergedCore({"--core", "VUZE", "-g", "t.s"}), CPU::VUZE);
  EXPECT_EQ(mergedCore({"-g", "t.s"}), CPU::Nut);
}

} // namespace
} // namespace debugee_options_test
} // namespace vornale::e2e
