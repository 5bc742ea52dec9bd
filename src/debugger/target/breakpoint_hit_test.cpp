/*
 * Checks how hits are judged and recorded, with the evaluator's answers scripted and callbacks
 * that note what they were given. The fixture starts a program on a fresh driver, and its evaluate
 * helper passes one breakpoint number to evaluateHit with a stop at 0x20 and token 7. Results are
 * read from four places: the returned decision, the count of evaluations, the notifications posted
 * to the driver and the thread's record. The tests of applyIgnoreCounts and recordHits need no
 * driver, as these work on tables alone.
 */
#include "debugger/target/breakpoint_hit.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace {

using kernel::BPId;
using kernel::BPNo;
using kernel::Breakpoint;
using kernel::BreakpointKeepStatus;
using kernel::interaction::BreakpointTable;
using test_support::at;
using test_support::newDriver;
using test_support::onlyCore;
using Type = expression::DQT;
using Evaluation = std::expected<ConditionValue, std::string>;
namespace builders = expression::test;

ConditionValue integer(std::int64_t n) {
  return expression::IntegralValue<TargetRegister, Type>{std::nullopt, builders::intType(), n};
}
ConditionValue address(std::uint64_t n) {
  return expression::AddressValue<Type>{expression::voidPointer<Type>(),
                                        FullAddress{{n}, MemoryKind::Data, {}}};
}

// The expression services until the evaluator exists: the tests script the
// evaluator's answer and count its calls; expressions are written back with
// the expression module's own printer.
struct ScriptedServices {
  // 1 is not zero, so a condition holds unless a test says otherwise.
  std::shared_ptr<Evaluation> answer = std::make_shared<Evaluation>(integer(1));
  std::shared_ptr<int> evaluations = std::make_shared<int>(0);

  // The functions share the answer and the counter with this object, so a value written through
  // *answer reaches services already handed out. Putting a new pointer in answer reaches only
  // services made afterwards, which is enough for evaluate, as it makes them anew at each call.
  ExpressionServices services() const {
    return ExpressionServices{
        [answer = answer, evaluations = evaluations](const DebuggerConfig&,
                                                     const kernel::CompiledCondition&,
                                                     const frame::ViewFunction&, const Core&) {
          ++*evaluations;
          return *answer;
        },
        [](const AddressPrinter& printer,
           const expression::ParsedExpression<TargetRegister>& parsed) {
          return expression::showExpr<TargetRegister>(builders::registerText, printer, parsed);
        },
        {},
        {},
        {}};
  }
};

// The prefix shows which interpreter an address was printed for: 66 becomes "console:66" for the
// console and "mi:66" otherwise.
DebuggerConfig consoleAwareConfig() {
  DebuggerConfig config;
  config.showFullAddress = [](kernel::interaction::Interpreter interpreter, const FullAddress& a) {
    const bool console = interpreter == kernel::interaction::Interpreter::Console;
    return std::string(console ? "console:" : "mi:") + std::to_string(a._address._unAddress);
  };
  return config;
}

kernel::CompiledCondition condition(builders::Ptr parsed) {
  return kernel::CompiledCondition{translator::clang::Endian::UnknownEndian, std::move(parsed), "",
                                   nullptr, nullptr};
}

Breakpoint userBreakpoint(std::int64_t number) {
  // Ignore count, hit count, condition and callback keep their defaults; tests rely on zero counts
  // and on having no condition or callback.
  Breakpoint b;
  b.bpId = BPNo{number};
  b.bpAddress = FullAddress{{0x20}, MemoryKind::Code, {}};
  b.bpActive = true;
  return b;
}

Breakpoint withCondition(Breakpoint b) {
  b.bpCondition = condition(builders::sym("x"));
  return b;
}

// A callback that records where it was asked and answers as told.
struct RecordingCallBack {
  // Shared with the callbacks, so a test can read what they wrote after evaluateHit returns.
  std::shared_ptr<std::vector<std::uint64_t>> askedAt =
      std::make_shared<std::vector<std::uint64_t>>();

  std::shared_ptr<const lua::BreakpointCallBack> answering(bool stop) const {
    return std::make_shared<const lua::BreakpointCallBack>(
        lua::BreakpointCallBack{lua::PluginOwner{"test"},
                                [asked = askedAt, stop](const Core&, const Location& location,
                                                        const BPId&, const std::function<bool()>&) {
                                  asked->push_back(location.locAdr._address._unAddress);
                                  return stop;
                                }});
  }
};

BreakpointTable tableOf(const std::vector<Breakpoint>& breakpoints) {
  BreakpointTable table;
  for (const Breakpoint& b : breakpoints)
    table.emplace(b.bpId, b);
  return table;
}

// Takes the posted notifications and keeps only stream output, so an empty result does not rule
// out notifications of other kinds. Since they are taken, a second call sees only newer ones.
std::vector<std::string> consoleTexts(const Driver& driver) {
  std::vector<std::string> texts;
  for (const auto& [token, notification] : test_support::takeNotifications(driver))
    if (const auto* out =
            std::get_if<kernel::interaction::StreamOutput>(&notification.notification)) {
      EXPECT_EQ(out->stream, kernel::interaction::Stream::ConsoleStream);
      texts.push_back(out->text);
    }
  return texts;
}

// A started program whose core serves its thread. Without a served thread, evaluateHit would drop
// a hit before asking the callback.
class BreakpointHit : public testing::Test {
protected:
  BreakpointHit() {
    thread = atomically([&](Transaction& tx) {
      const ThreadId started = test_support::startProgram(tx, driver);
      test_support::serveCoresThread(tx, driver, getCores(tx, driver).at(test_support::onlyCore));
      return started;
    });
    // Whatever the start posted is dropped here, so that the tests see just what comes after it.
    test_support::takeNotifications(driver);
  }

  bool evaluate(const BreakpointTable& table, std::int64_t number) {
    return evaluateHit(scripted.services(), config, driver, core(), token, at(0x20), table,
                       BPNo{number});
  }

  kernel::Thread recordedThread() const {
    return *atomically([&](Transaction& tx) { return getThread(tx, driver, thread); });
  }

  Core core() const {
    return atomically([&](Transaction& tx) { return getCores(tx, driver).at(onlyCore); });
  }

  Driver driver = newDriver();
  DebuggerConfig config = consoleAwareConfig();
  ScriptedServices scripted;
  kernel::interaction::TokenPlus token{kernel::interaction::numToken(7), nullptr, nullptr,
                                       std::nullopt};
  ThreadId thread;
};

TEST(BreakpointIgnoreCount, SpendsOneUnitOfEachHitWithCountLeftAndKeepsTheOthers) {
  Breakpoint counting = userBreakpoint(1);
  counting.bpIgnoreCount = 2;
  // Number 1 goes from 2 to 1 and is held back. Number 5 is not in the table: it stays among the
  // remaining hits and is not entered into the table.
  const auto [table, remaining] =
      applyIgnoreCounts(tableOf({counting, userBreakpoint(2)}), {BPNo{1}, BPNo{2}, BPNo{5}});
  EXPECT_EQ(table.at(BPNo{1}).bpIgnoreCount, 1);
  EXPECT_EQ(table.at(BPNo{2}).bpIgnoreCount, 0);
  EXPECT_EQ(table.size(), 2U);
  EXPECT_EQ(remaining, (std::set<BPId>{BPNo{2}, BPNo{5}}));
}

TEST_F(BreakpointHit, IgnoreCountIsSpentBeforeTheConditionIsEvaluated) {
  Breakpoint counting = withCondition(userBreakpoint(1));
  counting.bpIgnoreCount = 2;
  *scripted.answer = integer(0);
  BreakpointTable stored = tableOf({counting});
  std::vector<std::int64_t> counts;
  std::vector<int> evaluations;
  // The count goes from 2 to 1, from 1 to 0, then stays at 0. Only the third hit remains to be
  // evaluated, and the answer 0 makes its condition false, so it does not stop either.
  for (int hit = 0; hit < 3; ++hit) {
    // What the stop analysis does at each hit of a continued program: it
    // stores the spent counts and evaluates what remains.
    auto [table, remaining] = applyIgnoreCounts(stored, {BPNo{1}});
    stored = table;
    for (const BPId& id : remaining)
      EXPECT_FALSE(
          evaluateHit(scripted.services(), config, driver, core(), token, at(0x20), stored, id));
    counts.push_back(stored.at(BPNo{1}).bpIgnoreCount);
    evaluations.push_back(*scripted.evaluations);
  }
  EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 0, 0}));
  EXPECT_EQ(evaluations, (std::vector<int>{0, 0, 1}));
}

TEST_F(BreakpointHit, FailedConditionIsReportedOnTheConsoleStreamAndCountsAsHit) {
  Breakpoint failing = userBreakpoint(4);
  // The address literal is there to show which printer is used: 66 has to come out in the console
  // form.
  failing.bpCondition = condition(builders::bin(
      common::expression::Op::EQ, builders::sym("nope"),
      builders::mk(expression::TermLitAddress{FullAddress{{66}, MemoryKind::Data, {}}})));
  const RecordingCallBack callBack;
  // The callback would answer no; the hit stops all the same, since a failed condition returns
  // before the callback is asked.
  failing.bpCallBack = callBack.answering(false);
  *scripted.answer = std::unexpected(std::string("no symbol \"nope\" in current context"));

  EXPECT_TRUE(evaluate(tableOf({failing}), 4));
  const auto posted = test_support::takeNotifications(driver);
  ASSERT_EQ(posted.size(), 1U);
  EXPECT_EQ(posted[0].first, kernel::interaction::numToken(7));
  const auto& out = std::get<kernel::interaction::StreamOutput>(posted[0].second.notification);
  EXPECT_EQ(out.stream, kernel::interaction::Stream::ConsoleStream);
  EXPECT_EQ(out.text, "failed to evaluate breakpoint condition 'nope==console:66' for breakpoint "
                      "4, error is: no symbol \"nope\" in current context");
  EXPECT_TRUE(callBack.askedAt->empty());
}

TEST_F(BreakpointHit, ScalarConditionHoldsWhenNotZero) {
  // The float and double values carry intType as well, which makes no difference, because only the
  // number is tested.
  const struct {
    const char* name;
    ConditionValue value;
    bool hit;
  } cases[] = {
      {"integer 0", integer(0), false},
      {"integer -3", integer(-3), true},
      {"null address", address(0), false},
      {"address 0x10", address(0x10), true},
      {"float 0", expression::FloatValue<Type>{builders::intType(), 0.0F}, false},
      {"float 0.5", expression::FloatValue<Type>{builders::intType(), 0.5F}, true},
      {"double 0", expression::DoubleValue<Type>{builders::intType(), 0.0}, false},
      {"double -1", expression::DoubleValue<Type>{builders::intType(), -1.0}, true},
  };
  const BreakpointTable table = tableOf({withCondition(userBreakpoint(1))});
  for (const auto& c : cases) {
    scripted.answer = std::make_shared<Evaluation>(c.value);
    EXPECT_EQ(evaluate(table, 1), c.hit) << c.name;
    EXPECT_TRUE(consoleTexts(driver).empty()) << c.name;
  }
}

TEST_F(BreakpointHit, RecordConditionIsAnEvaluationError) {
  *scripted.answer = expression::RecordValue<Type>{builders::intType(), {1, 2}};
  // The evaluation itself succeeds; the error comes from the truth test, yet it is worded and
  // counted like a failed evaluation.
  EXPECT_TRUE(evaluate(tableOf({withCondition(userBreakpoint(2))}), 2));
  EXPECT_EQ(consoleTexts(driver),
            (std::vector<std::string>{"failed to evaluate breakpoint condition 'x' for "
                                      "breakpoint 2, error is: condition is not a scalar value"}));
}

TEST_F(BreakpointHit, CallBackDecidesWithTheThreadLocationAlreadyUpgraded) {
  atomically([&](Transaction& tx) {
    // This upgrade gives 0x99 for a stop at 0x20, so a callback argument or thread record still
    // holding the old location would show.
    driver.rendezvous->upgradeLocationWithDisasm.write(
        tx, [](const Driver&, const Core&, const Location&) { return at(0x99); });
  });
  for (const bool stop : {false, true}) {
    Breakpoint b = userBreakpoint(1);
    const RecordingCallBack callBack;
    // Shared, so the value written in the callback can be read after evaluate. It starts at 0,
    // which fails the check below if the callback is not asked.
    auto seenInMap = std::make_shared<std::uint64_t>(0);
    b.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{
        lua::PluginOwner{"test"},
        [&, seenInMap, stop](const Core&, const Location& location, const BPId& id,
                             const std::function<bool()>&) {
          // recordedThread, called further down, runs a transaction of its own; the callback can
          // do so because evaluateHit asks it outside its transactions.
          EXPECT_EQ(id, BPId{BPNo{1}});
          EXPECT_EQ(location.locAdr._address._unAddress, 0x99U);
          *seenInMap = recordedThread().threadLocation->locAdr._address._unAddress;
          return stop;
        }});
    EXPECT_EQ(evaluate(tableOf({b}), 1), stop);
    EXPECT_EQ(*seenInMap, 0x99U);
  }
}

TEST_F(BreakpointHit, WithoutConditionOrCallBackEveryHitCounts) {
  EXPECT_TRUE(evaluate(tableOf({userBreakpoint(1)}), 1));
  EXPECT_EQ(*scripted.evaluations, 0);
}

TEST_F(BreakpointHit, BreakpointGoneFromTheTableDoesNotCount) {
  // The table holds number 2 while number 1 is judged. The missing entry is noticed first, so
  // nothing is evaluated or reported.
  EXPECT_FALSE(evaluate(tableOf({withCondition(userBreakpoint(2))}), 1));
  EXPECT_EQ(*scripted.evaluations, 0);
  EXPECT_TRUE(consoleTexts(driver).empty());
}

// A restart killed the program under the run: the hit is the killed
// program's, so it neither stops nor calls the function.
TEST_F(BreakpointHit, HitOnACoreWhoseProgramARestartKilledIsDropped) {
  const Core unbound = core();
  // core() returns a copy, but coreThread is reached through a pointer, so clearing it here also
  // shows in the core that evaluate fetches anew. With no thread bound, the hit is dropped before
  // the callback, which would have answered yes.
  atomically([&](Transaction& tx) { unbound.coreThread->write(tx, std::nullopt); });
  Breakpoint b = userBreakpoint(3);
  const RecordingCallBack recording;
  b.bpCallBack = recording.answering(true);
  EXPECT_FALSE(evaluate(tableOf({b}), 3));
  EXPECT_TRUE(recording.askedAt->empty());
}

TEST(BreakpointRecordHits, RemovesTemporaryBreakpointsAndCountsTheOthers) {
  Breakpoint kept = userBreakpoint(1);
  kept.bpHitCount = 2;
  Breakpoint temporary = userBreakpoint(2);
  temporary.bpKeepStatus = BreakpointKeepStatus::BreakpointDelete;
  // Number 1 grows from 2 to 3, the temporary number 2 is removed, number 3 was not reported and
  // stays at 0, and the unknown number 9 is passed over.
  const BreakpointTable table =
      recordHits(tableOf({kept, temporary, userBreakpoint(3)}), {BPNo{1}, BPNo{2}, BPNo{9}});
  EXPECT_EQ(table.size(), 2U);
  EXPECT_EQ(table.at(BPNo{1}).bpHitCount, 3);
  EXPECT_FALSE(table.contains(BPNo{2}));
  EXPECT_EQ(table.at(BPNo{3}).bpHitCount, 0);
}

TEST_F(BreakpointHit, UpgradedLocationReplacesTheThreadLocationAndItsFrames) {
  atomically([&](Transaction& tx) {
    // One is added to the given address, so 0x41 shows that the upgrade was applied once to the
    // stop location 0x40.
    driver.rendezvous->upgradeLocationWithDisasm.write(
        tx, [](const Driver&, const Core&, const Location& l) {
          return at(l.locAdr._address._unAddress + 1);
        });
    // The thread gets a frame context first; otherwise its absence afterwards would prove nothing.
    updateThread(tx, driver, thread, [](kernel::Thread t) {
      return kernel::frameContext(std::move(t), FrameContext{});
    });
  });
  EXPECT_EQ(upgradeThreadLocation(driver, core(), thread, at(0x40)).locAdr._address._unAddress,
            0x41U);
  const kernel::Thread recorded = recordedThread();
  EXPECT_EQ(recorded.threadLocation->locAdr._address._unAddress, 0x41U);
  EXPECT_FALSE(recorded._frameContext);
  // Thread 9 is not known to the driver, so there is no record to update, but the upgraded
  // location is still returned.
  EXPECT_EQ(upgradeThreadLocation(driver, core(), ThreadId{9}, at(0x50)).locAdr._address._unAddress,
            0x51U);
}

} // namespace
} // namespace vornale::debugger::target
