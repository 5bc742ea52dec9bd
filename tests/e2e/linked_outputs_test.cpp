// An output named through a symbolic link is the file that the link leads
// to, whether that file is there yet or not: two outputs of a run that name
// one file so, or an output that names one of the run's inputs so, are
// refused before anything is written, as when they are named alike, by
// gorvel, quenlo, morkin, loxwen and pendra. The links lie beside the file,
// in another directory with a target relative to their own, or form a
// chain of two through another directory, and point to the file by a
// relative or an absolute path.

#include "module_pages.hpp"
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace linked_outputs_test {
namespace {

namespace fs = std::filesystem;

// A module of two pages, A and B: pendra takes it apart into A.rom, B.rom,
// a description and an export file, loxwen puts it on a board.
void writeModule(const ScratchDirectory& dir) {
  dir.write("game.mod", builtModule(description("MOD1", {"A", "B"}), {fatPage(), plainPage()}));
}

// One program's run with an output named through a link.
struct Tool {
  std::string program;
  void (*setUp)(const ScratchDirectory&);
  // The file named directly that the link leads to: another output of the
  // run, and one of its inputs.
  std::string output;
  std::string input;
  // The name the link gets ends so (pendra's description is its export
  // base name with ".moddesc").
  std::string linkEnding;
  // The run's arguments with the link's name.
  std::function<std::vector<std::string>(const std::string&)> args;
  // Why the run is refused, given the link's name and the file it leads to.
  std::function<std::string(const std::string&, const std::string&)> outputRefusal;
  std::function<std::string(const std::string&, const std::string&)> inputRefusal;
};

std::string overwritesOutput(const std::string& link, const std::string& file) {
  return "output file `" + link + "' would overwrite the output file `" + file + "'";
}

std::string overwritesInput(const std::string& link, const std::string& file) {
  return "output file `" + link + "' would overwrite the input file `" + file + "'";
}

std::string withoutEnding(const std::string& name, const std::string& ending) {
  return name.substr(0, name.size() - ending.size());
}

const Tool tools[] = {
    {"gorvel", [](const ScratchDirectory& dir) { dir.write("prog.s", "\tnop\n\trtn\n"); }, "x.o",
     "prog.s", "",
     [](const std::string& link) {
       return std::vector<std::string>{"-o", "x.o", "--list-file", link, "prog.s"};
     },
     overwritesOutput, overwritesInput},
    {"quenlo",
     [](const ScratchDirectory& dir) { dir.write("prog.rpn", "LBL \"AREA\"\nRTN\nEND\n"); }, "x.o",
     "prog.rpn", "",
     [](const std::string& link) {
       return std::vector<std::string>{"-o", "x.o", "--list-file", link, "prog.rpn"};
     },
     overwritesOutput, overwritesInput},
    {"morkin", writeOnePageLink, "x.mod", "page.moddesc", "",
     [](const std::string& link) {
       return std::vector<std::string>{"-o",     "x",        "--list-file", link,
                                       "page.o", "page.scm", "page.moddesc"};
     },
     [](const std::string& link, const std::string&) {
       return "two outputs would be written to the same file: " + link;
     },
     [](const std::string& link, const std::string&) {
       return "output file would overwrite an input file: " + link;
     }},
    {"loxwen", writeModule, "romimg0.asm", "game.mod", "",
     [](const std::string& link) {
       return std::vector<std::string>{"--signature-file", link, "game.mod"};
     },
     overwritesOutput, overwritesInput},
    {"pendra", writeModule, "A.rom", "game.mod", ".moddesc",
     [](const std::string& link) {
       return std::vector<std::string>{"-e", withoutEnding(link, ".moddesc"), "game.mod"};
     },
     // The page file comes after the description among the outputs.
     [](const std::string& link, const std::string& file) { return overwritesOutput(file, link); },
     overwritesInput},
};

// How the link leads to the file: its name (before the tool's ending) and
// the links to make, each a name and what it holds, "ABSOLUTE/" standing
// for the directory of the run.
struct Shape {
  std::string name;
  std::string link;
  std::vector<std::pair<std::string, std::string>> links;
};

std::vector<Shape> shapes(const std::string& file, const std::string& ending) {
  return {
      {"Beside", "xl" + ending, {{"xl" + ending, file}}},
      {"InAnotherDirectory", "d/xl" + ending, {{"d/xl" + ending, "../" + file}}},
      {"ByAnAbsolutePath", "d/xl" + ending, {{"d/xl" + ending, "ABSOLUTE/" + file}}},
      {"AChainOfTwo", "l1" + ending, {{"l1" + ending, "d/l2"}, {"d/l2", "../" + file}}},
  };
}

// What the directory holds, links not followed: each regular file's bytes,
// each link's target.
std::map<std::string, std::string> entries(const ScratchDirectory& dir) {
  std::map<std::string, std::string> out;
  for (const auto& item : fs::recursive_directory_iterator(dir.path())) {
    const std::string name = item.path().lexically_relative(dir.path()).string();
    if (fs::is_symlink(fs::symlink_status(item.path())))
      out[name] = "link to " + fs::read_symlink(item.path()).string();
    else if (fs::is_regular_file(fs::symlink_status(item.path())))
      out[name] = dir.read(name);
    else
      out[name] = "directory";
  }
  return out;
}

struct Case {
  const Tool* tool;
  Shape shape;
  // Whether the link leads to an input rather than another output, and
  // whether the file it leads to is there before the run.
  bool toInput;
  bool there;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.tool->program << " " << c.shape.name << (c.toInput ? " to an input" : " to an output")
      << (c.there ? ", the file there" : ", the file not there yet");
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Tool& tool : tools)
    for (const bool toInput : {false, true})
      for (const Shape& shape : shapes(toInput ? tool.input : tool.output, tool.linkEnding))
        for (const bool there : {false, true})
          // An input is always there.
          if (!toInput || there)
            out.push_back({&tool, shape, toInput, there});
  return out;
}

class LinkedOutputs : public ::testing::TestWithParam<Case> {};

TEST_P(LinkedOutputs, AreRefusedAsTheFileTheyLeadToBeforeAnythingIsWritten) {
  const Case& c = GetParam();
  const ScratchDirectory dir("vornale-linked-outputs-");
  c.tool->setUp(dir);
  const std::string file = c.toInput ? c.tool->input : c.tool->output;
  if (c.there && !c.toInput)
    dir.write(file, "an earlier " + file + "\n");
  fs::create_directory(dir / "d");
  for (const auto& [name, target] : c.shape.links) {
    const std::string absolute = "ABSOLUTE/";
    fs::create_symlink(
        target.starts_with(absolute) ? (dir / target.substr(absolute.size())).string() : target,
        dir / name);
  }
  const auto before = entries(dir);
  const Outcome outcome = dir.run(c.tool->program, c.tool->args(c.shape.link));
  const auto& refusal = c.toInput ? c.tool->inputRefusal : c.tool->outputRefusal;
  EXPECT_EQ(outcome.err, fatalError(refusal(c.shape.link, file)));
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(entries(dir), before);
}

INSTANTIATE_TEST_SUITE_P(EveryTool, LinkedOutputs, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                           const Case& c = info.param;
                           return c.tool->program + "_" + c.shape.name +
                                  (c.toInput ? "ToAnInput" : "ToAnOutput") +
                                  (c.there ? "There" : "NotThereYet");
                         });

// The outputs that a tool names itself are refused alike where the user
// has made one a link to another, whether that file is there yet or not:
// gorvel's list file and object, loxwen's board sources, pendra's page
// files.
TEST(LinkedOutputs, TheOutputsThatAToolNamesItselfAreRefusedWhereOneLinksToAnother) {
  const struct {
    std::string program;
    void (*setUp)(const ScratchDirectory&);
    std::vector<std::string> args;
    std::string link;
    std::string file;
  } rows[] = {
      {"gorvel",
       [](const ScratchDirectory& dir) { dir.write("prog.s", "\tnop\n\trtn\n"); },
       {"-l", "prog.s"},
       "prog.lst",
       "prog.o"},
      {"loxwen", writeModule, {"game.mod"}, "mapping.asm", "romimg0.asm"},
      {"pendra", writeModule, {"game.mod"}, "B.rom", "A.rom"},
  };
  for (const auto& row : rows)
    for (const bool there : {false, true}) {
      SCOPED_TRACE(row.program + (there ? ", the file there" : ", the file not there yet"));
      const ScratchDirectory dir("vornale-linked-outputs-");
      row.setUp(dir);
      if (there)
        dir.write(row.file, "an earlier " + row.file + "\n");
      fs::create_symlink(row.file, dir / row.link);
      const auto before = entries(dir);
      const Outcome outcome = dir.run(row.program, row.args);
      EXPECT_EQ(outcome.err, fatalError(overwritesOutput(row.link, row.file)));
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(entries(dir), before);
    }
}

// Names that lead to other files are no refusal: the run writes its
// outputs, and through a link to a file not there yet that file.
TEST(LinkedOutputs, ALinkToAnotherFileIsWrittenThrough) {
  const ScratchDirectory dir("vornale-linked-outputs-");
  dir.write("prog.s", "\tnop\n\trtn\n");
  fs::create_directory(dir / "d");
  fs::create_symlink("../listing.txt", dir / "d" / "xl");
  const Outcome outcome = dir.run("gorvel", {"-o", "x.o", "--list-file", "d/xl", "prog.s"});
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(dir.read("listing.txt").find("prog.s") != std::string::npos);
  EXPECT_TRUE(dir.read("x.o").starts_with("\x7f"
                                          "ELF"));
  EXPECT_TRUE(fs::is_symlink(dir / "d" / "xl"));
}

} // namespace
} // namespace linked_outputs_test
} // namespace vornale::e2e
