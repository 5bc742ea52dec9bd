// A source file is its unit's: two units util.s, assembled in a/ and in b/,
// are two files. a/util.s holds main and fill, b/util.s holds wipe, whose
// lines (13 and 14) come after every line of a but line 13, where a holds
// fill's rtn. A stop in wipe lists b's lines, `info source` names b's
// file, a full path plants in its own unit, the bare name plants in both
// units that have the line, and the machine interface's file list has both.
// And a source directory given after the load is searched at the next
// lookup: the demo built in a directory, its demo.s then moved to s/.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace source_file_identity_test {
namespace {

using Strings = std::vector<std::string>;

const std::string utilOfA = ";; util.s of a\n"
                            "        .public main\n"
                            "        .extern wipe\n"
                            "        .section FAT\n"
                            "        .con    0\n"
                            "        .con    0\n"
                            "        .con    0, 0\n"
                            "        .section code\n"
                            "main:   gosub   fill\n"
                            "        gosub   wipe\n"
                            "        goto    main\n"
                            "fill:   c=0     w\n"
                            "        rtn\n";

const std::string utilOfB = ";; util.s of b\n"
                            ";; 2\n;; 3\n;; 4\n;; 5\n;; 6\n;; 7\n;; 8\n;; 9\n;; 10\n"
                            "        .public wipe\n"
                            "        .section code\n"
                            "wipe:   a=0     w               ; b line 13\n"
                            "        rtn                     ; b line 14\n";

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TwoUnitsOfOneName : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    const std::string examples = checkoutPath("examples/tavrel/");
    dir_.write("a/util.s", utilOfA);
    dir_.write("b/util.s", utilOfB);
    dir_.write("demo.scm", fileText(examples + "demo.scm"));
    dir_.write("demo.moddesc", fileText(examples + "demo.moddesc"));
    a_ = std::filesystem::canonical(dir_ / "a").string();
    b_ = std::filesystem::canonical(dir_ / "b").string();
    for (const std::string& unit : {a_, b_})
      ASSERT_EQ(runIn(unit, "gorvel", {"-g", "util.s"}).status, 0) << unit;
    const Outcome linked = dir_.run(
        "morkin", {"-g", "-o", "two.elf", "a/util.o", "b/util.o", "demo.scm", "demo.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    program_ = (dir_ / "two.elf").string();
  }

  const ScratchDirectory dir_{"source-file-identity-"};
  std::string a_;
  std::string b_;
  std::string program_;
};

TEST_F(TwoUnitsOfOneName, TheConsoleShowsAndPlantsInEachUnitsOwnFile) {
  const Strings commands = {"break wipe",
                            "run",
                            "info source",
                            "break util.s:13",
                            "break " + a_ + "/util.s:14",
                            "break " + b_ + "/util.s:14",
                            "info breakpoints"};
  const Outcome session = batchSession(dir_, program_, commands);
  ASSERT_EQ(session.status, 0) << session.err;
  Strings echoed = commands;
  echoed.push_back("quit");
  const Strings answers = answersByCommand(session.out, echoed);
  ASSERT_EQ(answers.size(), echoed.size());
  // The stop lists b's line 13, where a's line 13 is a bare rtn.
  EXPECT_NE(answers[1].find("13 wipe:   a=0     w               ; b line 13\n"), std::string::npos)
      << answers[1];
  EXPECT_NE(answers[1].find("at util.s:13\n"), std::string::npos) << answers[1];
  EXPECT_EQ(answers[2].rfind("Current source file is util.s\nLocated in " + b_ + "/util.s\n", 0),
            0u)
      << answers[2];
  // Both units have code on line 13: fill's rtn in a, wipe in b.
  EXPECT_EQ(answers[3], "breakpoint 2 (2 locations)\n");
  // a has no line 14 nor one after it; b has.
  EXPECT_EQ(answers[4], "no matching line number 14 in file " + a_ + "/util.s\n");
  EXPECT_EQ(answers[5], "breakpoint 3\n");
  // The FAT's four words, then main at 0x0004 (two calls of two words and
  // a goto), fill at 0x0009 with its rtn at 0x000a; wipe follows at 0x000b.
  const std::string& table = answers[6];
  EXPECT_NE(table.find("<MULTIPLE>  util.s:13\n"), std::string::npos) << table;
  EXPECT_NE(table.find("0x000a      in fill at util.s:13\n"), std::string::npos) << table;
  EXPECT_NE(table.find("0x000b      in wipe at util.s:13\n"), std::string::npos) << table;
  EXPECT_NE(table.find("0x000c      " + b_ + "/util.s:14\n"), std::string::npos) << table;
}

TEST_F(TwoUnitsOfOneName, TheMachineInterfaceGivesEachUnitsOwnFile) {
  const Outcome session = miSession(dir_, program_,
                                    {{"1-break-insert " + b_ + "/util.s:14"},
                                     {"2-break-insert " + a_ + "/util.s:12"},
                                     {"3-break-insert " + a_ + "/util.s:14"},
                                     {"4-file-list-exec-source-files"},
                                     {"5-gdb-exit"}});
  ASSERT_EQ(session.status, 0) << session.err;
  const Strings answers = answersByPrompt(session.out);
  ASSERT_GE(answers.size(), 4u) << session.out;
  EXPECT_NE(answers[0].find("1^done,bkpt={number=\"1\""), std::string::npos) << answers[0];
  EXPECT_NE(
      answers[0].find(",func=\"wipe\",file=\"util.s\",fullname=\"" + b_ + "/util.s\",line=\"14\","),
      std::string::npos)
      << answers[0];
  EXPECT_NE(
      answers[1].find(",func=\"fill\",file=\"util.s\",fullname=\"" + a_ + "/util.s\",line=\"12\","),
      std::string::npos)
      << answers[1];
  EXPECT_NE(answers[2].find("3^error,msg=\"no matching line number 14 in file " + a_ + "/util.s\""),
            std::string::npos)
      << answers[2];
  EXPECT_NE(answers[3].find("4^done,files=[{file=\"util.s\",fullname=\"" + a_ +
                            "/util.s\"},{file=\"util.s\",fullname=\"" + b_ + "/util.s\"}]"),
            std::string::npos)
      << answers[3];
}

// A full path through a linked directory, or with "..", names the unit whose
// file it resolves to, as the file system resolves it: b's line 14 at
// 0x000c, at the console and through the machine interface, plain and with
// -f (planted at once, not pending), also for a program loaded by the
// linked path. The table names each as it was given.
TEST_F(TwoUnitsOfOneName, AFullPathThroughALinkOrWithDotsNamesItsUnit) {
  std::filesystem::create_directory_symlink(dir_.path(), dir_ / "linked");
  const std::string linked = std::filesystem::canonical(dir_.path()).string() + "/linked/b/util.s";
  const std::string dotted = a_ + "/../b/util.s";
  const Strings commands = {"break " + linked + ":14", "break " + dotted + ":14",
                            "info breakpoints"};
  const Outcome console = batchSession(dir_, program_, commands);
  ASSERT_EQ(console.status, 0) << console.err;
  Strings echoed = commands;
  echoed.push_back("quit");
  const Strings answers = answersByCommand(console.out, echoed);
  ASSERT_EQ(answers.size(), echoed.size());
  EXPECT_EQ(answers[0], "breakpoint 1\n");
  EXPECT_EQ(answers[1], "breakpoint 2\n");
  EXPECT_NE(answers[2].find("\n1        breakpoint      keep  y    no            0x000c      " +
                            linked + ":14\n"),
            std::string::npos)
      << answers[2];
  EXPECT_NE(answers[2].find("\n2        breakpoint      keep  y    no            0x000c      " +
                            dotted + ":14\n"),
            std::string::npos)
      << answers[2];

  const std::string planted =
      ",addr=\"0x000c\",func=\"wipe\",file=\"util.s\",fullname=\"" + b_ + "/util.s\",line=\"14\",";
  for (const std::string& program : {program_, (dir_ / "linked" / "two.elf").string()}) {
    SCOPED_TRACE(program);
    const Outcome machine = miSession(dir_, program,
                                      {{"1-break-insert " + linked + ":14"},
                                       {"2-break-insert -f " + dotted + ":14"},
                                       {"3-break-insert -f " + linked + ":14"},
                                       {"4-gdb-exit"}});
    ASSERT_EQ(machine.status, 0) << machine.err;
    const Strings records = answersByPrompt(machine.out);
    ASSERT_GE(records.size(), 3u) << machine.out;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NE(records[i].find(std::to_string(i + 1) + "^done,bkpt={number=\"" +
                                std::to_string(i + 1) + "\""),
                std::string::npos)
          << records[i];
      EXPECT_NE(records[i].find(planted), std::string::npos) << records[i];
    }
  }
}

// The demo built with its source then moved to s/: a directory given
// once the program is loaded and stopped finds the source at the next
// lookup, in the console and in the machine interface.
class DirectoryAfterTheLoad : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    program_ =
        linkDemoLayoutProgram(dir_, "demo", fileText(checkoutPath("examples/tavrel/demo.s")));
    std::filesystem::create_directory(dir_ / "s");
    std::filesystem::rename(dir_ / "demo.s", dir_ / "s/demo.s");
    moved_ = std::filesystem::canonical(dir_ / "s").string();
  }

  const ScratchDirectory dir_{"directory-after-load-"};
  std::string program_;
  std::string moved_;
};

TEST_F(DirectoryAfterTheLoad, TheNextLookupFindsTheSourceInTheNewDirectory) {
  const Strings commands = {"break LOOP",          "run",         "info source",
                            "directory " + moved_, "info source", "info frame"};
  const Outcome session = batchSession(dir_, program_, commands);
  ASSERT_EQ(session.status, 0) << session.err;
  Strings echoed = commands;
  echoed.push_back("quit");
  const Strings answers = answersByCommand(session.out, echoed);
  ASSERT_EQ(answers.size(), echoed.size());
  EXPECT_EQ(answers[2].rfind("Current source file is demo.s\nLocated in demo.s\n", 0), 0u)
      << answers[2];
  EXPECT_EQ(
      answers[4].rfind("Current source file is demo.s\nLocated in " + moved_ + "/demo.s\n", 0), 0u)
      << answers[4];
  EXPECT_NE(answers[5].find("-> 28 LOOP:   gosub   bump\n"), std::string::npos) << answers[5];

  const Outcome machine = miSession(dir_, program_,
                                    {{"1-break-insert LOOP"},
                                     {"2-exec-run"},
                                     {"3-environment-directory " + moved_, "*stopped"},
                                     {"4-stack-info-frame"},
                                     {"5-gdb-exit"}});
  ASSERT_EQ(machine.status, 0) << machine.err;
  const Strings records = answersByPrompt(machine.out);
  ASSERT_GE(records.size(), 4u) << machine.out;
  EXPECT_NE(records[0].find(",addr=\"0x0009\","), std::string::npos) << records[0];
  EXPECT_NE(records[0].find(",file=\"demo.s\",fullname=\"demo.s\",line=\"28\","), std::string::npos)
      << records[0];
  EXPECT_NE(records[3].find("4^done,frame={level=\"0\",addr=\"0x0009\","), std::string::npos)
      << records[3];
  EXPECT_NE(records[3].find(",file=\"demo.s\",fullname=\"" + moved_ + "/demo.s\",line=\"28\""),
            std::string::npos)
      << records[3];
}

} // namespace
} // namespace source_file_identity_test
} // namespace vornale::e2e
