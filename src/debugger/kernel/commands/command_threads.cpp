#include "debugger/kernel/commands/command_threads.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/transaction.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace thread_commands {
namespace {

std::vector<Thread> allThreads(const Threads& threads) {
  std::vector<Thread> listed;
  for (const auto& [id, thread] : threads)
    listed.push_back(thread);
  return listed;
}

// The group's threads that the thread map holds, in thread order, each
// once.
std::vector<Thread> groupThreads(const ThreadGroup& group, const Threads& threads) {
  const std::set<ThreadId> members(group.threadGroupThreads.begin(),
                                   group.threadGroupThreads.end());
  std::vector<Thread> listed;
  for (const auto& [id, thread] : threads)
    if (members.contains(id))
      listed.push_back(thread);
  return listed;
}

// The inferiors without a process, none started or the one they had gone,
// in number order.
std::vector<InferiorId> unstartedInferiors(Transaction& tx, const target::Driver& driver,
                                           const ThreadGroups& groups) {
  const target::Inferiors inferiors = driver.rendezvous->inferiors.read(tx);
  std::vector<InferiorId> unstarted;
  for (const auto& [id, inferior] : inferiors)
    if (!inferior.inferiorThreadGroup || !groups.contains(*inferior.inferiorThreadGroup))
      unstarted.push_back(id);
  return unstarted;
}

// The thread listings are answered in the transaction that reads the
// threads: an answer comes before any run or stop told after the read, so
// that it shows the state last told.
void threadInfo(const CommandRun& run, const ThreadInfo& command, KernelState& state) {
  atomically([&](Transaction& tx) {
    const target::ThreadInfo snapshot = target::threadInfo(tx, *state._driver);
    if (!command.thread) {
      run.answers.sendAnswer(
          tx, RespThreadInfo{snapshot.groups, allThreads(snapshot.threads), snapshot.current});
      return;
    }
    std::vector<Thread> listed;
    if (const auto found = snapshot.threads.find(*command.thread); found != snapshot.threads.end())
      listed.push_back(found->second);
    run.answers.sendAnswer(tx, RespThreadInfo{snapshot.groups, std::move(listed), std::nullopt});
  });
}

// The selection announces itself to a console inside the transaction that
// answers it.
void threadSelect(const CommandRun& run, const ThreadSelect& command, KernelState& state) {
  atomically([&](Transaction& tx) {
    const std::optional<Thread> found =
        target::setActiveThread(tx, *state._driver, command.thread, run.tokenPlus);
    if (found)
      run.answers.sendAnswer(tx, RespThreadSelected{target::asShown(tx, *state._driver, *found)});
    else
      run.answers.sendAnswer(tx, ErrorMessage{noSuchThreadText});
  });
}

// One group number lists that group's threads; none lists every group, two
// or more the groups they name; with the recurse option each group carries
// its threads.
void listThreadGroups(const CommandRun& run, const ListThreadGroups& command, KernelState& state) {
  atomically([&](Transaction& tx) {
    const target::ThreadInfo snapshot = target::threadInfo(tx, *state._driver);
    if (command.groups.size() == 1) {
      const ThreadGroupId id = command.groups.front();
      const auto found = snapshot.groups.find(id);
      if (found == snapshot.groups.end())
        run.answers.sendAnswer(tx,
                               ErrorMessage{"no such thread group: " + std::to_string(id.value())});
      else
        run.answers.sendAnswer(tx, RespThreadInfo{snapshot.groups,
                                                  groupThreads(found->second, snapshot.threads),
                                                  std::nullopt});
      return;
    }
    const std::set<ThreadGroupId> asked(command.groups.begin(), command.groups.end());
    RespThreadGroupInfo listing{{}, snapshot.groups, snapshot.threads};
    for (const auto& [id, group] : snapshot.groups)
      if (asked.empty() || asked.contains(id))
        listing.listed.emplace_back(group, command.recurse ? groupThreads(group, snapshot.threads)
                                                           : std::vector<Thread>{});
    if (asked.empty())
      listing.unstarted = unstartedInferiors(tx, *state._driver, snapshot.groups);
    if (listing.listed.empty() && listing.unstarted.empty())
      run.answers.sendAnswer(tx, ErrorMessage{noValidThreadGroupText});
    else
      run.answers.sendAnswer(tx, std::move(listing));
  });
}

} // namespace
} // namespace thread_commands

void addThreadCommands(DispatchTable& table) {
  using namespace thread_commands;
  setHandler<ThreadInfo>(table, threadInfo);
  setHandler<ThreadSelect>(table, threadSelect);
  setHandler<ListThreadGroups>(table, listThreadGroups);
}

} // namespace vornale::debugger::kernel
