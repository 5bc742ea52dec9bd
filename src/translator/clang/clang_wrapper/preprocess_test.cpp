/*
 * Runs the preprocessor over small sources written to a temporary directory, then drives
 * PreprocessorThread with made-up runs in its place. The first part compares text, error counts
 * and diagnostics for the assembler's and the RPN compiler's tools. The second part fixes which
 * outcome wins when preprocessing, its consumer or both fail, and that a full queue does not block
 * the end. Termination shows as an ExitRequest exception, which exitStatus turns into a number,
 * with its message read from the captured stderr.
 */
#include "translator/clang/clang_wrapper/preprocess.hpp"

#include "common/cli/run.hpp"
#include "common/exception.hpp"
#include "common/options.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace vornale::translator::clang::clang_wrapper {
namespace {

namespace fs = std::filesystem;
using target::nut::defaultOptionsNut;
using target::nut::toolsNut;
using ::testing::HasSubstr;
using ::testing::Not;

// A fresh directory for the sources of one test, removed afterwards.
class Preprocess : public ::testing::Test {
protected:
  // The process id and the test's name keep runs at the same time apart. The directory is cleared
  // first, since an interrupted run may have left one of the same name. Creating `inc` creates its
  // parent too.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vornale-preprocess-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "inc");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) const {
    const fs::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed on. Binary mode keeps the line ends as given.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

  // The assembler's run over the file, with an include directory.
  platform::PreprocessOutput assemble(const std::string& path) const {
    // Headers lie in `inc`, not beside the source, so an #include finds them only through the -I
    // argument.
    return veryPlainPreprocess<common::NoExtensions>(
        defaultOptionsNut(), toolsNut().assemblerTool, Endian::LittleEndian, noExtensions, {}, path,
        {"-Wno-null-character", "-I" + (dir_ / "inc").string()});
  }

  fs::path dir_;
};

TEST_F(Preprocess, AssemblySourceWithIncludeConditionsAndMacro) {
  const std::string header = write("inc/defs.inc", "ival: .equ 7\n");
  // The condition on the major version holds for 5 only, so this source and the expected text
  // change together with that version.
  const std::string source = write("main.s", "#include \"defs.inc\"\n"
                                             "#ifdef __VORNALE_ASSEMBLER__\n"
                                             " asm_yes\n"
                                             "#endif\n"
                                             "#if __VORNALE_VERSION_MAJOR__ == 5\n"
                                             " major_five\n"
                                             "#endif\n"
                                             "#define TWICE(x) x x\n"
                                             " TWICE(nop)\n");
  const platform::PreprocessOutput out = assemble(source);
  EXPECT_EQ(out.errors, 0);
  EXPECT_EQ(out.text, "# 1 \"" + source + "\"\n" +
                          "# 1 \"<built-in>\" 1\n"
                          "# 1 \"" +
                          source + "\" 2\n" + "# 1 \"" + header + "\" 1\n" +
                          "ival: .equ 7\n"
                          "# 2 \"" +
                          source + "\" 2\n" +
                          "\n"
                          " asm_yes\n"
                          "\n"
                          "\n"
                          " major_five\n"
                          "\n"
                          "\n"
                          " nop nop\n");
}

TEST_F(Preprocess, HostMacrosAreNotDefined) {
  // The preprocessor runs on the host but for another target, so one host macro that leaks in
  // would select the wrong branch.
  const std::string source =
      write("host.s",
            "#if defined(unix) || defined(linux) || defined(__x86_64__) || \\\n"
            "    defined(__unix__) || defined(__linux__) || defined(__GCC_HAVE_DWARF2_CFI_ASM)\n"
            " host\n"
            "#else\n"
            " cross\n"
            "#endif\n");
  const platform::PreprocessOutput out = assemble(source);
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr(" cross\n"));
  // The line end matters: the markers contain the file name host.s, which "host" alone would
  // match.
  EXPECT_THAT(out.text, Not(HasSubstr("host\n")));
}

TEST_F(Preprocess, ErrorDirectiveAndMissingIncludeAreCounted) {
  const std::string stop = write("stop.s", " nop\n#error stop here\n");
  const std::string missing = write("missing.s", "#include \"absent.inc\"\n");
  ::testing::internal::CaptureStderr();
  const platform::PreprocessOutput stopped = assemble(stop);
  const platform::PreprocessOutput unfound = assemble(missing);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(stopped.errors, 1);
  // Only a lower bound, so that the count may include errors that follow from the missing file.
  EXPECT_GE(unfound.errors, 1);
  EXPECT_THAT(diagnostics, HasSubstr(stop + ":2:2: error: stop here"));
  EXPECT_THAT(diagnostics, HasSubstr("'absent.inc' file not found"));
}

TEST_F(Preprocess, RpnSourceIsPreprocessedAsCWithItsExtraMacro) {
  const std::string source = write("prog.rpn", "#ifdef __VORNALE_RAM_USE__\nram\n#endif\n"
                                               "#ifdef __VORNALE_RPN_COMPILER__\nrpn\n#endif\n");
  // The two macros come by different ways: the tool brings __VORNALE_RPN_COMPILER__, the list of
  // extra macros __VORNALE_RAM_USE__. The argument -xc sets the language, which the suffix .rpn
  // does not tell.
  const platform::PreprocessOutput out = veryPlainPreprocess<common::NoExtensions>(
      defaultOptionsNut(), toolsNut().compilerTool, Endian::UnknownEndian, noExtensions,
      {"__VORNALE_RAM_USE__"}, source, {"-xc", "-Wno-null-character"});
  EXPECT_EQ(out.errors, 0);
  EXPECT_THAT(out.text, HasSubstr("\nram\n"));
  EXPECT_THAT(out.text, HasSubstr("\nrpn\n"));
}

// Gives -1 when no exit was requested, so a run that goes on cannot pass for status 1. Other
// exceptions pass through.
int exitStatus(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::cli::ExitRequest& request) {
    return request.status;
  }
  return -1;
}

TEST(RequirePreprocessed, ErrorsOrNoTextTerminateTheRun) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  EXPECT_EQ(requirePreprocessed(termination, {"# 1 \"a.s\"\n nop\n", 0, {}}),
            "# 1 \"a.s\"\n nop\n");
  // Either condition is enough: text with two errors fails, and so does empty text without an
  // error.
  for (const platform::PreprocessOutput& failed :
       {platform::PreprocessOutput{"# 1 \"a.s\"\n", 2, {}},
        platform::PreprocessOutput{"", 0, {}}}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exitStatus([&] { requirePreprocessed(termination, failed); }), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Terminating due to errors\n");
  }
}

// A preprocessing that hands on `chunks` pieces of one line each, then
// reports `errors`.
PreprocessorThread::Run handing(int chunks, int errors) {
  // Captured by copy, since the thread calls the run after this function has returned. With zero
  // pieces the sink is not called, which PreprocessorThread counts as having produced no text.
  return [=](const platform::PreprocessedChunkSink& sink) {
    for (int i = 0; i < chunks; ++i)
      sink({" line " + std::to_string(i) + "\n", {static_cast<std::uint32_t>(i + 1)}});
    return errors;
  };
}

// All the pieces the consumer takes, joined.
std::string takeAll(PreprocessorThread& preprocessor) {
  std::string text;
  // nextChunk waits while the queue is empty and gives nothing once the run has finished, which
  // ends the loop.
  while (std::optional<platform::PreprocessedChunk> chunk = preprocessor.nextChunk())
    text += chunk->text;
  return text;
}

TEST(PreprocessorThread, TheConsumerTakesEveryPieceInOrder) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  // Far more pieces than the 16 the queue holds, so the producer has to wait for the consumer
  // again and again.
  PreprocessorThread preprocessor(handing(1000, 0));
  std::string expected;
  for (int i = 0; i < 1000; ++i)
    expected += " line " + std::to_string(i) + "\n";
  EXPECT_EQ(preprocessor.consume(termination, [&] { return takeAll(preprocessor); }), expected);
}

// Whatever the consumer made of the text it read, or whatever it threw, a
// failed preprocessing ends the run as it does without a consumer.
TEST(PreprocessorThread, AFailedPreprocessingTerminatesWhateverTheConsumerDid) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  const struct {
    int chunks;
    int errors;
    // Three pieces with an error, no text at all, and 100 pieces, which overrun the queue before
    // the errors are known. The errors are the run's return value, so the consumer has read
    // everything by the time they count.
    bool consumerThrows;
  } cases[] = {{3, 1, false}, {3, 1, true}, {0, 0, false}, {0, 0, true}, {100, 2, true}};
  for (const auto& c : cases) {
    PreprocessorThread preprocessor(handing(c.chunks, c.errors));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(exitStatus([&] {
                preprocessor.consume(termination, [&] {
                  takeAll(preprocessor);
                  // Thrown inside consume, which first waits for the preprocessing and terminates
                  // on its failure; this exception is then dropped.
                  if (c.consumerThrows)
                    common::fatalError(std::nullopt, "from the consumer");
                  return 0;
                });
              }),
              1);
    // An exact comparison: the consumer's message must not show up beside the termination's.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Terminating due to errors\n")
        << c.chunks << " " << c.errors << " " << c.consumerThrows;
  }
}

TEST(PreprocessorThread, TheConsumersFailureCountsAfterASoundPreprocessing) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  PreprocessorThread preprocessor(handing(5, 0));
  // The consumer declares int although it only throws: consume keeps the result in a variable,
  // which cannot be void.
  EXPECT_THROW(preprocessor.consume(termination,
                                    [&]() -> int {
                                      takeAll(preprocessor);
                                      throw std::runtime_error("consumer");
                                    }),
               std::runtime_error);
}

TEST(PreprocessorThread, AnExceptionOfPreprocessingGoesOnBeforeTheConsumers) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  // The exception arises on the other thread, is stored there and thrown again after the join. It
  // is checked before the missing text, which would otherwise terminate the run instead.
  PreprocessorThread preprocessor(
      [](const platform::PreprocessedChunkSink&) -> int { throw std::logic_error("setup"); });
  EXPECT_THROW(preprocessor.consume(termination,
                                    [&]() -> int {
                                      // Gives an empty text: the queue is finished even when the
                                      // run throws, so the consumer does not wait forever.
                                      takeAll(preprocessor);
                                      throw std::runtime_error("consumer");
                                    }),
               std::logic_error);
}

// A consumer that stops reading early (an `.end` line) leaves the
// preprocessor more pieces than the queue holds: it still runs to its end,
// and its errors still count.
TEST(PreprocessorThread, AConsumerThatStopsEarlyLetsThePreprocessorFinish) {
  const common::TerminationSupport termination = common::terminationSupport({}, {});
  {
    PreprocessorThread preprocessor(handing(10000, 0));
    // The consumer takes one piece of 10000. consume then closes the queue, which drops the rest;
    // without that the join would wait for a producer stuck on a full queue.
    EXPECT_EQ(preprocessor.consume(termination, [&] { return preprocessor.nextChunk()->text; }),
              " line 0\n");
  }
  PreprocessorThread failing(handing(10000, 1));
  ::testing::internal::CaptureStderr();
  // This consumer takes nothing, and the error is still reported: the run goes through all its
  // pieces before it returns the count.
  EXPECT_EQ(exitStatus([&] { failing.consume(termination, [] { return 0; }); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Terminating due to errors\n");
}

// Leaving the scope without consuming (an exception elsewhere) neither
// hangs nor loses the thread.
TEST(PreprocessorThread, IsDestroyedWhileThePreprocessorWaitsForRoom) {
  // The destructor closes the queue first, which frees a waiting producer. The thread is the last
  // member, so it is joined before the queue it uses is destroyed.
  PreprocessorThread preprocessor(handing(10000, 0));
  // Having taken a piece shows that the thread is running and has begun to fill the queue.
  EXPECT_TRUE(preprocessor.nextChunk().has_value());
}

} // namespace
} // namespace vornale::translator::clang::clang_wrapper
