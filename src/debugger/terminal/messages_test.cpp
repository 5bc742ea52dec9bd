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

Notification wrapped(Notification inner) {
  return Notification{WrapNotify{{}, std::make_shared<const Notification>(std::move(inner))}};
}

struct Printing : testing::Terminal {
  std::mutex consoleLock;

  std::string printedMI(const Token& token, const Notification& notification) {
    ::testing::internal::CaptureStdout();
    printNotificationMI(consoleLock, cell, records, token, notification);
    return ::testing::internal::GetCapturedStdout();
  }
  std::string printed(Interpreter interpreter, const std::string& text) {
    ::testing::internal::CaptureStdout();
    printMessage(interpreter, cell, records, text);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Printing, NotificationLineIsTheTokenDigitsThenTheRecordAndOneLineEnd) {
  const Notification ok{StreamOutput{Stream::ConsoleStream, "ok"}};
  EXPECT_EQ(printedMI(numbered(7), ok), "7~\"ok\\n\"\n");
  EXPECT_EQ(printedMI(noToken, ok), "~\"ok\\n\"\n");
  // Attaching has no machine-interface record: not even the digits.
  EXPECT_EQ(printedMI(numbered(7), Notification{AttachTarget{}}), "");
  EXPECT_EQ(printedMI(numbered(12), wrapped(wrapped(ok))), "12~\"ok\\n\"\n");
}

TEST_F(Printing, NotificationLineGoesToTheLogToo) {
  const auto log = logTo("mi.log");
  printedMI(numbered(3), Notification{StreamOutput{Stream::ConsoleStream, "x"}});
  log->close();
  EXPECT_EQ(testing::fileText(path("mi.log")), "3~\"x\\n\"\n");
}

TEST_F(Printing, MessageTakesTheInterpretersFormAndNoToken) {
  struct Case {
    Interpreter interpreter;
    std::string text;
    std::string out;
  };
  const std::vector<Case> cases = {
      {Interpreter::Console, "abc", "abc\n"},
      {Interpreter::Console, "a\"b\\c", "a\"b\\c\n"},
      {Interpreter::Console, "", "\n"},
      {Interpreter::MI, "abc", "~\"abc\\n\"\n"},
      // Stream text escapes the quote; the backslash stays single.
      {Interpreter::MI, "a\"b\\c", "~\"a\\\"b\\c\\n\"\n"},
      {Interpreter::MI, "", "~\"\\n\"\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(printed(c.interpreter, c.text), c.out) << c.text;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal
