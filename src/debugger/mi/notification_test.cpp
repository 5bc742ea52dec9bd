/*
 * Pins the exact text that notifications turn into on the MI wire, by rendering each case with
 * notificationMI or printedNotificationMI and comparing the shown line with a literal. The helper
 * `line` folds three outcomes into one string, a shown line, "none" or an internal error's text,
 * so one table can hold them all. Small builders supply thread groups, stops and breakpoints with
 * fixed values, and the expected strings repeat those values, so a builder and its expected text
 * have to change together.
 */
#include "debugger/mi/notification.hpp"

#include "debugger/gdb_remote/data.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/mi/mi_test_support.hpp"
#include "debugger/target/semihosting.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

using namespace test;

// The line, "none", or the internal error's text.
std::string line(const Notification& notification) {
  std::string text;
  // The lambda fills `text` by reference. When rendering raises an internal error the assignment
  // is not reached and `text` stays empty, which is why `error` decides first what is returned.
  const std::optional<std::string> error = internalErrorOf([&] {
    const std::optional<MiOutput> output = notificationMI(nutAddressConfig(), notification);
    text = output ? show(*output) : "none";
  });
  return error ? "internal error: " + *error : text;
}

// Without a pid the group keeps an empty one, which the started and exited records write as
// pid="-1".
ThreadGroup group(std::int64_t id, std::optional<std::int64_t> pid = std::nullopt) {
  return ThreadGroup{
      ThreadGroupId::of(id), pid ? std::optional(ProcessId::of(*pid)) : std::nullopt, {}, {}, "",
      std::nullopt};
}

// Stopped at 0x0100 (no source) on core 0, by thread 1 of threads 1 and 2.
AsyncStopped stopWith(StopReason reason) {
  // The stopped list equals the list of all threads, which is what makes the record say
  // stopped-threads="all". StoppedThreadsAreAllOrTheirNumbers replaces both lists to get the other
  // forms.
  return AsyncStopped{std::move(reason), CoreId::of(0),   ThreadId::of(1),
                      threads({1, 2}),   threads({1, 2}), basicLocation(code(0x100))};
}

// A resolver that adds nothing: a location made from a bare address stays without function and
// source line, so the breakpoint record shows only addr for the place.
Location sameLocation(const Location& location) { return location; }

// Breakpoint `number`, enabled, at the address or pending.
Breakpoint userBreakpoint(std::int64_t number, std::optional<FullAddress> address) {
  // The fields left at their defaults are visible in the expected records too: disp="keep",
  // times="0" and an empty original-location.
  Breakpoint breakpoint;
  breakpoint.bpId = BPNo{number};
  breakpoint.bpAddress = address;
  breakpoint.bpActive = true;
  return breakpoint;
}

// The id is not a BPNo, and breakpointResult gives no record for such a breakpoint.
Breakpoint stepBreakpoint() {
  Breakpoint breakpoint;
  breakpoint.bpId = BPStep{};
  return breakpoint;
}

// What follows the reason's keys in a stopped record built by stopWith. The frame has neither func
// nor file because the location is a bare address. It must follow a change of the thread, core or
// address there.
const std::string stopTail = ",frame={level=\"0\",addr=\"0x0100\"},thread-id=\"1\","
                             "stopped-threads=\"all\",core=\"0\"";

TEST(NotificationMI, EveryAlternativeIsARecordAStreamLineOrNothing) {
  // Adding or removing an alternative of Notification stops the build here, as a reminder that the
  // table below needs a case for it.
  static_assert(notificationCount == 26);
  struct Case {
    Notification notification;
    std::string line;
  };
  // These are the lines before a session's newline is added: Reconnect shows "again" without one.
  // The removed group has pid 7 and yet shows no pid, since only the started and exited records
  // carry it.
  const std::vector<Case> cases = {
      {AttachTarget{}, "none"},
      {StreamOutput{Stream::ConsoleStream, "text\n"}, "~\"text\\n\""},
      {StreamOutputOnlyText{Stream::TargetOutput, "Hi"}, "@\"Hi\""},
      {Reconnect{"again"}, "~\"again\""},
      {AsyncRunning{ThreadId::of(3), threads({1}), threads({1})}, "*running,thread-id=\"all\""},
      {stopWith(EndSteppingRange{}), "*stopped,reason=\"end-stepping-range\"" + stopTail},
      {NotifyThreadGroupAdded{group(1)}, "=thread-group-added,id=\"1\""},
      {NotifyThreadGroupRemoved{group(2, 7)}, "=thread-group-removed,id=\"2\""},
      {NotifyThreadGroupStarted{group(1)}, "=thread-group-started,id=\"1\",pid=\"-1\""},
      {NotifyThreadGroupExited{group(1, 7)}, "=thread-group-exited,id=\"1\",pid=\"7\""},
      {NotifyThreadCreated{ThreadGroupId::of(1), ThreadId::of(2)},
       "=thread-created,id=\"2\",group-id=\"1\""},
      {NotifyThreadExited{ThreadGroupId::of(1), ThreadId::of(2)},
       "=thread-exited,id=\"2\",group-id=\"1\""},
      {NotifyThreadSelected{ThreadId::of(2), basicLocation(code(0x100))},
       "=thread-selected,id=\"2\""},
      {Terminate{0}, "none"},
      {NotifyNewCommand{}, "none"},
      {NotifyReconfigureCommands{}, "none"},
      {SetSourceLanguage{}, "none"},
      {SetDebugInfo{}, "none"},
      // The front end unwraps it before it renders.
      {WrapNotify{nullptr, std::make_shared<const Notification>(AttachTarget{})},
       "internal error: unexpected WrapNotify in MI Response"},
      {LuaLogError{Stream::LogStream, lua::LuaId{4}, "bad script"}, "&\"bad script\""},
      {NotifyStartLogging{}, "none"},
      {NotifyStopLogging{}, "none"},
      {NotifyScriptStopped{}, "none"},
      {EnqueueCommands{}, "none"},
      {RemoteTargetNotify{std::make_shared<const driver::gdb_server::RemoteState>(
           driver::gdb_server::RemoteConnecting{})},
       "~\"connecting to target\""},
      {NotifyBreakpointModified{userBreakpoint(2, code(0x9)), sameLocation},
       "=breakpoint-modified,bkpt={number=\"2\",type=\"breakpoint\",disp=\"keep\","
       "enabled=\"y\",addr=\"0x0009\",times=\"0\",original-location=\"\"}"},
      // The internal breakpoints are no client's.
      {NotifyBreakpointModified{stepBreakpoint(), sameLocation}, "none"},
  };
  // Collects the variant index of every case. NotifyBreakpointModified occurs twice, so 27 cases
  // give 26 distinct indexes, and comparing the set's size with the count proves that no
  // alternative was left out.
  std::set<std::size_t> alternatives;
  for (const Case& c : cases) {
    alternatives.insert(c.notification.index());
    EXPECT_EQ(line(c.notification), c.line) << c.notification.index();
  }
  EXPECT_EQ(alternatives.size(), notificationCount);
}

// A pending breakpoint has no place to show: neither a function, a file nor
// a line.
TEST(NotificationMI, APendingBreakpointShowsOnlyThatItIsPending) {
  // This resolver names a function for whatever location it gets. breakpointResult calls a
  // resolver only with an address, and a pending breakpoint has none to give.
  const auto placed = [](const Location& location) {
    Location withFunction = location;
    withFunction.locFunction = info::FunctionInfo{"main", std::nullopt};
    return withFunction;
  };
  EXPECT_EQ(line(NotifyBreakpointModified{userBreakpoint(1, std::nullopt), placed}),
            "=breakpoint-modified,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\","
            "enabled=\"y\",addr=\"<PENDING>\",times=\"0\",original-location=\"\"}");
}

// What an MI session prints: a console line's text ends with its newline,
// once; a text without line end and the other streams stay as they are.
TEST(NotificationMI, APrintedConsoleLineEndsWithItsNewline) {
  struct Case {
    Notification notification;
    std::string printed;
  };
  // The newline is added to console text only where it is missing: "$1 = 42" gains one, "text\n"
  // keeps its single one, and an empty text becomes a lone newline. StreamOutputOnlyText stays
  // open so that a later text can continue the same line. Records pass through unchanged.
  const std::vector<Case> cases = {
      {StreamOutput{Stream::ConsoleStream, "$1 = 42"}, "~\"$1 = 42\\n\""},
      {StreamOutput{Stream::ConsoleStream, "text\n"}, "~\"text\\n\""},
      {StreamOutput{Stream::ConsoleStream, ""}, "~\"\\n\""},
      {StreamOutputOnlyText{Stream::ConsoleStream, "part"}, "~\"part\""},
      {StreamOutput{Stream::TargetOutput, "out"}, "@\"out\""},
      {StreamOutput{Stream::LogStream, "Quit\n"}, "&\"Quit\\n\""},
      {Reconnect{"again"}, "~\"again\\n\""},
      {LuaLogError{Stream::ConsoleStream, lua::LuaId{4}, "bad script"}, "~\"bad script\\n\""},
      {AsyncRunning{ThreadId::of(3), threads({1}), threads({1})}, "*running,thread-id=\"all\""},
  };
  for (const Case& c : cases) {
    const std::optional<MiOutput> printed =
        printedNotificationMI(nutAddressConfig(), c.notification);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(printed.has_value()) << c.printed;
    EXPECT_EQ(show(*printed), c.printed);
  }
  // A notification without a line stays without one; the added newline does not create an empty
  // console line.
  EXPECT_FALSE(printedNotificationMI(nutAddressConfig(), AttachTarget{}).has_value());
}

// Equal lists, two empty ones included, give "all" and leave the thread unnamed, while {3} against
// {1, 3} names thread 3.
TEST(NotificationMI, RunningNamesTheThreadUnlessAllRun) {
  EXPECT_EQ(line(AsyncRunning{ThreadId::of(3), threads({3}), threads({1, 3})}),
            "*running,thread-id=\"3\"");
  EXPECT_EQ(line(AsyncRunning{ThreadId::of(3), {}, {}}), "*running,thread-id=\"all\"");
}

TEST(NotificationMI, EveryStopReason) {
  struct Case {
    StopReason reason;
    std::string keys;
  };
  // Among the breakpoints hit, the first with a number is reported and the internal ones are
  // passed over: step, 3, 4 gives bkptno="3". With no numbered one the key stays, with an empty
  // value. Exit code 0 has a reason of its own and no exit-code key. An assertion without info
  // drops the three source keys, and with info `file` is the last component of `fullname`.
  const Case cases[] = {
      {BreakpointHit{{BPNo{1}, BPStep{}, BPNo{2}, BPSemiHosting{}}},
       "reason=\"breakpoint-hit\",bkptno=\"1\""},
      {BreakpointHit{{BPStep{}, BPNo{3}, BPNo{4}}}, "reason=\"breakpoint-hit\",bkptno=\"3\""},
      {BreakpointHit{{BPStep{}, BPExit{}}}, "reason=\"breakpoint-hit\",bkptno=\"\""},
      {ProgramExit{0}, "reason=\"exited-normally\""},
      {ProgramExit{-3}, "reason=\"exited\",exit-code=\"-3\""},
      {StopSignal{UnknownSignal{42}},
       "reason=\"signal-received\",signal-name=\"SIGUNK\",signal-meaning=\"unknown signal 42\""},
      {StopSignal{FalseBreakpointSignal{}},
       "reason=\"signal-received\",signal-name=\"SIGILL\","
       "signal-meaning=\"spurious soft breakpoint instruction\""},
      {Assertion{nullptr}, "reason=\"assert-trigger\""},
      {Assertion{std::make_shared<const target::AssertInfo>(
           target::AssertInfo{"/home/u/src/main.s", 12})},
       "reason=\"assert-trigger\",file=\"main.s\",fullname=\"/home/u/src/main.s\",line=\"12\""},
      {Assertion{std::make_shared<const target::AssertInfo>(target::AssertInfo{"main.s", 3})},
       "reason=\"assert-trigger\",file=\"main.s\",fullname=\"main.s\",line=\"3\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line(stopWith(c.reason)), "*stopped," + c.keys + stopTail);
}

TEST(NotificationMI, StoppedThreadsAreAllOrTheirNumbers) {
  struct Case {
    std::vector<ThreadId> stopped;
    std::vector<ThreadId> all;
    std::string text;
  };
  // The lists are compared without regard to order, so {2, 1} of {1, 2} is "all". Nothing stopped
  // while threads exist gives an empty text, but two empty lists count as all.
  const Case cases[] = {
      {threads({1, 2, 4}), threads({1, 2, 3, 4, 5}), "1 2 4"},
      {{}, threads({1, 2}), ""},
      {{}, {}, "all"},
      {threads({2, 1}), threads({1, 2}), "all"},
  };
  for (const Case& c : cases) {
    // Only the reason survives from stopWith; the other fields are replaced, so stopTail does not
    // fit and the whole line is spelled out.
    AsyncStopped stop = stopWith(EndSteppingRange{});
    stop.stopped = c.stopped;
    stop.all = c.all;
    stop.stoppedBy = ThreadId::of(4);
    stop.core = CoreId::of(1);
    // A location with a source line adds func, an empty args list, file, fullname and line to the
    // frame.
    stop.location = located(0x2345, sourceFile("s/m.s"), 9, "f");
    EXPECT_EQ(line(stop), "*stopped,reason=\"end-stepping-range\",frame={level=\"0\","
                          "addr=\"0x2345\",func=\"f\",args=[],file=\"m.s\",fullname=\"s/m.s\","
                          "line=\"9\"},thread-id=\"4\",stopped-threads=\"" +
                              c.text + "\",core=\"1\"");
  }
}

TEST(ResponseTerminator, IsTheSixCharactersOfTheMIPrompt) {
  // The space after the parenthesis belongs to the terminator and is its sixth character.
  EXPECT_EQ(responseTerminator, "(gdb) ");
  EXPECT_EQ(responseTerminator.size(), 6u);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
