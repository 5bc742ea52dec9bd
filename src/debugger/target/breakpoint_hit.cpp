/*
 * Judges the user breakpoints hit at a stop and works out the table that follows. A hit first
 * passes applyIgnoreCounts; what remains goes to evaluateHit, where the condition comes before the
 * callback, and recordHits then counts the hits that are reported. The table functions work on
 * copies and leave their argument unchanged. State shared through the driver is read and written
 * in short transactions, while evaluation, callback and disassembly run between them.
 */
#include "debugger/target/breakpoint_hit.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/stop_notification.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace vornale::debugger::target {

using namespace kernel::interaction;
using kernel::BPId;
using kernel::Breakpoint;

namespace {

// The pointer leads into the table, so it holds only while the table lives and the entry is not
// erased.
const Breakpoint* lookUp(const BreakpointTable& table, const BPId& id) {
  const auto entry = table.find(id);
  return entry == table.end() ? nullptr : &entry->second;
}

// Whether an evaluated condition holds: a scalar when it is not zero; a
// record has no truth. Evaluation errors pass.
std::expected<bool, std::string>
conditionHolds(const std::expected<ConditionValue, std::string>& evaluated) {
  if (!evaluated)
    return std::unexpected(evaluated.error());
  using expression::AddressValue;
  using expression::DoubleValue;
  using expression::FloatValue;
  using expression::IntegralValue;
  using expression::RecordValue;
  using Type = expression::DQT;
  using Truth = std::expected<bool, std::string>;
  // Zero is tested by value: integer -3 or double 0.5 holds, negative zero does not, and a NaN
  // holds since it compares unequal to 0. Of an address only the number counts, not its memory
  // kind.
  return std::visit(
      common::overloaded{
          [](const IntegralValue<TargetRegister, Type>& v) -> Truth { return v.integer != 0; },
          [](const FloatValue<Type>& v) -> Truth { return v.number != 0; },
          [](const DoubleValue<Type>& v) -> Truth { return v.number != 0; },
          [](const AddressValue<Type>& v) -> Truth { return v.address._address._unAddress != 0; },
          [](const RecordValue<Type>&) -> Truth {
            // This error takes the same way as a failed evaluation: evaluateHit reports it and
            // stops the program.
            return std::unexpected(std::string("condition is not a scalar value"));
          },
      },
      *evaluated);
}

void reportFailedCondition(const ExpressionServices& services, const DebuggerConfig& config,
                           const Driver& driver, const TokenPlus& token,
                           const kernel::CompiledCondition& condition, const BPId& id,
                           const std::string& error) {
  const AddressPrinter consoleAddress = [&config](const FullAddress& address) {
    return config.showFullAddress(Interpreter::Console, address);
  };
  std::string text = "failed to evaluate breakpoint condition '" +
                     services.showExpression(consoleAddress, *condition.parsed) +
                     "' for breakpoint " + common::show(id) + ", error is: " + error;
  atomically([&](Transaction& tx) {
    notify(tx, driver, token, StreamOutput{Stream::ConsoleStream, std::move(text)});
  });
}

// The thread's hit is judged while it lives (`hitsJudged`), also when the
// function raises.
class JudgedHit {
public:
  JudgedHit(const Driver& driver, ThreadId thread) : driver_(driver), thread_(thread) {
    mark(true);
  }
  ~JudgedHit() { mark(false); }
  // A copy's destructor would take the thread out of the set while the first object still lives.
  JudgedHit(const JudgedHit&) = delete;
  JudgedHit& operator=(const JudgedHit&) = delete;

private:
  // Each change is a transaction of its own, so that the mark can be seen by others while the
  // callback runs.
  void mark(bool judged) const {
    atomically([&](Transaction& tx) {
      driver_.rendezvous->hitsJudged.modify(tx, [&](std::set<ThreadId> threads) {
        if (judged)
          threads.insert(thread_);
        else
          threads.erase(thread_);
        return threads;
      });
    });
  }

  const Driver& driver_;
  ThreadId thread_;
};

} // namespace

std::pair<BreakpointTable, std::set<BPId>> applyIgnoreCounts(const BreakpointTable& table,
                                                             const std::set<BPId>& hits) {
  BreakpointTable spent = table;
  std::set<BPId> remaining;
  for (const BPId& id : hits) {
    const auto entry = spent.find(id);
    // A hit whose breakpoint is gone stays in the set; evaluateHit then answers false for it.
    if (entry == spent.end() || entry->second.bpIgnoreCount == 0) {
      remaining.insert(id);
      continue;
    }
    Breakpoint counted = entry->second;
    // With a count of 1 this hit is still swallowed and leaves 0; the next one goes on to be
    // evaluated.
    --counted.bpIgnoreCount;
    spent.insert_or_assign(id, std::move(counted));
  }
  return {std::move(spent), std::move(remaining)};
}

bool evaluateHit(const ExpressionServices& services, const DebuggerConfig& config,
                 const Driver& driver, const Core& core, const TokenPlus& token,
                 const Location& stopLocation, const BreakpointTable& table, const BPId& id) {
  const Breakpoint* breakpoint = lookUp(table, id);
  if (!breakpoint)
    return false;
  if (const std::optional<kernel::CompiledCondition>& condition = breakpoint->bpCondition) {
    const std::expected<bool, std::string> holds =
        conditionHolds(services.evaluateCondition(config, *condition, driver.targetView, core));
    if (!holds) {
      reportFailedCondition(services, config, driver, token, *condition, id, holds.error());
      // Returning here skips the callback, which therefore has no say over a condition that
      // failed.
      return true;
    }
    if (!*holds)
      return false;
  }
  if (!breakpoint->bpCallBack)
    return true;
  // A hit that races a restart is the killed program's: it does not stop,
  // and the run ends before its next slice, announcing nothing.
  const std::optional<ThreadId> thread = servedThread(driver, core);
  if (!thread)
    return false;
  const Location upgraded = upgradeThreadLocation(driver, core, *thread, stopLocation);
  if (driver.judgingHit)
    driver.judgingHit(true);
  // A hit that stops the program, or a callback that raises, leaves what
  // the target held meanwhile to the end of the run.
  const bool stops = [&] {
    // The inner function bounds the mark's life: it is gone before judgingHit(false) is called. It
    // also goes when the callback raises, in which case judgingHit(false) is not reached.
    const JudgedHit judged(driver, *thread);
    // The last argument lets a callback ask, while it runs, whether a stop of this thread was
    // requested.
    return breakpoint->bpCallBack->shouldStop(core, upgraded, id,
                                              [&] { return stopRequested(driver, *thread); });
  }();
  if (!stops && driver.judgingHit)
    driver.judgingHit(false);
  return stops;
}

bool judgedAlike(const Breakpoint& judged, const Breakpoint& now) {
  // A change makes a new record with the other fields copied: a condition
  // or a callback left alone is the same object.
  const auto sameCondition = [](const std::optional<kernel::CompiledCondition>& a,
                                const std::optional<kernel::CompiledCondition>& b) {
    // Equal presence is checked first, so b is read only when it has a value. Two absent
    // conditions are the same.
    return a.has_value() == b.has_value() &&
           (!a || (a->parsed == b->parsed && a->tree == b->tree && a->context == b->context));
  };
  // Hit count and keep status are not compared: a change of these alone does not call for a new
  // judgement.
  return judged.bpActive == now.bpActive && judged.bpIgnoreCount == now.bpIgnoreCount &&
         judged.bpThread == now.bpThread && judged.bpCallBack == now.bpCallBack &&
         sameCondition(judged.bpCondition, now.bpCondition);
}

BreakpointTable recordHits(const BreakpointTable& table, const std::vector<BPId>& reported) {
  BreakpointTable recorded = table;
  for (const BPId& id : reported) {
    const auto entry = recorded.find(id);
    // A breakpoint no longer in the table is skipped. An identity listed twice is counted twice.
    if (entry == recorded.end())
      continue;
    if (entry->second.bpKeepStatus == kernel::BreakpointKeepStatus::BreakpointDelete) {
      recorded.erase(id);
      continue;
    }
    Breakpoint hit = entry->second;
    ++hit.bpHitCount;
    recorded.insert_or_assign(id, std::move(hit));
  }
  return recorded;
}

Location upgradeThreadLocation(const Driver& driver, const Core& core, ThreadId thread,
                               const Location& stopLocation) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // The function is only read inside the transaction and called after it, so its work is not part
  // of one.
  const DisassemblyUpgrade upgrade =
      atomically([&](Transaction& tx) { return rendezvous.upgradeLocationWithDisasm.read(tx); });
  Location upgraded = upgrade(driver, core, stopLocation);
  const auto located = std::make_shared<const Location>(upgraded);
  atomically([&](Transaction& tx) {
    // Nothing of a run that a restart ended goes to the new program's
    // thread of the same number.
    if (!servedRecord(tx, driver, core, thread))
      return;
    updateThread(tx, driver, thread, [&](const kernel::Thread& before) {
      kernel::Thread stopped = before;
      stopped.threadLocation = located;
      // The frames were unwound for the earlier location and need not fit the new one.
      stopped._frameContext.reset();
      return stopped;
    });
  });
  // The caller gets the completed location even when it was not recorded.
  return upgraded;
}

} // namespace vornale::debugger::target
