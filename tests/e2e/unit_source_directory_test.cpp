// A unit's source is read from the directory it was compiled in: a module
// of an RPN object compiled in a/ and the machine code of b/hello.s
// compiled in b/, where a/ also holds an older file hello.s. The stop
// listing, `info source` and the machine interface's `fullname` all name
// b/hello.s, though a/ sorts first among the compilation directories.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace unit_source_directory_test {
namespace {

using Strings = std::vector<std::string>;

// The module's machine-code function; a stop one step into it is at line 11.
const std::string hello = "; HELLO: the module's machine-code function, as built.\n"
                          "\n"
                          "        .public HELLO\n"
                          "\n"
                          "        .section FAT\n"
                          "        .fat    HELLO\n"
                          "\n"
                          "        .section Code\n"
                          "        .name   \"HELLO\"\n"
                          "HELLO:  c=0     x\n"
                          "        a=c     x\n"
                          "        rtn\n";

// As many lines as hello.s, none of them its own.
const std::string olderHello = "; an older hello.s, not the one the module was built from\n"
                               "; 2\n; 3\n; 4\n; 5\n; 6\n; 7\n; 8\n; 9\n; 10\n; 11\n; 12\n";

class UnitSourceDirectory : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    const std::string fixtures = fixturePath("");
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    std::filesystem::copy_file(fixtures + "morkin/hypot.rpn", dir_ / "a/hypot.rpn");
    std::filesystem::copy_file(fixtures + "morkin_module/hdr.s", dir_ / "b/hdr.s");
    dir_.write("a/hello.s", olderHello);
    dir_.write("b/hello.s", hello);
    const std::string a = (dir_ / "a").string();
    const std::string b = (dir_ / "b").string();
    ASSERT_EQ(runIn(a, "quenlo", {"hypot.rpn"}).status, 0);
    ASSERT_EQ(runIn(b, "gorvel", {"-g", "hello.s"}).status, 0);
    ASSERT_EQ(runIn(b, "gorvel", {"-g", "hdr.s"}).status, 0);
    const Outcome linked =
        dir_.run("morkin", {"-g", "-o", "two.elf", "b/hdr.o", "b/hello.o", "a/hypot.o",
                            fixtures + "morkin/rules.scm", fixtures + "morkin/mod.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    program_ = (dir_ / "two.elf").string();
    own_ = std::filesystem::canonical(dir_ / "b/hello.s").string();
  }

  const ScratchDirectory dir_{"unit-source-directory-"};
  std::string program_;
  std::string own_;
};

TEST_F(UnitSourceDirectory, TheStopListingInfoSourceAndFullnameNameTheUnitsOwnFile) {
  const Strings commands = {"break *1", "run", "print $pc = HELLO", "stepi", "info source"};
  const Outcome session = batchSession(dir_, program_, commands);
  ASSERT_EQ(session.status, 0) << session.err;
  Strings echoed = commands;
  echoed.push_back("quit");
  const Strings answers = answersByCommand(session.out, echoed);
  ASSERT_EQ(answers.size(), echoed.size());
  EXPECT_TRUE(answers[3].ends_with("   10 HELLO:  c=0     x\n"
                                   "-> 11         a=c     x\n"
                                   "   12         rtn\n"
                                   "0x802d in HELLO() at hello.s:11\n"))
      << answers[3];
  EXPECT_EQ(answers[4].rfind("Current source file is hello.s\nLocated in " + own_ + "\n", 0), 0u)
      << answers[4];

  TavrelRun mi = tavrelRun({"-i", "mi", "--disable-web-server", "--silent", program_},
                           "1-break-insert HELLO\n-gdb-exit\n");
  mi.holdInput = true;
  const Outcome machine = TavrelHome().run(mi);
  EXPECT_EQ(machine.status, 0) << machine.err;
  EXPECT_NE(machine.out.find(",file=\"hello.s\",fullname=\"" + own_ + "\",line=\"10\","),
            std::string::npos)
      << machine.out;
}

} // namespace
} // namespace unit_source_directory_test
} // namespace vornale::e2e
