// The line table of an object that gorvel -g writes reads back, through the
// ELF reader and the debugger's .debug_line reader, to the source lines of
// its instructions, as llvm-dwarfdump lists them.

#include "debugger/symbols/line_number.hpp"
#include "file/dwarf/line_number_read.hpp"
#include "file/elf/execution_read.hpp"
#include "file/elf/read.hpp"
#include "object/nut/options.hpp"
#include "run_program.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <map>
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
  // nop at 0, c=a m (two words) at 1, rtn at 3; the sequence closes at 3,
  // the address of its last row.
  const std::vector<std::string> expected = {"0:1", "1:2", "3:3", "3:end"};
  EXPECT_EQ(rowsOf(unit.sequences.front()), expected);
  EXPECT_EQ(unit.sequences.front().start, code(0));
  EXPECT_EQ(unit.sequences.front().end, code(3));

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

// Rows as "address file:line", the end of a sequence as "address end".
std::vector<std::string> fileRowsOf(const file::dwarf::LineUnit& unit) {
  std::vector<std::string> rows;
  for (const file::dwarf::LineSequence& sequence : unit.sequences)
    for (const file::dwarf::LineRow& r : sequence.rows) {
      const auto file = unit.files.find(r._smFile.unFileNo);
      rows.push_back(std::to_string(r._smAddress._address._unAddress) + " " +
                     (r._smEndSequence
                          ? std::string("end")
                          : (file == unit.files.end() ? "?" : file->second.feFilePath) + ":" +
                                std::to_string(r._smLine)));
    }
  return rows;
}

const auto nutConfig =
    translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());

// The line units of the object `name` in `dir`, or what failed.
std::expected<std::vector<file::dwarf::LineUnit>, std::string>
lineUnitsOf(const ScratchDirectory& dir, const std::string& name) {
  const auto elf = file::elf::readELF(translator::clang::Arch::ArchNut, nutConfig.shadowRelID,
                                      std::nullopt, name, dir.read(name));
  if (!elf)
    return std::unexpected(elf.error());
  return file::dwarf::runLineNumberPrograms(nutConfig, code, sectionNamed(*elf, ".debug_line"));
}

// A line directive numbers the line after it, in the file it names when it
// names one; the lines after it count on from there.
TEST(DebugLine, ALineDirectiveNumbersTheRowsAfterIt) {
  const struct {
    std::string directive;
    std::string file;
    std::vector<int> lines; // of a=0 w, rtn and nop
  } cases[] = {
      {"#line 500 \"other.s\"", "other.s", {500, 501, 503}},
      {"#line 500", "t.s", {500, 501, 503}},
      {"#line 3", "t.s", {3, 4, 6}},
      // The preprocessor wrote nothing for the group, code and all.
      {"#if 0\n nop\n#endif\n#line 7", "t.s", {7, 8, 10}},
      // The line after a directive's last line takes its number, whatever
      // groups left out and empty macros stand before it; a line marker of
      // its own names the next line too, as GNU as reads it.
      {"#line 250 /* x\n z */", "t.s", {250, 251, 253}},
      {"#define E\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */", "t.s", {13, 14, 16}},
      {"#ifdef X\n#line 20\n#endif\n#line 20", "t.s", {20, 21, 23}},
      {"# 500 \"other.s\"", "other.s", {500, 501, 503}},
  };
  for (const auto& c : cases) {
    const ScratchDirectory dir("vornale-debug-line-directive-");
    dir.write("t.s", "main: c=0 w\n" + c.directive + "\nfar: a=0 w\n rtn\n\nlast: nop\n");
    const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const auto units = lineUnitsOf(dir, "t.o");
    ASSERT_TRUE(units) << units.error();
    ASSERT_EQ(units->size(), 1u) << c.directive;
    const std::string at = " " + c.file + ":";
    const std::vector<std::string> expected = {"0 t.s:1", "1" + at + std::to_string(c.lines[0]),
                                               "2" + at + std::to_string(c.lines[1]),
                                               "3" + at + std::to_string(c.lines[2]), "3 end"};
    EXPECT_EQ(fileRowsOf(units->front()), expected) << c.directive;
  }
}

// `#pragma GCC system_header` leaves the numbering of its file's lines as
// it was: the rows after it keep their lines, as with gcc and GNU as.
TEST(DebugLine, AnIncludedFilesRowsAfterASystemHeaderPragmaKeepTheirLines) {
  const ScratchDirectory dir("vornale-debug-line-system-header-");
  dir.write("sh.h", "#pragma GCC system_header\n nop\n\n nop\n");
  dir.write("t.s", "main: c=0 w\n#include \"sh.h\"\n rtn\n");
  const Outcome assembled = dir.run("gorvel", {"-g", "t.s"});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const auto units = lineUnitsOf(dir, "t.o");
  ASSERT_TRUE(units) << units.error();
  ASSERT_EQ(units->size(), 1u);
  EXPECT_EQ(fileRowsOf(units->front()),
            (std::vector<std::string>{"0 t.s:1", "1 ./sh.h:2", "2 ./sh.h:4", "3 t.s:3", "3 end"}));
}

// An object of two source files: main.s includes inc.s between its own
// instructions. nop at 0 (main.s line 2), nop at 1 and c=a m at 2 (inc.s
// lines 1 and 2), rtn at 4 (main.s line 4); the sequence closes at 4.
class IncludedSource : public ::testing::Test {
protected:
  void SetUp() override {
    dir_.write("inc.s", "        nop\n        c=a m\n");
    dir_.write("main.s", "        .section code\nstart:  nop\n#include \"inc.s\"\n        rtn\n");
    const Outcome assembled = dir_.run("gorvel", {"-g", "main.s"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
  }

  // The included file is named as the preprocessor found it, beside main.s.
  const std::vector<std::string> expected_ = {"0 main.s:2", "1 ./inc.s:1", "2 ./inc.s:2",
                                              "4 main.s:4", "4 end"};
  const decltype(translator::target::nut::configNut({})) config_ =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const ScratchDirectory dir_{"vornale-debug-line-include-"};
};

TEST_F(IncludedSource, EachRowReadsBackToTheFileItCameFrom) {
  const auto units = lineUnitsOf(dir_, "main.o");
  ASSERT_TRUE(units) << units.error();
  std::vector<std::string> rows;
  for (const file::dwarf::LineUnit& unit : *units)
    for (const std::string& row : fileRowsOf(unit))
      rows.push_back(row);
  EXPECT_EQ(rows, expected_);

  const std::string llvm = "/usr/bin/llvm-dwarfdump-14";
  if (!std::filesystem::exists(llvm))
    GTEST_SKIP() << "llvm-dwarfdump-14 is not installed";
  const Outcome dumped = dir_.runTool(llvm, {"--debug-line", "main.o"});
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  // The file table ("file_names[  N]:" then "name: ...") and the rows:
  // address, line, column, file, ISA, discriminator, flags.
  const std::regex fileEntry(R"(file_names\[\s*(\d+)\]:)");
  const std::regex fileName(R"re(\s+name:\s+"(.*)")re");
  const std::regex row(R"(0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s+\d+\s+\d+\s*(.*))");
  std::map<std::string, std::string> names;
  std::string entry;
  std::vector<std::string> listed;
  std::istringstream lines(dumped.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, fileEntry))
      entry = m[1].str();
    else if (std::regex_match(line, m, fileName) && !entry.empty())
      names[entry] = m[1].str();
    else if (std::regex_match(line, m, row))
      listed.push_back(std::to_string(std::stoul(m[1].str(), nullptr, 16)) + " " +
                       (m[4].str().find("end_sequence") != std::string::npos
                            ? std::string("end")
                            : names[m[3].str()] + ":" + m[2].str()));
  }
  EXPECT_EQ(listed, expected_) << dumped.out;
}

TEST_F(IncludedSource, TheLineMatrixAnswersEachFilesLines) {
  const auto program = file::elf::readProgram(config_, (dir_ / "main.o").string());
  ASSERT_TRUE(program) << program.error();
  const std::string directory = std::filesystem::canonical(dir_.path()).string();
  debugger::kernel::EnvironmentDirectories env;
  env.cdir = {{directory, {}}};
  env.cwd = "/nonexistent-cwd";
  const debugger::info::AddSourceFile addFile =
      std::bind_front(debugger::info::addSourceFile, debugger::kernel::basicSearchPath);
  const auto built = debugger::info::newSourceLineInfo(config_, code, addFile, env,
                                                       program->debugSections.at(".debug_line"));
  ASSERT_TRUE(built);
  const auto& [info, files] = *built;
  const struct {
    std::uint64_t address;
    std::string file;
    std::int64_t line;
  } rows[] = {{0, "main.s", 2}, {1, "./inc.s", 1}, {3, "./inc.s", 2}, {4, "main.s", 4}};
  for (const auto& r : rows) {
    const auto entry = debugger::info::sourceLineColumn(info, code(r.address));
    ASSERT_TRUE(entry) << r.address;
    EXPECT_EQ(entry->_sourcePos.posFile._sourceFilename, r.file) << r.address;
    EXPECT_EQ(entry->_sourcePos.posLine, r.line) << r.address;
  }
  EXPECT_EQ(debugger::info::findAddress(files, info, "main.s", 4), std::vector{code(4)});
  EXPECT_EQ(debugger::info::findAddress(files, info, "main.s", 3), std::vector{code(4)});
  EXPECT_EQ(debugger::info::findAddress(files, info, "inc.s", 2), std::vector{code(2)});
}

} // namespace
} // namespace debug_line_test
} // namespace vornale::e2e
