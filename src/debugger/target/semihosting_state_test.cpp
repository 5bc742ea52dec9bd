/*
 * Exercises the semihosting state against real files, a pseudo-terminal and a recording sink. A
 * new state supplies the two standard streams, whose functions are called with the terminal to
 * use, while host files are wrapped in descriptors that carry their own handle. Writes are checked
 * both by the count returned and by the bytes that arrive. The later tests replace the terminal,
 * interrupt a waiting read and close the host files, checking which handles stay open. Each test
 * works in its own temporary directory and owns its sink and interrupt.
 */
#include "debugger/target/semihosting.hpp"

#include "debugger/target/semihosting_test_support.hpp"

#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/type_system.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::target {
namespace {

namespace fs = std::filesystem;
using Codes = std::vector<std::uint64_t>;
using Integral = expression::IntegralValue<TargetRegister, expression::DQT>;

// Built once and used for both the calls and the expected values, so both sides refer to the same
// int type.
const expression::TypeSystem& types() {
  static const expression::TypeSystem ts = expression::typeSystem(
      expression::test::nearFarTypeConfig(translator::compiler::typeConfig32), nullptr);
  return ts;
}

SemiValue character(std::int64_t code) { return Integral{std::nullopt, types().int_, code}; }

std::vector<SemiValue> characters(std::initializer_list<std::int64_t> codes) {
  std::vector<SemiValue> values;
  for (const std::int64_t code : codes)
    values.push_back(character(code));
  return values;
}

// An expected result as a complete value, so a comparison covers its type as well as its number.
SemiValue countValue(std::int64_t n) { return Integral{std::nullopt, types().int_, n}; }

// What the sink was handed, one entry a call.
struct Sink {
  // The closure points back to this object, so the sink must outlive each state that was given it
  // and must not be moved meanwhile.
  OutputSink sink() {
    return [this](const std::string& text) { calls.push_back(text); };
  }
  std::vector<std::string> calls;
};

using semihosting_fixture::Pty;

class SemiHostingStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. The
    // directory's real name is known only after the call.
    std::string pattern = (fs::temp_directory_path() / "vornale-semihosting-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  HostHandle fileWith(const std::string& name, const std::string& bytes, int flags = O_RDWR) {
    // The temporary stream is destroyed at the end of this statement, which flushes the bytes
    // before the file is opened below.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
    return platform::HostFile::open((root_ / name).string(), flags);
  }
  // Reads through a separate stream while the file under test may still be open, so it sees only
  // what has actually been written out.
  std::string contents(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  SemiHostingState initial(HostHandle terminal = nullptr) {
    return newSemiHostingState(std::move(terminal), sink_.sink(), interrupt_);
  }
  // The reference points into an entry owned by the state's table. A caller that passes a
  // temporary state must copy the descriptor or use it within the same statement.
  const FileDescriptor& entry(const SemiHostingState& state, std::int64_t number) {
    return *state._fileDescriptors.at(number);
  }

  fs::path root_;
  Sink sink_;
  std::shared_ptr<platform::ReadInterrupt> interrupt_ = std::make_shared<platform::ReadInterrupt>();
};

TEST_F(SemiHostingStateTest, NewStateHoldsStandardInputAndOutputOnly) {
  Pty pty;
  const SemiHostingState state = initial(pty.terminal);
  EXPECT_EQ(state.mTty, pty.terminal);
  ASSERT_EQ(state._fileDescriptors.size(), 2u);
  const FileDescriptor& input = entry(state, stdinDescriptor);
  EXPECT_TRUE(input.readFunction);
  // Input has no handle of its own even though a terminal was given: the terminal belongs to the
  // state, not to the table entry.
  EXPECT_FALSE(input.writeFunction || input.putString || input.getHandle);
  const FileDescriptor& output = entry(state, stdoutDescriptor);
  EXPECT_TRUE(output.writeFunction && output.putString);
  EXPECT_FALSE(output.readFunction || output.getHandle);
  EXPECT_TRUE(sink_.calls.empty());
}

// ---------------------------------------------------------------------------
// Host files

TEST_F(SemiHostingStateTest, HostFileReadGivesCodesAndWhatIsLeftAtTheEnd) {
  // Reads are made one after another on the same open file: the count at an index goes with the
  // codes expected at that index.
  struct Case {
    std::string bytes;
    std::vector<std::int64_t> counts;
    std::vector<Codes> reads;
  };
  // For "abc", counts of 0 and -2 give nothing, the first 5 gives the three characters there are,
  // and the next 5 gives an empty result, which is how the end shows. Two bytes of UTF-8 count as
  // one character, 233, and an invalid byte is read as the replacement character U+FFFD.
  const Case cases[] = {
      {"abc", {0, -2, 5, 5}, {{}, {}, {97, 98, 99}, {}}},
      {"\xC3\xA9", {1, 1}, {{233}, {}}},
      {"\xFF", {1}, {{0xFFFD}}},
  };
  for (const Case& c : cases) {
    const HostHandle file = fileWith("in.txt", c.bytes, O_RDONLY);
    const FileDescriptor descriptor = hostFileDescriptor(file);
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      const auto read = descriptor.readFunction(types(), nullptr, c.counts[i]);
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, c.reads[i]) << c.bytes << " read " << i;
      if (c.counts[i] <= 0) {
        // A count of zero or less must not consume input, or the next read would miss characters.
        EXPECT_EQ(file->position(), 0);
      }
    }
  }
}

TEST_F(SemiHostingStateTest, HostFileWritersCountCharactersInTheIntType) {
  const HostHandle file = fileWith("out.txt", "");
  const FileDescriptor descriptor = hostFileDescriptor(file);
  // The null handle does no harm here, because a host file's functions use the file they captured.
  const auto written = descriptor.writeFunction(types(), nullptr, characters({72, 233}));
  ASSERT_TRUE(written) << written.error();
  // Two characters were written, although they take three bytes in the file.
  EXPECT_EQ(*written, countValue(2));
  EXPECT_EQ(contents("out.txt"), "H\xC3\xA9");
  const auto put = descriptor.putString(types(), nullptr, "a\xC3\xA9\xE2\x98\xBA");
  ASSERT_TRUE(put) << put.error();
  EXPECT_EQ(*put, countValue(3));
  // The literal is split because the letter a is also a hexadecimal digit and would otherwise be
  // taken into the escape before it.
  EXPECT_EQ(contents("out.txt"), "H\xC3\xA9"
                                 "a\xC3\xA9\xE2\x98\xBA");
}

TEST_F(SemiHostingStateTest, ValueThatIsNoCharacterFailsBeforeAnythingIsWritten) {
  // One value for each way to fail: above the Unicode range, a surrogate, a negative number whose
  // raw bits are too large, and a record, which has no raw bits.
  const std::vector<SemiValue> bad = {character(0x110000), character(0xD800), character(-1),
                                      expression::RecordValue<expression::DQT>{types().int_, {65}}};
  for (const SemiValue& value : bad) {
    const HostHandle file = fileWith("out.txt", "");
    // The valid character comes first, so a writer that worked value by value would leave an A
    // behind.
    const std::vector<SemiValue> values = {character(65), value};
    const auto written = hostFileDescriptor(file).writeFunction(types(), nullptr, values);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), (root_ / "out.txt").string() +
                                   ": write: failed (Invalid or incomplete multibyte or wide "
                                   "character)");
    EXPECT_EQ(contents("out.txt"), "");

    const auto toSink = entry(initial(), stdoutDescriptor).writeFunction(types(), nullptr, values);
    ASSERT_FALSE(toSink);
    // The sink obeys the same rule as the file: it is not called at all when one value is bad.
    EXPECT_TRUE(sink_.calls.empty());
  }
}

TEST_F(SemiHostingStateTest, FailingHostFileWriteGivesItsText) {
  const HostHandle file = fileWith("out.txt", "");
  // Closing the file first makes the write fail with a bad descriptor, and the message must still
  // name the file.
  file->close();
  const auto written = hostFileDescriptor(file).writeFunction(types(), nullptr, characters({65}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            (root_ / "out.txt").string() + ": write: failed (Bad file descriptor)");
}

// ---------------------------------------------------------------------------
// Standard streams

TEST_F(SemiHostingStateTest, OutputWithoutTerminalGoesToTheSinkInOneCallPerRequest) {
  // Copied, not bound by reference, because the state is a temporary that is gone after this
  // statement.
  const FileDescriptor output = entry(initial(), stdoutDescriptor);
  const auto written = output.writeFunction(types(), nullptr, characters({72, 105}));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, countValue(2));
  const auto put = output.putString(types(), nullptr, "\xE4\xB8\xAD!");
  ASSERT_TRUE(put);
  // Four bytes but two characters: the count follows the decoded text.
  EXPECT_EQ(*put, countValue(2));
  // The two values of the first write arrive joined in one call, and the string arrives in a
  // second.
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"Hi", "\xE4\xB8\xAD!"}));
}

TEST_F(SemiHostingStateTest, FailureOfTheSinkPassesOn) {
  const SemiHostingState state = newSemiHostingState(
      nullptr, [](const std::string&) { throw std::runtime_error("sink gone"); }, interrupt_);
  const FileDescriptor& output = entry(state, stdoutDescriptor);
  // The exception must come out as it was thrown, not as the error value used for host I/O
  // failures.
  EXPECT_THROW(output.writeFunction(types(), nullptr, characters({72})), std::runtime_error);
  EXPECT_THROW(output.putString(types(), nullptr, "x"), std::runtime_error);
}

TEST_F(SemiHostingStateTest, InputWithoutTerminalIsRefusedWhateverTheCount) {
  const FileDescriptor input = entry(initial(), stdinDescriptor);
  // Zero is included because an empty read could otherwise look like success.
  for (const std::int64_t count : {0, 3}) {
    const auto read = input.readFunction(types(), nullptr, count);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "read from stdin only supported on proper tty");
  }
}

TEST_F(SemiHostingStateTest, TerminalGetsOutputAtOnceAndGivesTypedInput) {
  Pty pty;
  ASSERT_TRUE(pty.terminal);
  const SemiHostingState state = initial(pty.terminal);
  const auto written =
      entry(state, stdoutDescriptor).writeFunction(types(), state.mTty, characters({72, 105}));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, countValue(2));
  EXPECT_EQ(pty.written(), "Hi");
  EXPECT_TRUE(sink_.calls.empty());

  pty.type("abc");
  const auto read = entry(state, stdinDescriptor).readFunction(types(), state.mTty, 3);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, (Codes{97, 98, 99}));
}

TEST_F(SemiHostingStateTest, InterruptEndsATerminalReadThatWaits) {
  Pty pty;
  ASSERT_TRUE(pty.terminal);
  const SemiHostingState state = initial(pty.terminal);
  const FileDescriptor& input = entry(state, stdinDescriptor);
  // The read runs in its own thread because it blocks. The future is declared after the terminal
  // and the state, so its destructor, which waits for the thread, runs before they are destroyed.
  auto read =
      std::async(std::launch::async, [&] { return input.readFunction(types(), state.mTty, 1); });
  // Gives the thread time to enter the read. The check that follows shows it is waiting for input
  // and has not returned early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  interrupt_->raise();
  // The read must end soon after the interrupt is raised, although no character was typed.
  ASSERT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::ready);
  const auto result = read.get();
  ASSERT_FALSE(result);
  // The message begins with the path of the terminal device, obtained here from the controlling
  // side.
  EXPECT_EQ(result.error(), ::ptsname(pty.controller) +
                                std::string(": read: interrupted (Interrupted system call)"));
}

TEST_F(SemiHostingStateTest, StandardStreamsFollowTheStateTerminal) {
  Pty first;
  Pty second;
  ASSERT_TRUE(first.terminal && second.terminal);
  const SemiHostingState created = initial(first.terminal);
  // The kernel replaces the terminal, keeping the table.
  const SemiHostingState replaced{second.terminal, created._fileDescriptors};
  const FileDescriptor& output = entry(replaced, stdoutDescriptor);
  ASSERT_TRUE(output.writeFunction(types(), replaced.mTty, characters({49})));
  EXPECT_EQ(second.written(), "1");
  // With no terminal the same descriptor falls back to the sink it was created with, so one output
  // entry serves both cases.
  const SemiHostingState cleared{nullptr, created._fileDescriptors};
  ASSERT_TRUE(output.writeFunction(types(), cleared.mTty, characters({50})));
  EXPECT_EQ(sink_.calls, (std::vector<std::string>{"2"}));
  // The terminal that was replaced is still open and usable: changing the state's terminal closes
  // nothing.
  first.terminal->write(U"x");
  EXPECT_EQ(first.written(), "x");
}

// ---------------------------------------------------------------------------
// Closing all host files

bool descriptorOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST_F(SemiHostingStateTest, ClosingAllOnTheInitialTableKeepsIt) {
  const SemiHostingState state = initial();
  const SemiHostingState closed = closeAllOpenHostedFiles(state);
  // The table holds shared pointers, so equality means the very same entries were kept, not equal
  // copies.
  EXPECT_EQ(closed._fileDescriptors, state._fileDescriptors);
}

TEST_F(SemiHostingStateTest, ClosingAllClosesEveryHostFileNumberTwoIncluded) {
  Pty pty;
  SemiHostingState state = initial(pty.terminal);
  std::vector<int> descriptors;
  // Number 2 is free in a new state, so it can hold a host file, and closing must treat it like
  // any other number.
  for (const std::int64_t number : {2, 3, 4}) {
    const std::string name = "f" + std::to_string(number);
    std::ofstream(root_ / name) << "x";
    // Opened directly so that the test knows the system descriptor and can ask about it after the
    // close.
    const int descriptor = ::open((root_ / name).c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    descriptors.push_back(descriptor);
    state._fileDescriptors.emplace(
        number, std::make_shared<const FileDescriptor>(
                    hostFileDescriptor(std::make_shared<platform::HostFile>(descriptor, name))));
  }
  // One whose close fails: it was closed before.
  state._fileDescriptors.at(3)->getHandle->close();

  const SemiHostingState closed = closeAllOpenHostedFiles(state);
  EXPECT_EQ(closed.mTty, pty.terminal);
  // Only the two standard streams remain. The entry whose close failed is gone as well, and the
  // files after it were still closed.
  ASSERT_EQ(closed._fileDescriptors.size(), 2u);
  EXPECT_EQ(closed._fileDescriptors.at(0), state._fileDescriptors.at(0));
  EXPECT_EQ(closed._fileDescriptors.at(1), state._fileDescriptors.at(1));
  for (const int descriptor : descriptors)
    EXPECT_FALSE(descriptorOpen(descriptor)) << descriptor;
  // The terminal is held by the state and is no entry's handle, so closing the host files must
  // leave it open.
  EXPECT_TRUE(pty.terminal->isOpen());
}

} // namespace
} // namespace vornale::debugger::target
