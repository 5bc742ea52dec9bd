#include "common/file_io.hpp"

#include "common/exception.hpp"
#include "common/io_failure.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornale::common {
namespace {

namespace fs = std::filesystem;

TEST(BaseOutputName, IsTheSourceNameWithItsExtensionReplacedInTheCurrentDirectory) {
  struct Case {
    std::string source;
    std::string object;
  };
  const std::vector<Case> cases = {{"src/prog.s", "prog.o"},
                                   {"prog", "prog.o"},
                                   {"a.b/prog", "prog.o"},
                                   {"dir/x.y.s", "x.y.o"},
                                   {".hidden", ".o"}};
  for (const Case& c : cases)
    EXPECT_EQ(baseOutputName(c.source, "o"), c.object) << c.source;
}

class Commit : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vornale-commit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string file(const std::string& name, const std::string& bytes, fs::perms perms) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    fs::permissions(path(name), perms);
    return path(name);
  }
  std::string fifo(const std::string& name) const {
    EXPECT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    return path(name);
  }

  // Every entry of the directory: the bytes and permission bits of a
  // regular file, the kind of anything else.
  std::map<std::string, std::string> entries() const {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      const fs::file_status status = fs::symlink_status(entry.path());
      if (status.type() == fs::file_type::regular)
        out[name] = readFileBytes(entry.path().string()) + " " +
                    std::to_string(static_cast<int>(status.permissions()));
      else
        out[name] = "kind " + std::to_string(static_cast<int>(status.type()));
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(Commit, AWholeFileIsReadIntoRoomForItsBytes) {
  // Read a piece at a time into a text grown by doubling, a large file
  // would hold up to twice its size.
  const std::string bytes(3 << 20, 'x');
  const Bytes read = readFileBytes(file("large", bytes, fs::perms::owner_read));
  EXPECT_EQ(read, bytes);
  EXPECT_LT(read.capacity(), bytes.size() + 65536);
}

TEST_F(Commit, ReplacedFilesKeepTheirPermissionBitsAndNothingElseIsLeft) {
  const std::string kept =
      file("kept", "old", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string script = file("script", "#!", fs::perms::owner_all);
  StagedFiles staged;
  staged.stage(kept, "new");
  staged.stage(script, "#!/bin/sh");
  staged.stage(path("fresh"), "");
  staged.commit();
  EXPECT_EQ(readFileBytes(kept), "new");
  EXPECT_EQ(fs::status(kept).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(script).permissions(), fs::perms::owner_all);
  EXPECT_EQ(readFileBytes(path("fresh")), "");
  EXPECT_EQ(entries().size(), 3u);
}

// A FIFO that no process reads fails the commit after every rename has
// worked: each backup comes back and each new file goes.
TEST_F(Commit, AFailureAfterTheRenamesRestoresEveryFile) {
  file("a", "earlier a", fs::perms::owner_read | fs::perms::owner_write);
  file("stale", "stale", fs::perms::owner_read);
  fifo("pipe");
  const auto before = entries();
  StagedFiles staged;
  staged.stage(path("a"), "new a");
  staged.stage(path("b"), "new b");
  staged.stageRemoval(path("stale"));
  staged.stage(path("pipe"), "through");
  try {
    staged.commit();
    ADD_FAILURE() << "committed";
  } catch (const MyException& e) {
    EXPECT_EQ(std::string(e.what()),
              "fatal error: " + path("pipe") + ": no process reads this FIFO");
  }
  EXPECT_EQ(entries(), before);
}

TEST_F(Commit, WritesThroughAReadFIFOAndACharacterDevice) {
  const std::string pipe = fifo("pipe");
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StagedFiles staged;
  staged.stage(pipe, "through the pipe");
  staged.stage("/dev/null", "gone");
  staged.commit();
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
  ::close(reader);
  EXPECT_EQ(std::string(buffer), "through the pipe");
  EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::symlink_status("/dev/null").type(), fs::file_type::character);
}

// An output made part by part reaches its file, a FIFO or a device as the
// parts joined, whichever way it is staged.
TEST_F(Commit, AnOutputMadeInPartsIsWrittenWhole) {
  const std::string pipe = fifo("pipe");
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ByteProducer parts = [](const ByteSink& sink) {
    sink("made ");
    sink("");
    sink("in parts");
  };
  StagedFiles staged;
  staged.stage(path("file"), parts);
  staged.stage(pipe, parts);
  staged.stage("/dev/null", parts);
  staged.commit();
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 13);
  ::close(reader);
  EXPECT_EQ(std::string(buffer), "made in parts");
  EXPECT_EQ(readFileBytes(path("file")), "made in parts");
}

// A producer that fails half way leaves the earlier file as it was and no
// temporary file behind.
TEST_F(Commit, AProducerThatFailsLeavesNothing) {
  file("out", "earlier", fs::perms::owner_read | fs::perms::owner_write);
  const auto before = entries();
  StagedFiles staged;
  EXPECT_THROW(staged.stage(path("out"),
                            [](const ByteSink& sink) {
                              sink("half");
                              throw std::runtime_error("stopped");
                            }),
               std::runtime_error);
  EXPECT_EQ(entries(), before);
}

TEST_F(Commit, LinksAreFollowedToTheFileTheyName) {
  fs::create_directory(dir_ / "sub");
  file("sub/real", "old", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("sub/real", dir_ / "link");
  fs::create_symlink("link", dir_ / "chain");
  fs::create_symlink("sub/absent", dir_ / "dangling");
  fs::create_symlink("loop", dir_ / "loop");
  StagedFiles staged;
  staged.stage(path("chain"), "new");
  staged.stage(path("dangling"), "made");
  staged.commit();
  EXPECT_EQ(readFileBytes(path("sub/real")), "new");
  EXPECT_EQ(fs::status(path("sub/real")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readFileBytes(path("sub/absent")), "made");
  for (const char* link : {"link", "chain", "dangling"})
    EXPECT_TRUE(fs::is_symlink(dir_ / link)) << link;
  EXPECT_THROW(staged.stage(path("loop"), "x"), IOFailure);
}

TEST_F(Commit, StagingRefusesWhatCannotBeReplaced) {
  fs::create_directory(dir_ / "dir");
  StagedFiles staged;
  try {
    staged.stage(path("dir"), "x");
    ADD_FAILURE() << "staged a directory";
  } catch (const IOFailure& e) {
    EXPECT_EQ(std::string(e.what()),
              path("dir") + ": openFile: inappropriate type (Is a directory)");
  }
  EXPECT_THROW(staged.stage(path("missing/x"), "x"), IOFailure);
  EXPECT_EQ(entries(),
            (std::map<std::string, std::string>{
                {"dir", "kind " + std::to_string(static_cast<int>(fs::file_type::directory))}}));
}

TEST_F(Commit, RemovalTakesOnlyRegularFiles) {
  file("stale", "stale", fs::perms::owner_read);
  file("kept", "kept", fs::perms::owner_read);
  fs::create_symlink("kept", dir_ / "link");
  fifo("pipe");
  StagedFiles staged;
  for (const char* name : {"stale", "link", "pipe", "absent"})
    staged.stageRemoval(path(name));
  staged.commit();
  EXPECT_FALSE(fs::exists(path("stale")));
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(readFileBytes(path("kept")), "kept");
  EXPECT_EQ(fs::symlink_status(path("pipe")).type(), fs::file_type::fifo);
}

TEST_F(Commit, RegularInputsOnlyAndNeverWaitingForAWriter) {
  file("data", "0123456789", fs::perms::owner_read);
  EXPECT_EQ(readRegularFileBytes(path("data")), "0123456789");
  EXPECT_EQ(readRegularFileBytes(path("data"), 4), "0123");
  fifo("pipe");
  fs::create_directory(dir_ / "dir");
  for (const std::string& name : {path("pipe"), path("dir"), std::string("/dev/null")}) {
    try {
      (void)readRegularFileBytes(name);
      ADD_FAILURE() << name << " was read";
    } catch (const MyException& e) {
      EXPECT_EQ(std::string(e.what()), "fatal error: " + name + ": not a regular file");
    }
  }
  EXPECT_THROW((void)readRegularFileBytes(path("absent")), IOFailure);
}

// The id of a process that has ended: a child that exits at once, waited
// for. A child that stages an output and ends without its clean-up stands
// for a run that was killed.
pid_t endedProcess(const std::function<void()>& before = [] {}) {
  const pid_t child = ::fork();
  if (child == 0) {
    before();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return child;
}

TEST_F(Commit, ACommitRemovesWhatKilledRunsOfTheSameOutputLeft) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  file("out", "old", rw);
  const std::string killed = std::to_string(endedProcess([this] {
    StagedFiles staged;
    staged.stage(path("out"), "lost");
    ::_exit(0);
  }));
  file("out.bak" + killed + ".7", "old", rw);
  // Not leftovers of this output: of another output, of a process that
  // still runs, names of another form, and a directory.
  const std::string running = std::to_string(::getppid());
  const std::vector<std::string> others = {
      "other.tmp" + killed + ".0", "out.tmp" + running + ".0", "out.tmpx.0",
      "out.tmp" + killed + ".0.1", "out.tmp" + killed,         "out.old" + killed + ".0"};
  for (const std::string& name : others)
    file(name, name, rw);
  fs::create_directory(dir_ / ("out.tmp" + killed + ".9"));
  // The killed run's temporary is there.
  ASSERT_EQ(entries().size(), others.size() + 4);

  StagedFiles staged;
  staged.stage(path("out"), "new");
  staged.commit();
  std::map<std::string, std::string> expected;
  const std::string bits = " " + std::to_string(static_cast<int>(rw));
  expected["out"] = "new" + bits;
  for (const std::string& name : others)
    expected[name] = name + bits;
  expected["out.tmp" + killed + ".9"] =
      "kind " + std::to_string(static_cast<int>(fs::file_type::directory));
  EXPECT_EQ(entries(), expected);
}

// A name of the 255 bytes a directory entry holds has its temporaries and
// backups beside it too, within those bytes; what a killed run left for
// another long name with the same beginning is not this output's.
TEST_F(Commit, AnOutputOfTheLongestNameIsCommittedAndItsLeftoversFound) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const std::string longest = std::string(254, 'o') + "1";
  const std::string sibling = std::string(254, 'o') + "2";
  file(longest, "old", rw);
  file(sibling, "other", rw);
  endedProcess([this, &longest, &sibling] {
    StagedFiles staged;
    staged.stage(path(longest), "lost");
    staged.stage(path(sibling), "kept");
    ::_exit(0);
  });
  ASSERT_EQ(entries().size(), 4u);

  StagedFiles staged;
  staged.stage(path(longest), "new");
  staged.commit();
  const std::string bits = " " + std::to_string(static_cast<int>(rw));
  std::map<std::string, std::string> left = entries();
  EXPECT_EQ(left[longest], "new" + bits);
  EXPECT_EQ(left[sibling], "other" + bits);
  left.erase(longest);
  left.erase(sibling);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->second, "kept" + bits);
}

// What killed runs left stays until a commit of the output has worked: a
// run that fails removes no file it did not make.
TEST_F(Commit, LeftoversStayWhenTheCommitDoesNotHappenOrFails) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const std::string leftover = "out.tmp" + std::to_string(endedProcess()) + ".0";
  file(leftover, "partial", rw);
  {
    StagedFiles staged;
    staged.stage(path("out"), "new");
  }
  EXPECT_EQ(readFileBytes(path(leftover)), "partial");
  fifo("pipe");
  StagedFiles staged;
  staged.stage(path("out"), "new");
  staged.stage(path("pipe"), "through");
  EXPECT_THROW(staged.commit(), MyException);
  EXPECT_EQ(readFileBytes(path(leftover)), "partial");
  EXPECT_FALSE(fs::exists(path("out")));
}

// Without the output's name, the backup holds the only copy of the earlier
// output: it stays.
TEST_F(Commit, ABackupBesideAMissingOutputIsKept) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const std::string backup = "out.bak" + std::to_string(endedProcess()) + ".0";
  file(backup, "earlier", rw);
  StagedFiles staged;
  staged.stage(path("out"), "new");
  staged.commit();
  EXPECT_EQ(readFileBytes(path(backup)), "earlier");
  EXPECT_EQ(readFileBytes(path("out")), "new");
}

// Whether an output would replace a file that holds other bytes: only a
// regular file, reached through links, with bytes of its own counts.
TEST_F(Commit, TellsTheOutputsThatWouldReplaceADifferentFile) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  const std::string large(3 * 65536 + 5, 'x');
  file("same", "bytes", rw);
  file("edited", "bytes, edited", rw);
  file("shorter", "byte", rw);
  file("large", large, rw);
  file("target", "other", rw);
  fs::create_symlink("target", dir_ / "link");
  const std::string pipe = fifo("pipe");
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  StagedFiles staged;
  for (const char* name : {"same", "edited", "shorter", "absent", "link"})
    staged.stage(path(name), "bytes");
  staged.stage(path("large"), large.substr(0, large.size() - 1) + "y");
  staged.stage(pipe, "bytes");
  EXPECT_EQ(
      staged.replacedFilesThatDiffer(),
      (std::vector<std::string>{path("edited"), path("shorter"), path("link"), path("large")}));
  ::close(reader);
}

// Replacements of one file that run at once, as sessions saving one state
// file do, all succeed: a replacement that another renames its file over
// while it keeps the earlier one aside takes the newer one instead. The
// file holds one whole output at the end, and nothing is left beside it.
TEST_F(Commit, ReplacementsOfOneFileAtOnceAllSucceed) {
  const std::string target =
      file("shared", "first", fs::perms::owner_read | fs::perms::owner_write);
  constexpr int writers = 4;
  constexpr int rounds = 300;
  std::vector<std::string> failures(writers);
  {
    std::vector<std::jthread> threads;
    for (int writer = 0; writer < writers; ++writer)
      threads.emplace_back([&, writer] {
        for (int round = 0; round < rounds && failures[writer].empty(); ++round)
          try {
            replaceFile(target, "writer " + std::to_string(writer));
          } catch (const std::exception& e) {
            failures[writer] = e.what();
          }
      });
  }
  EXPECT_EQ(failures, std::vector<std::string>(writers));
  EXPECT_TRUE(readFileBytes(target).starts_with("writer ")) << readFileBytes(target);
  EXPECT_EQ(entries().size(), 1u);
}

// Runs `run` in a child process that holds its outputs until they are
// settled and whose SIGUSR1 takes them back, as a program's signals do:
// gives the child's exit status, 3 when the signal took them back, 4 when
// it found them settled.
int heldRunStatus(const std::function<void()>& run) {
  const pid_t child = ::fork();
  if (child == 0) {
    sigset_t undoing;
    sigemptyset(&undoing);
    sigaddset(&undoing, SIGUSR1);
    holdOutputsUntilSettled(undoing);
    struct sigaction handler {};
    handler.sa_handler = [](int) { ::_exit(undoUnsettledOutputs() ? 3 : 4); };
    handler.sa_mask = undoing;
    ::sigaction(SIGUSR1, &handler, nullptr);
    run();
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Until the outputs are settled, a signal takes back every commit and every
// staged output: replaced and removed files come back as they were (the
// file replaced twice too), created ones and temporaries go.
TEST_F(Commit, ASignalBeforeTheOutputsAreSettledTakesBackEveryOne) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  file("replaced", "earlier", rw | fs::perms::group_read);
  file("stale", "stale", rw);
  fifo("pipe");
  const int reader = ::open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  const auto before = entries();
  EXPECT_EQ(heldRunStatus([this] {
              StagedFiles first;
              first.stage(path("replaced"), "first");
              first.stage(path("created"), "created");
              first.stage(path("pipe"), "through");
              first.stageRemoval(path("stale"));
              first.commit();
              StagedFiles second;
              second.stage(path("replaced"), "second");
              second.commit();
              StagedFiles staged;
              staged.stage(path("staged"), "never committed");
              ::raise(SIGUSR1);
            }),
            3);
  EXPECT_EQ(entries(), before);
  ::close(reader);
}

// A signal takes an output back only while its name holds what the commit
// left there: where another run has renamed its own file over it since
// (over a replaced file, a created one, and where a stale one was removed),
// the name keeps that file and the backup goes. So it does where a third
// run renamed its file over the second's: a file made once the run's own
// has lost its name may be given that file's inode number where nothing
// keeps it.
TEST_F(Commit, ASignalLeavesTheFilesThatAnotherRunPlacedOverTheOutputs) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  file("replaced", "earlier", rw);
  file("stale", "stale", rw);
  file("kept", "earlier kept", rw);
  file("twice", "earlier twice", rw);
  const auto placeAnothersFile = [this](const std::string& name, const std::string& whose) {
    file(name + ".another", whose + " run's " + name, fs::perms::owner_read);
    fs::rename(path(name + ".another"), path(name));
  };
  EXPECT_EQ(heldRunStatus([&] {
              StagedFiles staged;
              staged.stage(path("replaced"), "new");
              staged.stage(path("created"), "created");
              staged.stageRemoval(path("stale"));
              staged.stage(path("kept"), "new kept");
              staged.stage(path("twice"), "new twice");
              staged.commit();
              placeAnothersFile("replaced", "another");
              placeAnothersFile("created", "another");
              placeAnothersFile("stale", "another");
              placeAnothersFile("twice", "another");
              placeAnothersFile("twice", "a third");
              ::raise(SIGUSR1);
            }),
            3);
  const std::string readOnly = " " + std::to_string(static_cast<int>(fs::perms::owner_read));
  EXPECT_EQ(entries(), (std::map<std::string, std::string>{
                           {"created", "another run's created" + readOnly},
                           {"kept", "earlier kept " + std::to_string(static_cast<int>(rw))},
                           {"replaced", "another run's replaced" + readOnly},
                           {"stale", "another run's stale" + readOnly},
                           {"twice", "a third run's twice" + readOnly},
                       }));
}

// Once settled, the outputs stay and their backups are gone: a signal
// then changes nothing.
TEST_F(Commit, ASignalAfterTheOutputsAreSettledLeavesThem) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  file("replaced", "earlier", rw | fs::perms::group_read);
  file("stale", "stale", rw);
  EXPECT_EQ(heldRunStatus([this] {
              StagedFiles staged;
              staged.stage(path("replaced"), "new");
              staged.stage(path("created"), "created");
              staged.stageRemoval(path("stale"));
              staged.commit();
              settleOutputs();
              ::raise(SIGUSR1);
            }),
            4);
  std::map<std::string, std::string> left = entries();
  EXPECT_EQ(left["replaced"],
            "new " + std::to_string(static_cast<int>(rw | fs::perms::group_read)));
  EXPECT_TRUE(left["created"].starts_with("created ")) << left["created"];
  EXPECT_EQ(left.size(), 2u);
}

TEST_F(Commit, OnlyAFileThatACommitCreatedCountsAsCreated) {
  const auto rw = fs::perms::owner_read | fs::perms::owner_write;
  file("earlier", "earlier", rw);
  StagedFiles staged;
  staged.stage(path("earlier"), "new");
  staged.stage(path("made"), "new");
  staged.commit();
  EXPECT_FALSE(removeIfCreatedByThisProcess(path("earlier")));
  EXPECT_EQ(readFileBytes(path("earlier")), "new");
  EXPECT_TRUE(removeIfCreatedByThisProcess(path("made")));
  EXPECT_FALSE(fs::exists(path("made")));
  // Once only: a file made later under the name is not the run's.
  file("made", "someone else's", rw);
  EXPECT_FALSE(removeIfCreatedByThisProcess(path("made")));
  EXPECT_FALSE(removeIfCreatedByThisProcess(path("absent")));
}

} // namespace
} // namespace vornale::common
