/*
 * Checks reading, writing, seeking, closing and confined opening of host files against real files,
 * pipes and threads. The file tests share a fixture that gives each test a directory of its own
 * and one file to fill and read back, so the bytes on disk are compared without going through the
 * class under test. Pipes serve where a read must wait or a write must show at once: the
 * `HostFile` owns one end, and the test closes the other itself.
 */
#include "platform/host_file.hpp"

#include "common/io_failure.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

namespace vornale::platform {
namespace {

namespace fs = std::filesystem;

// A scratch directory of the test's own, removed with everything in it.
class HostFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vornale-host-file-XXXXXX").string();
    // `mkdtemp` replaces the X's in place, so `pattern` holds the real directory name only after
    // this call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Every call rewrites the same `f.txt`. The temporary stream closes at the end of its statement,
  // so the bytes are in the file before the caller opens it.
  std::string fileWith(const std::string& bytes) {
    const fs::path path = root_ / "f.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string contents() const {
    std::ifstream in(root_ / "f.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
};

TEST_F(HostFileTest, ReadDecodesUtf8AndGivesU_FFFDForEachMalformedPart) {
  struct Case {
    std::string bytes;
    std::u32string characters;
  };
  // An expected U+FFFD stands for a whole broken part, not for each byte: F0 9F cut by the end
  // gives one. ED allows only 80 to 9F as its second byte, so ED A0 80 breaks at once and gives
  // three.
  const Case cases[] = {
      {"a\xC3\xA9", U"a\u00E9"},
      {"\xE2\x98\xBA\xF0\x9F\x98\x80", U"\u263A\U0001F600"},
      {"\xFF", U"\uFFFD"},
      // A lead byte whose sequence breaks off, and one cut by the end.
      {"\xE2\x98x", U"\uFFFDx"},
      {"x\xF0\x9F", U"x\uFFFD"},
      // A surrogate's encoding is two bad parts and a bad byte.
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    const auto file = HostFile::open(fileWith(c.bytes), O_RDONLY);
    EXPECT_EQ(file->read(10), c.characters) << c.bytes;
  }
}

TEST_F(HostFileTest, ReadStopsAtTheCountAndGivesWhatIsLeftThenNothing) {
  const auto file = HostFile::open(fileWith("abc\xC3\xA9"), O_RDONLY);
  EXPECT_EQ(file->read(0), U"");
  EXPECT_EQ(file->read(-3), U"");
  EXPECT_EQ(file->read(2), U"ab");
  // The count is in characters: two are left in three bytes, and asking for five gives both.
  EXPECT_EQ(file->read(5), U"c\u00E9");
  EXPECT_EQ(file->read(5), U"");
}

TEST_F(HostFileTest, PositionCountsOnlyTheBytesGivenOutAndSeekDropsTheReadAhead) {
  // The literal is split because "b" is a hex digit and would otherwise join the escape \xA9.
  const auto file = HostFile::open(fileWith("\xC3\xA9"
                                            "bcdef"),
                                   O_RDONLY);
  EXPECT_EQ(file->read(2), U"\u00E9b");
  // The two characters given out take 2 + 1 bytes, so the position is 3 however much was read
  // ahead. One byte further skips "c", and "d" is next.
  EXPECT_EQ(file->position(), 3);
  EXPECT_EQ(file->seek(1, SEEK_CUR), 4);
  EXPECT_EQ(file->read(1), U"d");
  // The file has seven bytes, so two before the end is offset 5, where "e" starts.
  EXPECT_EQ(file->seek(-2, SEEK_END), 5);
  EXPECT_EQ(file->read(9), U"ef");
  EXPECT_EQ(file->seek(2, SEEK_SET), 2);
  EXPECT_EQ(file->read(1), U"b");
  EXPECT_THROW(file->seek(-1, SEEK_SET), common::IOFailure);
}

TEST_F(HostFileTest, WritingAfterReadingAheadWritesWhereTheReaderStands) {
  const auto file = HostFile::open(fileWith("abcd"), O_RDWR);
  EXPECT_EQ(file->read(1), U"a");
  // Reading "a" may have taken all four bytes from the descriptor. Writing at the descriptor's own
  // offset would then give "abcdXY"; the write has to start at offset 1, and the next read at
  // offset 3.
  file->write(U"XY");
  EXPECT_EQ(file->read(1), U"d");
  EXPECT_EQ(contents(), "aXYd");
}

TEST_F(HostFileTest, WriteEncodesUtf8AndRefusesANonScalarValueBeforeWritingAnything) {
  const auto file = HostFile::open(fileWith(""), O_WRONLY);
  file->write(U"H\u00E9\u263A");
  file->writeText("\xE4\xB8\xAD");
  EXPECT_EQ(contents(), "H\xC3\xA9\xE2\x98\xBA\xE4\xB8\xAD");
  // The first value above the Unicode range, and the first and last surrogates. The valid "a"
  // before each would show up in the file if encoding and writing went character by character.
  for (const char32_t bad : {char32_t{0x110000}, char32_t{0xD800}, char32_t{0xDFFF}}) {
    const std::u32string text = {U'a', bad};
    EXPECT_THROW(file->write(text), common::IOFailure);
  }
  EXPECT_EQ(contents(), "H\xC3\xA9\xE2\x98\xBA\xE4\xB8\xAD");
}

TEST_F(HostFileTest, WrittenTextReachesThePipeAtOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  HostFile writer(ends[1], "pipe");
  writer.write(U"Hi\u00E9");
  char buffer[16];
  // The writer is still open here, so the four bytes arrive without a flush or a close.
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "Hi\xC3\xA9");
  ::close(ends[0]);
}

TEST_F(HostFileTest, ACharacterSplitAcrossTwoWritesIsReadWhole) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  HostFile reader(ends[0], "pipe");
  ASSERT_EQ(::write(ends[1], "\xE2\x98", 2), 2);
  std::future<std::u32string> read = std::async(std::launch::async, [&] { return reader.read(1); });
  // Gives the reader time to take the first two bytes and wait for the third, so that the sequence
  // is really met incomplete.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(::write(ends[1], "\xBA", 1), 1);
  EXPECT_EQ(read.get(), U"\u263A");
  ::close(ends[1]);
}

TEST_F(HostFileTest, ClosedFileFailsEveryOperationAndASecondClose) {
  const auto file = HostFile::open(fileWith("abc"), O_RDWR);
  file->close();
  EXPECT_FALSE(file->isOpen());
  EXPECT_THROW(file->read(1), common::IOFailure);
  EXPECT_THROW(file->write(U"a"), common::IOFailure);
  EXPECT_THROW(file->seek(0, SEEK_SET), common::IOFailure);
  EXPECT_THROW(file->close(), common::IOFailure);
}

TEST_F(HostFileTest, OpenFailureNamesThePath) {
  const std::string path = (root_ / "missing").string();
  try {
    HostFile::open(path, O_RDONLY);
    // Without this, an open that raises nothing would pass the test.
    FAIL() << "opened a missing file";
  } catch (const common::IOFailure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              path + ": openFile: does not exist (No such file or directory)");
  }
}

TEST(ReadInterrupt, RaisedFailsAWaitingReadAsInterruptedUntilCleared) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  HostFile reader(ends[0], "input");
  ReadInterrupt interrupt;
  // The outcome comes back as text, so the checks run on the test's own thread.
  std::future<std::string> waiting = std::async(std::launch::async, [&]() -> std::string {
    try {
      reader.read(1, &interrupt);
      return "read";
    } catch (const common::IOFailure& failure) {
      return failure.what();
    }
  });
  // Lets the read begin waiting first. A slow start does no harm to the result, since the flag
  // stays raised and fails a read that comes later too.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  interrupt.raise();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "input: read: interrupted (Interrupted system call)");
  // Still raised: the next read fails without waiting.
  EXPECT_THROW(reader.read(1, &interrupt), common::IOFailure);
  interrupt.clear();
  ASSERT_EQ(::write(ends[1], "z", 1), 1);
  // The interrupted reads leave the file usable: once the flag is down, the same reader takes the
  // new byte.
  EXPECT_EQ(reader.read(1, &interrupt), U"z");
  ::close(ends[1]);
}

// A name with ".." opened under the root while files are renamed
// elsewhere on the machine: the kernel then asks the caller to try again
// (EAGAIN), which the open does, so every open succeeds.
TEST_F(HostFileTest, OpenUnderTheRootHoldsWhileFilesAreRenamedElsewhere) {
  fs::create_directories(root_ / "root" / "x");
  std::ofstream(root_ / "root" / "a.txt") << "a";
  fs::create_directory(root_ / "renamed");
  std::atomic<bool> done = false;
  // Declared after `done`, so it is joined before the flag it reads goes away.
  std::jthread renamer([&] {
    const fs::path one = root_ / "renamed" / "1", two = root_ / "renamed" / "2";
    std::ofstream(one) << "r";
    while (!done) {
      fs::rename(one, two);
      fs::rename(two, one);
    }
  });
  int failed = 0;
  // Many rounds make it likely that a rename falls within the resolving of a "..". Each opened
  // file is dropped at once, so descriptors do not pile up.
  for (int open = 0; open < 20000; ++open) {
    try {
      HostFile::openUnder((root_ / "root").string(), "x/../x/../a.txt", HostOpenMode::Read);
    } catch (const common::IOFailure&) {
      ++failed;
    }
  }
  // Must come before the end of the scope, where the thread is joined: its loop ends only on this
  // flag.
  done = true;
  EXPECT_EQ(failed, 0);
}

} // namespace
} // namespace vornale::platform
