// The debugger's readers on an object that gorvel writes with debug
// information, checked against what binutils and LLVM read from it.

#include "debugger/symbols/dwarf/read.hpp"
#include "file/dwarf/die_property.hpp"
#include "file/elf/execution_read.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <variant>

namespace vornale::e2e {
namespace {

namespace dwarf = file::dwarf;

constexpr std::int64_t compileUnitTag = 0x11;

// The sections readelf lists that the debugger keeps: PROGBITS sections
// named .debug... and the configuration section.
std::set<std::string> debugSectionsOf(const std::string& readelfOut) {
  // Captures name and type: "[ 1] .debug_info PROGBITS" gives ".debug_info" and "PROGBITS". The
  // heading "[Nr]" has no digits and does not match. The unnamed section 0 yields "NULL" as its
  // name, which the filter below drops.
  const std::regex row(R"(\[\s*\d+\]\s+(\S+)\s+(\S+))");
  std::set<std::string> names;
  std::istringstream lines(readelfOut);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row))
      continue;
    const std::string name = m[1].str();
    // The prefix test also leaves out relocation sections, whose names start with .rela. The
    // configuration section is taken whatever its type.
    if ((name.starts_with(".debug") && m[2].str() == "PROGBITS") || name == ".vornale_config_info")
      names.insert(name);
  }
  return names;
}

// The first match of the pattern's group in the text; empty without one.
std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch m;
  // The pattern needs one group, since m[1] is what is returned. An empty result fails the
  // caller's comparison instead of throwing.
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// An ASSERT stands before each step that dereferences the value it checks, so a failed read ends
// the test there.
TEST(DebugSections, ReadsTheSectionsAndTheUnitOfAnAssembledObject) {
  ScratchDirectory dir("vornale-debug-");
  dir.write("m.s", "\t.section code\n\tnop\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "m.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;

  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto image = file::elf::readProgram(config, (dir / "m.o").string());
  ASSERT_TRUE(image.has_value()) << image.error();
  std::set<std::string> names;
  for (const auto& [name, headers] : image->debugSections) {
    names.insert(name);
    EXPECT_EQ(headers.size(), 1U) << name;
  }
  // Without -W, readelf cuts long section names, and the 20 characters of .vornale_config_info
  // would no longer match.
  const Outcome readelf = dir.runTool("/usr/bin/readelf", {"-S", "-W", "m.o"});
  ASSERT_EQ(readelf.status, 0) << readelf.err;
  EXPECT_EQ(names, debugSectionsOf(readelf.out)) << readelf.out;
  // Two empty sets would compare equal above, so these sections are also required by name.
  for (const std::string expected : {".debug_info", ".debug_abbrev", ".vornale_config_info"})
    EXPECT_TRUE(names.contains(expected)) << expected;

  const auto section = [&](const std::string& name) {
    // Taking the front header is enough because each name was checked to have exactly one.
    return image->debugSections.at(name).front().sh_data;
  };
  // The tag passed here is also the key under which the entries are looked up below.
  const auto info = dwarf::readInfoSections(config.endian, {compileUnitTag}, section(".debug_info"),
                                            section(".debug_abbrev"));
  ASSERT_TRUE(info.has_value()) << info.error();
  ASSERT_TRUE(info->entries.contains(compileUnitTag));
  const auto& units = info->entries.at(compileUnitTag);
  ASSERT_EQ(units.size(), 1U);
  // get_if gives null when the entry holds another kind of DIE, which the next check catches.
  const auto* unit = std::get_if<dwarf::DIE_CompileUnit<dwarf::RefDIE>>(&units.begin()->second);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(dwarf::name(*unit), "m.s");
  ASSERT_TRUE(unit->_cu_language.has_value());
  EXPECT_EQ(*unit->_cu_language, dwarf::DW_LANG(dwarf::DW_LANG::DW_LANG_ASSEMBLY));

  const Outcome dump = dir.runTool("/usr/bin/llvm-dwarfdump-14", {"--debug-info", "m.o"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // The unit's entry is the first in the dump, so the first DW_AT_name is the unit's own:
  // DW_AT_name ("m.s") yields m.s.
  EXPECT_EQ(firstMatch(dump.out, R"(DW_AT_name\s+\(\"([^\"]*)\"\))"), "m.s") << dump.out;
  // LLVM knows the language code by its number only.
  EXPECT_EQ(firstMatch(dump.out, R"(DW_AT_language\s+\((\w+)\))"),
            std::to_string(unit->_cu_language->code()))
      << dump.out;
  const std::regex unitTag("DW_TAG_compile_unit");
  // The distance between the iterators is the number of matches, so LLVM too must list exactly one
  // unit.
  EXPECT_EQ(std::distance(std::sregex_iterator(dump.out.begin(), dump.out.end(), unitTag),
                          std::sregex_iterator()),
            1)
      << dump.out;
}

} // namespace
} // namespace vornale::e2e
