// Assembled objects go through the program reader into the debug-information
// record: their compile unit and directory, their line table rooted through
// the compilation directory, their vendor configuration and frame lookup, and
// the failure of an object whose entries lack their abbreviations.

#include "debug_info_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/dwarf/expression_evaluate.hpp"
#include "debugger/symbols/line_number.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

namespace vornale::e2e {
namespace {

using debugger::Address;
using debugger::FullAddress;
using debugger::MemoryKind;
using file::dwarf::DW_Tag;
using translator::target::nut::Reg;

FullAddress code(std::uint64_t n) { return FullAddress{Address{n}, MemoryKind::Code, {}}; }

// Both tests read the object and build the record with this one configuration, so the two steps
// agree on the target.
const auto config =
    translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());

// Builds the record with both symbol tables empty, so what the tests find comes from the debug
// sections. bind_front fixes the search path as the first argument of addSourceFile and leaves the
// others to createDebugInfo.
auto loadDebugInfo(const std::string& path, const debugger::kernel::DebugSections& sections) {
  debugger::kernel::EnvironmentDirectories env;
  env.cwd = "/nonexistent-cwd";
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  return debugger::kernel::createDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, config, path,
                                                sections, code, {}, {}, addFile, env);
}

TEST(DebugInfoLoad, AnAssembledObjectGivesItsRecord) {
  const ScratchDirectory dir("vornale-debug-info-");
  // One instruction to a source line, each one word long, so word n comes from line n + 1.
  dir.write("t.s", "\tnop\n\tc=a\tm\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const std::string object = (dir / "t.o").string();
  const auto program = file::elf::readProgram(config, object);
  ASSERT_TRUE(program) << program.error();
  // The path is compared as text with the recorded directory, so symbolic links in the scratch
  // path must be resolved first.
  const std::string directory = std::filesystem::canonical(dir.path()).string();

  const auto loaded = loadDebugInfo(object, program->debugSections);
  ASSERT_TRUE(loaded) << loaded.error().front();
  // The first star opens the expected, the second the pointer it holds; info is valid only while
  // loaded lives.
  const auto& info = **loaded;

  // This map is keyed by the tag's numeric code, while the vendor map further down is keyed by the
  // tag itself.
  const auto& units = info._entries->at(DW_Tag(DW_Tag::DW_TAG_compile_unit).code());
  ASSERT_EQ(units.size(), 1U);
  // get_if gives null when the entry is of another kind, hence the ASSERT before unit is used.
  const auto* unit =
      std::get_if<file::dwarf::DIE_CompileUnit<file::dwarf::RefDIE>>(&units.begin()->second);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->_cu_name, "t.s");
  EXPECT_EQ(*info._compileDirectory, (debugger::kernel::CompileDirectories{{directory, {"t.s"}}}));

  // The working directory does not exist: only "$cdir" finds the source.
  ASSERT_TRUE(info._sourceLineInfo->has_value());
  const auto found = debugger::info::findSourceFiles(*info._sourceFiles, directory + "/t.s");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found.front()._sourceFilename, "t.s");
  EXPECT_EQ(found.front()._compileDirectory, directory);
  // Word 1 is c=a, the instruction after the one-word nop, so the line is 2.
  const auto line = debugger::info::sourceLineColumn(**info._sourceLineInfo, code(1));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->_sourcePos.posLine, 2);

  ASSERT_EQ(info._vendorInfo->size(), 1U);
  const auto& settings = info._vendorInfo->front().at(DW_Tag(DW_Tag::DW_TAG_option_settings));
  ASSERT_EQ(settings.size(), 1U);
  const auto* options = std::get_if<file::dwarf::DIE_OptionSettings>(&settings.begin()->second);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->_optsetting_core, "Nut");

  using Value = file::dwarf::EvalValue<Reg, std::string>;
  // Both callbacks, for a register's value and for an expression's, only ever fail. The lookup is
  // thus given no machine state to work from.
  const auto row = info._cfiLookup->lookup<Value>(
      [](const Reg&) -> std::expected<Value, std::string> { return std::unexpected("no value"); },
      [](const std::vector<Value>&, const file::dwarf::XDwarfExpr<file::dwarf::RefDIE>&)
          -> std::expected<Value, std::string> { return std::unexpected("no value"); },
      code(0));
  // Two levels: the lookup itself succeeds, but the optional inside is empty, as no frame entry
  // covers word 0.
  ASSERT_TRUE(row) << row.error();
  EXPECT_FALSE(row->has_value());

  // A copy, since program is const; only the abbreviations go, so .debug_info is left without its
  // partner.
  auto withoutAbbrev = program->debugSections;
  withoutAbbrev.erase(".debug_abbrev");
  const auto failed = loadDebugInfo(object, withoutAbbrev);
  ASSERT_FALSE(failed);
  // Comparing the whole vector also checks that there is exactly one message and that it names the
  // object.
  EXPECT_EQ(failed.error(),
            std::vector<std::string>{"cannot read debug info for " + object +
                                     ": mismatching .debug_info and .debug_abbrev sections"});
}

TEST(DebugInfoLoad, TheDemoProgramLoads) {
  const ScratchDirectory dir("vornale-debug-info-demo-");
  const auto object = assembleDemo(dir);
  ASSERT_TRUE(object) << object.error();
  const auto program = file::elf::readProgram(config, *object);
  ASSERT_TRUE(program) << program.error();
  const auto loaded = loadDebugInfo(*object, program->debugSections);
  ASSERT_TRUE(loaded) << loaded.error().front();
  // The demo comes from a single source, so one compilation directory and one set of vendor
  // entries are expected.
  EXPECT_EQ((*loaded)->_compileDirectory->size(), 1U);
  EXPECT_EQ((*loaded)->_vendorInfo->size(), 1U);
}

} // namespace
} // namespace vornale::e2e
