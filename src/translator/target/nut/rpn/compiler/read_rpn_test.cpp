/*
 * Tests the reading of RPN input at three levels: the path and macro helpers, rawProgram on bytes
 * in memory, and readRPN on temporary files. The raw file tests pass in stages that log their
 * names, which shows both the order of the stages and where a failure stops them. The source file
 * tests run the configured compiler tool as preprocessor and compare the line each step ends up
 * on. Both fixtures put the process id in the file name, so that test processes running side by
 * side do not share a file.
 */
#include "translator/target/nut/rpn/compiler/read_rpn.hpp"

#include "common/file_io.hpp"
#include "translator/target/nut/rpn/test_steps.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace vornale::translator::target::nut::rpn::compiler {
namespace {

namespace a = translator::assembler;
using rpn::testing::bytes;
using ::testing::ElementsAre;

TEST(IsRawPath, ComparesTheExtensionInAnyCase) {
  EXPECT_TRUE(isRawPath("prog.raw"));
  EXPECT_TRUE(isRawPath("dir/PROG.Raw"));
  // Only the last extension counts, and a name without a dot has none.
  EXPECT_FALSE(isRawPath("prog.raw.txt"));
  EXPECT_FALSE(isRawPath("raw"));
  EXPECT_FALSE(isRawPath("prog.rpn"));
}

TEST(PredefinedMacros, OneForEachKindOfProgram) {
  EXPECT_THAT(definesForRAM(), ElementsAre("__VORNALE_RAM_USE__"));
  EXPECT_THAT(definesForModule(), ElementsAre("__VORNALE_MODULE_USE__"));
}

// Each node's step text and number.
std::vector<std::pair<std::string, std::int64_t>> numbered(const Program& program) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const RpnNode& node : program) {
    // The pointer is dereferenced unchecked, so this helper suits only programs whose nodes all
    // carry an RPN context, as those of rawProgram do.
    const a::RpnContext& context = *a::rpnContext(a::nodeContext(node));
    // Checked for every node in passing, so each numbering case also covers the file name and the
    // absent position.
    EXPECT_EQ(context.file, "p.raw");
    EXPECT_FALSE(context.position);
    out.emplace_back(context.text, context.line);
  }
  return out;
}

using Numbered = std::vector<std::pair<std::string, std::int64_t>>;

struct NumberingCase {
  std::string name;
  Bytes raw;
  Numbered expected;
};

class RawNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(RawNumbering, NullsBetweenNumbersRepeatTheNumberOthersAreDropped) {
  const auto program = rawProgram("p.raw", GetParam().raw);
  ASSERT_TRUE(program);
  EXPECT_EQ(numbered(*program), GetParam().expected);
}

// A null stays only with a number on both sides. In 0x11 0x00 0x84 0x12 the null is followed by
// STOP, so it is dropped and STOP takes number 2. The last argument makes each case's name part of
// the test name, so the names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Steps, RawNumbering,
    ::testing::Values(
        NumberingCase{"SeparatorStays", bytes({0x11, 0x00, 0x12}), {{"1", 1}, {"", 1}, {"2", 2}}},
        NumberingCase{
            "NullBetweenOtherStepsGoes", bytes({0x02, 0x00, 0x31}), {{"LBL 01", 1}, {"STO 01", 2}}},
        NumberingCase{"LeadingAndTrailingNullsGo", bytes({0x00, 0x11, 0x00}), {{"1", 1}}},
        NumberingCase{"NullAfterNumberBeforeOtherGoes",
                      bytes({0x11, 0x00, 0x84, 0x12}),
                      {{"1", 1}, {"STOP", 2}, {"2", 3}}},
        NumberingCase{"Empty", Bytes{}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(RawProgram, DecodingFailureNamesTheFile) {
  const auto program = rawProgram("p.raw", bytes({0x1D, 0x41}));
  ASSERT_FALSE(program);
  ASSERT_EQ(program.error().size(), 1u);
  // Only the prefix added by rawProgram is compared; the rest of the message comes from decodeRaw.
  EXPECT_THAT(program.error()[0], ::testing::StartsWith("p.raw: "));
}

// Runs readRPN on a raw file with stages that record that they ran.
class ReadRawFile : public ::testing::Test {
protected:
  void SetUp() override {
    // The ".raw" extension is what sends readRPN down the raw branch.
    path_ = (std::filesystem::temp_directory_path() /
             ("vornale-read-rpn-" + std::to_string(getpid()) + ".raw"))
                .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // Rewrites the file on each call, so one test can read several programs, but stages_ is not
  // cleared and collects the stages of all the calls.
  std::expected<std::pair<std::int64_t, Program>, Messages> read(const Bytes& raw,
                                                                 bool stepCheckFails = false) {
    common::replaceFile(path_, raw);
    const NutOptions options = defaultOptionsNut();
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().compilerTool);
    // The stages capture by reference, which holds because readRPN calls them before this function
    // returns.
    const StepCheck check = [&](const Program& p) -> std::expected<Program, Messages> {
      stages_.push_back("check");
      if (stepCheckFails)
        return std::unexpected(Messages{"check failed"});
      return p;
    };
    const Rewrite rewrite = [&](const Program& p) {
      stages_.push_back("rewrite");
      return p;
    };
    const JumpStage jumps = [&](const Program& p) -> std::expected<Program, Messages> {
      stages_.push_back("jumps");
      return p;
    };
    return readRPN(check, rewrite, jumps, ChainStart::Module, path_, options, configuration,
                   definesForModule(), common::terminationSupport({}, {}));
  }

  std::string path_;
  std::vector<std::string> stages_;
};

TEST_F(ReadRawFile, StagesRunInOrderAndTheChainIsBuilt) {
  // 0x02 is LBL 01 and the three bytes from 0xC0 are the END, so four bytes give two steps. The
  // END comes back wrapped in an RpnChain.
  const auto result = read(bytes({0x02, 0xC0, 0x00, 0x2F}));
  ASSERT_TRUE(result);
  EXPECT_THAT(stages_, ElementsAre("check", "rewrite", "jumps"));
  EXPECT_EQ(result->first, 4);
  ASSERT_EQ(result->second.size(), 2u);
  EXPECT_NE(rpnInNode(result->second[1]).get<RpnChain>(), nullptr);
}

TEST_F(ReadRawFile, EndCheckComesFirstAndStopsTheStages) {
  // With no END there is no step to point at, so this message has no position, unlike the one for
  // a misplaced END.
  const auto noEnd = read(bytes({0x02}));
  ASSERT_FALSE(noEnd);
  EXPECT_THAT(noEnd.error(), ElementsAre("missing END instruction"));
  const auto notLast = read(bytes({0xC0, 0x00, 0x2F, 0x02}));
  ASSERT_FALSE(notLast);
  // A raw program's steps stand at their step numbers: the END is step 1.
  EXPECT_THAT(notLast.error(),
              ElementsAre(path_ + ":1:1: END instruction must be last instruction"));
  // Covers both reads above, since stages_ keeps its entries between calls.
  EXPECT_TRUE(stages_.empty());
}

TEST_F(ReadRawFile, FailedStepCheckStopsTheLaterStages) {
  const auto result = read(bytes({0xC0, 0x00, 0x2F}), true);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), ElementsAre("check failed"));
  // Neither the rewrite nor the jump stage was called after the failure.
  EXPECT_THAT(stages_, ElementsAre("check"));
}

// Runs readRPN on an RPN source file, every stage accepting.
class ReadSourceFile : public ::testing::Test {
protected:
  void SetUp() override {
    // Any extension other than ".raw" makes readRPN preprocess and parse the file as source.
    path_ = (std::filesystem::temp_directory_path() /
             ("vornale-read-rpn-" + std::to_string(getpid()) + ".rpn"))
                .string();
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // The source line of each step, in program order.
  std::vector<std::int64_t> stepLines(const std::string& source) {
    common::replaceFile(path_, source);
    const NutOptions options = defaultOptionsNut();
    const auto configuration = common::plainConfiguration<CPU>(toolsNut().compilerTool);
    const auto accept = [](const Program& p) -> std::expected<Program, Messages> { return p; };
    const auto result = readRPN(
        accept, [](const Program& p) { return p; }, accept, ChainStart::Module, path_, options,
        configuration, definesForModule(), common::terminationSupport({}, {}));
    // A fatal assertion cannot be used in a function that returns a value. The failure is
    // recorded, and the empty list returned below lets the remaining cases still run.
    EXPECT_TRUE(result) << source;
    std::vector<std::int64_t> lines;
    if (!result)
      return lines;
    for (const RpnNode& node : result->second) {
      const common::Pos<> position = a::nodePosition(node);
      // The file has to match too: a step placed in the preprocessor's output instead of the
      // source would fail here.
      EXPECT_EQ(position.posFile, path_);
      lines.push_back(position.posLine);
    }
    return lines;
  }

  std::string path_;
};

TEST_F(ReadSourceFile, EachStepIsOnTheLineItWasWrittenOn) {
  struct Case {
    std::string name;
    std::string source;
    std::vector<std::int64_t> lines;
  };
  const std::string twelveBlankLines(12, '\n');
  const std::vector<Case> cases = {
      {"blank lines", "LBL \"P\"\n\n\n1\nEND\n", {1, 4, 5}},
      // The null step between two numbers is on the line of the first.
      {"comments and a null step",
       "; heading\nLBL \"P\" ; label\n; note\n1\n2\nEND\n",
       {2, 4, 4, 5, 6}},
      // The preprocessor writes a line marker in place of a long run of
      // blank lines.
      {"a long run of blank lines", "LBL \"P\"\n" + twelveBlankLines + "1\nEND\n", {1, 14, 15}},
      {"a comment over two lines", "LBL \"P\"\n/* a\n b */ STO 01\nEND\n", {1, 3, 4}},
      {"two steps on one line", "LBL \"P\"\nSTO 01 RCL 01\nEND\n", {1, 2, 2, 3}},
      {"a macro definition", "#define R RCL 01\nLBL \"P\"\nR\nEND\n", {2, 3, 4}},
      {"a numbered program", "01 LBL \"P\"\n\n02 STO 01\n03 END\n", {1, 3, 4}},
      // After #line N the next line is N, also where the directive runs on
      // over several lines, and the lines after a long run of blank lines
      // count on from there.
      {"a line directive", "LBL \"P\"\n#line 10\n1\nEND\n", {1, 10, 11}},
      {"a line directive whose comment runs on",
       "LBL \"P\"\n#line 10 /* a\nb */\n1\nEND\n",
       {1, 10, 11}},
      {"a line directive continued by a backslash",
       "LBL \"P\"\n#line 10 \\\n\n1\nEND\n",
       {1, 10, 11}},
      {"a long run of blank lines after a directive that runs on",
       "LBL \"P\"\n#line 10 /* a\nb */\n" + twelveBlankLines + "1\nEND\n",
       {1, 22, 23}},
      // Shapes of groups left out, empty macros and directives over lines,
      // each step on the line gcc gives it.
      {"an #if 0 group, an empty macro, then a directive over two lines",
       "#define E\nLBL \"A\"\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */\n1\nEND\n",
       {2, 13, 14}},
      {"a skip and a #line of the same number, then a directive over two lines",
       "/* c */ #line 12\nLBL \"A\" /* a\n b */\n\n\n\n\n\n\n\nSTO 01 /* a\n b */\n"
       "/* a\n b */ RCL 01\n#line 21 // c\n#line 250 /* x\n z */\nSTO 02\nRCL 02\nEND\n",
       {12, 21, 24, 250, 251, 252}},
      {"a #line in a group left out and the same #line after it",
       "LBL \"A\"\n#ifdef X\n#line 20\n#endif\n#line 20\n\nEND\n",
       {1, 21}},
      {"a taken #elif after a group with #line MACRO",
       "#define X\n#define F(a) STO 01\n#define G(a,b) RCL 01\nLBL \"A\"\n#ifndef X\nSTO 05\n"
       "#define LN36 35\n#line LN36\nSTO 06\n E\n#elif defined(X)\n F(\n )\n G(1,\n 2)\n#endif\n"
       "END\n",
       {4, 12, 14, 17}},
  };
  // The case name is printed on a mismatch, and the loop goes on, so one run shows every failing
  // shape.
  for (const Case& c : cases)
    EXPECT_EQ(stepLines(c.source), c.lines) << c.name;
}

} // namespace
} // namespace vornale::translator::target::nut::rpn::compiler
