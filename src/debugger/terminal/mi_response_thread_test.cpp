#include "debugger/terminal/mi_response_thread.hpp"

#include "common/io_failure.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/output.hpp"
#include "debugger/terminal/terminal_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::mi_response_thread_test {
namespace {

using testing::numbered;


struct ResponseThread : testing::Terminal {
  const DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  std::mutex consoleLock;
  const MIAnswerSetup answers{cell,
                              consoleLock,
                              common::options::Interpreter::MI,
                              target::nut::testing::registerText,
                              config,
                              miRecordText(config)};
  target::ResponseChannel responses;
  MainThreadGate gate;
  const MiResponseSetup setup{answers, responses, gate};
  std::jthread thread;

  void start() {
    thread = std::jthread([this](const std::stop_token& stop) {
      runGuarded(stop, [&] { miResponseLoop(stop, setup); });
    });
  }
  void write(const Token& token, Response response) {
    atomically([&](Transaction& tx) { responses.write(tx, {token, std::move(response)}); });
  }
  // Waits until the thread has handled what was written so far: a wrapped
  // answer written behind it signals its own handling.
  void drain() {
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> done = handled->get_future();
    write(noToken, WrapResp{[handled](const TokenResponse&) { handled->set_value(); },
                            std::make_shared<const Response>(RespDone{})});
    done.wait();
  }
  // The status that the main thread is asked to end with, once asked.
  int requestedExit() {
    try {
      testing::awaitOnlyTheGate(gate);
    } catch (const ExitRequest& request) {
      return request.status;
    }
    return -1;
  }
};

TEST_F(ResponseThread, WrappedAndAcceptingAnswersAreNeverPrinted) {
  lockedUpdate(cell, [](const CmdState& s) {
    CmdState next = s;
    next._aToken = numbered(4);
    return next;
  });
  std::optional<TokenResponse> unwrapped;
  ::testing::internal::CaptureStdout();
  start();
  write(numbered(2), WrapResp{[&](const TokenResponse& inner) { unwrapped = inner; },
                              std::make_shared<const Response>(RespRunning{})});
  write(numbered(3), AcceptingCommands{true});
  write(numbered(5), RespDone{});
  drain();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "5^done\n(gdb) \n");
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(unwrapped->first.tokenNumber, 2);
  EXPECT_TRUE(std::holds_alternative<RespRunning>(unwrapped->second.response));
  const CmdState after = state();
  EXPECT_TRUE(after._accepting);
  EXPECT_EQ(after._aToken.tokenNumber, 4);
}

TEST_F(ResponseThread, EveryPairIsHandledWhateverItsToken) {
  ::testing::internal::CaptureStdout();
  start();
  write(numbered(9), RespDone{});
  write(noToken, RespDone{});
  write(numbered(9), ErrorMessage{"again"});
  drain();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "9^done\n(gdb) \n^done\n(gdb) \n9^error,msg=\"again\"\n(gdb) \n");
}

TEST_F(ResponseThread, AFailingHandlerIsReportedAndTheNextAnswerStillPrinted) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  start();
  write(noToken, WrapResp{[](const TokenResponse&) { throw std::runtime_error("handler broke"); },
                          std::make_shared<const Response>(RespDone{})});
  write(numbered(8), RespDone{});
  drain();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "8^done\n(gdb) \n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tavrel: handler broke\n");
}

TEST_F(ResponseThread, ABrokenPipeEndsTheProgramWithFailure) {
  ::testing::internal::CaptureStderr();
  start();
  write(noToken, WrapResp{[](const TokenResponse&) {
                            throw common::IOFailure("<stdout>", "hPutStr", EPIPE);
                          },
                          std::make_shared<const Response>(RespDone{})});
  EXPECT_EQ(requestedExit(), 1);
  drain();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("tavrel: <stdout>: hPutStr"),
            std::string::npos);
}

TEST_F(ResponseThread, TheExitAnswerEndsTheProgramWithItsStatus) {
  struct Case {
    std::optional<std::int64_t> token;
    std::int64_t status;
    std::string output;
    int processStatus;
  };
  for (const Case& c : {Case{7, 0, "7^exit\n", 0}, Case{std::nullopt, 0, "^exit\n", 0},
                        Case{1, 3, "1^exit\n", 3}, Case{2, 256, "2^exit\n", 1}}) {
    MainThreadGate exitGate;
    const MiResponseSetup exiting{answers, responses, exitGate};
    Token token;
    token.tokenNumber = c.token;
    ::testing::internal::CaptureStdout();
    {
      const std::lock_guard lock(consoleLock);
      miExit(exiting, token, RespExit{c.status}, c.status);
      // Nothing follows the exit record, such as the stop of the program
      // that the quit ends.
      putLoggedLn(cell, stdout, "*stopped");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
    lockedUpdate(cell, [](const CmdState& state) {
      CmdState next = state;
      next._exitShown = false;
      return next;
    });
    try {
      exitGate.checkPending();
      ADD_FAILURE() << "no exit requested";
    } catch (const ExitRequest& request) {
      EXPECT_EQ(request.status, c.processStatus) << c.status;
    }
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::terminal::mi_response_thread_test
