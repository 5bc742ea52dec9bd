// What a command that adds one entry to a growing store costs does not grow
// with the store: the allocations of one `print` (its value recorded in the
// history, and the history handed to the next expression's typing), of one
// variable object's creation, and of a step's arrival at a breakpoint that
// does not stop with breakpoints set elsewhere, counted by replacing the
// global operator new for this program. A store copied whole per command
// allocates in proportion to its size.

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/instruction_stepping.hpp"
#include "debugger/target/lua_subscriptions.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_loop_test_support.hpp"
#include "debugger/variables/variable.hpp"
#include "debugger/variables/variable_test_support.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The allocations of this thread while counting is on.
namespace vornale::debugger::kernel::growth_cost_test {
thread_local bool counting = false;
thread_local std::uint64_t counted = 0;
} // namespace vornale::debugger::kernel::growth_cost_test

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (vornale::debugger::kernel::growth_cost_test::counting)
    ++vornale::debugger::kernel::growth_cost_test::counted;
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vornale::debugger::kernel::growth_cost_test {
namespace {

// The allocations that the step makes.
template <typename Step> std::uint64_t allocationsOf(Step&& step) {
  counted = 0;
  counting = true;
  step();
  counting = false;
  return counted;
}

// A store of a hundred or a thousand times more entries may take a few
// more levels of its trees, and no more.
constexpr std::uint64_t levelsBound = 16;

KernelState consoleState() {
  target::Driver driver = target::test_support::newDriver();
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

HistoryValue historyValue() {
  return std::make_shared<const RecordedValue>(
      expression::IntegralValue<target::TargetRegister, expression::DQT>{
          std::nullopt, expression::voidType(), 0});
}

// One print at the end of a history of that many values: its value
// recorded, and the history that the next expression is typed with.
std::uint64_t printAllocations(std::int64_t values) {
  KernelState state = consoleState();
  for (std::int64_t n = 0; n < values; ++n)
    state = addValueToHistory(std::move(state), historyValue(), interaction::Interpreter::Console)
                .second;
  const HistoryValue value = historyValue();
  return allocationsOf([&] {
    state = addValueToHistory(std::move(state), value, interaction::Interpreter::Console).second;
    const ConditionEvalContext next = evalContextThread(state, std::nullopt);
    EXPECT_EQ(next.valueHistory.size(), static_cast<std::size_t>(values + 1));
  });
}

TEST(GrowthCost, APrintCostsTheSameHoweverLongTheHistory) {
  const std::uint64_t short_ = printAllocations(1'000);
  const std::uint64_t long_ = printAllocations(20'000);
  EXPECT_LE(long_, short_ + levelsBound) << short_ << " allocations at 1,000 values";
}

// One more object created into a table of that many objects.
std::uint64_t createAllocations(std::int64_t objects) {
  const variable_test::Session session;
  const VarEvalContext context = session.inCallee(session.program);
  Variables table = newVariables;
  const auto create = [&](const Variables& into) {
    return varCreate(context, std::nullopt, std::nullopt, common::Language::C,
                     expression::Floating{}, std::nullopt, expression::test::parsedText("1"), into);
  };
  for (std::int64_t n = 0; n < objects; ++n)
    table = create(table)->table;
  std::optional<CreatedVariable> created;
  const std::uint64_t made = allocationsOf([&] { created = *create(table); });
  EXPECT_EQ(created->table._varMap.size(), static_cast<std::size_t>(objects + 1));
  return made;
}

TEST(GrowthCost, AVariableObjectCostsTheSameHoweverManyThereAre) {
  const std::uint64_t few = createAllocations(100);
  const std::uint64_t many = createAllocations(2'000);
  EXPECT_LE(many, few + levelsBound) << few << " allocations into 100 objects";
}

// One single step onto a breakpoint whose condition does not hold, with
// that many breakpoints set elsewhere: the step's look-up of the place it
// reaches, the judgement of the hit there, and what the judgement leaves
// for the next step, which must not take the table afresh. An ignore count
// spent there is such an arrival too.
class ArrivalCost : public target::run_loop_testing::RunLoopTest {
protected:
  std::uint64_t arrivalAllocations(std::int64_t elsewhere, std::int64_t ignoreCount) {
    load(R"(
        .section code
        c=c+1   w               ; 0x8000
        c=c+1   w               ; 0x8001
)");
    const auto evaluated = std::make_shared<std::int64_t>(0);
    services.evaluateCondition = [evaluated](const DebuggerConfig&, const CompiledCondition&,
                                             const frame::ViewFunction&, const target::Core&) {
      ++*evaluated;
      return std::expected<target::ConditionValue, std::string>(
          expression::IntegralValue<target::TargetRegister, expression::DQT>{
              std::nullopt, expression::test::intType(), 0});
    };
    interaction::BreakpointTable table;
    for (std::int64_t n = 1; n <= elsewhere; ++n) {
      Breakpoint other;
      other.bpId = BPNo{n};
      other.bpAddress = target::nut::testing::codeAt(0x0400 + static_cast<std::uint64_t>(n));
      other.bpActive = true;
      table.emplace(other.bpId, other);
    }
    Breakpoint rejecting;
    rejecting.bpId = BPNo{elsewhere + 1};
    rejecting.bpAddress = target::nut::testing::codeAt(0x8001);
    rejecting.bpActive = true;
    rejecting.bpIgnoreCount = ignoreCount;
    rejecting.bpCondition = CompiledCondition{translator::clang::Endian::UnknownEndian,
                                              expression::test::sym("x"), "x", nullptr, nullptr};
    table.emplace(rejecting.bpId, rejecting);
    atomically([&](Transaction& tx) {
      driver.rendezvous->currentBreakpoints.write(tx, std::move(table));
      target::test_support::serveCoresThread(tx, driver, core);
    });
    const target::SteppingContext context{services, config,  driver, core, target::nut::stepNut,
                                          token(),  nullptr, nullptr};
    const auto arrive = [&] {
      core.coreStateVar->update([](target::CoreState& state) { state._pc = 0x8000; });
      const target::StepOutcome reached = target::singleStepCore(
          context, target::StepOutcome{target::RunStateKind::Stopped,
                                       basicLocation(target::nut::testing::codeAt(0x8000))});
      EXPECT_EQ(reached.runState, target::RunState{target::RunStateKind::Running});
      EXPECT_EQ(reached.location.locAdr._address._unAddress, 0x8001u);
    };
    // The first look-up takes the table's addresses.
    arrive();
    const std::uint64_t made = allocationsOf([&] {
      arrive();
      arrive();
    });
    // Each arrival judged the hit: it spent an ignore count, or evaluated
    // the condition once none was left.
    EXPECT_EQ(*evaluated, ignoreCount == 0 ? 3 : 0);
    EXPECT_EQ(target::getCurrentBreakpoints(driver).at(rejecting.bpId).bpIgnoreCount,
              std::max<std::int64_t>(ignoreCount - 3, 0));
    return made;
  }
};

TEST_F(ArrivalCost, AnArrivalThatDoesNotStopCostsTheSameHoweverManyBreakpointsAreSetElsewhere) {
  for (const std::int64_t ignoreCount : {0, 10}) {
    SCOPED_TRACE(ignoreCount ? "an ignore count" : "a condition that does not hold");
    const std::uint64_t few = arrivalAllocations(100, ignoreCount);
    const std::uint64_t many = arrivalAllocations(10'000, ignoreCount);
    EXPECT_LE(many, few + levelsBound) << few << " allocations with 100 set elsewhere";
  }
}

// A step's posts, its running and its stop, with that many notifications
// left pending in each of two subscriptions, a collecting one that its
// script never collects and one whose function cannot be served while its
// script runs: each post appends to both lists, and the deliverer, woken
// by each, looks for functions to call. Every way the program moves (a
// step, a run, a key's wake-up, a list's commands) posts so.
std::uint64_t postAllocations(std::int64_t pending) {
  const target::Driver driver = target::test_support::newDriver();
  const auto instance = [](std::int64_t id) {
    return lua::KeptLuaState{nullptr, lua::LuaId{id}, std::make_shared<std::mutex>(),
                             std::make_shared<std::atomic<bool>>(false), nullptr};
  };
  const lua::KeptLuaState collecting = instance(1);
  const lua::KeptLuaState calling = instance(2);
  const auto everything = [](const interaction::Notification&) { return true; };
  target::enableLuaNotifications(driver, collecting, {everything, std::nullopt, {}});
  target::enableLuaNotifications(driver, calling,
                                 {everything, lua::LuaCallBack{1, 2, calling}, {}});
  const interaction::AsyncRunning running{ThreadId{1}, {ThreadId{1}}, {ThreadId{1}}};
  const interaction::AsyncStopped stopped{interaction::EndSteppingRange{},
                                          CoreId{0},
                                          ThreadId{1},
                                          {ThreadId{1}},
                                          {ThreadId{1}},
                                          basicLocation(target::nut::testing::codeAt(0x8000))};
  const auto step = [&] {
    for (const interaction::Notification& posted :
         {interaction::Notification{running}, interaction::Notification{stopped}}) {
      atomically(
          [&](Transaction& tx) { target::notify(tx, driver, interaction::noTokenPlus, posted); });
      EXPECT_EQ(target::getCallBackNotifications(driver).size(), 1u);
    }
  };
  for (std::int64_t n = 0; n < pending / 2; ++n)
    step();
  // The lists' room for what comes next is made once they need it.
  step();
  const std::uint64_t made = allocationsOf(step);
  for (const lua::KeptLuaState& subscriber : {collecting, calling})
    EXPECT_EQ(target::collectLuaNotifications(driver, subscriber).first.size(),
              static_cast<std::size_t>(pending / 2 * 2 + 4));
  return made;
}

TEST(GrowthCost, AStopCostsTheSameHoweverManyNotificationsWaitUncollected) {
  const std::uint64_t none = postAllocations(0);
  const std::uint64_t many = postAllocations(10'000);
  EXPECT_LE(many, none + levelsBound) << none << " allocations with none waiting";
}

// One more breakpoint set, or one edit of one breakpoint by its number,
// with that many set: the kernel's step of a break, tbreak, delete,
// disable, enable, condition or ignore command, its answer's table
// included. The table is taken as the rendezvous holds it after the
// others were set, so that only the step itself is counted.
class EditCost : public ::testing::Test {
protected:
  using Edit = std::function<bool(KernelState&)>;

  std::uint64_t editAllocations(std::int64_t set, const Edit& edit) const {
    KernelState state;
    state._driver = std::make_shared<const target::Driver>(target::test_support::newDriver());
    state._valueHistory = std::make_shared<const ValueHistory>();
    state._parameters = std::make_shared<const Parameters>(initialParameters(
        translator::target::nut::toolsNut().debuggerTool, interaction::Interpreter::Console, "/tmp",
        expression::test::nutTarget(), "(tavrel) "));
    for (std::int64_t n = 1; n <= set; ++n) {
      CreationResult created = create(state, {}, 0x400 + static_cast<std::uint64_t>(n));
      EXPECT_TRUE(created.first);
      state = std::move(created.second);
    }
    bool made = false;
    const std::uint64_t allocations = allocationsOf([&] { made = edit(state); });
    EXPECT_TRUE(made);
    return allocations;
  }

  static CreationResult create(KernelState& state,
                               const std::vector<BreakpointCreateAttribute>& options,
                               std::uint64_t address) {
    const ContextStep noContext = [](KernelState k) {
      return std::pair{interaction::noCommandContext, std::move(k)};
    };
    return setBreakpoint(nutTargetFacilities(expression::test::nutTarget()), noContext, options,
                         LocationDesc{SpecificLocation{
                             FullAddress{Address{address}, MemoryKind::Code, std::nullopt}}},
                         nullptr, std::move(state));
  }
};

TEST_F(EditCost, SettingOrEditingOneBreakpointCostsTheSameHoweverManyAreSet) {
  const auto middle = [](const KernelState& state) {
    return BPNo{
        static_cast<std::int64_t>(target::getCurrentBreakpoints(*state._driver).size() / 2)};
  };
  const auto withNumber = [&](auto&& edit) {
    return [&, edit](KernelState& state) { return edit(*state._driver, middle(state)); };
  };
  const auto parsed = expression::test::parsedText("1 == 2");
  const std::vector<std::pair<std::string, Edit>> edits = {
      {"break *ADDR",
       [](KernelState& state) {
         auto created = create(state, {}, 0x9000);
         state = std::move(created.second);
         return created.first &&
                created.first->breakpoints.contains(created.first->breakpoint.bpId);
       }},
      {"tbreak *ADDR",
       [](KernelState& state) {
         auto created = create(state, {TemporaryBreakpoint{}}, 0x9000);
         state = std::move(created.second);
         return created.first.has_value();
       }},
      {"delete N", withNumber([](const target::Driver& d, BPNo n) {
         return deleteBreakpoints(d, {n}, true).breakpoints.empty();
       })},
      {"disable N", withNumber([](const target::Driver& d, BPNo n) {
         return enableBreakpoints(d, {n}, false, true).breakpoints.empty();
       })},
      {"enable N", withNumber([](const target::Driver& d, BPNo n) {
         return enableBreakpoints(d, {n}, true, true).breakpoints.empty();
       })},
      {"ignore N",
       withNumber([](const target::Driver& d, BPNo n) { return setIgnore(n, 3, d).has_value(); })},
      {"condition N",
       [&](KernelState& state) {
         return setCondition(expression::test::nutTarget(), state, middle(state),
                             writtenCondition("1 == 2", parsed), *state._driver)
             .has_value();
       }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    const std::uint64_t few = editAllocations(100, edit);
    const std::uint64_t many = editAllocations(10'000, edit);
    EXPECT_LE(many, few + levelsBound) << few << " allocations with 100 set";
  }
}

} // namespace
} // namespace vornale::debugger::kernel::growth_cost_test
