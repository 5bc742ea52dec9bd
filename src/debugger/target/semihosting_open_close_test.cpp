/*
 * Drives the semihosting handler's open and close requests against a simulated core and a scratch
 * host directory, checking three things after each request: the value stored in the argument
 * block, the number of table entries, and the files on disk. A test places a request block, serves
 * it through the handler, and reads the result back at a fixed unit offset. Faults planted through
 * the shared fixture make chosen reads or writes fail, which shows what has already happened by
 * that point. The table counts two entries before any open, so the first opened file gets
 * descriptor 2.
 */
#include "debugger/target/semihosting_open_close.hpp"

#include "common/io_failure.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/semihosting_handler_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace semihosting_open_close_test {
namespace {

namespace fs = std::filesystem;
using semihosting_fixture::blockInt;
using semihosting_fixture::placeRequest;
using semihosting_fixture::placeString;
using semihosting_fixture::semiBlockAddress;
using semihosting_fixture::semiBufferAddress;

// The open block: path (2 units), oflag, va, result (4 units each).
constexpr std::uint64_t oflagOffset = 2;
// Follows from the layout: path takes units 0 and 1, oflag 2 to 5, va 6 to 9, so the result starts
// at 10.
constexpr std::uint64_t vaOffset = 6;
constexpr std::uint64_t openResultOffset = 10;
// A close block is only fd (4 units) and result, so the result follows at 4.
constexpr std::uint64_t closeResultOffset = 4;

class SemiHostingOpenCloseTest : public semihosting_fixture::HandlerTest {
protected:
  // Every path below the scratch directory, except those in the root.
  std::set<std::string> outsideRoot() const {
    // Compared before and after a test, this set shows any file that was created or removed beyond
    // the root.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(scratch_)) {
      const std::string path = entry.path().string();
      if (!path.starts_with(root().string()))
        paths.insert(path);
    }
    return paths;
  }
};

// Flag 0 on a missing name stores -5 and leaves the table at its two initial entries. Flags 2, 3
// and 0x10 each create the file, and every row uses its own name so that no row finds a file made
// by an earlier one.
TEST_F(SemiHostingOpenCloseTest, AMissingFileOpensOnlyForWriting) {
  const SemiHosting semi = handler();
  EXPECT_EQ(open(semi, "new.txt", 0), -5);
  EXPECT_EQ(entries(), 2u);
  EXPECT_FALSE(fs::exists(root() / "new.txt"));
  for (const std::int64_t flags : {2, 3, 0x10}) {
    EXPECT_GE(open(semi, "new" + std::to_string(flags), flags), 2) << flags;
    EXPECT_TRUE(fs::is_regular_file(root() / ("new" + std::to_string(flags)))) << flags;
  }
}

TEST_F(SemiHostingOpenCloseTest, AnOpenPastTheCapStoresTooManyFilesAndOpensNothing) {
  const SemiHosting semi = handler();
  // Opening the same name again takes a new entry each time, so the cap counts opens and not
  // distinct files. Descriptors run from 2 to maxHostFiles + 1.
  for (std::size_t held = 0; held < maxHostFiles; ++held)
    EXPECT_EQ(open(semi, "held.txt", 2), static_cast<std::int64_t>(held) + 2);
  EXPECT_EQ(open(semi, "held.txt", 2), -24);
  // A name not on disk yet shows that the cap is checked before the host open: flag 2 would
  // otherwise have created other.txt.
  EXPECT_EQ(open(semi, "other.txt", 2), -24);
  EXPECT_FALSE(fs::exists(root() / "other.txt"));
  EXPECT_EQ(entries(), maxHostFiles + 2);
  // A close frees a place.
  ASSERT_TRUE(request(semi, 4, {5, 0}));
  EXPECT_EQ(blockInt(core_, closeResultOffset), 0);
  // The freed number 5 is not handed out again. The next descriptor continues after the highest
  // one given so far, which is maxHostFiles + 2.
  EXPECT_EQ(open(semi, "other.txt", 2), static_cast<std::int64_t>(maxHostFiles) + 2);
}

TEST_F(SemiHostingOpenCloseTest, ARootWithOrWithoutItsSlashIsOneDirectory) {
  fs::create_directory(root() / "dir");
  const SemiHosting plain = handlerUnder((root() / "dir").string());
  // The trailing slash is the only difference between the two roots, so a file written through one
  // handler must be readable through the other.
  const SemiHosting slashed = handlerUnder((root() / "dir").string() + "/");
  const std::int64_t written = open(plain, "a.txt", 2);
  // The data goes 0x40 units past semiBufferAddress, apart from where path strings are placed.
  placeString(core_, semiBufferAddress + 0x40, "x");
  ASSERT_TRUE(request(plain, 7, {written, semiBufferAddress + 0x40, 1, 0}));
  const std::int64_t read = open(slashed, "a.txt", 0);
  ASSERT_TRUE(request(slashed, 6, {read, semiBufferAddress + 0x40, 5, 0}));
  // The read asks for 5 characters and the file holds one, so 1 is stored. The result is at 10
  // here too: fd takes 4 units, buf 2 and count 4.
  EXPECT_EQ(blockInt(core_, 10), 1);
  EXPECT_EQ(contents(root() / "dir" / "a.txt"), "x");
}

TEST_F(SemiHostingOpenCloseTest, NothingOpensUnderARootThatDoesNotExist) {
  const SemiHosting semi = handlerUnder((root() / "missing").string());
  // These include the flags that create a file in an existing root; the missing directory itself
  // must not be made for them.
  for (const std::int64_t flags : {0, 2, 3, 0x10})
    EXPECT_EQ(open(semi, "a.txt", flags), -5) << flags;
  EXPECT_EQ(entries(), 2u);
  EXPECT_FALSE(fs::exists(root() / "missing"));
}

TEST_F(SemiHostingOpenCloseTest, AnIntegerPathStoresBadAddressAndReadsNoMore) {
  const SemiHosting semi = handler({.openPathAsInteger = true});
  // The 99 in the result member is a marker: finding -14 there proves that the handler stored it.
  placeRequest(core_, 3, {semiBufferAddress, 2, 0, 99});
  // Forgets reads made so far, so the loop below looks only at those of serve.
  faults_->reads.clear();
  const Outcome outcome = semi.serve(core_);
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(blockInt(core_, openResultOffset), -14);
  EXPECT_EQ(entries(), 2u);
  // With the path refused, neither oflag nor va may be fetched. The request asks for flag 2, so a
  // handler that went on could have created a file.
  for (const std::uint64_t at : faults_->reads) {
    EXPECT_NE(at, semiBlockAddress + oflagOffset);
    EXPECT_NE(at, semiBlockAddress + vaOffset);
  }
}

TEST_F(SemiHostingOpenCloseTest, AFailingReadOfTheModeArgumentEndsTheStop) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "a.txt");
  placeRequest(core_, 3, {semiBufferAddress, 2, 0, 99});
  // Covers exactly the 4 units of va; path and oflag stay readable, so the failure comes from the
  // third argument.
  faults_->failingReads = {{semiBlockAddress + vaOffset, 4}};
  const Outcome outcome = semi.serve(core_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "planted read failure");
  EXPECT_EQ(entries(), 2u);
  // The arguments are all read before the host is touched; otherwise flag 2 would have left a.txt
  // behind.
  EXPECT_FALSE(fs::exists(root() / "a.txt"));
}

// A path that cannot be read as a string fails to the program as a failed
// host open does, whatever the result member held, and the stop ends with
// the reason. A fresh calculator's data memory holds no characters, so a
// path at 0 there is one.
TEST_F(SemiHostingOpenCloseTest, AnUnreadablePathStoresIOErrorAndSaysWhy) {
  using Form = semihosting_fixture::MemoryFaults::Form;
  // A register the program never wrote holds no character.
  const std::uint64_t unwritten = semiBufferAddress + 0x80;
  // The expected message quotes the unit in decimal, so the value is taken from the core instead
  // of being written down here.
  const std::uint64_t fresh = semihosting_fixture::dataUnits(core_, unwritten, 1).front();
  // Precondition of the first row: a value up to 0x10FFFF could pass as a character and the row
  // would test something else.
  ASSERT_GT(fresh, 0x10FFFFu);
  const std::string atUnwritten = nut::testing::plainDebuggerConfig().showFullAddress(
      kernel::interaction::Interpreter::Console, nut::testing::dataAt(unwritten));
  const struct {
    const char* row;
    std::uint64_t path;
    // Outcome makes the read return an error, Thrown makes it raise an I/O failure; both must
    // reach the program as -5 and the stop as text.
    std::vector<semihosting_fixture::MemoryFaults::Range> failingReads;
    std::string reason;
  } cases[] = {
      {"no character",
       unwritten,
       {},
       "semi-hosted string at " + atUnwritten + " holds the unit " + std::to_string(fresh) +
           ", which is no character"},
      {"failed read",
       semiBufferAddress,
       {{semiBufferAddress, 1, Form::Outcome}},
       "planted read failure"},
      {"raised read",
       semiBufferAddress,
       {{semiBufferAddress, 1, Form::Thrown}},
       common::IOFailure(std::nullopt, "read", EIO).what()},
  };
  const SemiHosting semi = handler();
  for (const auto& row : cases) {
    faults_->failingReads = row.failingReads;
    const Outcome outcome = request(semi, 3, {static_cast<std::int64_t>(row.path), 2, 0, 0});
    ASSERT_FALSE(outcome) << row.row;
    EXPECT_EQ(outcome.error(), row.reason) << row.row;
    EXPECT_EQ(blockInt(core_, openResultOffset), -5) << row.row;
    EXPECT_EQ(entries(), 2u) << row.row;
  }
  EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(SemiHostingOpenCloseTest, AFailingStoreKeepsTheOpenedEntryAndTheClosing) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "a.txt");
  placeRequest(core_, 3, {semiBufferAddress, 2, 0, 99});
  faults_->failingWrites = {{semiBlockAddress + openResultOffset, 4}};
  const Outcome opened = semi.serve(core_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "planted write failure");
  ASSERT_EQ(entries(), 3u);
  // The handle is fetched while the entry still exists, because the close removes the entry and
  // the test then asks whether the file is open.
  const HostHandle file =
      cell_->with([](const SemiHostingState& s) { return s._fileDescriptors.at(2)->getHandle; });

  // Replaces the planted range, so the close can read its fd and fails only when storing its
  // result. By then the entry is gone and the host file closed.
  faults_->failingWrites = {{semiBlockAddress + closeResultOffset, 4}};
  placeRequest(core_, 4, {2, 99});
  const Outcome closed = semi.serve(core_);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "planted write failure");
  EXPECT_EQ(entries(), 2u);
  EXPECT_FALSE(file->isOpen());
}

TEST_F(SemiHostingOpenCloseTest, NamesResolveInsideTheRoot) {
  fs::create_directory(root() / "x");
  // Followed by the host, this link would climb out of the root. The handler stops the climb at
  // the root, so the target becomes root/outside.
  fs::create_symlink("../../outside", root() / "up");
  // An absolute target outside names the same path below the root.
  const fs::path outside = scratch_ / "elsewhere" / "target.txt";
  fs::create_symlink(outside, root() / "absolute");
  // The link's target is looked up below the root, so its parent directories must exist there for
  // the open to create the file.
  fs::create_directories(root() / outside.relative_path().parent_path());
  // Taken after the links and directories are in place, so any later difference comes from the
  // opens.
  const std::set<std::string> before = outsideRoot();
  const SemiHosting semi = handler();
  const struct {
    std::string path;
    fs::path opens;
  } cases[] = {{"/a.txt", root() / "a.txt"},        {"../a.txt", root() / "a.txt"},
               {"x/../../a.txt", root() / "a.txt"}, {"absolute", root() / outside.relative_path()},
               {"up", root() / "outside"},          {"a\"b", root() / "a\"b"}};
  // Each row writes its own path as the contents, which ties the file found to the row. The first
  // three rows share a.txt and write 6, 8 and 13 characters, so no longer earlier text can leave a
  // tail.
  for (const auto& row : cases) {
    const std::int64_t fd = open(semi, row.path, 2);
    ASSERT_GE(fd, 2) << row.path;
    placeString(core_, semiBufferAddress + 0x40, row.path);
    ASSERT_TRUE(request(
        semi, 7, {fd, semiBufferAddress + 0x40, static_cast<std::int64_t>(row.path.size()), 0}));
    EXPECT_EQ(contents(row.opens), row.path) << row.path;
  }
  EXPECT_EQ(outsideRoot(), before);
}

// Each unit of a path is a character of the host file's name, in UTF-8; a
// surrogate or a noncharacter refuses the open as any other unit that is no
// character does, and makes no file.
TEST_F(SemiHostingOpenCloseTest, APathNamesItsFileByItsOwnCharacters) {
  const std::string at = nut::testing::plainDebuggerConfig().showFullAddress(
      kernel::interaction::Interpreter::Console, nut::testing::dataAt(semiBufferAddress));
  const struct {
    const char* row;
    std::vector<std::uint64_t> units;
    // The file made, or the unit refused.
    std::optional<std::string> file;
    // Used only by rows whose file is absent; the message must quote this unit in decimal.
    std::uint64_t refused = 0;
  } cases[] = {
      {"quote", {'a', '"', 'b'}, "a\"b"},
      {"backslash", {'c', '\\', 'd'}, "c\\d"},
      {"tab", {'g', '\t', 'h'}, "g\th"},
      {"DEL", {'d', 0x7F}, "d\x7F"},
      {"U+0085", {'n', 0x85}, "n\xC2\x85"},
      {"U+00E9", {0xE9, 't', 0xE9}, "\xC3\xA9t\xC3\xA9"},
      {"U+1F600", {0x1F600}, "\xF0\x9F\x98\x80"},
      {"U+FFFE", {'a', 0xFFFE}, std::nullopt, 0xFFFE},
      {"U+FFFF", {0xFFFF}, std::nullopt, 0xFFFF},
      {"U+FDD0", {'b', 0xFDD0, 'c'}, std::nullopt, 0xFDD0},
      {"U+10FFFF", {0x10FFFF}, std::nullopt, 0x10FFFF},
      {"high surrogate", {'a', 0xD800}, std::nullopt, 0xD800},
      {"low surrogate", {0xDFFF, 'z'}, std::nullopt, 0xDFFF},
  };
  const SemiHosting semi = handler();
  std::set<std::string> made;
  for (const auto& row : cases) {
    std::vector<std::uint64_t> units = row.units;
    // The rows leave out the terminator, so it is added here; without it the read would run on
    // into whatever follows.
    units.push_back(0);
    semihosting_fixture::setDataUnits(core_, semiBufferAddress, units);
    const Outcome outcome = request(semi, 3, {semiBufferAddress, 2, 0, 0});
    if (row.file) {
      EXPECT_TRUE(outcome) << row.row;
      EXPECT_GE(blockInt(core_, openResultOffset), 2) << row.row;
      made.insert(*row.file);
    } else {
      ASSERT_FALSE(outcome) << row.row;
      EXPECT_EQ(outcome.error(), "semi-hosted string at " + at + " holds the unit " +
                                     std::to_string(row.refused) + ", which is no character")
          << row.row;
      EXPECT_EQ(blockInt(core_, openResultOffset), -5) << row.row;
    }
  }
  // Comparing the whole listing, not just looking for the expected names, also catches a file made
  // by a refused row or under a differently encoded name.
  std::set<std::string> listed;
  for (const auto& entry : fs::directory_iterator(root()))
    listed.insert(entry.path().filename().string());
  EXPECT_EQ(listed, made);
}

} // namespace
} // namespace semihosting_open_close_test
} // namespace vornale::debugger::target
