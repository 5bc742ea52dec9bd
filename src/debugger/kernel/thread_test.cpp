/*
 * Checks the kind of a thread group, the walk over nested groups, the collection of cores, the
 * replacement of a frame context and the printed forms of contexts. Small builders turn integers
 * into groups, maps and threads, so that a case reads as a tree. The walk runs over a table of
 * hand-made trees and one generated chain; the core test joins such a tree with a thread map. Each
 * test builds its own records, so none depends on another having run.
 */
#include "debugger/kernel/thread.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace vornale::debugger::kernel {
namespace {

// Leaves threadGroupPID absent, so the group is of the plain kind until a test sets a process
// number.
ThreadGroup group(std::int64_t id, std::initializer_list<std::int64_t> threads,
                  std::initializer_list<std::int64_t> children) {
  ThreadGroup g;
  g.threadGroupId = ThreadGroupId{id};
  for (const std::int64_t t : threads)
    g.threadGroupThreads.push_back(ThreadId{t});
  for (const std::int64_t c : children)
    g.threadGroupThreadGroups.push_back(ThreadGroupId{c});
  return g;
}

// Keys every group by its own id, so key and record cannot disagree. With a repeated id, emplace
// keeps the first group.
ThreadGroups groupMap(std::initializer_list<ThreadGroup> groups) {
  ThreadGroups map;
  for (const ThreadGroup& g : groups)
    map.emplace(g.threadGroupId, g);
  return map;
}

std::vector<std::int64_t> numbers(const std::vector<ThreadId>& ids) {
  std::vector<std::int64_t> result;
  for (const ThreadId id : ids)
    result.push_back(id.unThreadId);
  return result;
}

TEST(ThreadGroupType, ProcessNumberMakesAProcessGroup) {
  ThreadGroup calculator = group(1, {1}, {});
  calculator.threadGroupPID = ProcessId{1};
  calculator.threadGroupDescription = "HP-41 Nut";
  const ThreadGroup plain = group(2, {}, {});
  EXPECT_EQ(threadGroupType(calculator), ThreadGroupType::ThreadGroupProcess);
  EXPECT_EQ(common::show(threadGroupType(calculator)), "process");
  EXPECT_EQ(threadGroupType(plain), ThreadGroupType::ThreadGroupType);
  EXPECT_EQ(common::showPrec(11, threadGroupType(plain)), "thread-group");
}

// One row of the walk table. The name becomes part of the generated test's name, so it must be
// unique and made of letters and digits.
struct GroupWalkCase {
  std::string name;
  ThreadGroups groups;
  std::int64_t start;
  std::vector<std::int64_t> threads;
};

class AllThreadsInGroup : public testing::TestWithParam<GroupWalkCase> {};

TEST_P(AllThreadsInGroup, ListsOwnThreadsThenDescendantsInPreOrder) {
  const GroupWalkCase& c = GetParam();
  EXPECT_EQ(numbers(allThreadsInGroup(ThreadGroupId{c.start}, c.groups)), c.threads);
}

// The order matters in SharedChildVisitedOnce: group 1 has no threads, group 2 gives 2 and
// descends to group 4 for 4, then group 3 gives 3 and finds group 4 already visited, hence {2, 4,
// 3}. Visiting once applies to groups, not threads: thread 1 belongs to two groups and is listed
// twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, AllThreadsInGroup,
    testing::Values(
        GroupWalkCase{"NestedTree",
                      groupMap({group(1, {1, 2}, {2, 4}), group(2, {3}, {3}), group(3, {4}, {}),
                                group(4, {5}, {})}),
                      1,
                      {1, 2, 3, 4, 5}},
        GroupWalkCase{"UnknownGroup", groupMap({group(1, {1}, {})}), 9, {}},
        GroupWalkCase{
            "UnknownChildSkipped", groupMap({group(1, {1}, {7, 2}), group(2, {2}, {})}), 1, {1, 2}},
        GroupWalkCase{"ThreadInTwoGroupsListedTwice",
                      groupMap({group(1, {1}, {2}), group(2, {1}, {})}),
                      1,
                      {1, 1}},
        GroupWalkCase{"CycleEnds", groupMap({group(1, {1}, {2}), group(2, {2}, {1})}), 1, {1, 2}},
        GroupWalkCase{"SelfChildEnds", groupMap({group(1, {1}, {1})}), 1, {1}},
        GroupWalkCase{"SharedChildVisitedOnce",
                      groupMap({group(1, {}, {2, 3}), group(2, {2}, {4}), group(3, {3}, {4}),
                                group(4, {4}, {})}),
                      1,
                      {2, 4, 3}}),
    [](const testing::TestParamInfo<GroupWalkCase>& info) { return info.param.name; });

TEST(AllThreadsInGroup, LongChainDoesNotExhaustTheStack) {
  ThreadGroups groups;
  constexpr std::int64_t depth = 200000;
  // Every group g holds thread g and the child g + 1. The last one names group 200000, which is
  // not in the map and adds nothing, so the count equals depth. A walk that recursed per level
  // would need 200000 nested calls.
  for (std::int64_t g = 0; g < depth; ++g)
    groups.emplace(ThreadGroupId{g}, group(g, {g}, {g + 1}));
  EXPECT_EQ(allThreadsInGroup(ThreadGroupId{0}, groups).size(), static_cast<std::size_t>(depth));
}

Thread thread(std::int64_t id, std::optional<std::int64_t> core) {
  Thread t;
  t.threadId = ThreadId{id};
  if (core)
    t.threadCore = CoreId{*core};
  return t;
}

TEST(ThreadGroupCores, KeepsDuplicatesAndSkipsThreadsWithoutCore) {
  const ThreadGroups groups = groupMap({group(1, {1, 2}, {2}), group(2, {3, 4}, {})});
  Threads threads;
  for (Thread t : {thread(1, 0), thread(2, 0), thread(3, std::nullopt)})
    threads.emplace(t.threadId, t);
  // Thread 4 is in the group but not in the thread map.
  const std::vector<CoreId> cores = threadGroupCores(ThreadGroupId{1}, groups, threads);
  // Threads 1 and 2 both give core 0, thread 3 has no core and thread 4 has no record, so two
  // equal entries remain.
  EXPECT_EQ(cores, (std::vector<CoreId>{CoreId{0}, CoreId{0}}));
  EXPECT_TRUE(threadGroupCores(ThreadGroupId{5}, groups, threads).empty());
}

TEST(ThreadFrameContext, ReplacingTheContextKeepsTheOtherFields) {
  Thread t = thread(3, 0);
  t.threadName = "main";
  EXPECT_FALSE(frameContext(t));
  // The thread is passed by value, so t itself keeps its empty context.
  const Thread changed = frameContext(t, FrameContext{FrameId{2}, {}});
  ASSERT_TRUE(frameContext(changed));
  EXPECT_EQ(frameContext(changed)->_activeFrame, FrameId{2});
  EXPECT_EQ(changed.threadName, t.threadName);
  EXPECT_EQ(changed.threadCore, t.threadCore);
  EXPECT_EQ(changed.threadId, t.threadId);
  // The inner call returns a temporary and the outer one a reference into it, so the result has to
  // be tested within this one expression.
  EXPECT_FALSE(frameContext(frameContext(changed, std::nullopt)));
}

TEST(ThreadContext, TextsAreTheSameAtEveryPrecedence) {
  const std::vector<std::pair<ThreadContext, std::string>> cases = {
      {ThreadIdContext{ThreadId{2}}, "thread id 2"},
      {ThreadGroupContext{ThreadGroupId{2}}, "thread group id 2"},
      {InferiorContext{InferiorId{2}}, "inferior i2"},
      {ThreadIdContext{ThreadId{-1}}, "thread id -1"},
  };
  for (const auto& [context, text] : cases) {
    EXPECT_EQ(common::show(context), text);
    EXPECT_EQ(common::showPrec(11, context), text);
  }
}

} // namespace
} // namespace vornale::debugger::kernel
