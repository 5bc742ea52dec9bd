// The shared operations of one command over a real rendezvous, for what the
// executor's end-to-end tests do not reach: the frameless view, the command
// context and an inferior without a thread group. Threads are made by the
// rendezvous's own operations; answers are recorded as texts.

#include "debugger/kernel/commands/command_control.hpp"

#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_control.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

namespace support = target::test_support;
using interaction::Token;

class CommandControlTest : public ::testing::Test {
protected:
  CommandControlTest() {
    driver_.targetView = [this](const target::Core&) {
      ++driverViewCalls_;
      return frame::TargetView{};
    };
    state_ = stateOn(driver_);
  }

  static KernelState stateOn(target::Driver driver) {
    auto responses = driver.rendezvous->responseChannel;
    auto notifications = driver.rendezvous->notificationChannel;
    return newKernelState(KernelStart{
        std::make_shared<CommandChannel>(),
        std::move(driver),
        std::move(responses),
        std::move(notifications),
        Parameters{},
        nullptr,
        "/home/u",
        {},
        target::AddressConversion{},
        std::make_shared<LockedCell<target::SemiHostingState>>(target::SemiHostingState{})});
  }

  // New threads on these cores (absent: none) and one process group of
  // them, in one transaction; the first becomes current.
  void addProgram(const std::vector<std::optional<CoreId>>& cores) {
    atomically([&](Transaction& tx) {
      std::vector<ThreadId> ids;
      for (const std::optional<CoreId>& core : cores)
        ids.push_back(newThread(tx, driver_, [&](ThreadId id) {
                        return support::thread(id, target::RunStateKind::Sleeping, std::nullopt,
                                               core);
                      }).threadId);
      newThreadGroupProcess(tx, driver_, ids, "HP-41 Nut");
      setThreadContext(tx, driver_, ids.front(), false);
    });
  }

  CommandControl control(Token token = {}) {
    return CommandControl(config_, disassembly_, token, [this](interaction::Response answer) {
      const auto* error = std::get_if<interaction::ErrorMessage>(&answer.response);
      answers_.push_back(error ? error->message : "answer " + std::to_string(answer.index()));
    });
  }

  DebuggerConfig config_ = [] {
    DebuggerConfig config;
    config.allowRunWithoutDebugee = true;
    return config;
  }();
  const StopDisassembly disassembly_{};
  target::Driver driver_ = support::newDriver();
  int driverViewCalls_ = 0;
  KernelState state_;
  std::vector<std::string> answers_;
};

Token tokenWith(std::vector<ThreadContext> contexts) {
  Token token;
  token.tokenThreadContext = std::move(contexts);
  return token;
}

TEST_F(CommandControlTest, TheFramelessViewIsTheDriversOwn) {
  addProgram({support::onlyCore});
  std::optional<ActiveFrame> seen;
  control().withCoreFrame(state_,
                          [&](KernelState&, const Thread&, const target::Core&,
                              const target::Driver&, const ActiveFrame& frame) { seen = frame; });
  ASSERT_TRUE(seen && seen->xtview && seen->xcore);
  (*seen->xtview)(*seen->xcore);
  EXPECT_EQ(driverViewCalls_, 1);
}

// A stopped thread's frames are there from the first command after the stop,
// before anything keeps them: without debug information, the stop's own
// frame. A frame that is not there is refused.
TEST_F(CommandControlTest, EveryFrameOfAStopIsNamedFromTheFirstCommand) {
  const FullAddress stop{Address{9}, MemoryKind::Code, std::nullopt};
  atomically([&](Transaction& tx) {
    const ThreadId id =
        newThread(tx, driver_, [&](ThreadId id) {
          Thread stopped =
              support::thread(id, target::RunStateKind::Stopped, std::nullopt, support::onlyCore);
          stopped.threadLocation = std::make_shared<const Location>(basicLocation(stop));
          return stopped;
        }).threadId;
    newThreadGroupProcess(tx, driver_, {id}, "HP-41 Nut");
    setThreadContext(tx, driver_, id, false);
  });
  struct Row {
    std::optional<std::int64_t> frame;
    std::vector<std::string> answers;
  };
  const Row rows[] = {{0, {}}, {std::nullopt, {}}, {1, {"no such frame: 1"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frame.value_or(-1));
    answers_.clear();
    Token token;
    if (row.frame)
      token.tokenFrame = FrameId{*row.frame};
    std::optional<ActiveFrame> seen;
    std::optional<Thread> given;
    control(token).withCoreFrame(state_,
                                 [&](KernelState&, const Thread& thread, const target::Core&,
                                     const target::Driver&, const ActiveFrame& frame) {
                                   seen = frame;
                                   given = thread;
                                 });
    EXPECT_EQ(answers_, row.answers);
    if (!row.answers.empty()) {
      EXPECT_FALSE(seen);
      continue;
    }
    ASSERT_TRUE(seen && seen->mFctx && seen->mFrame && seen->mLoc);
    EXPECT_EQ(seen->mFctx->_frames.size(), 1u);
    EXPECT_EQ(seen->mLoc->locAdr, stop);
    ASSERT_TRUE(given);
    EXPECT_TRUE(frameContext(*given));
  }
}

// The frame step of the views reads the thread with its core in one
// transaction: a copy taken while the thread was starting, whose run the
// thread map shows ended in a stop that is told, gives way to the thread as
// the map holds it, with the stop's location; a thread that reads running
// (starting, running, a run on its way, a stop whose record waits for its
// displays) is refused in that transaction and goes no further.
TEST_F(CommandControlTest, TheFrameStepReadsTheThreadAsTheRecordsToldIt) {
  const FullAddress bump{Address{0xc}, MemoryKind::Code, std::nullopt};
  const auto located = std::make_shared<const Location>(basicLocation(bump));
  ThreadId id{0};
  atomically([&](Transaction& tx) {
    id = newThread(tx, driver_, [&](ThreadId made) {
           return support::thread(made, target::Starting(target::RunStateKind::Stopped),
                                  std::nullopt, support::onlyCore);
         }).threadId;
    newThreadGroupProcess(tx, driver_, {id}, "HP-41 Nut");
    setThreadContext(tx, driver_, id, false);
  });
  const Thread whileStarting =
      *atomically([&](Transaction& tx) { return getThread(tx, driver_, id); });
  const auto holdStop = [&](Transaction& tx) {
    driver_.rendezvous->heldStopRecord.write(
        tx,
        std::make_shared<const interaction::TokenNotification>(
            Token{},
            interaction::Notification{interaction::AsyncStopped{
                interaction::EndSteppingRange{}, support::onlyCore, id, {id}, {id}, *located}}));
  };
  const auto takeRequest = [&](Transaction& tx) {
    driver_.rendezvous->coresTakingRequests.write(tx, {support::onlyCore});
  };
  struct Row {
    const char* what;
    target::RunState state;
    std::function<void(Transaction&)> also;
    bool refused;
  };
  const Row rows[] = {
      {"starting", target::Starting(target::RunStateKind::Stopped), {}, true},
      {"running", target::RunStateKind::Running, {}, true},
      {"its run on its way", target::RunStateKind::Stopped, takeRequest, true},
      {"its stop's record held", target::RunStateKind::Stopped, holdStop, true},
      {"stopped, the stop told", target::RunStateKind::Stopped, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    atomically([&](Transaction& tx) {
      updateThread(tx, driver_, id, [&](Thread thread) {
        thread.threadRunState = std::make_shared<const target::RunState>(row.state);
        thread.threadLocation = located;
        return thread;
      });
      driver_.rendezvous->heldStopRecord.write(tx, nullptr);
      driver_.rendezvous->coresTakingRequests.write(tx, {});
      if (row.also)
        row.also(tx);
    });
    int refusals = 0;
    std::optional<Thread> given;
    control().withStoppedCoreFrame(
        state_, [&](Transaction&) { ++refusals; },
        [&](KernelState&, const Thread& thread, const target::Core&, const target::Driver&,
            const ActiveFrame&) { given = thread; });
    EXPECT_EQ(refusals, row.refused ? 1 : 0);
    EXPECT_EQ(given.has_value(), !row.refused);
    if (given) {
      ASSERT_TRUE(given->threadLocation);
      EXPECT_EQ(given->threadLocation->locAdr, bump);
      EXPECT_FALSE(whileStarting.threadLocation);
      EXPECT_FALSE(atomically(
          [&](Transaction& tx) { return target::readsRunning(tx, driver_, whileStarting); }));
    }
    EXPECT_TRUE(answers_.empty());
  }
}

// A command that finds the thread's registers moving, or the thread asleep
// in a run, holds the thread's next stop until it is done with its frame
// (`registerReadsOwed`); a sleeping thread's frame 0 reads through the
// driver's view of the sleeping core, whose refusal once the core has
// woken the command notes. A stopped thread holds nothing.
TEST_F(CommandControlTest, AReadOfAThreadThatMovesOrSleepsHoldsItsStopUntilItIsDone) {
  const frame::ViewRegisterArgument pc{translator::target::nut::Reg::PC, std::nullopt};
  bool woken = false;
  target::Driver driver = driver_;
  driver.asleepView = [&](const target::Core&, const std::string& refusal) {
    frame::TargetView view;
    // Read while asleep; its value is none of the test's business.
    view.registerValue =
        [&woken, refusal](
            const frame::ViewRegisterArgument&) -> std::expected<frame::ViewValue, std::string> {
      return std::unexpected(woken ? refusal : std::string("read"));
    };
    return view;
  };
  KernelState state = stateOn(driver);
  addProgram({support::onlyCore});
  const ThreadId id =
      *atomically([&](Transaction& tx) { return driver.rendezvous->currentThread.read(tx); });
  struct Row {
    const char* what;
    target::RunStateKind state;
    bool wakes;
    bool owes;
    bool moved;
    bool asleep;
  };
  const Row rows[] = {
      {"stopped", target::RunStateKind::Stopped, false, false, false, false},
      {"running", target::RunStateKind::Running, false, true, true, false},
      {"asleep", target::RunStateKind::Sleeping, false, true, false, true},
      {"asleep, then woken", target::RunStateKind::Sleeping, true, true, false, true},
  };
  const auto owed = [&] {
    return atomically(
        [&](Transaction& tx) { return driver.rendezvous->registerReadsOwed.read(tx).count(id); });
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    woken = row.wakes;
    atomically([&](Transaction& tx) {
      updateThread(tx, driver, id, [&](Thread thread) {
        thread.threadRunState = std::make_shared<const target::RunState>(row.state);
        return thread;
      });
    });
    std::size_t owedWhileReading = 0;
    std::optional<std::string> read;
    const CommandControl command = control();
    command.withCoreFrame(state, [&](KernelState&, const Thread&, const target::Core& core,
                                     const target::Driver&, const ActiveFrame& frame) {
      owedWhileReading = owed();
      if (row.asleep)
        read = (*frame.xtview)(core).registerValue(pc).error();
    });
    EXPECT_EQ(owedWhileReading, row.owes ? 1u : 0u);
    EXPECT_EQ(owed(), 0u);
    EXPECT_EQ(command.registersMoved(), row.moved);
    EXPECT_EQ(command.registersAsleep(), row.asleep);
    EXPECT_EQ(command.registersWoke(), row.wakes);
    if (row.asleep) {
      EXPECT_EQ(read, row.wakes ? selectedThreadRunningText : "read");
    }
  }
}

TEST_F(CommandControlTest, CommandContextHoldsTheThreadAndItsCore) {
  EXPECT_FALSE(control().currentCommandContext(state_).threadContext);
  addProgram({support::onlyCore, std::nullopt, CoreId{7}});
  const auto context = [&](std::int64_t thread) {
    return control(tokenWith({ThreadIdContext{ThreadId{thread}}})).currentCommandContext(state_);
  };
  EXPECT_EQ(context(1).threadContext->threadId, ThreadId{1});
  EXPECT_EQ(context(1).coreContext->coreId, support::onlyCore);
  EXPECT_EQ(context(2).threadContext->threadId, ThreadId{2});
  EXPECT_FALSE(context(2).coreContext);
  EXPECT_EQ(context(3).threadContext->threadId, ThreadId{3});
  EXPECT_FALSE(context(3).coreContext);
  EXPECT_FALSE(context(9).threadContext);
  EXPECT_TRUE(answers_.empty());
}

TEST_F(CommandControlTest, InferiorWithoutGroupSelectsNoThread) {
  atomically([&](Transaction& tx) {
    driver_.rendezvous->inferiors.modify(tx, [](target::Inferiors inferiors) {
      inferiors.at(InferiorId{1}).inferiorThreadGroup = std::nullopt;
      return inferiors;
    });
  });
  std::optional<std::size_t> selected;
  control(tokenWith({InferiorContext{InferiorId{1}}}))
      .forSelectedThreads(state_, false,
                          [&](KernelState&, const std::vector<Thread>& threads,
                              const target::Driver&) { selected = threads.size(); });
  EXPECT_EQ(selected, std::optional<std::size_t>{0});
  EXPECT_TRUE(answers_.empty());
}

TEST(FixedAnswers, FeaturesAreConstant) {
  EXPECT_EQ(debuggerFeatures().features,
            (std::vector<std::string>{"thread-info", "frozen-varobjs", "pending-breakpoints"}));
  EXPECT_EQ(targetFeatures().features, std::vector<std::string>{"async"});
  EXPECT_EQ(withoutDebugInfoText(interaction::VariablesKind::KindArgs),
            "stack-args without debug info");
}

} // namespace
} // namespace vornale::debugger::kernel
