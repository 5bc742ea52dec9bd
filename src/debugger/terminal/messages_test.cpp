/*
 * Compares what the printing functions write on standard output and in the log with the exact
 * lines expected. One renderer for a plain configuration serves the fixture's helpers, which
 * capture standard output around a single call and return the text. In the expected
 * machine-interface strings, the escaped \n inside the quotes belongs to the record's text, and
 * the last one is the real line end.
 */
#include "debugger/terminal/messages.hpp"

#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/terminal_test_support.hpp"

#include <memory>

namespace vornale::debugger::kernel::interaction::terminal {
namespace {

using common::options::Interpreter;

const MIRecordText records = miRecordText(target::nut::testing::plainDebuggerConfig());

Token numbered(std::int64_t number) {
  Token token;
  token.tokenNumber = number;
  return token;
}

// The inner notification is moved into shared storage that the wrapper holds, so wrappers nest by
// passing one to the next.
Notification wrapped(Notification inner) {
  return Notification{WrapNotify{{}, std::make_shared<const Notification>(std::move(inner))}};
}

struct Printing : testing::Terminal {
  std::mutex consoleLock;

  // printNotificationMI locks consoleLock itself, so this helper must not hold it. The capture
  // ends before the return, since googletest allows one capture of a stream at a time.
  std::string printedMI(const Notification& notification) {
    ::testing::internal::CaptureStdout();
    printNotificationMI(consoleLock, cell, records, notification);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string printed(Interpreter interpreter, const std::string& text) {
    ::testing::internal::CaptureStdout();
    printMessage(interpreter, cell, records, text);
    return ::testing::internal::GetCapturedStdout();
  }
};

// A client pairs only result records with its commands: a notification's
// record never carries a token, as GDB writes them.
TEST_F(Printing, NotificationLineIsTheRecordAndOneLineEnd) {
  const Notification ok{StreamOutput{Stream::ConsoleStream, "ok"}};
  EXPECT_EQ(printedMI(ok), "~\"ok\\n\"\n");
  // Attaching has no machine-interface record.
  EXPECT_EQ(printedMI(Notification{AttachTarget{}}), "");
  // Two wrappers take two turns of the unwrapping loop and must leave the same line as the bare
  // notification.
  EXPECT_EQ(printedMI(wrapped(wrapped(ok))), "~\"ok\\n\"\n");
}

TEST_F(Printing, NotificationLineGoesToTheLogToo) {
  const auto log = logTo("mi.log");
  // The returned text is dropped; going through the helper keeps the line out of the test's own
  // output.
  printedMI(Notification{StreamOutput{Stream::ConsoleStream, "x"}});
  log->close();
  EXPECT_EQ(testing::fileText(path("mi.log")), "~\"x\\n\"\n");
}

// The token goes before a result record alone, also when a command's
// answer is a stream record.
TEST_F(Printing, AnAnswerCarriesTheTokenOnlyOnAResultRecord) {
  using interpreter::mi::MiOutput;
  using interpreter::mi::MiOutputStream;
  using interpreter::mi::MiRecord;
  const auto put = [&](const Token& token, const MiOutput& record) {
    ::testing::internal::CaptureStdout();
    putTokenRecord(cell, token, record);
    return ::testing::internal::GetCapturedStdout();
  };
  EXPECT_EQ(put(numbered(8), MiRecord{}), "8^done\n");
  EXPECT_EQ(put(noToken, MiRecord{}), "^done\n");
  // The text brings its own line end here, because a stream record is shown with the text it holds
  // and nothing added. The number 8 must not appear.
  EXPECT_EQ(put(numbered(8), MiOutputStream{Stream::ConsoleStream, "no breakpoint number 9\n"}),
            "~\"no breakpoint number 9\\n\"\n");
  EXPECT_EQ(put(numbered(2), MiRecord{interpreter::mi::RecordType::AsyncRecord,
                                      interpreter::mi::MiRecordClass::AsyncClassStopped,
                                      {}}),
            "*stopped\n");
}

TEST_F(Printing, MessageTakesTheInterpretersFormAndNoToken) {
  struct Case {
    Interpreter interpreter;
    std::string text;
    std::string out;
  };
  // Empty text still makes a line: a bare line end in console mode, a record holding just the
  // escaped \n in machine-interface mode.
  const std::vector<Case> cases = {
      {Interpreter::Console, "abc", "abc\n"},
      {Interpreter::Console, "a\"b\\c", "a\"b\\c\n"},
      {Interpreter::Console, "", "\n"},
      {Interpreter::MI, "abc", "~\"abc\\n\"\n"},
      // Stream text is a C string: the quote and the backslash escaped.
      {Interpreter::MI, "a\"b\\c", "~\"a\\\"b\\\\c\\n\"\n"},
      {Interpreter::MI, "", "~\"\\n\"\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printed(c.interpreter, c.text), c.out) << c.text;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
