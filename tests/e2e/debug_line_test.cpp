// The line table of an object that gorvel -g writes reads back, through the
// ELF reader and the debugger's .debug_line reader, to the source lines of
// its instructions, as llvm-dwarfdump lists them.

#include "file/dwarf/line_number_read.hpp"
#include "file/elf/read.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace debug_line_test {
namespace {

using debugger::FullAddress;
using debugger::MemoryKind;

FullAddress code(std::uint64_t n) {
  return FullAddress{debugger::Address{n}, MemoryKind::Code, {}};
}

// The contents of the object's section of that name; empty when it has none.
std::string sectionNamed(const file::elf::ELFContents<file::elf::SectionIndex>& elf,
                         const std::string& name) {
  for (const auto& [type, sections] : elf.ec_sectionsByType)
    for (const auto& [index, header] : sections)
      if (header.sh_name == name)
        return header.sh_data;
  return {};
}

// Rows as "address:line", the end of a sequence as "address:end".
std::vector<std::string> rowsOf(const file::dwarf::LineSequence& sequence) {
  std::vector<std::string> rows;
  for (const file::dwarf::LineRow& r : sequence.rows)
    rows.push_back(std::to_string(r._smAddress._address._unAddress) + ":" +
                   (r._smEndSequence ? "end" : std::to_string(r._smLine)));
  return rows;
}

TEST(DebugLine, TheLineTableOfAnAssembledObjectReadsBackToItsSourceLines) {
  const ScratchDirectory dir("vornale-debug-line-");
  dir.write("t.s", "\tnop\n\tc=a\tm\n\trtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;

  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto elf = file::elf::readELF(translator::clang::Arch::ArchNut, config.shadowRelID,
                                      std::nullopt, "t.o", dir.read("t.o"));
  ASSERT_TRUE(elf) << elf.error();
  const std::string section = sectionNamed(*elf, ".debug_line");
  ASSERT_FALSE(section.empty());

  // The Nut's configuration: big-endian, 4-byte addresses in the file.
  const auto units = file::dwarf::runLineNumberPrograms(config, code, section);
  ASSERT_TRUE(units) << units.error();
  ASSERT_EQ(units->size(), 1u);
  const file::dwarf::LineUnit& unit = units->front();
  ASSERT_TRUE(unit.files.contains(1));
  EXPECT_EQ(unit.files.at(1).feFilePath, "t.s");
  ASSERT_EQ(unit.sequences.size(), 1u);
  // nop at 0, c=a m (two words) at 1, rtn at 3; the sequence closes at 4,
  // the first address after it.
  const std::vector<std::string> expected = {"0:1", "1:2", "3:3", "4:end"};
  EXPECT_EQ(rowsOf(unit.sequences.front()), expected);
  EXPECT_EQ(unit.sequences.front().start, code(0));
  EXPECT_EQ(unit.sequences.front().end, code(4));

  const std::string llvm = "/usr/bin/llvm-dwarfdump-14";
  if (!std::filesystem::exists(llvm))
    GTEST_SKIP() << "llvm-dwarfdump-14 is not installed";
  const Outcome dumped = dir.runTool(llvm, {"--debug-line", "t.o"});
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  // Row lines: address, line, column, file, ISA, discriminator, flags.
  const std::regex row(R"(0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+\d+\s+\d+\s+\d+\s*(.*))");
  std::vector<std::string> listed;
  std::istringstream lines(dumped.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row))
      listed.push_back(std::to_string(std::stoul(m[1].str(), nullptr, 16)) + ":" +
                       (m[3].str().find("end_sequence") != std::string::npos ? "end" : m[2].str()));
  }
  EXPECT_EQ(listed, expected) << dumped.out;
}

} // namespace
} // namespace debug_line_test
} // namespace vornale::e2e
