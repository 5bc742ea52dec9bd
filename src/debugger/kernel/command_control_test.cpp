// The shared operations of one command over a real rendezvous: threads,
// groups and inferiors are made by the rendezvous's own operations, and the
// answers the operations send are recorded as texts.

#include "debugger/kernel/command_control.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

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

// A number that the driver's core table lacks: a thread bound to it names a core, but the lookup
// finds none.
constexpr CoreId missingCore{7};

Location at(std::uint64_t address) { return support::at(address); }

// Frames 0 to 2, each at its own address, with `active` selected.
FrameContext threeFrames(FrameId active) {
  // The frames are at 0x100, 0x101 and 0x102, which is 256, 257 and 258 in decimal, so the `loc`
  // number in an expected text tells which frame was chosen.
  FrameContext context{active, {}};
  for (std::int64_t n = 0; n < 3; ++n)
    context._frames.emplace(FrameId{n}, Frame{at(0x100 + static_cast<std::uint64_t>(n)), nullptr,
                                              std::nullopt, std::nullopt, std::nullopt});
  return context;
}

// What the cases vary about a thread. By default it is on the only core, has no frame context and
// is at 0x42, which shows up as `loc 66` when no frame supplies the location.
struct ThreadSpec {
  std::optional<CoreId> core = support::onlyCore;
  std::optional<FrameContext> frames;
  std::uint64_t location = 0x42;
};

// Holds a driver, a kernel state built on it and the texts of the answers. A test adds threads
// through `driver_`, runs an operation of `control()` on `state_` and then looks at `answers_`.
// This works because the driver inside `state_` is a copy that uses the same rendezvous, so
// threads added later are seen there too.
class CommandControlTest : public ::testing::Test {
protected:
  CommandControlTest() {
    // Set before `stateOn` copies the driver; a view set afterwards would not reach the copy in
    // `state_`. The counter lets a test see that this very function was called.
    driver_.targetView = [this](const target::Core&) {
      ++driverViewCalls_;
      return frame::TargetView{};
    };
    state_ = stateOn(driver_);
  }

  static KernelState stateOn(target::Driver driver) {
    // The channels are taken out before `driver` is moved into the start record; the initialisers
    // in braces run in order, so reading them there would come after the move.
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

  // New threads and one process group of them, in one transaction; the
  // first becomes current when asked.
  std::vector<ThreadId> addProgram(const std::vector<ThreadSpec>& specs, bool selectFirst = true) {
    // Threads, group and selection are made in one transaction, so the rendezvous is not seen with
    // threads that have no group yet.
    return atomically([&](Transaction& tx) {
      std::vector<ThreadId> ids;
      for (const ThreadSpec& spec : specs)
        ids.push_back(newThread(tx, driver_, [&](ThreadId id) {
                        // The rendezvous gives out the id and passes it to this function, which
                        // builds the thread for it. Ids follow the order of `specs`, so the cases
                        // can name threads by number: 1 for the first thread, 2 for the next.
                        Thread thread = support::thread(id, target::RunStateKind::Sleeping,
                                                        std::nullopt, spec.core);
                        thread.threadLocation = std::make_shared<const Location>(at(spec.location));
                        thread._frameContext = spec.frames;
                        return thread;
                      }).threadId);
      newThreadGroupProcess(tx, driver_, ids, "HP-41 Nut");
      // `front` needs at least one thread, so `specs` must not be empty when a selection is asked
      // for.
      if (selectFirst)
        setThreadContext(tx, driver_, ids.front(), false);
      return ids;
    });
  }

  CommandControl control(Token token = {}) {
    // Error messages are recorded as their text and other answers as "answer " with their index.
    // None of the expected lists holds such an entry, so an answer of another kind fails the
    // comparison instead of passing unnoticed.
    return CommandControl(config_, token, [this](interaction::Response answer) {
      const auto* error = std::get_if<interaction::ErrorMessage>(&answer.response);
      answers_.push_back(error ? error->message : "answer " + std::to_string(answer.index()));
    });
  }

  // Commands may run with no executable loaded unless a case says otherwise; without this,
  // operations that need a thread would stop at that check before reaching what the test is about.
  DebuggerConfig config_ = [] {
    DebuggerConfig config;
    config.allowRunWithoutDebugee = true;
    return config;
  }();
  target::Driver driver_ = support::newDriver();
  int driverViewCalls_ = 0;
  // Default-made at first and assigned in the constructor's body, once `driver_` is complete with
  // its view.
  KernelState state_;
  std::vector<std::string> answers_;
};

// With no contexts the current thread applies, and with no frame the active frame of the thread's
// own context does.
Token tokenWith(std::vector<ThreadContext> contexts, std::optional<FrameId> frame = std::nullopt) {
  Token token;
  token.tokenThreadContext = std::move(contexts);
  token.tokenFrame = frame;
  return token;
}

// What a continuation of `withActiveFrame` was handed.
std::string describe(const std::optional<Thread>& thread, const std::optional<target::Core>& core,
                     const ActiveFrame& frame) {
  // Absent values print as "-" for the thread, the core and the location, while the other parts
  // appear only when present. A thread without a core gives "thread 1 core - loc -".
  std::string text = "thread " + (thread ? std::to_string(thread->threadId.value()) : "-");
  text += " core " + (core ? std::to_string(core->coreId.value()) : "-");
  text += frame.mFctx ? " context" : "";
  text += frame.mFrame ? " frame" : "";
  text += " loc " + (frame.mLoc ? std::to_string(frame.mLoc->locAdr._address._unAddress) : "-");
  text += frame.xtview ? " view" : "";
  text += frame.xcore ? " xcore " + std::to_string(frame.xcore->coreId.value()) : "";
  return text;
}

// The three operations ask for different things: the first needs a thread, the second hands on
// whatever it can find, and the third needs a thread together with its core.
enum class Operation { CommandThread, ActiveFrame, CoreFrame };

// One row: the setup, the token, the operation and what must come of it. Each row expects either
// one answer or a run of the continuation, not both and not neither.
struct ResolutionCase {
  std::string situation;
  // Copied into the configuration before the operation; false makes the missing executable matter.
  bool allowRunWithoutDebugee;
  std::vector<ThreadSpec> program; // empty: none
  // Whether the first thread of the program becomes current. Without it the threads exist but none
  // is selected, which gets another answer than having no threads at all.
  bool current;
  Token token;
  Operation operation;
  std::vector<std::string> answers;
  // What the continuation saw; absent: it did not run.
  std::optional<std::string> continued;
};

class ThreadResolution : public CommandControlTest,
                         public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ThreadResolution, AnswersOrHandsOn) {
  const ResolutionCase& c = GetParam();
  // Set before `control` is called, which hands the configuration to the operations.
  config_.allowRunWithoutDebugee = c.allowRunWithoutDebugee;
  if (!c.program.empty())
    addProgram(c.program, c.current);
  const CommandControl operations = control(c.token);
  std::optional<std::string> continued;
  switch (c.operation) {
  case Operation::CommandThread:
    operations.withCommandThread(state_,
                                 [&](KernelState&, const Thread& thread, const target::Driver&) {
                                   continued = "thread " + std::to_string(thread.threadId.value());
                                 });
    break;
  case Operation::ActiveFrame:
    operations.withActiveFrame(
        state_, [&](KernelState&, const std::optional<Thread>& thread,
                    const std::optional<target::Core>& core, const target::Driver&,
                    const ActiveFrame& frame) { continued = describe(thread, core, frame); });
    break;
  case Operation::CoreFrame:
    // Thread and core arrive as references here, not as optionals; `describe` takes both forms, so
    // the expected texts look alike for the two frame operations.
    operations.withCoreFrame(
        state_,
        [&](KernelState&, const Thread& thread, const target::Core& core, const target::Driver&,
            const ActiveFrame& frame) { continued = describe(thread, core, frame); });
    break;
  }
  // Both outcomes are compared in every case, so an operation that answers and then still runs its
  // continuation fails.
  EXPECT_EQ(answers_, c.answers);
  EXPECT_EQ(continued, c.continued);
}

// Leaves the location at its default, so threads without frames all report 66.
ThreadSpec spec(std::optional<CoreId> core, std::optional<FrameContext> frames = std::nullopt) {
  ThreadSpec thread;
  thread.core = core;
  thread.frames = std::move(frames);
  return thread;
}

const ThreadSpec onCore = spec(support::onlyCore);
// This thread has a core number with no core behind it, while `coreless` has no number at all.
// `withActiveFrame` treats them differently: it answers for the first and hands on the second
// without a core.
const ThreadSpec offCore = spec(missingCore);
const ThreadSpec coreless = spec(std::nullopt);
// Frame 1 is active, so the location is 0x101, or 257, unless the token names another frame.
const ThreadSpec framed = spec(support::onlyCore, threeFrames(FrameId{1}));

// A frame in the token goes before the active one: token frame 2 gives 258 where the context alone
// gives 257. It must exist, so 5, -1, and 0 without a frame context are all refused. For the
// thread, the search passes over group and inferior entries to the first thread entry, and falls
// back to the current thread when there is none. An unknown thread 9 is an invalid id to
// `withCommandThread`, but to `withCoreFrame` simply a thread with no core.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadResolution,
    ::testing::Values(ResolutionCase{"no program loaded, needed: thread",
                                     false,
                                     {onCore},
                                     true,
                                     {},
                                     Operation::CommandThread,
                                     {"no executable loaded (try 'exec-file <filename>')"},
                                     std::nullopt},
                      ResolutionCase{"no program loaded, needed: frame",
                                     false,
                                     {onCore},
                                     true,
                                     {},
                                     Operation::ActiveFrame,
                                     {},
                                     "thread - core - loc -"},
                      ResolutionCase{
                          "no thread, no program",
                          true,
                          {},
                          false,
                          {},
                          Operation::CommandThread,
                          {"program not running, maybe you want to use the 'run' command to start "
                           "it?"},
                          std::nullopt},
                      ResolutionCase{"a program, no current thread",
                                     true,
                                     {onCore},
                                     false,
                                     {},
                                     Operation::CommandThread,
                                     {"no thread specified and no current thread"},
                                     std::nullopt},
                      ResolutionCase{"no current thread: frame",
                                     true,
                                     {onCore},
                                     false,
                                     {},
                                     Operation::ActiveFrame,
                                     {},
                                     "thread - core - loc -"},
                      ResolutionCase{"token thread 9 unknown: thread",
                                     true,
                                     {onCore},
                                     true,
                                     tokenWith({ThreadIdContext{ThreadId{9}}}),
                                     Operation::CommandThread,
                                     {"invalid thread id: 9"},
                                     std::nullopt},
                      ResolutionCase{"token thread 9 unknown: core frame",
                                     true,
                                     {onCore},
                                     true,
                                     tokenWith({ThreadIdContext{ThreadId{9}}}),
                                     Operation::CoreFrame,
                                     {"thread not bound to a core"},
                                     std::nullopt},
                      ResolutionCase{"thread without a core: frame",
                                     true,
                                     {coreless},
                                     true,
                                     {},
                                     Operation::ActiveFrame,
                                     {},
                                     "thread 1 core - loc -"},
                      ResolutionCase{"thread without a core: core frame",
                                     true,
                                     {coreless},
                                     true,
                                     {},
                                     Operation::CoreFrame,
                                     {"thread not bound to a core"},
                                     std::nullopt},
                      ResolutionCase{"core missing from the table",
                                     true,
                                     {offCore},
                                     true,
                                     {},
                                     Operation::ActiveFrame,
                                     {"thread not bound to a core"},
                                     std::nullopt},
                      ResolutionCase{"token frame 5 of frames 0-2",
                                     true,
                                     {framed},
                                     true,
                                     tokenWith({}, FrameId{5}),
                                     Operation::ActiveFrame,
                                     {"no such frame: 5"},
                                     std::nullopt},
                      ResolutionCase{"token frame -1",
                                     true,
                                     {framed},
                                     true,
                                     tokenWith({}, FrameId{-1}),
                                     Operation::CoreFrame,
                                     {"no such frame: -1"},
                                     std::nullopt},
                      ResolutionCase{"token frame without frame context",
                                     true,
                                     {onCore},
                                     true,
                                     tokenWith({}, FrameId{0}),
                                     Operation::ActiveFrame,
                                     {"no such frame: 0"},
                                     std::nullopt},
                      ResolutionCase{"token frame 2 of frames 0-2",
                                     true,
                                     {framed},
                                     true,
                                     tokenWith({}, FrameId{2}),
                                     Operation::CoreFrame,
                                     {},
                                     "thread 1 core 0 context frame loc 258 view xcore 0"},
                      ResolutionCase{"the context's active frame",
                                     true,
                                     {framed},
                                     true,
                                     {},
                                     Operation::ActiveFrame,
                                     {},
                                     "thread 1 core 0 context frame loc 257 view xcore 0"},
                      ResolutionCase{"no frame context",
                                     true,
                                     {onCore},
                                     true,
                                     {},
                                     Operation::CoreFrame,
                                     {},
                                     "thread 1 core 0 loc 66 view xcore 0"},
                      ResolutionCase{"group entry before a thread entry",
                                     true,
                                     {onCore, onCore},
                                     true,
                                     tokenWith({ThreadGroupContext{ThreadGroupId{1}},
                                                ThreadIdContext{ThreadId{2}}}),
                                     Operation::CommandThread,
                                     {},
                                     "thread 2"},
                      ResolutionCase{"group and inferior entries only",
                                     true,
                                     {onCore, onCore},
                                     true,
                                     tokenWith({ThreadGroupContext{ThreadGroupId{1}},
                                                InferiorContext{InferiorId{1}}}),
                                     Operation::CommandThread,
                                     {},
                                     "thread 1"}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) {
      // Named by index because GoogleTest does not allow the blanks and punctuation of the
      // situation texts in a test name.
      return "Case" + std::to_string(info.index);
    });

TEST_F(CommandControlTest, TheFramelessViewIsTheDriversOwn) {
  // This thread has no frame context, so the view cannot come from a frame.
  addProgram({onCore});
  // Copied out of the continuation, as the reference is good only while that runs.
  std::optional<ActiveFrame> seen;
  control().withCoreFrame(state_,
                          [&](KernelState&, const Thread&, const target::Core&,
                              const target::Driver&, const ActiveFrame& frame) { seen = frame; });
  ASSERT_TRUE(seen && seen->xtview && seen->xcore);
  (*seen->xtview)(*seen->xcore);
  // One call after one use: the view is the driver's function, and `withCoreFrame` had not called
  // it by itself.
  EXPECT_EQ(driverViewCalls_, 1);
}

TEST_F(CommandControlTest, CommandContextHoldsTheThreadAndItsCore) {
  // With no program there is no current thread, and the context is simply empty.
  EXPECT_FALSE(control().currentCommandContext(state_).threadContext);
  // These become threads 1, 2 and 3: with a core, with no core number, and with a number that no
  // core has.
  addProgram({onCore, coreless, offCore});
  // The token names the thread, so the results do not depend on thread 1 being current.
  const auto context = [&](std::int64_t thread) {
    return control(tokenWith({ThreadIdContext{ThreadId{thread}}})).currentCommandContext(state_);
  };
  EXPECT_EQ(context(1).threadContext->threadId, ThreadId{1});
  EXPECT_EQ(context(1).coreContext->coreId, support::onlyCore);
  EXPECT_EQ(context(2).threadContext->threadId, ThreadId{2});
  EXPECT_FALSE(context(2).coreContext);
  EXPECT_EQ(context(3).threadContext->threadId, ThreadId{3});
  // A core that is not in the table is left out quietly here, whereas `withActiveFrame` answers
  // with an error for the same thread.
  EXPECT_FALSE(context(3).coreContext);
  // Thread 9 does not exist, and the context does not fall back to the current thread 1.
  EXPECT_FALSE(context(9).threadContext);
  // None of the contexts above, not even those for missing threads or cores, sent an answer.
  EXPECT_TRUE(answers_.empty());
}

// ---------------------------------------------------------------------------
// Thread selection

struct SelectionCase {
  std::string situation;
  // When true, the contexts are not looked at: a group 4 that does not exist brings no error.
  bool all;
  std::vector<ThreadContext> contexts;
  // An error means that no selection was made. Selecting nothing is something else: the
  // continuation then runs with an empty list, as for thread 9.
  std::vector<std::string> answers;
  // The selected thread numbers; absent: the continuation did not run.
  std::optional<std::vector<std::int64_t>> selected;
};

class ThreadSelection : public CommandControlTest,
                        public ::testing::WithParamInterface<SelectionCase> {
protected:
  // Threads 1 and 2 in group 1, thread 3 in group 2, and group 2 made a
  // sub-group of group 3 (thread 4).
  void SetUp() override {
    // Ids follow the order of these calls, and the cases depend on them: threads 1 and 2, then 3,
    // then 4, with one group for each call.
    addProgram({onCore, onCore});
    addProgram({onCore}, false);
    addProgram({onCore}, false);
    atomically([&](Transaction& tx) {
      driver_.rendezvous->threadGroups.modify(tx, [](ThreadGroups groups) {
        // Group 3 now covers its own thread 4 and, through group 2, thread 3. The lookup with `at`
        // throws if the calls above did not make a group 3.
        groups.at(ThreadGroupId{3}).threadGroupThreadGroups.push_back(ThreadGroupId{2});
        return groups;
      });
    });
  }
};

TEST_P(ThreadSelection, SelectsInAscendingOrder) {
  const SelectionCase& c = GetParam();
  std::optional<std::vector<std::int64_t>> selected;
  control(tokenWith(c.contexts))
      .forSelectedThreads(
          state_, c.all,
          [&](KernelState&, const std::vector<Thread>& threads, const target::Driver&) {
            // Done before the loop, so a run with no threads leaves an empty list, which differs
            // from no run at all.
            selected.emplace();
            for (const Thread& thread : threads)
              selected->push_back(thread.threadId.value());
          });
  EXPECT_EQ(answers_, c.answers);
  EXPECT_EQ(selected, c.selected);
}

// An unknown thread selects nothing, while an unknown group or inferior is an error. Group 3
// brings in its sub-group's thread 3 beside its own thread 4, and the result is in ascending
// order. In the last row the first entry decides: group 1 gives threads 1 and 2, and the thread
// entry behind it is not used. `withCommandThread` differs here, as it looks past a group entry
// for a thread entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadSelection,
    ::testing::Values(
        SelectionCase{"all, whatever the context",
                      true,
                      {ThreadGroupContext{ThreadGroupId{4}}},
                      {},
                      std::vector<std::int64_t>{1, 2, 3, 4}},
        SelectionCase{"empty context", false, {}, {}, std::vector<std::int64_t>{1, 2, 3, 4}},
        SelectionCase{
            "thread 2", false, {ThreadIdContext{ThreadId{2}}}, {}, std::vector<std::int64_t>{2}},
        SelectionCase{
            "thread 9", false, {ThreadIdContext{ThreadId{9}}}, {}, std::vector<std::int64_t>{}},
        SelectionCase{"group 4",
                      false,
                      {ThreadGroupContext{ThreadGroupId{4}}},
                      {"no such thread group: 4"},
                      std::nullopt},
        SelectionCase{"inferior 9",
                      false,
                      {InferiorContext{InferiorId{9}}},
                      {"no such inferior: i9"},
                      std::nullopt},
        SelectionCase{"inferior 2",
                      false,
                      {InferiorContext{InferiorId{2}}},
                      {},
                      std::vector<std::int64_t>{3}},
        SelectionCase{"group with a sub-group",
                      false,
                      {ThreadGroupContext{ThreadGroupId{3}}},
                      {},
                      std::vector<std::int64_t>{3, 4}},
        SelectionCase{"group entry, then thread entry",
                      false,
                      {ThreadGroupContext{ThreadGroupId{1}}, ThreadIdContext{ThreadId{3}}},
                      {},
                      std::vector<std::int64_t>{1, 2}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST_F(CommandControlTest, InferiorWithoutGroupIsAnInternalError) {
  atomically([&](Transaction& tx) {
    // No program has been added, so inferior 1 is already there when the rendezvous is new. Its
    // group is cleared explicitly, so the test does not depend on how it starts out.
    driver_.rendezvous->inferiors.modify(tx, [](target::Inferiors inferiors) {
      inferiors.at(InferiorId{1}).inferiorThreadGroup = std::nullopt;
      return inferiors;
    });
  });
  // A number that names no inferior gets an ordinary answer; one that exists but has no group is
  // reported as an internal error, which the helper catches as text.
  const auto message = internalErrorOf([&] {
    control(tokenWith({InferiorContext{InferiorId{1}}}))
        .forSelectedThreads(state_, false,
                            [](KernelState&, const std::vector<Thread>&, const target::Driver&) {});
  });
  EXPECT_EQ(message, "forSelectedThreads: the inferior i1 has no thread group");
}

TEST(FixedAnswers, FeaturesAreConstant) {
  // The lists are compared whole, so the order of the features counts as well as their names.
  EXPECT_EQ(debuggerFeatures().features,
            (std::vector<std::string>{"thread-info", "frozen-varobjs", "pending-breakpoints"}));
  EXPECT_EQ(targetFeatures().features, std::vector<std::string>{"async"});
  EXPECT_EQ(withoutDebugInfoText(interaction::VariablesKind::KindArgs),
            "stack-args without debug info");
}

} // namespace
} // namespace vornale::debugger::kernel
