#include "common/top_level.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <unistd.h>

namespace vornale::common {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh directory with files made on demand, removed afterwards.
class ErrorExit : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vornale-top-level-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, bool create = true) const {
    const fs::path p = dir_ / name;
    if (create)
      std::ofstream(p) << "x";
    return p.string();
  }

  fs::path dir_;
};

int statusOfExit(const std::function<void()>& f) {
  try {
    f();
  } catch (const cli::ExitRequest& request) {
    return request.status;
  }
  return -1;
}

TEST_F(ErrorExit, ExitOnErrorsReportsEachMessageOnceAndRemovesOutputs) {
  const std::string out1 = file("a.o"), out2 = file("a.lst"), missing = file("gone", false);
  const TerminationSupport t = terminationSupport({out1, missing, out2}, {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(statusOfExit([&] { t.exitOnErrors({"m1", "m2", "m1"}); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "m1\nm2\nTerminating due to errors\n");
  EXPECT_FALSE(fs::exists(out1));
  EXPECT_FALSE(fs::exists(out2));
}

TEST_F(ErrorExit, NoErrorsNoExit) {
  const std::string out = file("a.o");
  ::testing::internal::CaptureStderr();
  terminationSupport({out}, {}).exitOnErrors({});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(ErrorExit, EmptyMessageListEndsSilentlyAndKeepsOutputs) {
  const std::string out = file("a.o");
  const TerminationSupport t = terminationSupport({out}, {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(statusOfExit([&] {
              t.exitOnMessages(std::expected<int, std::vector<std::string>>(std::unexpect));
            }),
            1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(t.exitOnMessages(std::expected<int, std::vector<std::string>>(7)), 7);
  EXPECT_EQ(t.exitOnMessage(std::expected<int, std::string>(8)), 8);
}

TEST_F(ErrorExit, ExitOnMessageReportsAndTerminates) {
  const std::string out = file("a.o");
  const TerminationSupport t = terminationSupport({out}, {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(statusOfExit(
                [&] { t.exitOnMessage(std::expected<int, std::string>(std::unexpected("bad"))); }),
            1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad\nTerminating due to errors\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, RemovalSkipsDirectoriesAndInputs) {
  const std::string source = file("a.s");
  const fs::path link = dir_ / "alias.s";
  fs::create_symlink(source, link);
  const std::string subdir = (dir_ / "sub").string();
  fs::create_directory(subdir);
  removeOutputFiles({subdir, source, link.string(), file("nothing", false)}, {source});
  EXPECT_TRUE(fs::is_directory(subdir));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_TRUE(fs::exists(link));
}

TEST_F(ErrorExit, OutputNamedLikeAnInputIsRefused) {
  const std::string source = file("a.s");
  const fs::path link = dir_ / "alias.s";
  fs::create_hard_link(source, link);
  EXPECT_NO_THROW(refuseOutputsNamingInputs({file("a.o", false)}, {source}));
  try {
    refuseOutputsNamingInputs({link.string()}, {source});
    ADD_FAILURE() << "accepted";
  } catch (const MyException& e) {
    EXPECT_EQ(std::string(e.what()), "fatal error: output file `" + link.string() +
                                         "' would overwrite the input file `" + source + "'");
  }
  EXPECT_THROW(refuseOutputsNamingInputs({"x.s"}, {"x.s"}), MyException);
}

TEST_F(ErrorExit, GuardRemovesOutputsOnFailureOnly) {
  const std::string out = file("a.o");
  EXPECT_EQ(guardOutputfiles({out}, {}, [] { return 5; }), 5);
  EXPECT_EQ(statusOfExit(
                [&] { guardOutputfiles({out}, {}, []() -> int { throw cli::ExitRequest{2}; }); }),
            2);
  EXPECT_TRUE(fs::exists(out));
  EXPECT_THROW(guardOutputfiles({out}, {}, []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, SilentRemovalOfFilesOnly) {
  const std::string out = file("a.o");
  silentRemoveFile(out);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NO_THROW(silentRemoveFile(out));
  silentRemoveFile(dir_.string());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST(FailureHandlers, ReportByKind) {
  struct Case {
    std::exception_ptr failure;
    std::string report;
  };
  const Case cases[] = {
      {std::make_exception_ptr(IOFailure("a.s", "openFile", ENOENT)),
       "a.s: openFile: does not exist (No such file or directory)\nTerminating due to errors\n"},
      {std::make_exception_ptr(MyException(InternalError{"broken"})),
       "internal error: broken\nTerminating due to errors\n"},
      {std::make_exception_ptr(std::bad_alloc()), "heap overflow\nTerminating due to errors\n"},
      {std::make_exception_ptr(std::runtime_error("odd")), "internal error: odd\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(top_level_detail::handleFailure(c.failure), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
  }
}

TEST(FailureHandlers, ExitRequestsAndProgramErrorsPassThrough) {
  EXPECT_THROW(top_level_detail::handleFailure(std::make_exception_ptr(cli::ExitRequest{2})),
               cli::ExitRequest);
  EXPECT_THROW(top_level_detail::handleFailure(std::make_exception_ptr(ProgramError("toEnum"))),
               ProgramError);
}

TEST(ProgramEntry, EndsWithTheRequestedStatusOrReportsTheFailure) {
  EXPECT_EQ(runProgramEntry([]() -> int { throw cli::ExitRequest{2}; }), 2);
  EXPECT_EQ(runProgramEntry([] { return 0; }), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runProgramEntry([]() -> int { throw ProgramError("succ{Tool}: tried"); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "succ{Tool}: tried\n");
}

TEST(IOFailureText, NamesFileOperationKindAndDetail) {
  EXPECT_STREQ(IOFailure(std::nullopt, "getCurrentDirectory", EACCES).what(),
               "getCurrentDirectory: permission denied (Permission denied)");
  EXPECT_EQ(ioFailureKind(EEXIST), "already exists");
}

} // namespace
} // namespace vornale::common
