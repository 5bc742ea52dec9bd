// The list file of gorvel, quenlo and morkin as the options name it:
// --list-file FILE writes the list to FILE, with -l or without it and in
// either order, and writes or replaces no other list file; an empty FILE
// (or an empty output file name) and a FILE that is one of the run's inputs
// are refused with status 1 and every file left as it was. The other
// options that take a file or macro name refuse an empty one alike.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace list_file_test {
namespace {

// What one program is run on.
struct Program {
  std::string name;
  // Writes the inputs into the directory.
  void (*setUp)(const ScratchDirectory&);
  std::vector<std::string> inputs;
  // The input that the refusal rows name as the list file.
  std::string input;
  // The list file that -l alone writes, and the other outputs of a run.
  std::string defaultList;
  std::vector<std::string> outputs;
  // Why naming `input` as the list file is refused.
  std::string inputRefusal;
};

void writeSource(const ScratchDirectory& dir) { dir.write("prog.s", "\tnop\n\trtn\n"); }

void writeRpn(const ScratchDirectory& dir) { dir.write("prog.rpn", "LBL \"AREA\"\nRTN\nEND\n"); }

const Program programs[] = {
    {"gorvel",
     writeSource,
     {"prog.s"},
     "prog.s",
     "prog.lst",
     {"prog.o"},
     fatalError("output file `prog.s' would overwrite the input file `prog.s'")},
    {"quenlo",
     writeRpn,
     {"prog.rpn"},
     "prog.rpn",
     "prog.lst",
     {"prog.o"},
     fatalError("output file `prog.rpn' would overwrite the input file `prog.rpn'")},
    {"morkin",
     writeOnePageLink,
     {"page.o", "page.scm", "page.moddesc"},
     "page.moddesc",
     "page.lst",
     {"page.elf", "page.mod"},
     fatalError("output file would overwrite an input file: page.moddesc")},
};

enum class Expect { Written, EmptyRefused, InputRefused };

// The list options of a row; "INPUT" stands for the program's `input`.
struct Row {
  std::string name;
  std::vector<std::string> options;
  Expect expect;
  // The option whose empty file name is refused.
  std::string emptyOption = "--list-file";
};

const Row rows[] = {
    {"SwitchThenName", {"-l", "--list-file", "x.lst"}, Expect::Written},
    {"NameThenSwitch", {"--list-file", "x.lst", "-l"}, Expect::Written},
    {"NameAlone", {"--list-file", "x.lst"}, Expect::Written},
    {"EmptyName", {"--list-file", ""}, Expect::EmptyRefused},
    {"EmptyNameWithSwitch", {"-l", "--list-file="}, Expect::EmptyRefused},
    {"AnInput", {"--list-file", "INPUT"}, Expect::InputRefused},
    {"AnInputWithSwitch", {"-l", "--list-file", "INPUT"}, Expect::InputRefused},
    {"EmptyOutputName", {"-o", ""}, Expect::EmptyRefused, "-o"},
    {"EmptyOutputNameWithSwitch", {"-l", "-o", ""}, Expect::EmptyRefused, "-o"},
};

struct Case {
  Program program;
  Row row;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program.name << " " << c.row.name; }

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Program& program : programs)
    for (const Row& row : rows)
      out.push_back({program, row});
  return out;
}

std::vector<std::string> arguments(const Case& c) {
  std::vector<std::string> args;
  for (const std::string& option : c.row.options)
    args.push_back(option == "INPUT" ? c.program.input : option);
  args.insert(args.end(), c.program.inputs.begin(), c.program.inputs.end());
  return args;
}

class ListFileOptions : public ::testing::TestWithParam<Case> {};

TEST_P(ListFileOptions, WriteTheNamedFileOrRefuseIt) {
  const Case& c = GetParam();
  const ScratchDirectory dir("vornale-list-file-");
  c.program.setUp(dir);
  const std::string earlier = "the listing of an earlier run\n";
  dir.write(c.program.defaultList, earlier);
  const Files before = dir.snapshot();
  const std::vector<std::string> args = arguments(c);

  const Outcome outcome = dir.run(c.program.name, args);
  const Files after = dir.snapshot();
  EXPECT_EQ(dir.read(c.program.defaultList), earlier);
  switch (c.row.expect) {
  case Expect::Written: {
    expectOutcome(outcome, "", "", 0);
    // The run's own list, with its command line in the header.
    std::string words;
    for (const std::string& arg : args)
      words += (words.empty() ? "" : " ") + arg;
    EXPECT_NE(dir.read("x.lst").find("# Command line: " + words), std::string::npos)
        << dir.read("x.lst");
    std::set<std::string> expected(c.program.outputs.begin(), c.program.outputs.end());
    expected.insert("x.lst");
    for (const auto& [name, bytes] : before)
      if (expected.insert(name).second) {
        const auto kept = after.find(name);
        EXPECT_TRUE(kept != after.end() && kept->second == bytes) << name << " changed";
      }
    EXPECT_EQ(namesOf(after), std::vector<std::string>(expected.begin(), expected.end()));
    break;
  }
  case Expect::EmptyRefused:
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find("Usage: ")),
              "option " + c.row.emptyOption + ": the file name is empty\n\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(after, before);
    break;
  case Expect::InputRefused:
    expectOutcome(outcome, "", c.program.inputRefusal, 1);
    EXPECT_EQ(after, before);
    break;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ListFileOptions, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                           return info.param.program.name + "_" + info.param.row.name;
                         });

struct EmptyName {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::string refusal;
};

void PrintTo(const EmptyName& c, std::ostream* os) { *os << commandLine(c.program, c.args); }

class EmptyNames : public ::testing::TestWithParam<EmptyName> {};

TEST_P(EmptyNames, AreRefusedBeforeAnythingIsRead) {
  const EmptyName& c = GetParam();
  const ScratchDirectory dir("vornale-empty-name-");
  writeSource(dir);
  dir.write("one.mod", builtModule(description("MOD1", {"A"}), {plainPage()}));
  const Files before = dir.snapshot();
  const Outcome outcome = dir.run(c.program, c.args);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find("Usage: ")), c.refusal + "\n\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Options, EmptyNames,
    ::testing::Values(
        EmptyName{
            "GorvelDefine", "gorvel", {"-D", "", "prog.s"}, "option -D: the macro name is empty"},
        EmptyName{
            "GorvelUndefine", "gorvel", {"-U", "", "prog.s"}, "option -U: the macro name is empty"},
        EmptyName{"PendraExportFiles",
                  "pendra",
                  {"--no-summary", "--no-extract-rom-pages", "-e", "", "one.mod"},
                  "option -e: the file name is empty"},
        EmptyName{"LoxwenSignatureFile",
                  "loxwen",
                  {"--signature-file", "", "one.mod"},
                  "option --signature-file: the file name is empty"},
        EmptyName{"LoxwenOutputFile",
                  "loxwen",
                  {"--vornale-source", "-o", "", "one.mod"},
                  "option -o: the file name is empty"},
        EmptyName{"LoxwenLongOutputFile",
                  "loxwen",
                  {"--vornale-source", "--output-file=", "one.mod"},
                  "option --output-file: the file name is empty"},
        EmptyName{"TavrelLoggingFile",
                  "tavrel",
                  {"--batch", "--nx", "--logging-to-file", "", "-e", "print 1"},
                  "option --logging-to-file: the file name is empty"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace list_file_test
} // namespace vornale::e2e
