/*
 * Runs the rendezvous's thread, group and inferior bookkeeping against a driver built anew in each
 * test, with no target executing. A test sets up state or calls the function under test inside
 * `atomically`, then reads the result back in later transactions through helpers such as
 * `threadInfo` and `coreThread`. The notifications queue up in the driver until
 * `takeNotifications` drains them, so what an earlier step posted must be taken before a later
 * step is compared. The table-driven tests make a driver per case, so that no identifier, thread
 * or notification carries over. The last test puts a reader and a writer on separate threads to
 * show that a start commits as a unit.
 */
#include "debugger/target/rendezvous.hpp"

#include "debugger/internal_error_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace test_support;

using Texts = std::vector<std::string>;

// Reads the thread that the core itself names as current. This is kept apart from the rendezvous's
// `currentThread`, and the two can differ: retiring a thread clears this one and leaves the other.
std::optional<ThreadId> coreThread(const Driver& driver) {
  return atomically(
      [&](Transaction& tx) { return getCores(tx, driver).at(onlyCore).coreThread->read(tx); });
}

// What killing the program does to the rendezvous: its threads retired and
// no current thread.
void killProgram(const Driver& driver) {
  atomically([&](Transaction& tx) {
    for (const auto& [id, retired] : driver.rendezvous->threadMap.read(tx))
      threadTerminated(tx, driver, retired);
    // `threadTerminated` does not touch the current thread, so it has to be cleared here, or it
    // would go on naming a retired thread.
    driver.rendezvous->currentThread.write(tx, std::nullopt);
  });
}

TEST(ProgramStart, TheFirstBindsInferiorOneAndAnnouncesItselfInOrder) {
  const Driver driver = newDriver();
  std::vector<TokenNotification> posted;
  atomically([&](Transaction& tx) {
    EXPECT_EQ(startProgram(tx, driver), ThreadId{1});
    // Taken in the transaction that started the program: the notifications can be read there
    // before it commits.
    posted = takeNotifications(tx, driver);
  });
  // A group is written as its number with its threads in brackets. The selection is written as the
  // thread and the address of the current frame, "none" here because no frame is set.
  EXPECT_EQ(describe(posted),
            (Texts{"NotifyThreadGroupAdded 1 [1]", "NotifyThreadGroupStarted 1 [1]",
                   "NotifyThreadCreated (1, 1)", "NotifyThreadSelected (1, none)"}));
  // No command asked for this start through a token, so the notifications carry none.
  for (const auto& [token, notification] : posted)
    EXPECT_EQ(token, noToken);

  const ThreadInfo info = threadInfo(driver);
  EXPECT_EQ(info.current, ThreadId{1});
  EXPECT_EQ(info.threads.at(ThreadId{1}).groupMember, ThreadGroupId{1});
  const kernel::ThreadGroup& group = info.groups.at(ThreadGroupId{1});
  EXPECT_EQ(group.threadGroupPID, ProcessId{1});
  EXPECT_EQ(group.threadGroupThreads, std::vector<ThreadId>{ThreadId{1}});
  EXPECT_EQ(group.threadGroupDescription, "HP-41 Nut");
  EXPECT_EQ(coreThread(driver), ThreadId{1});
  // Without an identifier the lookup answers with the current inferior.
  const std::optional<kernel::Inferior> inferior = lookupInferior(driver, std::nullopt);
  ASSERT_TRUE(inferior);
  EXPECT_EQ(inferior->inferiorId, InferiorId{1});
  EXPECT_EQ(inferior->inferiorThreadGroup, ThreadGroupId{1});
  EXPECT_EQ(inferior->inferiorProcess, ProcessId{1});
}

// The thread of the program that starts once none is left is thread 1
// again, as GDB numbers a new run's threads: a client that holds the
// number reaches it. Its group and inferior are new.
TEST(ProgramStart, TheSecondAfterAKillGetsThreadOneAgainInANewInferiorAndInferiorOneStaysCurrent) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) { startProgram(tx, driver); });
  killProgram(driver);
  EXPECT_EQ(coreThread(driver), std::nullopt);
  // Drops what the first start and the kill posted, so that the comparison below sees the second
  // start alone.
  takeNotifications(driver);

  atomically([&](Transaction& tx) { EXPECT_EQ(startProgram(tx, driver), ThreadId{1}); });
  // Only the thread number begins again: group 2 holds thread 1. Groups and processes count on
  // from the killed program's.
  EXPECT_EQ(describe(takeNotifications(driver)),
            (Texts{"NotifyThreadGroupAdded 2 [1]", "NotifyThreadGroupStarted 2 [1]",
                   "NotifyThreadCreated (2, 1)", "NotifyThreadSelected (1, none)"}));
  EXPECT_EQ(threadInfo(driver).groups.at(ThreadGroupId{2}).threadGroupPID, ProcessId{2});

  const std::optional<kernel::Inferior> second = lookupInferior(driver, InferiorId{2});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->inferiorThreadGroup, ThreadGroupId{2});
  EXPECT_EQ(second->inferiorProcess, ProcessId{2});
  // Starting a program adds inferior 2 but does not select it: the current one is still inferior
  // 1, with its old process number.
  const std::optional<kernel::Inferior> current = lookupInferior(driver, std::nullopt);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->inferiorId, InferiorId{1});
  EXPECT_EQ(current->inferiorProcess, ProcessId{1});
  EXPECT_FALSE(lookupInferior(driver, InferiorId{3}));
}

// The number serves as both group and process identifier. The thread list is taken as given, empty
// or with duplicates, since the cases below need both.
kernel::ThreadGroup group(std::int64_t id, std::vector<std::int64_t> threads) {
  kernel::ThreadGroup g{ThreadGroupId{id}, ProcessId{id}, {}, {}, "HP-41 Nut", std::nullopt};
  for (const std::int64_t t : threads)
    g.threadGroupThreads.push_back(ThreadId{t});
  return g;
}

struct RetireCase {
  std::string name;
  // The group in the thread's own record, which is the one "NotifyThreadExited" names. Without it
  // no such notification is expected, as in the last case.
  std::optional<std::int64_t> memberOf;
  std::vector<kernel::ThreadGroup> groups;
  Texts posted;
  // The groups that remain, in the form `groupText` gives, such as "2 [3]" for group 2 holding
  // thread 3.
  Texts groupsLeft;
};

// The thread leaves groups by their lists, not just the group its record names: in the second case
// group 1 becomes empty and goes, while group 2 shrinks from [3, 1] to [3] and stays. One
// occurrence goes per group, so [1, 1] leaves [1]. The last case lists groups 4, 2 and 3 but
// expects 2 to be told before 4, by ascending number.
TEST(ThreadTerminated, LeavesEveryGroupAndDropsTheEmptyOnes) {
  const std::vector<RetireCase> cases = {
      {"the group's last thread",
       1,
       {group(1, {1})},
       {"NotifyThreadExited (1, 1)", "NotifyThreadGroupExited 1 []",
        "NotifyThreadGroupRemoved 1 []"},
       {}},
      {"a thread in two groups",
       1,
       {group(1, {1}), group(2, {3, 1})},
       {"NotifyThreadExited (1, 1)", "NotifyThreadGroupExited 1 []",
        "NotifyThreadGroupRemoved 1 []"},
       {"2 [3]"}},
      {"only the first occurrence leaves",
       1,
       {group(1, {1, 1})},
       {"NotifyThreadExited (1, 1)"},
       {"1 [1]"}},
      {"no group: only groups already empty go, in order",
       std::nullopt,
       {group(4, {}), group(2, {}), group(3, {5})},
       {"NotifyThreadGroupExited 2 []", "NotifyThreadGroupRemoved 2 []",
        "NotifyThreadGroupExited 4 []", "NotifyThreadGroupRemoved 4 []"},
       {"3 [5]"}},
  };
  for (const RetireCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    const kernel::Thread retired =
        thread(ThreadId{1}, RunStateKind::Stopped,
               c.memberOf ? std::optional{ThreadGroupId{*c.memberOf}} : std::nullopt, onlyCore);
    atomically([&](Transaction& tx) {
      Rendezvous& r = *driver.rendezvous;
      // Thread 5 is a bystander that must outlive the retirement.
      r.threadMap.write(tx, {{ThreadId{1}, retired}, {ThreadId{5}, thread(ThreadId{5})}});
      // Keyed by the group's own number: `emplace` ignores a second group with the same number, so
      // a case must use distinct ones.
      kernel::ThreadGroups groups;
      for (const kernel::ThreadGroup& g : c.groups)
        groups.emplace(g.threadGroupId, g);
      r.threadGroups.write(tx, groups);
      r.currentThread.write(tx, ThreadId{1});
      getCores(tx, driver).at(onlyCore).coreThread->write(tx, ThreadId{1});
      threadTerminated(tx, driver, retired);
    });

    EXPECT_EQ(describe(takeNotifications(driver)), c.posted);
    const ThreadInfo info = threadInfo(driver);
    Texts left;
    for (const auto& [id, g] : info.groups)
      left.push_back(groupText(g));
    EXPECT_EQ(left, c.groupsLeft);
    EXPECT_FALSE(info.threads.contains(ThreadId{1}));
    EXPECT_TRUE(info.threads.contains(ThreadId{5}));
    // The rendezvous still names thread 1 although it is gone from the map; only the core has let
    // go of it.
    EXPECT_EQ(info.current, ThreadId{1});
    EXPECT_EQ(coreThread(driver), std::nullopt);
  }
}

struct SelectCase {
  std::string name;
  Interpreter session;
  // The interpreter the request itself names; when absent, the session's decides.
  std::optional<Interpreter> requestedBy;
  std::int64_t thread;
  std::optional<std::int64_t> result;
  std::int64_t currentAfter;
  Texts posted;
};

// A notification needs a known thread, a real change and a console as the deciding interpreter.
// Thread 9 is unknown, so the result is empty and thread 1 stays current; thread 1 is found but is
// no change; thread 2 under MI is selected silently.
TEST(SetActiveThread, SelectsKnownThreadsAndAnnouncesTheChangeToAConsole) {
  const std::vector<SelectCase> cases = {
      {"unknown thread", Interpreter::Console, std::nullopt, 9, std::nullopt, 1, {}},
      {"the current thread", Interpreter::Console, std::nullopt, 1, 1, 1, {}},
      {"another thread under MI", Interpreter::MI, std::nullopt, 2, 2, 2, {}},
      {"another thread under the console",
       Interpreter::Console,
       std::nullopt,
       2,
       2,
       2,
       {"NotifyThreadSelected (2, 48)"}},
      {"the request's console beats the session's MI",
       Interpreter::MI,
       Interpreter::Console,
       2,
       2,
       2,
       {"NotifyThreadSelected (2, 48)"}},
      {"the request's MI beats the session's console",
       Interpreter::Console,
       Interpreter::MI,
       2,
       2,
       2,
       {}},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver(c.session);
    TokenPlus token = noTokenPlus;
    token.minterp = c.requestedBy;
    const std::optional<kernel::Thread> selected = atomically([&](Transaction& tx) {
      Rendezvous& r = *driver.rendezvous;
      r.threadMap.write(tx,
                        {{ThreadId{1}, thread(ThreadId{1})}, {ThreadId{2}, thread(ThreadId{2})}});
      r.currentThread.write(tx, ThreadId{1});
      // Gives the announcement its address, hence "(2, 48)", and lets the check at the end show
      // that selecting a thread leaves the frame as it was.
      r.currentFrame.write(tx, at(48));
      return setActiveThread(tx, driver, ThreadId{c.thread}, token);
    });
    EXPECT_EQ(selected ? std::optional{selected->threadId.unThreadId} : std::nullopt, c.result);
    EXPECT_EQ(threadInfo(driver).current, ThreadId{c.currentAfter});
    EXPECT_EQ(describe(takeNotifications(driver)), c.posted);
    EXPECT_EQ(atomically([&](Transaction& tx) {
                return driver.rendezvous->currentFrame.read(tx);
              })->locAdr,
              at(48).locAdr);
  }
}

// Neither thread is registered, yet both get selected. The first call changes the selection to 3
// and tells it, the second changes nothing and is silent, and the third moves to 4 with the flag
// false, so it is silent too.
TEST(SetThreadContext, ChangesTheSelectionWithoutLookingTheThreadUp) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    setThreadContext(tx, driver, ThreadId{3}, true);
    setThreadContext(tx, driver, ThreadId{3}, true);
    setThreadContext(tx, driver, ThreadId{4}, false);
  });
  EXPECT_EQ(describe(takeNotifications(driver)), (Texts{"NotifyThreadSelected (3, none)"}));
  EXPECT_EQ(threadInfo(driver).current, ThreadId{4});
}

// An active thread needs both a selection and an entry in the map. The steps try neither, an entry
// without a selection, a selection of the unregistered thread 7, and at last both.
TEST(ThreadLookups, FindOnlyRegisteredThreads) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    EXPECT_FALSE(activeThread(tx, driver));
    // The new thread's number is passed to the callback that builds its record. Registering it
    // does not select it.
    newThread(tx, driver, [](ThreadId id) { return thread(id); });
    EXPECT_FALSE(activeThread(tx, driver));
    driver.rendezvous->currentThread.write(tx, ThreadId{7});
    EXPECT_FALSE(activeThread(tx, driver));
    driver.rendezvous->currentThread.write(tx, ThreadId{1});
    EXPECT_EQ(activeThread(tx, driver)->threadId, ThreadId{1});
    EXPECT_FALSE(getThread(tx, driver, ThreadId{2}));

    const auto rename = [](const kernel::Thread& t) {
      kernel::Thread renamed = t;
      renamed.threadName = "renamed";
      return renamed;
    };
    updateThread(tx, driver, ThreadId{1}, rename);
    // Updating an unknown thread does nothing; the size check below shows that no entry for thread
    // 2 was made.
    updateThread(tx, driver, ThreadId{2}, rename);
    EXPECT_EQ(getThread(tx, driver, ThreadId{1})->threadName, "renamed");
    EXPECT_EQ(driver.rendezvous->threadMap.read(tx).size(), 1u);
  });
  EXPECT_TRUE(takeNotifications(driver).empty());
}

TEST(ExecutableLoaded, ChangesOnlyACurrentInferiorThatExists) {
  struct Case {
    std::string name;
    std::optional<InferiorId> current;
    bool loadedBefore;
    bool load;
    bool loadedAfter;
  };
  const std::vector<Case> cases = {
      {"loads into the current inferior", InferiorId{1}, false, true, true},
      {"an absent handle clears it", InferiorId{1}, true, false, false},
      {"no current inferior", std::nullopt, false, true, false},
      {"a current inferior not in the table", InferiorId{5}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    // Stands in for a loaded executable: the test looks only at whether the stored handle is null.
    const auto handle = placeholder<ExecutableHandle>();
    atomically([&](Transaction& tx) {
      // Must come before `currentInferior` is overwritten, as it relies on the new driver's
      // inferior 1 being current.
      executableLoaded(tx, driver, c.loadedBefore ? handle : nullptr);
      driver.rendezvous->currentInferior.write(tx, c.current);
      executableLoaded(tx, driver, c.load ? handle : nullptr);
    });
    const Inferiors inferiors =
        atomically([&](Transaction& tx) { return driver.rendezvous->inferiors.read(tx); });
    // A new driver has inferior 1 before any program starts, and naming the absent inferior 5 must
    // not add it.
    ASSERT_EQ(inferiors.size(), 1u);
    EXPECT_EQ(inferiors.at(InferiorId{1}).inferiorExecutable != nullptr, c.loadedAfter);
  }
}

TEST(IdentifierSupply, AnExhaustedOneIsAnInternalError) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    // Leaves room for exactly one more thread: the first `newThread` succeeds, the second fails.
    driver.rendezvous->nextThreadId.write(tx, std::numeric_limits<std::int64_t>::max() - 1);
  });
  const auto next = [&] {
    atomically(
        [&](Transaction& tx) { newThread(tx, driver, [](ThreadId id) { return thread(id); }); });
  };
  // Numbered from 1 again while no thread is left: one stands meanwhile.
  atomically([&](Transaction& tx) {
    driver.rendezvous->threadMap.write(tx, {{ThreadId{1}, thread(ThreadId{1})}});
  });
  EXPECT_EQ(internalErrorOf(next), std::nullopt);
  EXPECT_EQ(internalErrorOf(next), "the supply of thread identifiers is exhausted");
  // The standing thread and the one that still got a number; the failed call added nothing.
  EXPECT_EQ(threadInfo(driver).threads.size(), 2u);
}

TEST(ProgramStart, AReaderPollingTheChannelSeesEachStartWholeOrNotAtAll) {
  constexpr std::size_t starts = 500;
  // Must match the number of notifications a start posts, since the reader loops until it has
  // taken 500 * 4 = 2000.
  constexpr std::size_t perStart = 4;
  const Driver driver = newDriver();
  std::atomic<bool> polling = false;
  // Needs no lock: only the reader writes it, and it is read after the reader has been joined.
  std::vector<std::size_t> polls;
  std::jthread reader([&] {
    std::size_t seen = 0;
    while (seen < starts * perStart) {
      const std::size_t taken = takeNotifications(driver).size();
      polls.push_back(taken);
      seen += taken;
      polling = true;
    }
  });
  // Holds the writer back until the reader has polled once, so that the starts do not all run
  // before polling begins.
  while (!polling)
    std::this_thread::yield();
  std::jthread writer([&] {
    // Yielding between the starts lets the reader poll in between.
    for (std::size_t i = 0; i < starts; ++i) {
      atomically([&](Transaction& tx) { startProgram(tx, driver); });
      std::this_thread::yield();
    }
  });
  writer.join();
  reader.join();
  // A poll may take nothing or several starts at once, so 0, 4 and 8 pass, while 6 would mean that
  // half a start was visible.
  for (const std::size_t taken : polls)
    EXPECT_EQ(taken % perStart, 0u) << taken;
}

} // namespace
} // namespace vornale::debugger::target
