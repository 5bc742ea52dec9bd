/*
 * Plays the stopped program: a request's numbers are placed in the argument block of a simulated
 * core, the handler serves the stop, and the test looks at what came of it in the block, the host
 * files under a scratch root, the captured output or the state's cell. The fixture holds the core,
 * the cell and the planted memory faults that these steps share. Results are read back by their
 * offset in the block, which depends on the action: 4 for close, 10 for open, read and write, 12
 * for seek. The later tests use threads and promises to show when the cell is held and when it is
 * not.
 */
#include "debugger/target/semihosting_handler.hpp"

#include "debugger/target/semihosting_file_io.hpp"

#include "debugger/kernel/signal.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/semihosting_handler_test_support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target {
namespace semihosting_handler_test {
namespace {

namespace fs = std::filesystem;
using semihosting_fixture::blockInt;
using semihosting_fixture::placeRequest;
using semihosting_fixture::placeString;
using semihosting_fixture::semiBufferAddress;

// A handler over the fixture program with a fresh state and a scratch
// root; the process's current directory is elsewhere.
class SemiHostingHandlerTest : public semihosting_fixture::HandlerTest {};

// --- Creation and decoding -----------------------------------------------------

TEST_F(SemiHostingHandlerTest, WithoutActionTheHandlerIsNotBuilt) {
  auto built = newSemiHosting(std::nullopt, nut::testing::plainDebuggerConfig(), driver_,
                              *semihosting_fixture::semiHostedProgram({.withAction = false}),
                              semihosting_fixture::semiHostedStop(), cell_);
  ASSERT_FALSE(built);
  // The words between the quotes belong to the preparation, so only the two ends of the text are
  // compared.
  EXPECT_TRUE(built.error().starts_with("semi-hosted problem: '")) << built.error();
  EXPECT_TRUE(built.error().ends_with("' (ensure you link with --debug)")) << built.error();
}

TEST_F(SemiHostingHandlerTest, UnservedCodesAnswerTheRefusal) {
  const SemiHosting semi = handler();
  // 0, 1, 10 and 15 are valid codes without a service; 16 and -1 lie just past either end of the
  // range. The refusal has to show the number as it was read, sign included.
  const struct {
    std::int64_t action;
    std::string shown;
  } cases[] = {{0, "0"}, {1, "1"}, {10, "10"}, {15, "15"}, {16, "16"}, {-1, "-1"}};
  for (const auto& row : cases) {
    const Outcome outcome = request(semi, row.action, {});
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "cannot handle semi-hosted action " + row.shown);
  }
}

TEST_F(SemiHostingHandlerTest, MissingFieldsRefuseTheActionAtEveryRequest) {
  // A raise never uses its `result`, yet a block without that member refuses it, since all fields
  // must prepare. The second round shows that the refusal stays the same when the request comes
  // again.
  const SemiHosting raise = handler({.withoutResult = {"raise"}});
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(request(raise, 2, {11}).error(), "cannot handle semi-hosted action 2");
  const SemiHosting noAssert = handler({.withoutAssert = true});
  EXPECT_EQ(request(noAssert, 9, {0, 0}).error(), "cannot handle semi-hosted action 9");
}

TEST_F(SemiHostingHandlerTest, AStructureArgumentIsNoNumber) {
  const SemiHosting semi = handler({.writeFdAsStruct = true});
  // The structure stands in the first field, so the error comes up before the buffer and the count
  // are read. The text quotes the field's own expression.
  EXPECT_EQ(request(semi, 7, {1, 0x100, 1, 0}).error(),
            "semi-hosted argument is not a number: ((struct _Debug_write_arg*)arg)->fd");
}

// --- Raise, exit, assert ----------------------------------------------------------

TEST_F(SemiHostingHandlerTest, RaiseGivesTheSignalAndLeavesResultAlone) {
  const SemiHosting semi = handler();
  // The last two rows have no signal of their own; their number, even a negative one, has to come
  // back inside UnknownSignal.
  const struct {
    std::int64_t signo;
    kernel::Signal signal;
  } cases[] = {{11, kernel::SegmentationViolation{}}, {7, kernel::BusErrorSignal{}},
               {19, kernel::StopInstructionSignal{}}, {2, kernel::Interrupt{}},
               {3, kernel::UnknownSignal{3}},         {-1, kernel::UnknownSignal{-1}}};
  for (const auto& row : cases) {
    const Outcome outcome = request(semi, 2, {row.signo, 1234});
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(std::get<RaiseSignal>(*outcome).signal, row.signal) << row.signo;
    // Offset 4 is `result`, right behind the four units of the signal number. The 1234 placed
    // there must survive, as a raise stores nothing.
    EXPECT_EQ(blockInt(core_, 4), 1234);
  }
}

TEST_F(SemiHostingHandlerTest, ExitAndAssert) {
  const SemiHosting semi = handler();
  const Outcome exit = request(semi, 8, {-1});
  ASSERT_TRUE(exit);
  EXPECT_EQ(std::get<Exit>(*exit).exitCode, -1);

  // File 0 gives no place at all, although a line of 42 stands beside it.
  const Outcome anonymous = request(semi, 9, {0, 42});
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(std::get<Assert>(*anonymous).assertInfo, nullptr);

  placeString(core_, semiBufferAddress, "t\"c");
  const Outcome named = request(semi, 9, {semiBufferAddress, 42});
  ASSERT_TRUE(named) << named.error();
  const auto& info = std::get<Assert>(*named).assertInfo;
  ASSERT_NE(info, nullptr);
  // The quote comes back escaped: three characters in the program's memory, four in the name, with
  // a backslash before the quote.
  EXPECT_EQ(info->assertFilename, "t\\\"c");
  EXPECT_EQ(info->assertLine, 42);
}

// --- Seek, write, read ----------------------------------------------------------

TEST_F(SemiHostingHandlerTest, WritesReachTheOutputAndHostFiles) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "hello");
  ASSERT_TRUE(request(semi, 7, {1, semiBufferAddress, 5, 0}));
  EXPECT_EQ(blockInt(core_, 10), 5);
  EXPECT_EQ(output_, (std::vector<std::string>{"hello"}));
  // 99 stands in the result beforehand, so that a stored 0 can be told from no store. Descriptors
  // 0 and 2 cannot be written here and give -2; counts of -1 and 70000 fall outside 0 to 65536 and
  // give -5; an empty write succeeds with 0.
  const struct {
    std::int64_t fd;
    std::int64_t count;
    std::int64_t result;
  } refused[] = {{0, 5, -2}, {2, 5, -2}, {1, -1, -5}, {1, 70000, -5}, {1, 0, 0}};
  for (const auto& row : refused) {
    ASSERT_TRUE(request(semi, 7, {row.fd, semiBufferAddress, row.count, 99}));
    EXPECT_EQ(blockInt(core_, 10), row.result) << row.fd << " " << row.count;
  }
  // Still the one "hello": neither the refused writes nor the empty one reached the console.
  EXPECT_EQ(output_.size(), 1u);

  // The name is placed 0x40 units further on so that it does not overwrite the "hello" which the
  // next write sends.
  placeString(core_, semiBufferAddress + 0x40, "out.txt");
  ASSERT_TRUE(request(semi, 3, {semiBufferAddress + 0x40, 1 | 2, 0, 0}));
  const std::int64_t fd = blockInt(core_, 10);
  EXPECT_EQ(fd, 2);
  ASSERT_TRUE(request(semi, 7, {fd, semiBufferAddress, 5, 0}));
  EXPECT_EQ(blockInt(core_, 10), 5);
  EXPECT_EQ(contents(root() / "out.txt"), "hello");
}

TEST_F(SemiHostingHandlerTest, ReadsAndSeeksMoveThroughAHostFile) {
  std::ofstream(root() / "ten.txt") << "0123456789";
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "ten.txt");
  ASSERT_TRUE(request(semi, 3, {semiBufferAddress, 0, 0, 0}));
  const std::int64_t fd = blockInt(core_, 10);
  ASSERT_EQ(fd, 2);
  std::string read;
  // The last round asks again at the end of the file and must get 0, not an error. Only the units
  // reported are collected, so leftovers of an earlier round in the buffer would not be counted.
  for (const std::int64_t expected : {4, 4, 2, 0}) {
    ASSERT_TRUE(request(semi, 6, {fd, semiBufferAddress + 0x20, 4, 0}));
    EXPECT_EQ(blockInt(core_, 10), expected);
    for (const std::uint64_t unit :
         semihosting_fixture::dataUnits(core_, semiBufferAddress + 0x20, expected))
      read.push_back(static_cast<char>(unit));
  }
  EXPECT_EQ(read, "0123456789");
  // The rows build on each other: the end is 10, four back is 6, and 20 lies past the end, which a
  // seek allows. A target of -1 fails on the host. Descriptors 0 and 1 have no host file and 7 is
  // not open, all -5; with whence 3 even 7 gives -29, because the whence is judged first.
  const struct {
    std::int64_t fd, offset, whence, result;
  } seeks[] = {{fd, 0, 2, 10}, {fd, -4, 1, 6}, {fd, 20, 0, 20}, {fd, -1, 0, -5}, {0, 0, 0, -5},
               {1, 0, 0, -5},  {7, 0, 0, -5},  {7, 0, 3, -29},  {fd, 0, -1, -29}};
  for (const auto& row : seeks) {
    ASSERT_TRUE(request(semi, 5, {row.fd, row.offset, row.whence, 0}));
    EXPECT_EQ(blockInt(core_, 12), row.result) << row.fd << " " << row.offset << " " << row.whence;
  }
  // Descriptor 1 has no reader, and 0 gives -5 in this test, which puts no terminal in use. A
  // count of 0 on an open file is no error and stores 0.
  const struct {
    std::int64_t fd, count, result;
  } refused[] = {{1, 3, -5}, {0, 3, -5}, {fd, -3, -5}, {fd, 0, 0}};
  for (const auto& row : refused) {
    ASSERT_TRUE(request(semi, 6, {row.fd, semiBufferAddress + 0x20, row.count, 99}));
    EXPECT_EQ(blockInt(core_, 10), row.result) << row.fd << " " << row.count;
  }
}

// The result of an lseek is a 32-bit long: a position past 2^31 - 1 stores
// minus EOVERFLOW and leaves the file where it was. The offset is an int, so
// positions past 2^32 - 2 are reached from the end of a (sparse) file that
// long.
TEST_F(SemiHostingHandlerTest, ASeekPastTheResultsRangeIsRefusedAndMovesNothing) {
  const SemiHosting semi = handler();
  const std::int64_t fd = open(semi, "big.bin", 2);
  ASSERT_EQ(fd, 2);
  // The handle is taken out of the table so that the test can ask the host file for its position.
  // The stored result alone would not show that a refused seek left the file in place.
  const HostHandle file =
      cell_->with([fd](const SemiHostingState& s) { return s._fileDescriptors.at(fd)->getHandle; });
  const std::int64_t largest = 0x7FFFFFFF;
  struct Seek {
    std::int64_t offset, whence, result, position;
  };
  // Each row starts from where the row before left the file, so their order matters. After a
  // refused row that is the old position: -5 from 2147483647 gives 2147483642.
  const auto seekAll = [&](const std::vector<Seek>& seeks) {
    for (const Seek& row : seeks) {
      ASSERT_TRUE(request(semi, 5, {fd, row.offset, row.whence, 0}));
      EXPECT_EQ(blockInt(core_, 12), row.result) << row.offset << " " << row.whence;
      EXPECT_EQ(file->position(), row.position) << row.offset << " " << row.whence;
    }
  };
  seekAll({
      {largest, 0, largest, largest},             // at 2^31 - 1
      {largest, 1, -139, largest},                // to 2^32 - 2
      {1, 1, -139, largest},                      // to 2^31
      {2, 1, -139, largest},                      // to 2^31 + 1
      {-5, 1, largest - 5, largest - 5},          // back inside
      {largest - 1, 0, largest - 1, largest - 1}, // at 2^31 - 2
      {largest, 1, -139, largest - 1},            // to 2^32 - 3
      {0, 2, 0, 0},                               // the end of the empty file
  });
  // Moving past the end does not lengthen a file; without a write it stays empty.
  EXPECT_EQ(std::filesystem::file_size(root() / "big.bin"), 0U);
  // This length is 4294967294. Going back 2147483647 from that end gives 2147483647, the last
  // position that fits; going back one more gives 2147483646. So a from-end seek can be tried
  // right at the limit with offsets that fit an int.
  const std::int64_t length = (std::int64_t{1} << 32) - 2;
  std::filesystem::resize_file(root() / "big.bin", static_cast<std::uintmax_t>(length));
  seekAll({
      {0, 2, -139, 0},                             // to 2^32 - 2
      {2, 2, -139, 0},                             // to 2^32
      {-largest, 2, largest, largest},             // at 2^31 - 1
      {1, 1, -139, largest},                       // to 2^31
      {-largest - 1, 2, largest - 1, largest - 1}, // at 2^31 - 2
  });
}

// --- Open and close -------------------------------------------------------------

TEST_F(SemiHostingHandlerTest, DescriptorNumbersFollowTheLargest) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "a.txt");
  const auto open = [&] {
    EXPECT_TRUE(request(semi, 3, {semiBufferAddress, 2, 0, 0}));
    return blockInt(core_, 10);
  };
  const auto close = [&](std::int64_t fd) {
    EXPECT_TRUE(request(semi, 4, {fd, 0}));
    return blockInt(core_, 4);
  };
  // A new number is one above the largest in the table, not the lowest free one. Once 3 is closed,
  // 3 is given again; with 2 closed while 3 is still open, the next is 4 and 2 stays a gap.
  EXPECT_EQ(open(), 2);
  EXPECT_EQ(open(), 3);
  EXPECT_EQ(close(3), 0);
  EXPECT_EQ(open(), 3);
  EXPECT_EQ(close(2), 0);
  EXPECT_EQ(open(), 4);
  // 0 and 1 refuse to be closed, 2 was closed above and -1 was never open.
  for (const std::int64_t fd : {0, 1, 2, -1})
    EXPECT_EQ(close(fd), -5) << fd;
  // The four are 0 and 1, which stand from the start, and the files 3 and 4. The failed open below
  // must not add a fifth.
  EXPECT_EQ(entries(), 4u);
  placeString(core_, semiBufferAddress, "missing.txt");
  EXPECT_TRUE(request(semi, 3, {semiBufferAddress, 0, 0, 0}));
  EXPECT_EQ(blockInt(core_, 10), -5);
  EXPECT_EQ(entries(), 4u);
}

TEST_F(SemiHostingHandlerTest, NamesStayInsideTheRoot) {
  const SemiHosting semi = handler();
  fs::create_directory(root() / "x");
  fs::create_symlink("../../outside", root() / "link");
  fs::create_symlink(scratch_ / "absolute", root() / "absolute");
  // The first three names all come down to a.txt in the root, since a step above the root stays at
  // the root. The link's target is followed by the same rule and makes `outside` in the root.
  for (const std::string path : {"/a.txt", "../a.txt", "x/../../a.txt", "link"}) {
    placeString(core_, semiBufferAddress, path);
    ASSERT_TRUE(request(semi, 3, {semiBufferAddress, 2, 0, 0}));
    // No file is closed between rounds, so the numbers climb; only success is checked, which means
    // 2 or more.
    EXPECT_GE(blockInt(core_, 10), 2) << path;
  }
  EXPECT_TRUE(fs::exists(root() / "a.txt"));
  EXPECT_FALSE(fs::exists(scratch_ / "a.txt"));
  EXPECT_FALSE(fs::exists(scratch_ / "outside"));
  EXPECT_TRUE(fs::exists(root() / "outside"));
  // An absolute target names a place inside the root, which lacks its
  // directories here.
  placeString(core_, semiBufferAddress, "absolute");
  ASSERT_TRUE(request(semi, 3, {semiBufferAddress, 2, 0, 0}));
  EXPECT_EQ(blockInt(core_, 10), -5);
  EXPECT_FALSE(fs::exists(scratch_ / "absolute"));
  // An ordinary open of a FIFO for reading blocks until a writer comes. The request has to answer
  // -5 rather than hold up the stop.
  ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
  for (const std::string path : {"fifo", ""}) {
    placeString(core_, semiBufferAddress, path);
    ASSERT_TRUE(request(semi, 3, {semiBufferAddress, 0, 0, 0}));
    EXPECT_EQ(blockInt(core_, 10), -5) << path;
  }
}

// --- Holding the state ------------------------------------------------------------

TEST_F(SemiHostingHandlerTest, UpdatesNeverOverlapAndAFailingOneKeepsTheState) {
  // A test-only descriptor numbered by the count of updates.
  std::atomic<int> inside = 0;
  std::atomic<bool> overlapped = false;
  const auto increment = [&] {
    for (int i = 0; i < 1000; ++i)
      updateSemiHostingState(*cell_, [&](const SemiHostingState& state) {
        // Reads 1 when this update runs alone; 2 or more means that another body is between its
        // increment and its decrement.
        if (++inside > 1)
          overlapped = true;
        SemiHostingState next = state;
        // The largest key serves as the counter: each update takes the entry out and puts one back
        // a number higher.
        const std::int64_t count = next._fileDescriptors.rbegin()->first;
        next._fileDescriptors.erase(count);
        next._fileDescriptors.emplace(count + 1, std::make_shared<const FileDescriptor>());
        --inside;
        return next;
      });
  };
  // 100 lies above the standing descriptors, so the largest key is this entry from the first
  // update on.
  cell_->modify([](const SemiHostingState& state) {
    SemiHostingState next = state;
    next._fileDescriptors.emplace(100, std::make_shared<const FileDescriptor>());
    return next;
  });
  std::thread first(increment);
  std::thread second(increment);
  first.join();
  second.join();
  EXPECT_FALSE(overlapped);
  const auto last = [&] {
    return cell_->with(
        [](const SemiHostingState& s) { return s._fileDescriptors.rbegin()->first; });
  };
  // 100 and two threads of 1000 updates each make 2100. An update computed from an outdated state
  // would leave a lower number.
  EXPECT_EQ(last(), 2100);
  EXPECT_THROW(updateSemiHostingState(*cell_,
                                      [](const SemiHostingState&) -> SemiHostingState {
                                        throw std::runtime_error("body failed");
                                      }),
               std::runtime_error);
  // The number is unchanged, and reading it through the cell also shows that the throw did not
  // leave the cell held.
  EXPECT_EQ(last(), 2100);
}

TEST_F(SemiHostingHandlerTest, AFailingHostCloseStillFreesTheNumber) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "a.txt");
  ASSERT_TRUE(request(semi, 3, {semiBufferAddress, 2, 0, 0}));
  ASSERT_EQ(blockInt(core_, 10), 2);
  // The host file is closed underneath: writes and the close fail.
  cell_->with([](const SemiHostingState& s) { s._fileDescriptors.at(2)->getHandle->close(); });
  placeString(core_, semiBufferAddress, "x");
  ASSERT_TRUE(request(semi, 7, {2, semiBufferAddress, 1, 0}));
  // The entry still has its writer, so this is the failure of the host file, -5, and not the -2 of
  // a missing writer.
  EXPECT_EQ(blockInt(core_, 10), -5);
  ASSERT_TRUE(request(semi, 4, {2, 0}));
  EXPECT_EQ(blockInt(core_, 4), -5);
  // Although the close stored -5, the entry is gone and only 0 and 1 remain.
  EXPECT_EQ(entries(), 2u);
}

TEST_F(SemiHostingHandlerTest, ModesGiveTheirOperations) {
  // With low bits 0 or 1 a file can be read, with 2 written, with 3 both. Adding 0x10 takes
  // reading away even from 3, as the 0x13 row shows; adding 0x40 to 1 changes neither operation.
  const struct {
    std::int64_t flags;
    bool reads, writes;
  } cases[] = {{0, true, false},    {1, true, false},    {2, false, true},   {3, true, true},
               {0x10, false, true}, {0x13, false, true}, {0x41, true, false}};
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "m.txt");
  std::ofstream(root() / "m.txt") << "keep";
  for (const auto& row : cases) {
    ASSERT_TRUE(request(semi, 3, {semiBufferAddress, row.flags, 0, 0}));
    const std::int64_t fd = blockInt(core_, 10);
    ASSERT_GE(fd, 2) << row.flags;
    cell_->with([&](const SemiHostingState& s) {
      const FileDescriptor& entry = *s._fileDescriptors.at(fd);
      EXPECT_EQ(bool(entry.readFunction), row.reads) << row.flags;
      EXPECT_EQ(bool(entry.writeFunction), row.writes) << row.flags;
    });
    ASSERT_TRUE(request(semi, 4, {fd, 0}));
  }
  // Only the write-only mode truncated.
  EXPECT_EQ(contents(root() / "m.txt"), "");
}

// --- Decoding the action's bits ---------------------------------------------------

TEST_F(SemiHostingHandlerTest, AFloatingActionIsDecodedFromItsBits) {
  const SemiHosting semi = handler({.actionAsDouble = true});
  // As a double the first pattern is 2.0, yet it must not become action 2: the code is the bits
  // taken as a signed number, here 2^62. All bits set is a NaN as a double and -1 as a number.
  const struct {
    std::uint64_t bits;
    std::string shown;
  } cases[] = {{0x4000000000000000, "4611686018427387904"}, {~std::uint64_t{0}, "-1"}};
  for (const auto& row : cases) {
    semihosting_fixture::placeActionBits(core_, row.bits);
    const Outcome outcome = semi.serve(core_);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "cannot handle semi-hosted action " + row.shown);
  }
}

// --- Writes -------------------------------------------------------------------------

constexpr std::uint64_t writeResultOffset = 10;
// The count follows the descriptor's four units and the buffer pointer's two: 4 + 2 = 6. Its own
// four units put the result at 10.
constexpr std::uint64_t transferCountOffset = 6;

TEST_F(SemiHostingHandlerTest, WritesWithoutAWriterStoreNoSuchFile) {
  std::ofstream(root() / "in.txt") << "data";
  const SemiHosting semi = handler();
  const std::int64_t readOnly = open(semi, "in.txt", 0);
  const std::int64_t closed = open(semi, "in.txt", 2);
  ASSERT_TRUE(request(semi, 4, {closed, 0}));
  placeString(core_, semiBufferAddress, "hello");
  // An open entry without a writer and a number no longer in the table get the same answer.
  for (const std::int64_t fd : {readOnly, closed}) {
    ASSERT_TRUE(request(semi, 7, {fd, semiBufferAddress, 5, 99}));
    EXPECT_EQ(blockInt(core_, writeResultOffset), -2) << fd;
  }
  // Empty because the second open, with flags 2, truncated the "data". A write that got through
  // would have left "hello".
  EXPECT_EQ(contents(root() / "in.txt"), "");
}

TEST_F(SemiHostingHandlerTest, AnUnreadableBufferStoresIOErrorAndWritesNothing) {
  using Form = semihosting_fixture::MemoryFaults::Form;
  const SemiHosting semi = handler();
  for (const Form form : {Form::Outcome, Form::Thrown}) {
    // The fault covers the five units of the buffer. It comes once as a failed outcome and once as
    // an exception, and both have to end in the same stored -5.
    faults_->failingReads = {{semiBufferAddress, 5, form}};
    ASSERT_TRUE(request(semi, 7, {1, semiBufferAddress, 5, 99}));
    EXPECT_EQ(blockInt(core_, writeResultOffset), -5);
  }
  EXPECT_TRUE(output_.empty());
}

TEST_F(SemiHostingHandlerTest, AFailingReadOfTheCountEndsTheStopUntouched) {
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "hello");
  placeRequest(core_, 7, {1, semiBufferAddress, 5, 99});
  // The fault lies on the count, an argument, not on the buffer. The stop then ends with the
  // fault's text instead of a stored -5, so the 99 in the result must still be there.
  faults_->failingReads = {{semihosting_fixture::semiBlockAddress + transferCountOffset, 4}};
  const Outcome outcome = semi.serve(core_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "planted read failure");
  EXPECT_TRUE(output_.empty());
  faults_->failingReads.clear();
  EXPECT_EQ(blockInt(core_, writeResultOffset), 99);
}

TEST_F(SemiHostingHandlerTest, WritesReachATerminalAndAppendAndReadWriteFiles) {
  semihosting_fixture::Pty pty;
  ASSERT_NE(pty.terminal, nullptr);
  useTerminal(pty.terminal);
  std::ofstream(root() / "log.txt") << "ab";
  std::ofstream(root() / "both.txt") << "xyz";
  const SemiHosting semi = handler();
  placeString(core_, semiBufferAddress, "hello");
  ASSERT_TRUE(request(semi, 7, {1, semiBufferAddress, 5, 0}));
  EXPECT_EQ(blockInt(core_, writeResultOffset), 5);
  EXPECT_EQ(pty.written(), "hello");
  // With a terminal in use, descriptor 1 goes there and the console gets nothing.
  EXPECT_TRUE(output_.empty());

  // Flags 0x11 add at the end, so "ab" becomes "abhi". Flags 3 keep the contents and start at the
  // first character, so "hi" replaces "xy" and the "z" stays.
  const std::int64_t append = open(semi, "log.txt", 0x11);
  const std::int64_t both = open(semi, "both.txt", 3);
  placeString(core_, semiBufferAddress, "hi");
  for (const std::int64_t fd : {append, both}) {
    ASSERT_TRUE(request(semi, 7, {fd, semiBufferAddress, 2, 0}));
    EXPECT_EQ(blockInt(core_, writeResultOffset), 2) << fd;
  }
  EXPECT_EQ(contents(root() / "log.txt"), "abhi");
  EXPECT_EQ(contents(root() / "both.txt"), "hiz");
}

TEST_F(SemiHostingHandlerTest, MissingResultMembersRefuseTheTransfersEveryTime) {
  const SemiHosting semi = handler({.withoutResult = {"write", "close"}});
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(request(semi, 7, {1, semiBufferAddress, 1, 0}).error(),
              "cannot handle semi-hosted action 7");
    // 2 is not open, but the refusal comes before the table is looked at, so it is a text and not
    // a stored number.
    EXPECT_EQ(request(semi, 4, {2, 0}).error(), "cannot handle semi-hosted action 4");
  }
  EXPECT_TRUE(output_.empty());
}

// --- Reads --------------------------------------------------------------------------

TEST_F(SemiHostingHandlerTest, ReadsWithoutAReaderStoreIOErrorAndLeaveTheBuffer) {
  std::ofstream(root() / "in.txt") << "data";
  const SemiHosting semi = handler();
  // Apart from where the opens place their names.
  const std::uint64_t buffer = semiBufferAddress + 0x40;
  // The sevens are a mark: after four refused reads they show that no unit of the buffer was
  // overwritten.
  semihosting_fixture::setDataUnits(core_, buffer, {7, 7, 7});
  // 2 is not in the table before the first open.
  ASSERT_TRUE(request(semi, 6, {2, buffer, 3, 99}));
  EXPECT_EQ(blockInt(core_, writeResultOffset), -5);
  const std::int64_t writeOnly = open(semi, "out.txt", 2);
  const std::int64_t closed = open(semi, "in.txt", 0);
  ASSERT_TRUE(request(semi, 4, {closed, 0}));
  // Three ways to have nothing to read from: 0 with no terminal put in use, a file opened for
  // writing only, and a number already closed.
  for (const std::int64_t fd : {std::int64_t{0}, writeOnly, closed}) {
    ASSERT_TRUE(request(semi, 6, {fd, buffer, 3, 99}));
    EXPECT_EQ(blockInt(core_, writeResultOffset), -5) << fd;
  }
  EXPECT_EQ(semihosting_fixture::dataUnits(core_, buffer, 3),
            (std::vector<std::uint64_t>{7, 7, 7}));
}

TEST_F(SemiHostingHandlerTest, ReadsTakeWhatIsTypedAtTheTerminal) {
  semihosting_fixture::Pty pty;
  ASSERT_NE(pty.terminal, nullptr);
  useTerminal(pty.terminal);
  const SemiHosting semi = handler();
  // Typed before the request and without a line end; the read has to give these three characters
  // without waiting for more.
  pty.type("abc");
  ASSERT_TRUE(request(semi, 6, {0, semiBufferAddress, 3, 0}));
  EXPECT_EQ(blockInt(core_, writeResultOffset), 3);
  // The codes of a, b and c, one character to a unit.
  EXPECT_EQ(semihosting_fixture::dataUnits(core_, semiBufferAddress, 3),
            (std::vector<std::uint64_t>{97, 98, 99}));
}

TEST_F(SemiHostingHandlerTest, AnInterruptedTerminalReadStoresIOErrorAndRunsOn) {
  semihosting_fixture::Pty pty;
  ASSERT_NE(pty.terminal, nullptr);
  useTerminal(pty.terminal);
  const SemiHosting semi = handler();
  placeRequest(core_, 6, {0, semiBufferAddress, 3, 0});
  auto reading = std::async(std::launch::async, [&] { return semi.serve(core_); });
  // Still running after 100 milliseconds, so the read is taken to be waiting at the terminal
  // before the interrupt is raised.
  ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Nothing is typed in this test, so the interrupt is what ends the read.
  interrupt_->raise();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const Outcome outcome = reading.get();
  ASSERT_TRUE(outcome) << outcome.error();
  // The interrupt fails the one request and does not stop the program: it resumes with -5 in its
  // result.
  EXPECT_TRUE(std::holds_alternative<Resume>(*outcome));
  EXPECT_EQ(blockInt(core_, writeResultOffset), -5);
}

TEST_F(SemiHostingHandlerTest, AnUnwritableBufferStoresIOError) {
  using Form = semihosting_fixture::MemoryFaults::Form;
  std::ofstream(root() / "in.txt") << "data";
  const SemiHosting semi = handler();
  const std::int64_t fd = open(semi, "in.txt", 0);
  for (const Form form : {Form::Outcome, Form::Thrown}) {
    // Reading the host file works and yields two characters; it is storing them in the buffer that
    // fails. The result must be -5, not 2.
    faults_->failingWrites = {{semiBufferAddress, 2, form}};
    ASSERT_TRUE(request(semi, 6, {fd, semiBufferAddress, 2, 99}));
    faults_->failingWrites.clear();
    EXPECT_EQ(blockInt(core_, writeResultOffset), -5);
  }
}

// --- Seeks and the cell -------------------------------------------------------------

constexpr std::uint64_t seekResultOffset = 12;

TEST_F(SemiHostingHandlerTest, AFailingReadOfTheSeekDescriptorReadsNothingMore) {
  const SemiHosting semi = handler();
  placeRequest(core_, 5, {2, 0, 0, 99});
  faults_->failingReads = {{semihosting_fixture::semiBlockAddress, 4}};
  // Forgets the reads logged so far, so that the list holds only those of the stop served next.
  faults_->reads.clear();
  const Outcome outcome = semi.serve(core_);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "planted read failure");
  // The descriptor fills the first four units of the block. An address from there on would be the
  // offset, the whence or the result, which must not be read once the descriptor has failed.
  for (const std::uint64_t at : faults_->reads)
    EXPECT_LT(at, semihosting_fixture::semiBlockAddress + 4) << "read at " << at;
}

TEST_F(SemiHostingHandlerTest, AnIllegalWhenceNeverWaitsForTheTable) {
  const SemiHosting semi = handler();
  std::promise<void> release;
  std::promise<void> holding;
  // Keeps the cell occupied until `release` is set, which happens only after the wait for the
  // seek. A seek that needed the cell would still be stuck when that wait runs out.
  std::thread holder([&] {
    cell_->with([&](const SemiHostingState&) {
      holding.set_value();
      release.get_future().wait();
    });
  });
  // Without this wait the seek could be over before the cell is held, and the test would show
  // nothing.
  holding.get_future().wait();
  auto seek = std::async(std::launch::async, [&] { return request(semi, 5, {7, 0, 3, 0}); });
  const bool finished = seek.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // The holder is released and joined before the first assertion: a failing ASSERT returns at
  // once, and destroying a thread that was not joined ends the process.
  release.set_value();
  holder.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(seek.get());
  EXPECT_EQ(blockInt(core_, seekResultOffset), -29);
}

TEST_F(SemiHostingHandlerTest, ClosingAllFilesWaitsForASeek) {
  std::ofstream(root() / "ten.txt") << "0123456789";
  const SemiHosting semi = handler();
  const std::int64_t fd = open(semi, "ten.txt", 0);
  // The seek's store waits until the closing has been started.
  std::promise<void> storing;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Pauses the seek at the store of its result, while it holds the cell. `done` limits this to one
  // write, since setting the promise a second time would throw.
  faults_->beforeWrite = [&, done = false](std::uint64_t at) mutable {
    if (done || at != semihosting_fixture::semiBlockAddress + seekResultOffset)
      return;
    done = true;
    storing.set_value();
    released.wait();
  };
  placeRequest(core_, 5, {fd, 0, 2, 0});
  auto seek = std::async(std::launch::async, [&] { return semi.serve(core_); });
  // From here on the seek is known to be inside its store, so the closing thread started next
  // meets a held cell.
  storing.get_future().wait();
  std::atomic<bool> closed = false;
  std::thread closing([&] {
    cell_->modify(closeAllOpenHostedFiles);
    closed = true;
  });
  // Time for the closing thread to reach the cell. Had the seek given the cell up before its
  // store, the closing would most likely be done by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed);
  release.set_value();
  closing.join();
  ASSERT_TRUE(seek.get());
  EXPECT_TRUE(closed);
  // Closing all files drops the opened one and keeps 0 and 1.
  EXPECT_EQ(entries(), 2u);
  // The hook refers to promises local to this test, so it is taken out before they are gone.
  faults_->beforeWrite = nullptr;
  // 0 from the end of ten characters is 10: the seek finished on an open file, and the closing
  // came after it.
  EXPECT_EQ(blockInt(core_, seekResultOffset), 10);
}

} // namespace
} // namespace semihosting_handler_test
} // namespace vornale::debugger::target
