/*
 * Turns a kernel notification into the MI output a client reads, or into nothing when MI has no
 * line for it. `notificationMI` picks the form by the notification's type and passes the parts to
 * small builders for async records, notify records and stream lines. `printedNotificationMI` runs
 * it first and then only adjusts the end of console text. The functions keep no state; the
 * configuration is needed just for stops and modified breakpoints, which render locations.
 */
#include "debugger/mi/notification.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/kernel/interaction/remote_state.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/target/semihosting.hpp"
#include "object/nut/instruction.hpp"

#include <algorithm>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::mi {

namespace {

using common::overloaded;
using Output = std::optional<MiOutput>;

Output record(RecordType type, MiRecordClass recordClass, std::vector<MiResult> results) {
  return MiRecord{type, recordClass, std::move(results)};
}

// Passes the text on unchanged and adds no newline; that is left to `printedNotificationMI`.
Output streamLine(Stream stream, std::string text) {
  return MiOutputStream{stream, std::move(text)};
}

// "all" when every thread is meant, else the threads' numbers with single
// blanks between them.
std::string stoppedThreadsText(const std::vector<ThreadId>& stopped,
                               const std::vector<ThreadId>& all) {
  // Compares counts only, so it relies on `stopped` being drawn from `all` without repeats. With
  // five threads, {1, 2, 4} gives "1 2 4"; no stopped thread out of one gives an empty text, but
  // two empty lists give "all".
  if (stopped.size() == all.size())
    return "all";
  std::string text;
  for (const ThreadId& thread : stopped)
    text += (text.empty() ? "" : " ") + std::to_string(thread.value());
  return text;
}

// "reason" and the keys of its own.
std::vector<MiResult> stopReasonResults(const StopReason& reason) {
  // One lambda per stop reason and no catch-all, so a new reason does not compile until its keys
  // are chosen. Each returns `reason` first, and `stopped` appends the common keys after it.
  return std::visit(
      overloaded{
          [](const EndSteppingRange&) {
            return std::vector<MiResult>{result("reason", stringLeaf("end-stepping-range"))};
          },
          [](const StopSignal& s) {
            return std::vector<MiResult>{
                result("reason", stringLeaf("signal-received")),
                result("signal-name", stringLeaf(signalName(s.signal))),
                result("signal-meaning", stringLeaf(signalMeaning(s.signal)))};
          },
          [](const BreakpointHit& hit) {
            // One number, the first user breakpoint hit, as GDB gives it:
            // clients read bkptno as a single breakpoint. Without one
            // (internal breakpoints only) it is empty.
            const auto first = std::ranges::find_if(
                hit.breakpoints, [](const BPId& id) { return std::holds_alternative<BPNo>(id); });
            // Breakpoints 1 and 2 hit together give bkptno 1. The `std::get` cannot throw, because
            // the search accepted only an id that holds a `BPNo`.
            return std::vector<MiResult>{
                result("reason", stringLeaf("breakpoint-hit")),
                result("bkptno", first == hit.breakpoints.end()
                                     ? stringLeaf("")
                                     : integerLeaf(std::get<BPNo>(*first).number))};
          },
          [](const ProgramExit& exit) {
            // Status 0 has a reason of its own and no exit code; any other status, negative ones
            // included, is sent as a number, so -3 gives `exited` with exit-code -3.
            if (exit.status == 0)
              return std::vector<MiResult>{result("reason", stringLeaf("exited-normally"))};
            return std::vector<MiResult>{result("reason", stringLeaf("exited")),
                                         result("exit-code", integerLeaf(exit.status))};
          },
          [](const Assertion& assertion) {
            std::vector<MiResult> results = {result("reason", stringLeaf("assert-trigger"))};
            // The position of the assertion may be absent, in which case `reason` stands alone.
            // These keys describe the assertion itself, separately from the frame added later,
            // which may have no source at all.
            if (const auto& info = assertion.assertInfo) {
              // Both file keys come from the one stored path: /home/u/src/main.s gives `file`
              // main.s and `fullname` the whole path.
              results.push_back(
                  result("file", stringLeaf(lastPathComponent(info->assertFilename))));
              results.push_back(result("fullname", stringLeaf(info->assertFilename)));
              results.push_back(result("line", integerLeaf(info->assertLine)));
            }
            return results;
          },
      },
      reason);
}

// Results are kept in the order they are pushed: the reason with its own keys, then frame, thread,
// stopped threads and core.
Output stopped(const DebuggerConfig& config, const AsyncStopped& stop) {
  std::vector<MiResult> results = stopReasonResults(stop.reason);
  results.push_back(frameResult(config, stop.location));
  results.push_back(result("thread-id", integerLeaf(stop.stoppedBy.value())));
  results.push_back(
      result("stopped-threads", stringLeaf(stoppedThreadsText(stop.stopped, stop.all))));
  results.push_back(result("core", integerLeaf(stop.core.value())));
  return record(RecordType::AsyncRecord, MiRecordClass::AsyncClassStopped, std::move(results));
}

// Says "all" when as many threads run as exist, judged by count as for stops. Otherwise it names
// only the thread that was resumed, even if others are running too: thread 3 resumed out of {1, 3}
// gives "3".
Output running(const AsyncRunning& run) {
  MiValue thread =
      run.running.size() == run.all.size() ? stringLeaf("all") : integerLeaf(run.resumed.value());
  return record(RecordType::AsyncRecord, MiRecordClass::ResultClassRunning,
                {result("thread-id", std::move(thread))});
}

Output notify(MiRecordClass recordClass, std::vector<MiResult> results) {
  return record(RecordType::NotifyRecord, recordClass, std::move(results));
}

// A register as the Nut's expressions name it, for a breakpoint's condition.
std::string registerName(const translator::target::nut::Reg& reg) {
  // Handed to `breakpointResult` as a callback. The copy into a string lets the result own its
  // text.
  return std::string(translator::target::nut::regText(reg));
}

} // namespace

std::optional<MiOutput> notificationMI(const DebuggerConfig& config,
                                       const Notification& notification) {
  using C = MiRecordClass;
  // Every notification type is listed, those without an MI line as well, so adding a type forces a
  // decision here. `std::visit` needs the same return type from all lambdas, hence `Output()` for
  // nothing, and the spelled-out return type on the `WrapNotify` case, whose body returns no
  // value.
  return std::visit(
      overloaded{
          [](const AttachTarget&) { return Output(); },
          [](const StreamOutput& s) { return streamLine(s.stream, s.text); },
          [](const StreamOutputOnlyText& s) { return streamLine(s.stream, s.text); },
          [](const Reconnect& r) { return streamLine(Stream::ConsoleStream, r.text); },
          [](const AsyncRunning& r) { return running(r); },
          [&](const AsyncStopped& s) { return stopped(config, s); },
          [](const NotifyThreadGroupAdded& g) {
            return notify(C::AsyncClassThreadGroupAdded, threadGroupResults(g.group));
          },
          [](const NotifyThreadGroupRemoved& g) {
            return notify(C::AsyncClassThreadGroupRemoved, threadGroupResults(g.group));
          },
          [](const NotifyThreadGroupStarted& g) {
            // Started and exited groups use the results that describe the process, which add a
            // `pid` (-1 when none is known) to the id; added and removed groups send the plain
            // group results.
            return notify(C::AsyncClassThreadGroupStarted, threadGroupProcessResults(g.group));
          },
          [](const NotifyThreadGroupExited& g) {
            return notify(C::AsyncClassThreadGroupExited, threadGroupProcessResults(g.group));
          },
          [](const NotifyThreadCreated& t) {
            return notify(C::AsyncClassThreadCreated, threadResults(t.group, t.thread));
          },
          [](const NotifyThreadExited& t) {
            return notify(C::AsyncClassThreadExited, threadResults(t.group, t.thread));
          },
          [](const NotifyThreadSelected& t) {
            return notify(C::AsyncClassThreadSelected,
                          {result("id", integerLeaf(t.thread.value()))});
          },
          [](const Terminate&) { return Output(); },
          [](const NotifyNewCommand&) { return Output(); },
          [](const NotifyReconfigureCommands&) { return Output(); },
          [](const SetSourceLanguage&) { return Output(); },
          [](const SetDebugInfo&) { return Output(); },
          [](const WrapNotify&) -> Output {
            common::internalError("unexpected WrapNotify in MI Response");
          },
          [](const LuaLogError& e) { return streamLine(e.stream, e.text); },
          [](const NotifyStartLogging&) { return Output(); },
          [](const NotifyStopLogging&) { return Output(); },
          [](const NotifyScriptStopped&) { return Output(); },
          [](const EnqueueCommands&) { return Output(); },
          [](const RemoteTargetNotify& r) {
            return streamLine(Stream::ConsoleStream, common::show(*r.state));
          },
          [&](const NotifyBreakpointModified& m) {
            auto bkpt = breakpointResult(registerName, config, m.locationFunction, m.breakpoint);
            // A breakpoint that yields no result produces no line at all, rather than a record
            // with empty contents.
            return bkpt ? notify(C::AsyncClassBreakpointModified, {std::move(*bkpt)}) : Output();
          },
      },
      notification.notification);
}

std::optional<MiOutput> printedNotificationMI(const DebuggerConfig& config,
                                              const Notification& notification) {
  std::optional<MiOutput> record = notificationMI(config, notification);
  // Points into `record`, so the newline added below changes the value that is returned. It is
  // null both when there is no output and when the output is a record.
  auto* stream = record ? std::get_if<MiOutputStream>(&*record) : nullptr;
  // The type has to be checked on the notification, because the rendered stream line no longer
  // shows which kind of text it came from. "$1 = 42" becomes "$1 = 42\n", "ok\n" stays as it is,
  // and an empty text becomes a lone newline. Log and target streams are left alone.
  if (stream != nullptr && stream->stream == Stream::ConsoleStream &&
      !std::holds_alternative<StreamOutputOnlyText>(notification.notification) &&
      !stream->text.ends_with('\n'))
    stream->text += '\n';
  return record;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::mi
