// An assembled object's line table answers the debugger's source questions:
// the address of a file and line, the line of an address, and the numbered
// source lines around a location, read from the file found along the
// source search path.

#include "debugger/symbols/line_number.hpp"
#include "debugger/symbols/source_cache.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace source_lines_test {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;

// The test passes this function to newSourceLineInfo and also builds its expected values with it,
// so both sides of each comparison make their addresses the same way.
FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

TEST(SourceLines, AnAssembledProgramAnswersLinesAddressesAndSourceText) {
  const ScratchDirectory dir("vornale-source-lines-");
  dir.write("t.s", "\tnop\n\tc=a\tm\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;

  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto program = file::elf::readProgram(config, (dir / "t.o").string());
  ASSERT_TRUE(program) << program.error();
  const std::string directory = std::filesystem::canonical(dir.path()).string();
  debugger::kernel::EnvironmentDirectories env;
  // The working directory is set to a path that should not exist, so finding t.s cannot depend on
  // it; the search has the object's own directory in cdir to go by.
  env.cdir = {{directory, {}}};
  env.cwd = "/nonexistent-cwd";
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  const auto built = debugger::info::newSourceLineInfo(config, code, addFile, env,
                                                       program->debugSections.at(".debug_line"));
  ASSERT_TRUE(built);
  const auto& [info, files] = *built;

  EXPECT_EQ(debugger::info::findAddress(files, info, "t.s", 2), std::vector{code(1)});
  EXPECT_EQ(debugger::info::findAddress(files, info, directory + "/t.s", 3), std::vector{code(3)});
  const auto line = debugger::info::sourceLineColumn(info, code(2));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->_sourcePos.posLine, 2);

  const debugger::Location located =
      debugger::info::sourceLocation(5, 5, info, debugger::basicLocation(code(3)));
  const auto [cache, shown] =
      debugger::info::upgradeLocation(debugger::info::newSourceCache, located);
  const std::vector<std::string> expected = {"   1 \tnop", "   2 \tc=a\tm", "-> 3 \trtn"};
  EXPECT_EQ(shown.locSource, expected);
  // The cache is keyed by the full path, not by the bare t.s.
  EXPECT_TRUE(cache._cache.contains(directory + "/t.s"));
}

} // namespace
} // namespace source_lines_test
} // namespace vornale::e2e
