/*
 * Keeps the debugger's records of threads, thread groups and inferiors, and tells clients of
 * changes through notify. A thread is entered first, then joined to a group and process, and at
 * last terminated, which also removes groups left empty. State and notifications change in the
 * same transaction, so both take effect or neither does. Where a map is read as a copy, a change
 * counts once the copy is written back.
 */
#include "debugger/target/rendezvous.hpp"

#include "common/exception.hpp"
#include "debugger/target/run_control.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace vornale::debugger::target {

using namespace kernel::interaction;

namespace {

// Hands out the supply's next identifier. The supply's counter reaching the
// largest 64-bit integer marks it as exhausted: no identifier wraps round to
// one in use.
std::int64_t takeIdentifier(Transaction& tx, TVar<std::int64_t>& supply, std::string_view what) {
  const std::int64_t next = supply.read(tx);
  // The check comes before the addition, so next + 1 cannot overflow. The largest identifier
  // handed out is the maximum minus 1.
  if (next == std::numeric_limits<std::int64_t>::max())
    common::internalError("the supply of " + std::string(what) + " identifiers is exhausted");
  supply.write(tx, next + 1);
  return next;
}

void announce(Transaction& tx, const Driver& driver, Notification notification) {
  notify(tx, driver, noTokenPlus, std::move(notification));
}

// Takes the current thread's place and returns the frame, which stays.
std::optional<Location> select(Transaction& tx, Rendezvous& rendezvous, ThreadId thread) {
  rendezvous.currentThread.write(tx, thread);
  return rendezvous.currentFrame.read(tx);
}

std::optional<kernel::Thread> lookup(const kernel::Threads& threads, ThreadId thread) {
  const auto found = threads.find(thread);
  if (found == threads.end())
    return std::nullopt;
  return found->second;
}

} // namespace

// make gets the identifier because the record has to carry it: the map files the record under id,
// whatever make puts in threadId. newThreadGroupProcess later changes the map's record, not the
// copy returned here.
kernel::Thread newThread(Transaction& tx, const Driver& driver,
                         const std::function<kernel::Thread(ThreadId)>& make) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // With no thread left, the numbers start again from 1, as GDB's do: the
  // thread of a program that a restart starts keeps the number that a
  // client holds for the one it replaced.
  if (rendezvous.threadMap.look(tx).empty())
    rendezvous.nextThreadId.write(tx, 1);
  // After a restart thread numbers begin at 1 again, while group and inferior numbers go on
  // counting.
  const ThreadId id{takeIdentifier(tx, rendezvous.nextThreadId, "thread")};
  kernel::Thread thread = make(id);
  rendezvous.threadMap.modify(tx, [&](kernel::Threads threads) {
    threads.insert_or_assign(id, thread);
    return threads;
  });
  return thread;
}

// Enters the group in its threads' records, binds the process to an inferior and announces the
// result. On a new rendezvous the first call makes group 1 and binds it to inferior 1; the second
// makes group 2 and inferior 2.
ThreadGroupId newThreadGroupProcess(Transaction& tx, const Driver& driver,
                                    const std::vector<ThreadId>& threads, std::string description) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const ThreadGroupId id{takeIdentifier(tx, rendezvous.nextThreadGroupId, "thread group")};
  // Identifiers that the map does not know are skipped here, but stay in the group's list and are
  // announced below.
  rendezvous.threadMap.modify(tx, [&](kernel::Threads map) {
    for (const ThreadId thread : threads)
      if (const auto found = map.find(thread); found != map.end())
        found->second.groupMember = id;
    return map;
  });

  const ProcessId process{id.unThreadGroupId};
  const kernel::ThreadGroup group{id, process, threads, {}, std::move(description), std::nullopt};
  rendezvous.threadGroups.modify(tx, [&](kernel::ThreadGroups groups) {
    groups.insert_or_assign(id, group);
    return groups;
  });

  // The current inferior takes the first process; every later one gets an
  // inferior of its own.
  Inferiors inferiors = rendezvous.inferiors.read(tx);
  const std::optional<InferiorId> current = rendezvous.currentInferior.read(tx);
  // end() covers both cases without a usable inferior: none is current, or the current one is not
  // in the map. Either leads to the else branch.
  const auto unbound = current ? inferiors.find(*current) : inferiors.end();
  if (unbound != inferiors.end() && !unbound->second.inferiorThreadGroup &&
      !unbound->second.inferiorProcess) {
    unbound->second.inferiorThreadGroup = id;
    unbound->second.inferiorProcess = process;
  } else {
    const InferiorId inferior{takeIdentifier(tx, rendezvous.nextInferiorId, "inferior")};
    inferiors.insert_or_assign(inferior, kernel::Inferior{inferior, id, process, nullptr});
  }
  rendezvous.inferiors.write(tx, std::move(inferiors));

  // A client learns of the group before it hears of the threads that refer to it.
  announce(tx, driver, NotifyThreadGroupAdded{group});
  announce(tx, driver, NotifyThreadGroupStarted{group});
  for (const ThreadId thread : threads)
    announce(tx, driver, NotifyThreadCreated{id, thread});
  return id;
}

// The group and core come from the record passed in, not from the map. The copy that newThread
// returned lacks a group set later, and with it no thread exit would be announced; getThread gives
// the current record.
void threadTerminated(Transaction& tx, const Driver& driver, const kernel::Thread& thread) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const ThreadId id = thread.threadId;
  kernel::ThreadGroups groups = rendezvous.threadGroups.read(tx);
  if (thread.groupMember)
    announce(tx, driver, NotifyThreadExited{*thread.groupMember, id});

  // With threads 1 and 2 in a group, ending 1 leaves [2] and the group stays; ending 2 leaves [],
  // and the group is announced as exited and removed with that empty list. The announcements
  // precede erase, which invalidates entry and returns the next one.
  for (auto entry = groups.begin(); entry != groups.end();) {
    std::vector<ThreadId>& members = entry->second.threadGroupThreads;
    if (const auto found = std::ranges::find(members, id); found != members.end())
      members.erase(found);
    if (!members.empty()) {
      ++entry;
      continue;
    }
    announce(tx, driver, NotifyThreadGroupExited{entry->second});
    announce(tx, driver, NotifyThreadGroupRemoved{entry->second});
    entry = groups.erase(entry);
  }
  rendezvous.threadGroups.write(tx, std::move(groups));
  rendezvous.threadMap.modify(tx, [&](kernel::Threads threads) {
    threads.erase(id);
    return threads;
  });
  // Its run, told or not, ended with it: nothing of it is left for the
  // thread that may get its number next.
  rendezvous.runsTold.modify(tx, [&](std::set<ThreadId> told) {
    told.erase(id);
    return told;
  });

  if (thread.threadCore) {
    const Cores cores = rendezvous.cores.read(tx);
    if (const auto core = cores.find(*thread.threadCore); core != cores.end())
      core->second.coreThread->write(tx, std::nullopt);
  }
}

// Does not check that the thread exists, unlike setActiveThread. Choosing the current thread again
// changes and announces nothing.
void setThreadContext(Transaction& tx, const Driver& driver, ThreadId thread,
                      bool announceSelection) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (rendezvous.currentThread.read(tx) == thread)
    return;
  std::optional<Location> frame = select(tx, rendezvous, thread);
  if (announceSelection)
    announce(tx, driver, NotifyThreadSelected{thread, std::move(frame)});
}

std::optional<kernel::Thread> setActiveThread(Transaction& tx, const Driver& driver,
                                              ThreadId thread, const TokenPlus& token) {
  Rendezvous& rendezvous = *driver.rendezvous;
  std::optional<kernel::Thread> found = lookup(rendezvous.threadMap.read(tx), thread);
  if (!found || rendezvous.currentThread.read(tx) == thread)
    return found;
  std::optional<Location> frame = select(tx, rendezvous, thread);
  // The token's interpreter, if it names one, outranks the active one. The selection has already
  // changed here; the condition decides just about the notification.
  if (token.minterp.value_or(rendezvous.activeInterpreter) == Interpreter::Console)
    announce(tx, driver, NotifyThreadSelected{thread, std::move(frame)});
  return found;
}

// Empty both when no thread is current and when the current one is not in the map.
std::optional<kernel::Thread> activeThread(Transaction& tx, const Driver& driver) {
  const std::optional<ThreadId> current = driver.rendezvous->currentThread.read(tx);
  if (!current)
    return std::nullopt;
  return getThread(tx, driver, *current);
}

std::optional<kernel::Thread> getThread(Transaction& tx, const Driver& driver, ThreadId thread) {
  // The one record copied: a step asks for it at every instruction.
  return lookup(driver.rendezvous->threadMap.look(tx), thread);
}

// update is not called for an unknown thread. It must keep threadId, since the map's key does not
// follow the record.
void updateThread(Transaction& tx, const Driver& driver, ThreadId thread,
                  const std::function<kernel::Thread(const kernel::Thread&)>& update) {
  kernel::Threads threads = driver.rendezvous->threadMap.read(tx);
  const auto found = threads.find(thread);
  if (found == threads.end())
    return;
  found->second = update(found->second);
  driver.rendezvous->threadMap.write(tx, std::move(threads));
}

// asShown's results go into a copy that is not written back. Reading all three parts in one
// transaction makes the current thread, the threads and the groups fit each other.
ThreadInfo threadInfo(Transaction& tx, const Driver& driver) {
  const Rendezvous& rendezvous = *driver.rendezvous;
  kernel::Threads threads = rendezvous.threadMap.read(tx);
  for (auto& [id, thread] : threads)
    thread = asShown(tx, driver, std::move(thread));
  return ThreadInfo{rendezvous.currentThread.read(tx), std::move(threads),
                    rendezvous.threadGroups.read(tx)};
}

ThreadInfo threadInfo(const Driver& driver) {
  return atomically([&](Transaction& tx) { return threadInfo(tx, driver); });
}

// The current inferior stands in when none is given. A given one that is unknown yields an empty
// result and does not fall back to the current one.
std::optional<kernel::Inferior> lookupInferior(const Driver& driver,
                                               std::optional<InferiorId> inferior) {
  const Rendezvous& rendezvous = *driver.rendezvous;
  return atomically([&](Transaction& tx) -> std::optional<kernel::Inferior> {
    const std::optional<InferiorId> wanted =
        inferior ? inferior : rendezvous.currentInferior.read(tx);
    if (!wanted)
      return std::nullopt;
    const Inferiors inferiors = rendezvous.inferiors.read(tx);
    const auto found = inferiors.find(*wanted);
    if (found == inferiors.end())
      return std::nullopt;
    return found->second;
  });
}

// Replaces the executable of the current inferior; without one, or if it is missing from the map,
// the call has no effect.
void executableLoaded(Transaction& tx, const Driver& driver,
                      std::shared_ptr<const ExecutableHandle> executable) {
  Rendezvous& rendezvous = *driver.rendezvous;
  const std::optional<InferiorId> current = rendezvous.currentInferior.read(tx);
  if (!current)
    return;
  Inferiors inferiors = rendezvous.inferiors.read(tx);
  const auto found = inferiors.find(*current);
  if (found == inferiors.end())
    return;
  found->second.inferiorExecutable = std::move(executable);
  rendezvous.inferiors.write(tx, std::move(inferiors));
}

} // namespace vornale::debugger::target
