#pragma once
// How the debugger sees the program under test: threads of execution,
// grouped into thread groups (a group of the process kind stands for a
// process), and what a command applies to. Run control creates and updates
// these records; the kernel reads them to resolve selections.

#include "common/enum.hpp"
#include "debugger/frame.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/types.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

struct Thread {
  // A name for display; absent for the calculator's thread.
  std::optional<std::string> threadName;
  std::shared_ptr<const target::RunState> threadRunState;
  // Where the thread last stopped; null until a location is recorded.
  std::shared_ptr<const Location> threadLocation;
  // The unwound frames, filled in when the kernel first needs them and
  // dropped by run control when the location changes.
  std::optional<FrameContext> _frameContext;
  std::optional<ThreadGroupId> groupMember;
  std::optional<CoreId> threadCore;
  ThreadId threadId;
};

// The frame context of a thread, and a copy of the thread with it replaced.
inline const std::optional<FrameContext>& frameContext(const Thread& thread) {
  return thread._frameContext;
}
Thread frameContext(Thread thread, std::optional<FrameContext> context);

// Whether the thread's run state says that it executes now (it runs, a run
// is about to start it, or the run put the calculator to sleep), so that
// where it last stopped is no longer where it is.
bool executesNow(const Thread& thread);

// Where the thread stands; null while it executes.
const Location* stoppedLocation(const Thread& thread);

// GDB's text: a running thread's frames and registers are not those of its
// last stop.
inline constexpr const char* selectedThreadRunningText = "Selected thread is running.";

struct ThreadGroup {
  ThreadGroupId threadGroupId;
  // Present exactly for a group of the process kind.
  std::optional<ProcessId> threadGroupPID;
  std::vector<ThreadId> threadGroupThreads;
  std::vector<ThreadGroupId> threadGroupThreadGroups;
  std::string threadGroupDescription;
  std::optional<std::string> threadGroupExecutable;
};

using ThreadGroups = std::map<ThreadGroupId, ThreadGroup>;
using Threads = std::map<ThreadId, Thread>;

enum class ThreadGroupType : std::uint8_t { ThreadGroupType, ThreadGroupProcess };

// "thread-group" or "process", whatever the surrounding notation.
void showsPrec(std::string& out, int prec, ThreadGroupType type);

// What a command applies to: a thread, a thread group or an inferior.
struct ThreadIdContext {
  ThreadId thread;
};
struct ThreadGroupContext {
  ThreadGroupId group;
};
struct InferiorContext {
  InferiorId inferior;
};
using ThreadContext = std::variant<ThreadIdContext, ThreadGroupContext, InferiorContext>;

// "thread id 2", "thread group id 2" or "inferior i2", whatever the
// surrounding notation.
void showsPrec(std::string& out, int prec, const ThreadContext& context);

// The process kind when the group has a process number.
ThreadGroupType threadGroupType(const ThreadGroup& group);

// The threads of the group and of its descendants, depth first in pre-order;
// empty for an unknown group. Each group is visited once, so a child list
// that leads back to an ancestor ends the walk there.
std::vector<ThreadId> allThreadsInGroup(ThreadGroupId group, const ThreadGroups& groups);

// The cores that execute the group's threads, in the order of
// `allThreadsInGroup`, duplicates kept; unknown threads and threads without
// a core contribute nothing.
std::vector<CoreId> threadGroupCores(ThreadGroupId group, const ThreadGroups& groups,
                                     const Threads& threads);

} // namespace vornale::debugger::kernel

template <> struct vornale::common::EnumInfo<vornale::debugger::kernel::ThreadGroupType> {
  static constexpr std::string_view typeName = "ThreadGroupType";
  static constexpr std::array<std::string_view, 2> names = {"ThreadGroupType",
                                                            "ThreadGroupProcess"};
  static constexpr bool textForm = false;
};
