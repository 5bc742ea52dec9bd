/*
 * Turns thread groups and thread contexts into text and answers questions about groups and threads
 * from the maps and records passed in, keeping no state of its own. The cores of a group come from
 * walking its nested groups for thread ids and then looking each id up among the threads. A
 * thread's location is given out only when its run state says that it does not execute.
 */
#include "debugger/kernel/thread.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"

#include <set>

namespace vornale::debugger::kernel {

void showsPrec(std::string& out, int, ThreadGroupType type) {
  out += type == ThreadGroupType::ThreadGroupProcess ? "process" : "thread-group";
}

void showsPrec(std::string& out, int, const ThreadContext& context) {
  std::visit(
      common::overloaded{
          [&](const ThreadIdContext& c) { out += "thread id " + common::show(c.thread); },
          [&](const ThreadGroupContext& c) { out += "thread group id " + common::show(c.group); },
          [&](const InferiorContext& c) { out += "inferior " + common::show(c.inferior); },
      },
      context);
}

ThreadGroupType threadGroupType(const ThreadGroup& group) {
  return group.threadGroupPID ? ThreadGroupType::ThreadGroupProcess
                              : ThreadGroupType::ThreadGroupType;
}

std::vector<ThreadId> allThreadsInGroup(ThreadGroupId group, const ThreadGroups& groups) {
  std::vector<ThreadId> result;
  std::set<ThreadGroupId> visited;
  // Pending groups, the next one on top; children go on in reverse so that
  // they come off in list order.
  std::vector<ThreadGroupId> pending{group};
  while (!pending.empty()) {
    const ThreadGroupId next = pending.back();
    pending.pop_back();
    const auto found = groups.find(next);
    // An id missing from the map adds nothing. A group reached again is dropped, which ends the
    // walk if groups contain each other: with 1 holding 2 and 2 holding 1, the second 1 stops
    // here.
    if (found == groups.end() || !visited.insert(next).second)
      continue;
    const ThreadGroup& g = found->second;
    result.insert(result.end(), g.threadGroupThreads.begin(), g.threadGroupThreads.end());
    // With children 2 and 3, 3 is pushed first, so 2 and all below it come out before 3.
    pending.insert(pending.end(), g.threadGroupThreadGroups.rbegin(),
                   g.threadGroupThreadGroups.rend());
  }
  return result;
}

std::vector<CoreId> threadGroupCores(ThreadGroupId group, const ThreadGroups& groups,
                                     const Threads& threads) {
  std::vector<CoreId> cores;
  for (const ThreadId id : allThreadsInGroup(group, groups)) {
    const auto found = threads.find(id);
    // Threads that are unknown or have no core are skipped and a shared core is repeated, so the
    // result does not line up with the thread ids.
    if (found != threads.end() && found->second.threadCore)
      cores.push_back(*found->second.threadCore);
  }
  return cores;
}

bool executesNow(const Thread& thread) {
  const std::shared_ptr<const target::RunState>& state = thread.threadRunState;
  // A thread with no run state counts as not executing, so its stored location is still given out.
  return state &&
         (target::isStarting(*state) || *state == target::RunState{target::RunStateKind::Running} ||
          *state == target::RunState{target::RunStateKind::Sleeping});
}

// The pointer is borrowed from the thread's own location. Null means either that the thread
// executes or that it has no location.
const Location* stoppedLocation(const Thread& thread) {
  return executesNow(thread) ? nullptr : thread.threadLocation.get();
}

Thread frameContext(Thread thread, std::optional<FrameContext> context) {
  thread._frameContext = std::move(context);
  return thread;
}

} // namespace vornale::debugger::kernel
