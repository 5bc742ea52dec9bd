#include "platform/preprocessor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Texts = std::vector<std::string>;

// The macro vector of the version pairs and the names, as its producer
// writes it: reversed, so that the version name comes last.
Texts macroVector(Texts names) {
  Texts list = {"V_MAJOR", "5", "V_MINOR", "16", ""};
  list.insert(list.end(), names.begin(), names.end());
  return Texts(list.rbegin(), list.rend());
}

class PreprocessorLayer : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vornale-platform-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(PreprocessorLayer, MacroVectorDefinesPairsAndNamesAsOne) {
  const std::string source = write("m.s", "V_MAJOR V_MINOR PLAIN OTHER\n");
  const PreprocessOutput out =
      preprocessInput(source, {"gorvel"}, 3, 1, macroVector({"PLAIN", "OTHER"}));
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr("\n5 16 1 1\n"));
}

TEST_F(PreprocessorLayer, CommandLineDefinitionsComeAfterThePredefinedOnes) {
  const std::string source = write("u.s", "#ifdef PLAIN\nstill\n#endif\nV_MINOR USER\n");
  const PreprocessOutput out =
      preprocessInput(source, {"gorvel", "-UPLAIN", "-DUSER=x"}, 3, 1, macroVector({"PLAIN"}));
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, Not(HasSubstr("still")));
  EXPECT_THAT(out.text, HasSubstr("16 x\n"));
}

TEST_F(PreprocessorLayer, GivenBytesArePreprocessedInPlaceOfTheFile) {
  // On disk or not, the file is not read; markers and includes go by its name.
  write("inc.h", "included\n");
  for (const std::string& name :
       {write("on-disk.s", "from the disk\n"), (dir_ / "absent.s").string()}) {
    const PreprocessOutput out = preprocessInput(name, {"gorvel"}, 3, 1, macroVector({}),
                                                 "given V_MAJOR\n#include \"inc.h\"\n");
    EXPECT_EQ(out.errors, 0) << name;
    EXPECT_THAT(out.text, HasSubstr("# 1 \"" + name + "\"\n")) << name;
    EXPECT_THAT(out.text, HasSubstr("given 5\n")) << name;
    EXPECT_THAT(out.text, HasSubstr("included\n")) << name;
    EXPECT_THAT(out.text, Not(HasSubstr("from the disk"))) << name;
  }
}

TEST_F(PreprocessorLayer, ToolNameIsNotAnArgument) {
  // A tool name that clang would read as an option changes nothing.
  const std::string source = write("t.s", "x\n");
  const PreprocessOutput out = preprocessInput(source, {"-DX=bad"}, 3, 1, macroVector({}));
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr("\nx\n"));
}

TEST_F(PreprocessorLayer, SourceWithoutLanguageIsAssemblerWithCpp) {
  // In assembler-with-cpp a lone apostrophe is no unterminated character
  // literal, and a "#" line that is no directive passes through; C would
  // report both.
  const std::string source = write("a.s", " ldi 'A\n# not a directive\n");
  ::testing::internal::CaptureStderr();
  const PreprocessOutput asm_ = preprocessInput(source, {"gorvel"}, 3, 1, macroVector({}));
  const PreprocessOutput c = preprocessInput(source, {"gorvel", "-xc"}, 3, 1, macroVector({}));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(asm_.errors, 0);
  EXPECT_THAT(asm_.text, HasSubstr(" ldi 'A\n"));
  EXPECT_GT(c.errors, 0);
}

TEST_F(PreprocessorLayer, PathsReachClangAsTheirUtf8Bytes) {
  const std::string source = write("d\xC3\xA9j\xC3\xA0-\xE2\x82\xAC.s", "ok\n");
  const PreprocessOutput out = preprocessInput(source, {"gorvel"}, 3, 1, macroVector({}));
  EXPECT_EQ(out.errors, 0);
  // The line markers write the bytes outside ASCII as octal escapes.
  EXPECT_THAT(out.text, HasSubstr("/d\\303\\251j\\303\\240-\\342\\202\\254.s\"\n"));
  EXPECT_THAT(out.text, HasSubstr("\nok\n"));
}

TEST_F(PreprocessorLayer, PathThatLooksLikeAnOptionIsASource) {
  const std::string cwd = fs::current_path();
  fs::current_path(dir_);
  write("-DX.s", "X\n");
  const PreprocessOutput out = preprocessInput("-DX.s", {"gorvel"}, 3, 1, macroVector({}));
  fs::current_path(cwd);
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr("# 1 \"./-DX.s\"\n"));
  EXPECT_THAT(out.text, HasSubstr("\nX\n"));
}

TEST_F(PreprocessorLayer, MissingSourceIsAnError) {
  ::testing::internal::CaptureStderr();
  const PreprocessOutput out =
      preprocessInput((dir_ / "absent.s").string(), {"gorvel"}, 3, 1, macroVector({}));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("absent.s"));
  EXPECT_GT(out.errors, 0);
  EXPECT_EQ(out.text, "");
}

TEST_F(PreprocessorLayer, WarningsAsErrorsCount) {
  const std::string source = write("w.s", "#warning careful\n");
  ::testing::internal::CaptureStderr();
  const PreprocessOutput warned = preprocessInput(source, {"gorvel"}, 3, 1, macroVector({}));
  const PreprocessOutput failed =
      preprocessInput(source, {"gorvel", "-Werror"}, 3, 1, macroVector({}));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(warned.errors, 0);
  EXPECT_EQ(failed.errors, 1);
}

TEST_F(PreprocessorLayer, DependencyFileIsWrittenBesideTheText) {
  const std::string source = write("dep.s", "x\n");
  const std::string deps = (dir_ / "dep.d").string();
  const PreprocessOutput out =
      preprocessInput(source, {"gorvel", "-MD", "-MF" + deps, "-MTdep.o"}, 3, 1, macroVector({}));
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr("\nx\n"));
  std::ifstream in(deps);
  const std::string listing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(listing, StartsWith("dep.o: "));
  EXPECT_THAT(listing, HasSubstr(source + "\n"));
}

TEST_F(PreprocessorLayer, PlainDependencyListingGoesToStandardOutputInsteadOfText) {
  const std::string source = write("only.s", "x\n");
  ::testing::internal::CaptureStdout();
  const PreprocessOutput out =
      preprocessInput(source, {"gorvel", "-M", "-MTonly.o"}, 3, 1, macroVector({}));
  const std::string listing = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(listing, StartsWith("only.o: "));
  EXPECT_THAT(listing, HasSubstr(source + "\n"));
  EXPECT_EQ(out.errors, 0);
  EXPECT_EQ(out.text, "");
}

// A text far longer than one piece, with a line longer than a piece too:
// the pieces join to the whole text, and each but the last ends a line.
TEST_F(PreprocessorLayer, ChunksEndAtLineFeedsAndJoinToTheWholeText) {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += " word" + std::to_string(i) + " operand\n";
  text += " " + std::string(200000, 'x') + "\n";
  text += " last line without a line feed";
  const std::string source = write("long.s", text);
  std::vector<std::string> chunks;
  const int errors = preprocessInputInChunks(
      source, {"gorvel"}, 3, 1, macroVector({}), std::nullopt,
      [&](PreprocessedChunk chunk) { chunks.push_back(std::move(chunk.text)); });
  EXPECT_EQ(errors, 0);
  ASSERT_GT(chunks.size(), 2U);
  std::string joined;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_FALSE(chunks[i].empty());
    if (i + 1 < chunks.size()) {
      EXPECT_EQ(chunks[i].back(), '\n') << "piece " << i;
    }
    joined += chunks[i];
  }
  EXPECT_EQ(joined, preprocessInput(source, {"gorvel"}, 3, 1, macroVector({})).text);
  EXPECT_THAT(joined, HasSubstr(" word19999 operand\n " + std::string(200000, 'x') + "\n"));
}

// The reader starts on a long text after its first few kilobytes, and the
// pieces then grow, so that a long text passes on in few pieces.
TEST_F(PreprocessorLayer, TheFirstPieceIsSmallAndTheLaterOnesGrow) {
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += " word" + std::to_string(i) + " operand\n";
  const std::string source = write("long.s", text);
  std::vector<std::size_t> sizes;
  preprocessInputInChunks(source, {"gorvel"}, 3, 1, macroVector({}), std::nullopt,
                          [&](PreprocessedChunk chunk) { sizes.push_back(chunk.text.size()); });
  ASSERT_GT(sizes.size(), 4U);
  EXPECT_LE(sizes.front(), 8U * 1024);
  EXPECT_GE(sizes[sizes.size() - 2], 64U * 1024);
}

// Each line of the text with the main file's line it comes from, as
// "LINE|TEXT".
std::string placedLines(const PreprocessOutput& out) {
  std::string placed;
  std::size_t line = 0;
  for (std::size_t at = 0; at < out.text.size(); ++line) {
    std::size_t end = out.text.find('\n', at);
    if (end == std::string::npos)
      end = out.text.size();
    placed += (line < out.mainLines.size() ? std::to_string(out.mainLines[line]) : "?") + "|" +
              out.text.substr(at, end - at) + "\n";
    at = end + 1;
  }
  return placed;
}

// The markers number the lines as gcc does, counting from the line after
// a directive's last line, and each line carries the main file's line it
// comes from. The expected texts are gcc's (its markers and lines), with
// the lines worked out by hand.
TEST_F(PreprocessorLayer, LinesArePlacedAndNumberedAsGccNumbersThem) {
  struct Case {
    std::string name;
    std::string source;
    Texts arguments;
    std::string placed;
  };
  const std::vector<Case> cases = {
      {"r1.s",
       "#define E\n nop\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */\n bar\n",
       {},
       "2| nop\n17|# 13 \"@r1.s\"\n17| bar\n"},
      {"st.s",
       "/* c */ #line 12\n nop /* a\n b */\n\n\n\n\n\n\n\n nop /* a\n b */\n/* a\n b */ nop\n"
       "#line 21 // c\n#line 250 /* x\n z */\n nop\n nop\n nop\n",
       {},
       "2|# 12 \"@st.s\"\n2| nop\n11|# 21 \"@st.s\"\n11| nop\n12|\n13|\n14|      nop\n"
       "16|# 21 \"@st.s\"\n18|# 250 \"@st.s\"\n18| nop\n19| nop\n20| nop\n"},
      {"m.s",
       " nop\n#line 400\n#include \"one.h\"\n nop\n nop\n",
       {},
       "1| nop\n3|# 400 \"@m.s\"\n0|# 1 \"@one.h\" 1\n0| one\n4|# 401 \"@m.s\" 2\n4| nop\n5| "
       "nop\n"},
      {"m2.s",
       " nop\n#ifdef X\n#line 20\n#endif\n#line 20\n\n nop\n",
       {},
       "1| nop\n6|# 20 \"@m2.s\"\n6|\n7| nop\n"},
      {"rg.s",
       "#define F(a) nop\n#define G(a,b) nop\n#ifndef X\nl5: nop\n#define LN36 35\n#line LN36\n"
       " nop\n E\n#elif defined(X)\n F(\n )\n G(1,\n 2)\n#endif\n",
       {"-DX"},
       "10|# 10 \"@rg.s\"\n10| nop\n11|\n12| nop\n"},
      {"r7.s", " nop\n# 500 \"other.s\"\n bar\n", {}, "1| nop\n3|# 500 \"other.s\"\n3| bar\n"},
      {"lm.s", "# 7 \"a.s\" 3\n bar\n", {}, "2|# 7 \"a.s\" 3\n2| bar\n"},
      {"ln.s", " nop\n# 7 \"a.s\" 3\n bar\n", {}, "3|# 7 \"a.s\" 3\n3| bar\n"},
      {"lo.s", "# 7 \"a.s\"\n bar\n", {}, "2|# 7 \"a.s\"\n2| bar\n"},
      {"lp.s",
       " nop\n#line 61 /* x\n z */\n# 362 \"o.s\"\n bar\n",
       {},
       "4|# 61 \"@lp.s\"\n5|# 362 \"o.s\"\n5| bar\n"},
      // __LINE__ counts from the line after the directive's last line too.
      {"lx.s",
       " nop\n#line 20 /* a\n b\n c */\n x __LINE__\n#line __LINE__ /* q\n */\n y __LINE__\n",
       {},
       "1| nop\n5|# 20 \"@lx.s\"\n5| x 20\n8|# 21 \"@lx.s\"\n8| y 21\n"},
      // A '#' line that is no directive keeps its first column; a pragma
      // the preprocessor does not know is passed on in its place.
      // A pragma the printer writes as it stands, after a skip.
      {"pg.s",
       " nop\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\n#pragma foo bar\n#ifdef X\n\n#else\n#include "
       "\"one.h\"\n"
       "#endif\n .con 5\n",
       {},
       "1| nop\n13|# 13 \"@pg.s\"\n13|#pragma foo bar\n14|\n15|\n16|\n0|# 1 \"@one.h\" 1\n0| one\n"
       "18|# 18 \"@pg.s\" 2\n18|\n19| .con 5\n"},
      // Two pragmas: the printer ends the first one's line after it has
      // read the second.
      {"p2.s",
       " x\n#pragma foo bar\n#define M \\\n  nop\n#pragma foo\n#include \"one.h\"\n nop\n",
       {},
       "1| x\n2|#pragma foo bar\n3|\n4|\n5|#pragma foo\n0|# 1 \"@one.h\" 1\n0| one\n7|# 7 "
       "\"@p2.s\" 2\n"
       "7| nop\n"},
      {"hc.s",
       " nop\n# a comment\n#!x\n#pragma foo\n bar\n",
       {},
       "1| nop\n2|# a comment\n3|#!x\n4|#pragma foo\n5| bar\n"},
  };
  write("one.h", " one\n");
  for (const Case& c : cases) {
    const std::string source = write(c.name, c.source);
    Texts arguments = {"gorvel"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const PreprocessOutput out = preprocessInput(source, arguments, 3, 1, macroVector({}));
    EXPECT_EQ(out.errors, 0) << c.name;
    std::string placed = c.placed;
    for (std::size_t at; (at = placed.find('@')) != std::string::npos;)
      placed.replace(at, 1, dir_.string() + "/");
    EXPECT_THAT(placedLines(out), HasSubstr(placed)) << c.name << "\n" << placedLines(out);
  }
}

TEST_F(PreprocessorLayer, DependencyListingHandsOnNoChunk) {
  const std::string source = write("none.s", "x\n");
  ::testing::internal::CaptureStdout();
  int chunks = 0;
  const int errors = preprocessInputInChunks(source, {"gorvel", "-M"}, 3, 1, macroVector({}),
                                             std::nullopt, [&](PreprocessedChunk) { ++chunks; });
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(chunks, 0);
}

} // namespace
} // namespace vornale::platform
