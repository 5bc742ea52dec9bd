/*
 * Checks how a run ends, against real files: what reaches standard error, which status comes out
 * and which output files are deleted or kept. The fixture gives a test its own directory, where a
 * file made through `created` goes through replaceFile and counts as the run's own, while one made
 * through `file` is written directly and counts as found. Termination arrives as a thrown
 * cli::ExitRequest, which statusOfExit turns into a number so that the test process lives on. The
 * later cases need no directory and drive the failure handlers, runAction and runProgramEntry with
 * hand-made exceptions, options and HOME values. Standard error is captured before the call under
 * test and read back after it.
 */
#include "common/top_level.hpp"

#include "common/exception.hpp"
#include "common/file_io.hpp"
#include "common/io_failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vornale::common {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh directory with files made on demand, removed afterwards.
class ErrorExit : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the test name does the
    // same for tests within one process.
    dir_ = fs::temp_directory_path() /
           ("vornale-top-level-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by a crashed process with the same id would upset the tests that count
    // directory entries.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file that was there before the run (when `create`).
  std::string file(const std::string& name, bool create = true) const {
    const fs::path p = dir_ / name;
    // A plain stream bypasses replaceFile, so the run has no record of creating this file. The "x"
    // is what later checks compare with. With `create` false the disk is not touched and the
    // caller gets the name of an absent file.
    if (create)
      std::ofstream(p) << "x";
    return p.string();
  }
  // A file that a commit of the run created.
  std::string created(const std::string& name) const {
    const fs::path p = dir_ / name;
    // Going through replaceFile on a name that is still free is what makes the file count as
    // created by the run.
    replaceFile(p.string(), "new");
    return p.string();
  }

  fs::path dir_;
};

// Gives the status that `f` asked to exit with, or -1 when it returned normally, which cannot be
// confused with the statuses 1 and 2 expected here. Other exceptions pass through and fail the
// calling test.
int statusOfExit(const std::function<void()>& f) {
  try {
    f();
  } catch (const cli::ExitRequest& request) {
    return request.status;
  }
  return -1;
}

TEST_F(ErrorExit, ExitOnErrorsReportsEachMessageOnceAndRemovesTheOutputsTheRunCreated) {
  const std::string out1 = created("a.o"), out2 = created("a.lst"), missing = file("gone", false);
  const std::string earlier = file("a.mod");
  // The list mixes two files the run created, a name with no file behind it and a file that was
  // there before. The absent name must not stop the removal of `out2`, which comes after it.
  const TerminationSupport t = terminationSupport({out1, missing, earlier, out2}, {});
  ::testing::internal::CaptureStderr();
  // The messages m1, m2, m1 come out as m1, m2: a repeat is dropped and the order of first
  // appearance is kept, with the closing line last.
  EXPECT_EQ(statusOfExit([&] { t.exitOnErrors({"m1", "m2", "m1"}); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "m1\nm2\nTerminating due to errors\n");
  EXPECT_FALSE(fs::exists(out1));
  EXPECT_FALSE(fs::exists(out2));
  EXPECT_EQ(readFileBytes(earlier), "x");
}

TEST_F(ErrorExit, NoErrorsNoExit) {
  const std::string out = file("a.o");
  ::testing::internal::CaptureStderr();
  // With no messages exitOnErrors simply returns, without even the closing line. An exit request
  // here would escape the test body and fail it.
  terminationSupport({out}, {}).exitOnErrors({});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(ErrorExit, EmptyMessageListTerminatesAsAnErrorRunDoes) {
  const std::string out = created("a.o");
  const TerminationSupport t = terminationSupport({out}, {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(statusOfExit([&] {
              // std::unexpect without further arguments holds an error that is an empty vector.
              // Being in the error state decides, not the number of messages, so this terminates
              // although exitOnErrors with an empty list does not.
              t.exitOnMessages(std::expected<int, std::vector<std::string>>(std::unexpect));
            }),
            1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Terminating due to errors\n");
  EXPECT_FALSE(fs::exists(out));
  // A result in the value state is handed back as it is, by the same object that terminated a
  // moment ago.
  EXPECT_EQ(t.exitOnMessages(std::expected<int, std::vector<std::string>>(7)), 7);
  EXPECT_EQ(t.exitOnMessage(std::expected<int, std::string>(8)), 8);
}

TEST_F(ErrorExit, ExitOnMessageReportsAndTerminates) {
  const std::string out = created("a.o");
  const TerminationSupport t = terminationSupport({out}, {});
  ::testing::internal::CaptureStderr();
  // The single-message form prints its one string as a line before the closing line and removes
  // outputs like the list forms.
  EXPECT_EQ(statusOfExit(
                [&] { t.exitOnMessage(std::expected<int, std::string>(std::unexpected("bad"))); }),
            1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad\nTerminating due to errors\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, RemovalSkipsDirectoriesAndInputs) {
  const std::string source = created("a.s");
  const fs::path link = dir_ / "alias.s";
  fs::create_symlink(source, link);
  const std::string subdir = (dir_ / "sub").string();
  fs::create_directory(subdir);
  // `source` counts as created by the run, so its place in the second list is what saves it. The
  // directory and the absent name must be passed over without an exception.
  removeOutputFiles({subdir, source, link.string(), file("nothing", false)}, {source});
  EXPECT_TRUE(fs::is_directory(subdir));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_TRUE(fs::exists(link));
}

// A failed run leaves what it found: a file that was there before it stays,
// also when a commit of the run replaced it, and so does a file that took
// the name of one the run created.
TEST_F(ErrorExit, RemovalTakesOnlyTheFilesTheRunCreated) {
  const std::string untouched = file("untouched");
  const std::string replaced = file("replaced");
  // The new content stays, but because the name was taken before, the file is still classed as
  // found and must survive the removal.
  replaceFile(replaced, "new");
  const std::string made = created("made");
  const std::string takenOver = created("taken");
  // Deleting and rewriting puts a different file under a recorded name. A record kept by path
  // alone would delete that file too.
  fs::remove(takenOver);
  std::ofstream(takenOver) << "someone else's";
  // A link that was there, to a file the run created: the file goes, the
  // link stays as it was.
  const fs::path link = dir_ / "link";
  // The link dangles at first. replaceFile follows it and creates `target` beside it, instead of
  // putting a regular file in the link's place.
  fs::create_symlink("target", link);
  replaceFile(link.string(), "new");
  removeOutputFiles({untouched, replaced, made, takenOver, link.string()}, {});
  EXPECT_EQ(readFileBytes(untouched), "x");
  EXPECT_EQ(readFileBytes(replaced), "new");
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(readFileBytes(takenOver), "someone else's");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(dir_ / "target"));
}

TEST_F(ErrorExit, RemovalLeavesAFifoAlone) {
  const std::string fifo = (dir_ / "out.mod").string();
  // An assertion rather than an expectation: without the FIFO the rest of the test would prove
  // nothing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  removeOutputFiles({fifo}, {});
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(ErrorExit, TerminationAsksForItsOutputFilesAfterTheLine) {
  const std::string out = created("a.mod");
  // The output list is given as a callable that is evaluated at termination. Its "asked" shows up
  // after the closing line, so the list was computed neither in the constructor nor before the
  // message.
  const TerminationSupport t(
      [&] {
        std::cerr << "asked\n";
        return std::vector<std::string>{out};
      },
      {});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(statusOfExit([&] { t.terminateNow(); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Terminating due to errors\nasked\n");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, GuardWithUnknownOutputsRemovesNothingAndRaisesTheFirstFailure) {
  const std::string out = created("a.mod");
  // Asking for the outputs fails in itself. The guard must then drop this logic_error, delete
  // nothing and let the action's own exception through. A logic_error is no runtime_error, so if
  // it won it would miss the handler below and fail the test.
  const OutputFileList unknown = []() -> std::vector<std::string> {
    throw std::logic_error("no plan");
  };
  try {
    guardOutputfiles(unknown, {}, []() -> int { throw std::runtime_error("placement"); });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "placement");
  }
  EXPECT_TRUE(fs::exists(out));
  // Once the list can be computed, the same kind of failure does delete the file.
  const OutputFileList known = [&] { return std::vector<std::string>{out}; };
  EXPECT_THROW(guardOutputfiles(known, {}, []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, OutputNamedLikeAnInputIsRefused) {
  const std::string source = file("a.s");
  const fs::path link = dir_ / "alias.s";
  // A hard link has another path but is the same file, so comparing names is not enough to notice
  // the clash.
  fs::create_hard_link(source, link);
  // An output that does not exist yet cannot be the input and is accepted.
  EXPECT_NO_THROW(refuseOutputsNamingInputs({file("a.o", false)}, {source}));
  try {
    refuseOutputsNamingInputs({link.string()}, {source});
    ADD_FAILURE() << "accepted";
  } catch (const MyException& e) {
    EXPECT_EQ(std::string(e.what()), "fatal error: output file `" + link.string() +
                                         "' would overwrite the input file `" + source + "'");
  }
  // Equal names are refused too, without the test having made a file called `x.s`.
  EXPECT_THROW(refuseOutputsNamingInputs({"x.s"}, {"x.s"}), MyException);
}

TEST_F(ErrorExit, OutputNamedLikeAnotherOutputIsRefused) {
  const std::string mapping = file("mapping.asm", false);
  EXPECT_NO_THROW(refuseOutputNamingOutputs(file("sig.asm", false), {mapping}));
  try {
    // Neither file exists yet, so there is no identity on disk to compare: the "." component has
    // to be resolved away. The message still quotes both names as they were given.
    refuseOutputNamingOutputs((dir_ / "." / "mapping.asm").string(), {mapping});
    ADD_FAILURE() << "accepted";
  } catch (const MyException& e) {
    EXPECT_EQ(std::string(e.what()), "fatal error: output file `" +
                                         (dir_ / "." / "mapping.asm").string() +
                                         "' would overwrite the output file `" + mapping + "'");
  }
  const std::string source = file("a.s");
  // Here both names exist and differ in text, and the shared file behind them gives the clash
  // away.
  fs::create_hard_link(source, dir_ / "b.s");
  EXPECT_THROW(refuseOutputNamingOutputs((dir_ / "b.s").string(), {source}), MyException);
}

// Files still to be written are one file when their paths resolve alike:
// a relative name and an absolute one, dot components (also through a
// directory that does not exist) and a linked directory.
TEST_F(ErrorExit, FilesStillToBeWrittenAreOneFileWhenTheirPathsResolveAlike) {
  const std::string target = (dir_ / "out.log").string();
  fs::create_directory_symlink(dir_, dir_ / "link");
  // Relative to the current directory, so the name holds as long as the process does not change
  // it. The assertion below makes sure that the first row really tests a relative name.
  const std::string relative = fs::relative(target).string();
  ASSERT_FALSE(relative.starts_with('/'));
  const struct {
    std::string name;
    // Whether `name` and `target` are expected to be one file. The empty name matches nothing.
    bool one;
  } rows[] = {
      {relative, true},
      {(dir_ / "." / "out.log").string(), true},
      {(dir_ / "none" / ".." / "out.log").string(), true},
      {(dir_ / "link" / "out.log").string(), true},
      {(dir_ / "link" / "none" / ".." / "out.log").string(), true},
      {(dir_ / "other.log").string(), false},
      {(dir_ / "link" / "other.log").string(), false},
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Checked in both argument orders, since the answer must not depend on which name comes first.
    EXPECT_EQ(namesOneFile(row.name, target), row.one);
    EXPECT_EQ(namesOneFile(target, row.name), row.one);
  }
  // The target was absent throughout, so the answers above came from resolving paths and not from
  // comparing existing files.
  ASSERT_FALSE(fs::exists(target));
}

// A link names the file that writing it writes, the end of its chain of
// links, whether that file is there yet or not: a link beside it, one in
// another directory with a target relative to its own, one with an
// absolute target, a chain of two through another directory. A link to
// another file, a link that loops and a link that names a file through a
// missing directory name no other file.
TEST_F(ErrorExit, ALinkNamesTheFileItsChainOfLinksEndsAtWhetherItIsThereOrNot) {
  const fs::path target = dir_ / "x.o";
  fs::create_directory(dir_ / "d");
  fs::create_symlink("x.o", dir_ / "beside");
  fs::create_symlink("../x.o", dir_ / "d" / "up");
  fs::create_symlink(target, dir_ / "d" / "absolute");
  fs::create_symlink("../beside", dir_ / "d" / "second");
  // Followed step by step: `chain` leads to `d/second`, whose "../beside" is read from within `d`
  // and gives `beside`, which leads to `x.o`. Reading a target from the working directory instead
  // would break the chain.
  fs::create_symlink("d/second", dir_ / "chain");
  fs::create_symlink("y.o", dir_ / "other");
  // Points at itself, so following it must come to an end without a result.
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_symlink("none/x.o", dir_ / "missing");
  const struct {
    std::string name;
    bool one;
  } rows[] = {
      {(dir_ / "beside").string(), true},         {(dir_ / "d" / "up").string(), true},
      {(dir_ / "d" / "absolute").string(), true}, {(dir_ / "chain").string(), true},
      {(dir_ / "other").string(), false},         {(dir_ / "loop").string(), false},
      {(dir_ / "missing").string(), false},
  };
  // The absent case has to run first, as the second pass creates the target and leaves it there.
  // The expected answers are the same in both.
  for (const bool there : {false, true}) {
    if (there)
      std::ofstream(target) << "earlier\n";
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name + (there ? ", the file there" : ", the file not there yet"));
      EXPECT_EQ(namesOneFile(row.name, target.string()), row.one);
      EXPECT_EQ(namesOneFile(target.string(), row.name), row.one);
      EXPECT_EQ(namesOneFile(fs::relative(target).string(), row.name), row.one);
    }
  }
  // Two links are one file when their chains meet, even though neither argument is the target's
  // own name.
  EXPECT_TRUE(namesOneFile((dir_ / "chain").string(), (dir_ / "d" / "up").string()));
}

TEST_F(ErrorExit, StagedFilesReplaceTheirTargetsOnlyOnCommit) {
  const std::string kept = file("kept");
  const std::string fresh = file("fresh", false);
  {
    // Leaving this block destroys the staged files without a commit.
    StagedFiles staged;
    staged.stage(kept, "new");
    staged.stage(fresh, "");
    // Staging leaves the target's old content readable and does not make the new name appear.
    EXPECT_EQ(readFileBytes(kept), "x");
    EXPECT_FALSE(fs::exists(fresh));
  }
  // Dropped without a commit: the old file as it was, no temporary left.
  EXPECT_EQ(readFileBytes(kept), "x");
  // The one entry is `kept`. A temporary left behind would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  StagedFiles staged;
  staged.stage(kept, "new");
  // Empty content is still a file to write: after the commit `fresh` exists with no bytes in it.
  staged.stage(fresh, "");
  staged.commit();
  EXPECT_EQ(readFileBytes(kept), "new");
  EXPECT_EQ(readFileBytes(fresh), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(ErrorExit, StagedFilesRenameNothingWhenATargetBecameADirectory) {
  const std::string first = file("first", false);
  const std::string blocked = (dir_ / "blocked").string();
  const std::string last = file("last", false);
  {
    StagedFiles staged;
    staged.stage(first, "1");
    // Nothing is in the way at this point, so staging succeeds and the obstacle first matters in
    // the commit.
    staged.stage(blocked, "2");
    staged.stage(last, "3");
    // A directory in the way is found before the first rename.
    fs::create_directory(blocked);
    fs::create_directory(blocked + "/inside");
    // `first` stands before the blocked target and would already be in place if the commit checked
    // and renamed one file at a time.
    EXPECT_THROW(staged.commit(), IOFailure);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(last));
  // The one entry is the `blocked` directory, so the temporaries of the three staged files went
  // with the object.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ErrorExit, GuardRemovesOutputsOnFailureOnly) {
  const std::string out = created("a.o");
  // A normal return passes the action's result through and keeps the output.
  EXPECT_EQ(guardOutputfiles({out}, {}, [] { return 5; }), 5);
  // A request to exit is not a failure to the guard: it goes through with its status 2 and the
  // file stays, although the run created it.
  EXPECT_EQ(statusOfExit(
                [&] { guardOutputfiles({out}, {}, []() -> int { throw cli::ExitRequest{2}; }); }),
            2);
  EXPECT_TRUE(fs::exists(out));
  // Other exceptions also reach the caller unchanged, but the output is deleted on the way.
  EXPECT_THROW(guardOutputfiles({out}, {}, []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ErrorExit, SilentRemovalOfFilesOnly) {
  const std::string out = file("a.o");
  // Unlike removeOutputFiles, this deletes a file that was not created through replaceFile.
  silentRemoveFile(out);
  EXPECT_FALSE(fs::exists(out));
  // The file is already gone, and that must not raise anything.
  EXPECT_NO_THROW(silentRemoveFile(out));
  silentRemoveFile(dir_.string());
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST(FailureHandlers, ReportByKind) {
  struct Case {
    // An exception_ptr lets one table hold exceptions of unrelated types.
    std::exception_ptr failure;
    std::string report;
  };
  // The kind of exception picks the wording. The first three reports finish with the closing line,
  // while a plain standard exception gets the "internal error" prefix and no closing line. The
  // status is 1 in each case.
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
  // These two kinds are thrown on instead of being turned into a status here; runProgramEntry
  // gives them one.
  EXPECT_THROW(top_level_detail::handleFailure(std::make_exception_ptr(cli::ExitRequest{2})),
               cli::ExitRequest);
  EXPECT_THROW(top_level_detail::handleFailure(std::make_exception_ptr(ProgramError("toEnum"))),
               ProgramError);
}

// The options and configuration templates need a core type, and a single enumerator is enough for
// these tests.
enum class TestCore : std::uint8_t { Plain };
using TestOptions = options::Options<TestCore>;

// Runs the action part of the top level with HOME set as given.
int actionStatus(std::function<int(const TestOptions&, const Configuration<TestCore>&)> action,
                 const char* home, TestOptions parsed = options::defaultOptions(TestCore::Plain)) {
  const char* saved = std::getenv("HOME");
  // Copied into a string because the pointer from getenv may no longer be valid once setenv has
  // changed the variable.
  const std::optional<std::string> restore =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  if (home)
    setenv("HOME", home, 1);
  else
    unsetenv("HOME");
  auto configuration = configurationAt<TestCore>(
      {},
      newToolArch({translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"}, Tool::Assembler,
                  "gorvel"),
      {}, "/opt/t/bin/gorvel", "/work");
  // Stores the output file in includeDir, so an action can tell from the configuration which
  // options this hook received. Without an output file it stores "none".
  configuration.updateConfiguration = [](const TestOptions& o, const Configuration<TestCore>& c) {
    Configuration<TestCore> updated = c;
    updated.includeDir = o._optOutputFile.value_or("none");
    return updated;
  };
  // The number of include paths stands in for a real target. `run` receives it as `includes` and
  // compares it with the options it was given, which ties the two callbacks to the same list.
  auto target = [](const TestOptions& o) { return o._optInclude.size(); };
  auto run = [&](const TestOptions& o, const Configuration<TestCore>& c, std::size_t includes,
                 const std::vector<std::string>&) {
    EXPECT_EQ(includes, o._optInclude.size());
    return action(o, c);
  };
  const int status = top_level_detail::runAction(std::move(parsed), {}, target, run, configuration);
  if (restore)
    setenv("HOME", restore->c_str(), 1);
  else
    unsetenv("HOME");
  return status;
}

TEST(TopLevelAction, ResultZeroIsSuccessAnythingElseFailure) {
  EXPECT_EQ(actionStatus([](const auto&, const auto&) { return 0; }, "/home/ann"), 0);
  // Status 3 from the action does not come out as 3: a nonzero result is reduced to 1.
  EXPECT_EQ(actionStatus([](const auto&, const auto&) { return 3; }, "/home/ann"), 1);
}

TEST(TopLevelAction, ActionSeesExpandedOptionsAndTheUpdatedConfiguration) {
  TestOptions parsed = options::defaultOptions(TestCore::Plain);
  parsed._optOutputFile = "~/a.o";
  parsed._optInclude = {"~/inc"};
  // With HOME at /home/ann, "~/a.o" becomes "/home/ann/a.o". Finding that value in includeDir as
  // well shows that the paths are expanded before the configuration is updated.
  actionStatus(
      [](const TestOptions& o, const Configuration<TestCore>& c) {
        EXPECT_EQ(o._optOutputFile, "/home/ann/a.o");
        EXPECT_EQ(o._optInclude, std::vector<std::string>{"/home/ann/inc"});
        EXPECT_EQ(c.includeDir, "/home/ann/a.o");
        return 0;
      },
      "/home/ann", parsed);
}

TEST(TopLevelAction, WithoutHomePathsStayAsWritten) {
  TestOptions parsed = options::defaultOptions(TestCore::Plain);
  parsed._optOutputFile = "~/a.o";
  // Covers HOME unset and HOME empty, which must both leave the tilde alone. The cast gives the
  // two list elements one type, as nullptr and a string literal have none in common to deduce.
  for (const char* home : {static_cast<const char*>(nullptr), ""})
    EXPECT_EQ(actionStatus(
                  [](const TestOptions& o, const auto&) {
                    EXPECT_EQ(o._optOutputFile, "~/a.o");
                    return 0;
                  },
                  home, parsed),
              0);
}

TEST(ProgramEntry, EndsWithTheRequestedStatusOrReportsTheFailure) {
  // The requested status becomes the return value, so the program ends by returning from its
  // entry.
  EXPECT_EQ(runProgramEntry([]() -> int { throw cli::ExitRequest{2}; }), 2);
  EXPECT_EQ(runProgramEntry([] { return 0; }), 0);
  ::testing::internal::CaptureStderr();
  // A ProgramError prints its bare text, with no prefix and no closing line, and yields 1.
  EXPECT_EQ(runProgramEntry([]() -> int { throw ProgramError("succ{Tool}: tried"); }), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "succ{Tool}: tried\n");
}

TEST(IOFailureText, NamesFileOperationKindAndDetail) {
  // Without a file name the text starts at the operation. The kind derived from errno follows,
  // then the system's own wording in parentheses.
  EXPECT_STREQ(IOFailure(std::nullopt, "getCurrentDirectory", EACCES).what(),
               "getCurrentDirectory: permission denied (Permission denied)");
  EXPECT_EQ(ioFailureKind(EEXIST), "already exists");
}

} // namespace
} // namespace vornale::common
