/*
 * Checks the Nut output plan in layers: the naming rule and the description choice as plain
 * functions over tables, then the assembled plan with its writer order and post step, and last its
 * paths against the driver's collision check. No writer is run here, so the files named in the
 * tests need not exist. The plan tests set `options_` before they call `plan()`, which reads the
 * options at that moment.
 */
#include "linker/nut/nut_output_plan.hpp"

#include "common/exception.hpp"
#include "linker/nut/nut_writer_test_support.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::translator::linker {
namespace {

using common::options::GenerateFile;
using common::options::OutputFormat;
using common::options::WithBaseName;
using common::options::WithThisName;
using testing::NutTestLink;

// One row of the naming table. `expected` is filled in the order module, MOD2 file, executable,
// list file, and `nullopt` there means that the file is not written at all.
struct NamesCase {
  std::string name;
  std::string description;
  std::optional<std::string> outputFile;
  std::optional<GenerateFile> listFile;
  bool withMod2;
  NutOutputNames expected;
};

class NutNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NutNames, FollowTheOptionsAndTheDescription) {
  const NamesCase& c = GetParam();
  // This calls the overload on plain values; the one that looks for MOD2 among the extra formats
  // is exercised through the plan tests below.
  EXPECT_EQ(nutOutputNames(c.outputFile, c.listFile, c.withMod2, c.description), c.expected);
}

// Two extensions go in the `x.y.moddesc` row: dropping `.moddesc` leaves the base `x.y`, and
// replacing the extension turns that into `x.mod`. In the `dir/out.MOD` row the extension is
// compared in lower case, so the executable becomes `dir/out.elf`, and the directory stays because
// only a description's path loses it. The row names become test names, so they must be unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, NutNames,
    ::testing::Values(NamesCase{"DescriptionInADirectoryNamesFilesInTheCurrentOne",
                                "dir/m.moddesc",
                                std::nullopt,
                                std::nullopt,
                                false,
                                {"m.mod", std::nullopt, "m.elf", std::nullopt}},
                      NamesCase{"UpperCaseDescription",
                                "A.MODDESC",
                                std::nullopt,
                                std::nullopt,
                                false,
                                {"A.mod", std::nullopt, "A.elf", std::nullopt}},
                      NamesCase{"OnlyTheLastExtensionGoes",
                                "x.y.moddesc",
                                std::nullopt,
                                std::nullopt,
                                false,
                                {"x.mod", std::nullopt, "x.elf", std::nullopt}},
                      NamesCase{"OutputFileDotMod",
                                "m.moddesc",
                                "out.mod",
                                std::nullopt,
                                false,
                                {"out.mod", std::nullopt, "out.elf", std::nullopt}},
                      NamesCase{"OutputFileDotElf",
                                "m.moddesc",
                                "out.elf",
                                std::nullopt,
                                false,
                                {"out.mod", std::nullopt, "out.elf", std::nullopt}},
                      NamesCase{"OutputFileWithoutExtensionIsTheExecutable",
                                "m.moddesc",
                                "out",
                                std::nullopt,
                                false,
                                {"out.mod", std::nullopt, "out", std::nullopt}},
                      NamesCase{"OutputFileUpperCaseModInADirectory",
                                "m.moddesc",
                                "dir/out.MOD",
                                WithBaseName{},
                                false,
                                {"dir/out.mod", std::nullopt, "dir/out.elf", "dir/out.lst"}},
                      NamesCase{"Mod2AddsTheSecondModuleFile",
                                "m.moddesc",
                                std::nullopt,
                                std::nullopt,
                                true,
                                {"m.mod", "m.mod2", "m.elf", std::nullopt}},
                      NamesCase{"ListFileWithTheBaseName",
                                "m.moddesc",
                                std::nullopt,
                                WithBaseName{},
                                false,
                                {"m.mod", std::nullopt, "m.elf", "m.lst"}},
                      NamesCase{"ListFileNameIsTakenExactly",
                                "m.moddesc",
                                std::nullopt,
                                WithThisName{"listing.txt"},
                                false,
                                {"m.mod", std::nullopt, "m.elf", "listing.txt"}},
                      NamesCase{"ListFileNameWithoutExtensionStaysWithout",
                                "dir/m.moddesc",
                                "out.mod",
                                WithThisName{"sub/listing"},
                                false,
                                {"out.mod", std::nullopt, "out.elf", "sub/listing"}}),
    [](const auto& info) { return info.param.name; });

// `expected` holds either the chosen file, spelled as it was given, or the exact failure text.
struct DescriptionCase {
  std::vector<std::string> unexpected;
  std::expected<std::string, std::string> expected;
};

// The rows cover the order of the checks as well as the choice: with two descriptions and
// `notes.txt`, only the descriptions are named. The last row fixes how names are quoted in the
// message: the quote and the backslash are escaped, and the two UTF-8 bytes c3 a9 are shown as one
// character by its decimal code, 233.
TEST(NutModuleDescription, IsTheOneDescriptionAmongTheUnexpectedFiles) {
  const std::vector<DescriptionCase> cases = {
      {{"A.MODDESC"}, "A.MODDESC"},
      {{}, std::unexpected("no .moddesc file given")},
      {{"notes.txt"}, std::unexpected("no .moddesc file given")},
      {{"m.moddesc", "notes.txt"}, std::unexpected("unexpected input files: notes.txt")},
      {{"a.c", "m.moddesc", "b.c", "c.c"},
       std::unexpected("unexpected input files: a.c, b.c and c.c")},
      {{"m1.moddesc", "notes.txt", "m2.moddesc"},
       std::unexpected(
           R"(give at most one .moddesc file on the command line ["m1.moddesc","m2.moddesc"])")},
      {{"q\"\\.moddesc", "\xc3\xa9.moddesc"},
       std::unexpected(
           R"(give at most one .moddesc file on the command line ["q\"\\.moddesc","\233.moddesc"])")},
  };
  for (const DescriptionCase& c : cases)
    EXPECT_EQ(nutModuleDescription(c.unexpected), c.expected) << c.unexpected.size();
}

// Builds plans from the default options unless a test changes them; the description's name is
// passed in, since making a plan never opens that file.
class NutPlan : public testing::LinkRunDirectory {
protected:
  // The result is handed back unchecked so that the failure tests can read its error.
  std::expected<LinkOutputPlan<NutTestLink>, std::string>
  plan(const std::vector<std::string>& unexpected) {
    return nutOutputPlan<NutTestLink>(linkerListContext(4), configuration_, unexpected, options_,
                                      targetConfig_);
  }

  target::nut::NutOptions options_ = target::nut::defaultOptionsNut();
  // Initialized from `options_`, which therefore has to be declared first; later changes to the
  // options are seen by `plan()` through its own argument.
  NutTestLink::TargetConfig targetConfig_ = target::nut::configNut(options_);
};

// The order of the writers matters beyond looks: the module writer goes first and ends the run on
// a bad module before the executable and the list file are reached.
TEST_F(NutPlan, WritesTheModuleFilesThenTheExecutableThenTheListFile) {
  options_._optExtraOutputFormats = {OutputFormat::Mod2File};
  options_._optListFile = WithBaseName{};
  const auto result = plan({"dir/m.moddesc"});
  ASSERT_TRUE(result);
  EXPECT_EQ(outputPaths(*result), (std::vector<std::string>{"m.mod", "m.mod2", "m.elf", "m.lst"}));
  // Back to the defaults, the MOD2 file and the list file drop out and the two unconditional
  // outputs remain.
  options_ = target::nut::defaultOptionsNut();
  EXPECT_EQ(outputPaths(*plan({"m.moddesc"})), (std::vector<std::string>{"m.mod", "m.elf"}));
}

TEST_F(NutPlan, ThePostStepResolvesXromCalls) {
  const auto result = plan({"m.moddesc"});
  ASSERT_TRUE(result);
  // The last argument is a callable that supplies the bytes of the destination page, or nothing.
  // Here it gives 00 1F, and the 0x1F comes back as XROM number 31.
  const auto call = result->postStep(expr::Value{6}, RelID{13}, "fn",
                                     [] { return std::optional<Bytes>(Bytes("\x00\x1F", 2)); });
  ASSERT_TRUE(call);
  ASSERT_NE(call->get<expr::RelocationXROM>(), nullptr);
  EXPECT_EQ(call->get<expr::RelocationXROM>()->xrom, 31);
  // With no bytes to be had the hook fails with a message that names the function, instead of
  // producing a relocation.
  EXPECT_EQ(result->postStep(expr::Value{6}, RelID{13}, "fn", [] { return std::nullopt; }).error(),
            "unable to determine destination memory page for fn");
}

// The plan passes on the error text of the description choice unchanged, so the driver reports the
// same words as the table above expects.
TEST_F(NutPlan, ItsFailuresAreTheDescriptionChoice) {
  EXPECT_EQ(plan({}).error(), "no .moddesc file given");
  EXPECT_EQ(plan({"m.moddesc", "notes.txt"}).error(), "unexpected input files: notes.txt");
}

// One set of output options and the message that the path check must give for the plan they lead
// to.
struct CollisionCase {
  std::string outputFile;
  std::vector<OutputFormat> extraFormats;
  std::optional<GenerateFile> listFile;
  std::string expected;
};

// The driver checks every plan's paths against the files the run reads and
// against each other before anything is written.
TEST_F(NutPlan, PathsThatOverwriteAnInputOrEachOtherFailTheCheck) {
  // The description counts among the files the run reads, which is why an output named `m.moddesc`
  // has to be refused too.
  const std::vector<std::string> fileArguments = {"a.o", "r.scm", "m.moddesc"};
  // An output file without the extension `.mod` is the executable's name exactly, so `a.o` hits
  // the input of that name. `x.mod2` is both the executable and the MOD2 file derived from the
  // base `x`, and `x.lst` meets the derived list file in the same way. In the last row the list
  // file's own name equals the module file derived from `x`.
  const std::vector<CollisionCase> cases = {
      {"a.o", {}, std::nullopt, "output file would overwrite an input file: a.o"},
      {"m.moddesc", {}, std::nullopt, "output file would overwrite an input file: m.moddesc"},
      {"x.mod2",
       {OutputFormat::Mod2File},
       std::nullopt,
       "two outputs would be written to the same file: x.mod2"},
      {"x.lst", {}, WithBaseName{}, "two outputs would be written to the same file: x.lst"},
      {"x", {}, WithThisName{"m.moddesc"}, "output file would overwrite an input file: m.moddesc"},
      {"x", {}, WithThisName{"x.mod"}, "two outputs would be written to the same file: x.mod"},
  };
  for (const CollisionCase& c : cases) {
    // All three options are set for each case, so nothing carries over from the case before.
    options_._optOutputFile = c.outputFile;
    options_._optExtraOutputFormats = c.extraFormats;
    options_._optListFile = c.listFile;
    const auto result = plan({"m.moddesc"});
    // The plan itself succeeds although its paths collide; finding collisions is left to
    // `checkOutputPaths`.
    ASSERT_TRUE(result) << c.outputFile;
    try {
      checkOutputPaths(outputPaths(*result), fileArguments);
      ADD_FAILURE() << c.outputFile << " passed";
    } catch (const common::MyException& e) {
      // A user's mistake must arrive as a fatal error and not as an internal one; for another
      // alternative the pointer is null and the text of the exception is shown.
      const auto* fatal = std::get_if<common::FatalError>(&e.alternative());
      ASSERT_NE(fatal, nullptr) << e.what();
      EXPECT_EQ(fatal->message, c.expected);
    }
  }
  // The counterpart without a collision, with all four outputs on: `out.mod`, `out.mod2`, `out`
  // and `out.lst` differ from each other and from the inputs.
  options_._optOutputFile = "out";
  options_._optExtraOutputFormats = {OutputFormat::Mod2File};
  options_._optListFile = WithBaseName{};
  EXPECT_NO_THROW(checkOutputPaths(outputPaths(*plan({"m.moddesc"})), fileArguments));
}

} // namespace
} // namespace vornale::translator::linker
