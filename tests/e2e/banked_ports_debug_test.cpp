// A link with debug information into each of sixteen position-independent
// memories that fill the two banks of ports 8 to 15, as the benches'
// module description does: every memory links, and tavrel reads each
// function's symbol and each line where the module puts its memory. A
// place that the executable's addresses cannot hold is an error of the
// link.

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace banked_ports_debug_test {
namespace {

constexpr int memories = 16;

// Memory p (from 1) fills bank 1 + (p - 1) mod 2 of page 8 + (p - 1) / 2.
int pageOf(int p) { return 8 + (p - 1) / 2; }
int bankOf(int p) { return 1 + (p - 1) % 2; }

std::string rules() {
  std::string text = "(define memories '(\n";
  for (int p = 1; p <= memories; ++p)
    text += fmt::format("(memory P{0} (address (#x0 . #xFFF)) (position independent) "
                        "(section (S{0} #x0)) (fill 0))\n",
                        p);
  return text + "))\n";
}

std::string moduleDescription() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ModFile FileFormat=\"MOD1\" "
                     "Title=\"T\" Version=\"1A\" PartNumber=\"\" Author=\"\" Copyright=\"\" "
                     "License=\"\" Comments=\"\" Category=\"2\" Hardware=\"0\" "
                     "MemoryModules=\"0\" XMemoryModules=\"0\">\n";
  for (int p = 1; p <= memories; ++p)
    text += fmt::format("<Page Name=\"P{}\" Identity=\"\" Page=\"{}\" PageGroup=\"0\" "
                        "Bank=\"{}\" BankGroup=\"{}\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n",
                        p, pageOf(p), bankOf(p), 1 + (p - 1) / 2);
  return text + "</ModFile>\n";
}

// fP.s: the function fP at the start of section SP, its second line a word
// on.
std::string source(int p) { return fmt::format(" .section S{0}\nf{0}: nop\n rtn\n", p); }

class BankedPortsDebug : public ::testing::Test {
protected:
  void SetUp() override {
    dir_.write("r.scm", rules());
    dir_.write("m.moddesc", moduleDescription());
    for (int p = 1; p <= memories; ++p) {
      const std::string name = fmt::format("f{}.s", p);
      dir_.write(name, source(p));
      const Outcome assembled = dir_.run("gorvel", {"-g", name});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
  }

  // Links the objects named PREFIX1.o to PREFIX16.o into `output`, with
  // `options` in front.
  void linkAll(const std::vector<std::string>& options, const std::string& prefix,
               const std::string& output) const {
    std::vector<std::string> link = options;
    link.insert(link.end(), {"-o", output});
    for (int p = 1; p <= memories; ++p)
      link.push_back(fmt::format("{}{}.o", prefix, p));
    link.insert(link.end(), {"r.scm", "m.moddesc"});
    const Outcome linked = dir_.run("morkin", link);
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_EQ(linked.err, "");
  }

  // What `print fP` answers, as the P-th value of its session.
  static std::string printed(int p) {
    return fmt::format("(void*) ${} = {}:0x{:x}000\n", p, bankOf(p), pageOf(p));
  }

  const ScratchDirectory dir_{"banked-ports-debug-"};
};

// Each memory alone, the 16th among them: the link succeeds and says
// nothing.
TEST_F(BankedPortsDebug, AnObjectWithDebugInformationLinksIntoEachMemory) {
  for (int p = 1; p <= memories; ++p) {
    const Outcome linked =
        dir_.run("morkin", {"-g", "-o", "one.elf", fmt::format("f{}.o", p), "r.scm", "m.moddesc"});
    EXPECT_EQ(linked.status, 0) << p << ": " << linked.err;
    EXPECT_EQ(linked.err, "") << p;
  }
}

// All sixteen in one link: each function's symbol and the line after it
// are at its memory's page and bank.
TEST_F(BankedPortsDebug, TavrelReadsEachMemorysSymbolsAndLinesAtItsPlace) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  linkAll({"-g"}, "f", "all.elf");

  std::vector<std::string> commands;
  for (int p = 1; p <= memories; ++p)
    commands.push_back(fmt::format("print f{}", p));
  for (int p = 1; p <= memories; ++p)
    commands.push_back(fmt::format("break f{}.s:3", p));
  commands.push_back("info breakpoints");
  const std::vector<std::string> answers = batchAnswers(dir_, "all.elf", commands);
  ASSERT_EQ(answers.size(), commands.size());

  std::string table = "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n";
  for (int p = 1; p <= memories; ++p) {
    EXPECT_EQ(answers[p - 1], printed(p)) << p;
    table += fmt::format("{:<9}breakpoint      keep  y    no            {:<12}f{}.s:3\n", p,
                         fmt::format("{}:0x{:x}001", bankOf(p), pageOf(p)), p);
  }
  EXPECT_EQ(answers[2 * memories], table);
}

// Without debug information the symbols name their places as well.
TEST_F(BankedPortsDebug, TavrelReadsEachMemorysSymbolsWithoutDebugInformation) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  for (int p = 1; p <= memories; ++p) {
    const Outcome assembled =
        dir_.run("gorvel", {"-o", fmt::format("n{}.o", p), fmt::format("f{}.s", p)});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
  }
  linkAll({}, "n", "plain.elf");
  std::vector<std::string> commands;
  for (int p = 1; p <= memories; ++p)
    commands.push_back(fmt::format("print f{}", p));
  const std::vector<std::string> answers = batchAnswers(dir_, "plain.elf", commands);
  ASSERT_EQ(answers.size(), commands.size());
  for (int p = 1; p <= memories; ++p)
    EXPECT_EQ(answers[p - 1], printed(p)) << p;
}

// A place that the executable's 32-bit addresses cannot hold (a page index
// past 255, a bank past 15) is refused, naming the memory and the sections
// of the symbol and of the line row that would name it.
TEST(BankedPortsRefusal, APlaceTheExecutablesAddressesCannotHoldIsAnError) {
  const std::string header =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ModFile FileFormat=\"MOD1\" Title=\"T\" "
      "Version=\"1A\" PartNumber=\"\" Author=\"\" Copyright=\"\" License=\"\" Comments=\"\" "
      "Category=\"2\" Hardware=\"0\" MemoryModules=\"0\" XMemoryModules=\"0\">\n";
  const auto page = [](const std::string& name, const std::string& at) {
    return fmt::format("<Page Name=\"{}\" Identity=\"\" Page=\"{}\" PageGroup=\"0\" Bank=\"1\" "
                       "BankGroup=\"0\" RAM=\"0\" WriteProtect=\"0\" FAT=\"0\"/>\n",
                       name, at);
  };
  std::string manyRules = "(define memories '(\n";
  std::string manyPages = header;
  for (int p = 1; p <= 257; ++p) {
    manyRules += fmt::format(
        "(memory P{0} (address (#x0 . #xFFF)) (position independent) (section (S{0} #x0)))\n", p);
    manyPages += page(fmt::format("P{}", p), "Any");
  }
  const struct {
    std::string rules;
    std::string description;
    std::string section;
    std::string memory;
    std::string why;
  } cases[] = {
      {manyRules + "))\n", manyPages + "</ModFile>\n", "S257", "P257",
       "is entry 257 of the rules: the executable's addresses hold position-independent "
       "memories up to entry 255"},
      {"(define memories '((memory P (address (#x0 . #xFFF)) (bank 16) (section (S #x0)))))\n",
       header + page("P", "8") + "</ModFile>\n", "S", "P",
       "is in bank 16: the executable's addresses hold banks 0 to 15"},
  };
  for (const auto& c : cases) {
    const ScratchDirectory dir{"banked-ports-refusal-"};
    dir.write("r.scm", c.rules);
    dir.write("m.moddesc", c.description);
    dir.write("f.s", " .section " + c.section + "\nf: nop\n rtn\n");
    const Outcome assembled = dir.run("gorvel", {"-g", "f.s"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const Outcome linked = dir.run("morkin", {"-g", "-o", "f.elf", "f.o", "r.scm", "m.moddesc"});
    EXPECT_EQ(linked.status, 1) << c.memory;
    const std::string why = ": memory '" + c.memory + "' " + c.why + "\n";
    EXPECT_NE(linked.err.find("symbol 'f' in section '" + c.section + "' of f.o" + why),
              std::string::npos)
        << linked.err;
    const std::size_t row = linked.err.find("symbol 'f' referenced from section '.debug_line' at "
                                            "offset ");
    ASSERT_NE(row, std::string::npos) << linked.err;
    EXPECT_EQ(linked.err.substr(linked.err.find(" in f.o", row), 7 + why.size()), " in f.o" + why)
        << linked.err;
    EXPECT_EQ(linked.err.find("internal error"), std::string::npos) << linked.err;
    EXPECT_FALSE(dir.exists("f.elf"));
  }
}

} // namespace
} // namespace banked_ports_debug_test
} // namespace vornale::e2e
