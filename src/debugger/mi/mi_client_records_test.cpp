// The records a real MI client is given to read (tests/e2e/mi-client): each
// line built by the renderers, with the event that the client should report
// for it, worked out from the MI grammar. The CTest case MiClient.* runs
// this test with VORNALE_MI_CLIENT_RECORDS naming the file to write; alone
// it checks that every record is printable ASCII, which is all the client
// decodes faithfully.

#include "common/overloaded.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/mi/mi_test_support.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/mi/response_test_support.hpp"
#include "debugger/target/semihosting.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

using namespace test;
using nlohmann::json;

// Pairs one rendered MI line with the JSON event expected from the client for it. Each pair ends
// up as a single JSON object in the file the client's side reads, so the two members must describe
// the same record.
struct ClientCase {
  std::string line;
  // An array led by the event's name. For `resultAsync`, `notifyAsync` and `execAsync` the record
  // class and an object of its results follow; for `consoleStreamOutput` the text and then the
  // stream's name follow.
  json event;
};

// Wraps results in a `done` result record without a token. An empty vector is allowed and gives
// the bare record that the first case of `clientCases` checks.
MiOutput done(std::vector<MiResult> results) {
  return MiRecord{RecordType::ResultRecord, MiRecordClass::ResultClassDone, std::move(results)};
}

// Dereferences the optional unchecked, so pass only notifications that have an MI line.
// `AttachTarget` or `Terminate`, for which `notificationMI` returns nothing, must not come through
// here.
std::string notified(const Notification& notification) {
  return show(*notificationMI(nutAddressConfig(), notification));
}

// A breakpoint at one address whose location resolves to a source line, so the record carries
// function, file and line directly instead of a list of locations.
std::string resolvedBreakpoint() {
  Breakpoint b;
  b.bpId = BPNo{1};
  // Rendered through the Nut's address form, 0x100 is expected as "0x0100", padded to four digits.
  b.bpAddress = code(0x100);
  b.bpActive = true;
  b.bpOriginalLocation =
      std::make_shared<const LocationDesc>(LocationDesc{FileLocation{"main.s", 12}});
  b.bpCondition = CompiledCondition{};
  // The condition is given both parsed and as text. The text has doubled blanks on purpose: the
  // expected `cond` is "x  >  1" with them kept, so rendering the condition anew from the parsed
  // tree would not match.
  b.bpCondition->parsed = expression::test::bin(
      common::expression::Op::GT, expression::test::sym("x"), expression::test::num(1));
  b.bpCondition->text = "x  >  1";
  // Ignores its argument, which is enough for a breakpoint with one address. The recorded name
  // src/main.s and the path on disk differ so that the two keys can be told apart: `file` is
  // expected as main.s, `fullname` as /home/u/src/main.s.
  const LocationFunction resolve = [](const Location&) {
    return located(0x100, sourceFile("src/main.s", "/home/u/src/main.s"), 12, "main");
  };
  return show(
      done({*breakpointResult(expression::test::registerText, nutAddressConfig(), resolve, b)}));
}

// A breakpoint on `clear`, which one.s and two.s both have, in GDB 13's form.
std::string severalPlacesBreakpoint() {
  // The order of the addresses decides the numbering of the locations: 0x7 is expected as 1.1 and
  // 0xc as 1.2, while the breakpoint's own `addr` reads "<MULTIPLE>".
  Breakpoint b = setbpAddresses(Breakpoint{}, {code(0x7), code(0xc)});
  b.bpId = BPNo{1};
  b.bpActive = true;
  b.bpOriginalLocation =
      std::make_shared<const LocationDesc>(LocationDesc{SymbolLocation{common::intern("clear")}});
  const LocationFunction resolve = [](const Location& location) {
    const bool first = location.locAdr == code(0x7);
    return located(first ? 0x7 : 0xc,
                   first ? sourceFile("one.s", "/home/u/one.s")
                         : sourceFile("two.s", "/home/u/two.s"),
                   first ? 10 : 5, "clear");
  };
  return show(
      done({*breakpointResult(expression::test::registerText, nutAddressConfig(), resolve, b)}));
}

// What the client reports for a value: a leaf's text, a tuple as an
// object, either list as an array (a result list keeps its values only).
json clientValue(const MiValue& value) {
  // Recurses through the value, with one lambda for each kind of MI value; a new kind would not
  // compile until it is handled here. Leaves become strings whatever their type, so the result
  // list [a=-5,b=[]] becomes ["-5", []].
  return std::visit(common::overloaded{
                        [](const MiLeaf& leaf) { return json(show(leaf.leaf)); },
                        [](const MiTuple& tuple) {
                          // Starting from an explicit object makes an empty tuple {}; a
                          // default-constructed json would stay null. If a name occurs twice, the
                          // later value replaces the earlier one.
                          json object = json::object();
                          for (const MiResult& r : tuple.results)
                            object[r.name] = clientValue(r.value);
                          return object;
                        },
                        [](const MiValueList& list) {
                          // Made an array explicitly for the same reason: an empty list must come
                          // out as [] and not as null.
                          json array = json::array();
                          for (const MiValue& v : list.values)
                            array.push_back(clientValue(v));
                          return array;
                        },
                        [](const MiResultList& list) {
                          json array = json::array();
                          for (const MiResult& r : list.results)
                            array.push_back(clientValue(r.value));
                          return array;
                        },
                    },
                    value.value);
}

// The event of a result or notify record.
json clientEvent(const MiRecord& record) {
  // Wrapping the results in a tuple turns them into one object keyed by result name, and a record
  // without results into {}.
  json data = clientValue({MiTuple{record.results}});
  const std::string recordClass(show(record.recordClass));
  // Only notify records are singled out; every other type falls through to `resultAsync`. An async
  // record such as `stopped` must not be passed, since its event is `execAsync`.
  if (record.recordType == RecordType::NotifyRecord)
    return json::array({"notifyAsync", recordClass, std::move(data)});
  // Result events carry this key even when the command had no token, and then it is empty. Notify
  // events do not have it, which is why it is added after the branch above.
  data["cdt-token"] = "";
  return json::array({"resultAsync", recordClass, std::move(data)});
}

// Every answer of the MI answer tables that has a line.
std::vector<ClientCase> answerCases() {
  std::vector<ClientCase> cases;
  for (const response_test::AnswerCase& answer : response_test::answerTables()) {
    // Some answers have no MI line, and those are skipped. For the rest, line and event come from
    // the same output, so these cases compare the written text with the record's structure;
    // whether the values themselves are right is not decided here.
    const auto output = responseMI(expression::test::registerText, *answer.config, answer.answer);
    // `std::get` throws if an answer renders as a stream line, so each table entry with output has
    // to be a record.
    if (output)
      cases.push_back({show(*output), clientEvent(std::get<MiRecord>(*output))});
  }
  return cases;
}

// Cases whose events are written out by hand, independently of `clientValue`. Braced lists follow
// the JSON library's rule: a list made up only of pairs that start with a string becomes an
// object, and other lists become arrays, hence the explicit `json::array` where an array is meant.
std::vector<ClientCase> clientCases() {
  // The frame shared by the stops at 0x2345. Numbers are strings, as in all leaves.
  // `sourceFile("s/m.s")` is given no path on disk, so `fullname` falls back to the recorded name,
  // while `file` is its last component.
  const json frame = {
      {"level", "0"},  {"addr", "0x2345"},    {"func", "f"}, {"args", json::array()},
      {"file", "m.s"}, {"fullname", "s/m.s"}, {"line", "9"}};
  const json noToken = {{"cdt-token", ""}};
  // Builds a `resultAsync` event and merges the empty token into its data, so the cases below list
  // only the results they are about.
  auto result = [&](std::string resultClass, json data) {
    data.update(noToken);
    return json::array({"resultAsync", std::move(resultClass), std::move(data)});
  };
  // Several cases come in contrasting pairs. Running threads {1} of {1} give "all", but {3} of {1,
  // 3} gives "3"; a stop with no stopped threads gives an empty `stopped-threads`. Texts through
  // `notified` keep their ending as given, while the `printedNotificationMI` case gains a newline.
  return {
      {show(done({})), result("done", json::object())},
      {show(MiOutput{MiRecord{RecordType::ResultRecord,
                              MiRecordClass::ResultClassError,
                              {{"msg", stringLeaf("say \"hi\"\\\t")}}}}),
       result("error", {{"msg", "say \"hi\"\\\t"}})},
      // Bytes outside printable ASCII, as the client decodes them back: a
      // non-ASCII character, ESC, byte 1 before a digit, a carriage return.
      {show(MiOutput{MiRecord{RecordType::ResultRecord,
                              MiRecordClass::ResultClassError,
                              {{"msg", stringLeaf("caf\xc3\xa9 \x1b[0m \x01"
                                                  "2 \r")}}}}),
       result("error", {{"msg", "caf\xc3\xa9 \x1b[0m \x01"
                                "2 \r"}})},
      {show(done({{"bkpt",
                   {MiTuple{{{"number", integerLeaf(1)},
                             {"enabled", {MiLeaf{MiLeafBool{true, boolYN}}}}}}}}})),
       result("done", {{"bkpt", {{"number", "1"}, {"enabled", "y"}}}})},
      {show(done({{"x", {MiResultList{{{"a", integerLeaf(-5)}, {"b", {MiValueList{}}}}}}}})),
       result("done", {{"x", json::array({"-5", json::array()})}})},
      {resolvedBreakpoint(), result("done", {{"bkpt",
                                              {{"number", "1"},
                                               {"type", "breakpoint"},
                                               {"disp", "keep"},
                                               {"enabled", "y"},
                                               {"addr", "0x0100"},
                                               {"func", "main"},
                                               {"file", "main.s"},
                                               {"fullname", "/home/u/src/main.s"},
                                               {"line", "12"},
                                               {"cond", "x  >  1"},
                                               {"times", "0"},
                                               {"original-location", "main.s:12"}}}})},
      {severalPlacesBreakpoint(),
       result("done", {{"bkpt",
                        {{"number", "1"},
                         {"type", "breakpoint"},
                         {"disp", "keep"},
                         {"enabled", "y"},
                         {"addr", "<MULTIPLE>"},
                         {"times", "0"},
                         {"original-location", "clear"},
                         {"locations", json::array({{{"number", "1.1"},
                                                     {"enabled", "y"},
                                                     {"addr", "0x0007"},
                                                     {"func", "clear"},
                                                     {"file", "one.s"},
                                                     {"fullname", "/home/u/one.s"},
                                                     {"line", "10"}},
                                                    {{"number", "1.2"},
                                                     {"enabled", "y"},
                                                     {"addr", "0x000c"},
                                                     {"func", "clear"},
                                                     {"file", "two.s"},
                                                     {"fullname", "/home/u/two.s"},
                                                     {"line", "5"}}})}}}})},
      {notified(NotifyThreadCreated{ThreadGroupId::of(1), ThreadId::of(2)}),
       json::array({"notifyAsync", "thread-created", {{"id", "2"}, {"group-id", "1"}}})},
      {notified(NotifyThreadGroupStarted{
           ThreadGroup{ThreadGroupId::of(1), std::nullopt, {}, {}, "", std::nullopt}}),
       json::array({"notifyAsync", "thread-group-started", {{"id", "1"}, {"pid", "-1"}}})},
      {notified(AsyncRunning{ThreadId::of(1), threads({1}), threads({1})}),
       json::array({"execAsync", "running", {{"thread-id", "all"}}})},
      {notified(AsyncStopped{BreakpointHit{{BPNo{1}, BPNo{2}}}, CoreId::of(1), ThreadId::of(4),
                             threads({1, 2, 4}), threads({1, 2, 3, 4, 5}),
                             located(0x2345, sourceFile("s/m.s"), 9, "f")}),
       json::array({"execAsync",
                    "stopped",
                    {{"reason", "breakpoint-hit"},
                     {"bkptno", "1"},
                     {"frame", frame},
                     {"thread-id", "4"},
                     {"stopped-threads", "1 2 4"},
                     {"core", "1"}}})},
      {notified(AsyncStopped{ProgramExit{-3}, CoreId::of(0), ThreadId::of(1), threads({1}),
                             threads({1}), located(0x2345, sourceFile("s/m.s"), 9, "f")}),
       json::array({"execAsync",
                    "stopped",
                    {{"reason", "exited"},
                     {"exit-code", "-3"},
                     {"frame", frame},
                     {"thread-id", "1"},
                     {"stopped-threads", "all"},
                     {"core", "0"}}})},
      {notified(AsyncRunning{ThreadId::of(3), threads({3}), threads({1, 3})}),
       json::array({"execAsync", "running", {{"thread-id", "3"}}})},
      {notified(NotifyThreadGroupAdded{
           ThreadGroup{ThreadGroupId::of(1), std::nullopt, {}, {}, "", std::nullopt}}),
       json::array({"notifyAsync", "thread-group-added", {{"id", "1"}}})},
      {notified(NotifyThreadExited{ThreadGroupId::of(1), ThreadId::of(2)}),
       json::array({"notifyAsync", "thread-exited", {{"id", "2"}, {"group-id", "1"}}})},
      {notified(NotifyThreadSelected{ThreadId::of(2), std::nullopt}),
       json::array({"notifyAsync", "thread-selected", {{"id", "2"}}})},
      {notified(AsyncStopped{StopSignal{FalseBreakpointSignal{}},
                             CoreId::of(0),
                             ThreadId::of(1),
                             {},
                             threads({1}),
                             located(0x2345, sourceFile("s/m.s"), 9, "f")}),
       json::array({"execAsync",
                    "stopped",
                    {{"reason", "signal-received"},
                     {"signal-name", "SIGILL"},
                     {"signal-meaning", "spurious soft breakpoint instruction"},
                     {"frame", frame},
                     {"thread-id", "1"},
                     {"stopped-threads", ""},
                     {"core", "0"}}})},
      {notified(AsyncStopped{Assertion{std::make_shared<const target::AssertInfo>(
                                 target::AssertInfo{"/home/u/src/main.s", 12})},
                             CoreId::of(0), ThreadId::of(1), threads({1}), threads({1}),
                             basicLocation(code(0x100))}),
       json::array({"execAsync",
                    "stopped",
                    {{"reason", "assert-trigger"},
                     {"file", "main.s"},
                     {"fullname", "/home/u/src/main.s"},
                     {"line", "12"},
                     {"frame", {{"level", "0"}, {"addr", "0x0100"}}},
                     {"thread-id", "1"},
                     {"stopped-threads", "all"},
                     {"core", "0"}}})},
      {notified(Reconnect{"reconnected"}),
       json::array({"consoleStreamOutput", "reconnected", "stdout"})},
      {notified(StreamOutput{Stream::ConsoleStream, "ok\n"}),
       json::array({"consoleStreamOutput", "ok\n", "stdout"})},
      {notified(StreamOutput{Stream::ConsoleStream, "(int) $1 = 92 '\\\\'\n"}),
       json::array({"consoleStreamOutput", "(int) $1 = 92 '\\\\'\n", "stdout"})},
      {notified(StreamOutput{Stream::ConsoleStream, "(int) $2 = 10 '\\n'\n"}),
       json::array({"consoleStreamOutput", "(int) $2 = 10 '\\n'\n", "stdout"})},
      {notified(StreamOutputOnlyText{Stream::TargetOutput, "\x01"
                                                           "2\x1b[0m caf\xc3\xa9\r\n"}),
       json::array({"consoleStreamOutput",
                    "\x01"
                    "2\x1b[0m caf\xc3\xa9\r\n",
                    "stdout"})},
      // A console line as a session prints it, with its newline.
      {show(*printedNotificationMI(nutAddressConfig(),
                                   StreamOutput{Stream::ConsoleStream, "$1 = 42"})),
       json::array({"consoleStreamOutput", "$1 = 42\n", "stdout"})},
      {notified(StreamOutputOnlyText{Stream::TargetOutput, "a\tb"}),
       json::array({"consoleStreamOutput", "a\tb", "stdout"})},
      {notified(LuaLogError{Stream::LogStream, lua::LuaId{1}, "bad \"script\""}),
       json::array({"consoleStreamOutput", "bad \"script\"", "log"})},
  };
}

TEST(MiClientRecords, AreWrittenForTheClientAsPrintableAscii) {
  std::vector<ClientCase> cases = clientCases();
  std::ranges::move(answerCases(), std::back_inserter(cases));
  // A tab, ESC or newline left raw in a line fails here, so the renderers must have escaped it.
  // Bytes from 0x80 up fail whether `char` is signed (negative, below 32) or unsigned (above 126).
  // A failed expectation does not end the test, so each bad record is reported.
  for (const ClientCase& c : cases)
    EXPECT_TRUE(std::ranges::all_of(c.line, [](char ch) { return ch >= 32 && ch <= 126; }))
        << c.line;
  // Without the variable the test ends here, having checked the lines only and written nothing.
  const char* path = std::getenv("VORNALE_MI_CLIENT_RECORDS");
  if (!path)
    return;
  std::ofstream out(path);
  // `dump()` without an indent stays on one line and escapes newlines inside strings, so the file
  // holds exactly one case per line. It throws on strings that are not valid UTF-8, so non-ASCII
  // text in a case must be whole UTF-8 sequences, such as the two bytes c3 a9.
  for (const ClientCase& c : cases)
    out << json{{"line", c.line}, {"event", c.event}}.dump() << '\n';
  // A file that could not be opened leaves the stream in a failed state through the whole loop, so
  // the failure shows up here together with the path.
  ASSERT_TRUE(out.good()) << path;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
