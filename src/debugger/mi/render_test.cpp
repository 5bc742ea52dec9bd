/*
 * Checks the MI text of frames, source files, thread groups, threads and breakpoints against
 * literal strings, so a change in key order, quoting or omitted keys makes a test fail. Inputs are
 * built by hand and turned into text by show, with joined for a vector of results and bkpt for a
 * breakpoint. The breakpoint tests start from userBreakpoint, may add a condition, hit count and
 * location through conditional, and look up places in the small address map of resolve. Tests with
 * many inputs run over a table of cases.
 */
#include "debugger/mi/render.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/mi/mi_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi {
namespace {

using namespace test;

// The comma goes in front of each result but the first, giving the same text as inside a tuple but
// without the braces.
std::string joined(const std::vector<MiResult>& results) {
  std::string out;
  for (const MiResult& r : results)
    out += (out.empty() ? "" : ",") + show(r);
  return out;
}

const ExpressionDisplayContext registers = expression::test::registerText;

TEST(MiRender, FrameResults) {
  struct Case {
    const char* what;
    Location location;
    std::int64_t level;
    std::string text;
  };
  // A frame takes "file" from the path on disk: src/x.s found at /home/u/src/y.s shows y.s. The
  // source file test below expects the recorded name for the same key, so the two must not be
  // merged into one rule.
  const Case cases[] = {
      // As GDB names a function of code without debug information.
      {"function without position", located(0x100, std::nullopt, 0, "main"), 1,
       "frame={level=\"1\",addr=\"0x0100\",func=\"main\"}"},
      {"position without function", located(0x1234, sourceFile("x.s"), 7, std::nullopt), 3,
       "frame={level=\"3\",addr=\"0x1234\",args=[],file=\"x.s\",fullname=\"x.s\",line=\"7\"}"},
      {"both, file taken from the path on disk",
       located(0x10, sourceFile("src/x.s", "/home/u/src/y.s"), 12, "loop"), 2,
       "frame={level=\"2\",addr=\"0x0010\",func=\"loop\",args=[],file=\"y.s\","
       "fullname=\"/home/u/src/y.s\",line=\"12\"}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(frameResultAt(c.level, nutAddressConfig(), c.location)), c.text) << c.what;
  // frameResult takes no level and writes 0. With neither function nor position, only the level
  // and the address remain.
  EXPECT_EQ(show(frameResult(nutAddressConfig(), located(0x100, std::nullopt, 0, std::nullopt))),
            "frame={level=\"0\",addr=\"0x0100\"}");
}

TEST(MiRender, SourceFileResults) {
  struct Case {
    info::SourceFileInfo file;
    std::optional<std::int64_t> line;
    std::string text;
  };
  // A name given without a path on disk serves as the full name as well. A name ending in "/" has
  // nothing after its last slash, so its "file" is empty but the key is still there.
  const Case cases[] = {
      {sourceFile("x.s"), std::nullopt, "file=\"x.s\",fullname=\"x.s\""},
      {sourceFile("dir/sub/x.s"), 4, "file=\"x.s\",fullname=\"dir/sub/x.s\",line=\"4\""},
      {sourceFile("dir/"), std::nullopt, "file=\"\",fullname=\"dir/\""},
      // The recorded name gives the file, the path on disk the full name.
      {sourceFile("src/x.s", "/p/y.s"), std::nullopt, "file=\"x.s\",fullname=\"/p/y.s\""},
  };
  for (const Case& c : cases) {
    std::optional<common::Pos<info::SourceFileInfo>> position;
    // The "line" key hangs on the position alone, so a case without a line passes no position at
    // all.
    if (c.line)
      position = common::Pos<info::SourceFileInfo>{c.file, *c.line, 0};
    EXPECT_EQ(joined(sourceFileResults(position, c.file)), c.text);
  }
}

TEST(MiRender, ThreadAndThreadGroupResults) {
  ThreadGroup group{ThreadGroupId::of(1), std::nullopt, {}, {}, "", std::nullopt};
  EXPECT_EQ(joined(threadGroupResults(group)), "id=\"1\"");
  EXPECT_EQ(joined(threadGroupProcessResults(group)), "id=\"1\",pid=\"-1\"");
  // Only the process changes between the two checks, so the step from -1 to 42 comes from this
  // field.
  group.threadGroupPID = ProcessId::of(42);
  EXPECT_EQ(joined(threadGroupProcessResults(group)), "id=\"1\",pid=\"42\"");
  // The arguments run group first, the text thread first. The two ids differ so that a mix-up
  // would show.
  EXPECT_EQ(joined(threadResults(ThreadGroupId::of(1), ThreadId::of(2))),
            "id=\"2\",group-id=\"1\"");
}

// Number 1, active, everything else at its default. The expected texts rely on those defaults:
// disp "keep", times 0 and an empty original-location. Passing no address makes the breakpoint
// pending.
Breakpoint userBreakpoint(std::optional<FullAddress> address) {
  Breakpoint b;
  b.bpId = BPNo{1};
  b.bpAddress = address;
  b.bpActive = true;
  return b;
}

// The source line of address 0x100, the function alone of 0x300, and
// nothing for any other address.
Location resolve(const Location& location) {
  if (location.locAdr == code(0x100))
    return located(0x100, sourceFile("src/main.s", "/home/u/src/main.s"), 12, "main");
  if (location.locAdr == code(0x300))
    return located(0x300, std::nullopt, 0, "bump");
  return location;
}

// "none" stands for a breakpoint that gives no record. It cannot be mistaken for one, since a
// record's text begins with "bkpt=".
std::string bkpt(const Breakpoint& b) {
  const std::optional<MiResult> result =
      breakpointResult(registers, nutAddressConfig(), resolve, b);
  return result ? show(*result) : "none";
}

// The breakpoint set at the location, hit that often, stopping only if
// x > 1, written with the blanks a client wrote.
Breakpoint conditional(Breakpoint b, LocationDesc location, std::int64_t hits) {
  b.bpOriginalLocation = std::make_shared<const LocationDesc>(std::move(location));
  b.bpHitCount = hits;
  // The condition has to exist before its parts are set through the arrow below. The tree and the
  // text are set apart, and the double blanks in the text let the tests see that "cond" repeats
  // what the client wrote and is not rebuilt from the tree.
  b.bpCondition = CompiledCondition{};
  b.bpCondition->parsed = expression::test::bin(
      common::expression::Op::GT, expression::test::sym("x"), expression::test::num(1));
  b.bpCondition->text = "x  >  1";
  return b;
}

TEST(MiRender, AResolvedBreakpointInFull) {
  // The breakpoint itself holds only address 0x100; the function, file, full name and line in the
  // expected text come from resolve.
  const Breakpoint b =
      conditional(userBreakpoint(code(0x100)), LocationDesc{FileLocation{"main.s", 12}}, 3);
  EXPECT_EQ(bkpt(b), "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
                     "addr=\"0x0100\",func=\"main\",file=\"main.s\","
                     "fullname=\"/home/u/src/main.s\",line=\"12\",cond=\"x  >  1\",times=\"3\","
                     "original-location=\"main.s:12\"}");
}

// A breakpoint of several places as GDB 13 writes one: "<MULTIPLE>" for its
// address, and each place in "locations", numbered after it, without the
// conditions and counts that the breakpoint holds for all of them.
TEST(MiRender, ABreakpointOfSeveralPlacesListsEachInItsLocations) {
  // The first place is known to resolve and the second is not, so 1.1 carries function, file and
  // line while 1.2 has just its number, state and address.
  Breakpoint b =
      conditional(setbpAddresses(userBreakpoint(std::nullopt), {code(0x100), code(0x200)}),
                  LocationDesc{SymbolLocation{common::intern("clear")}}, 2);
  EXPECT_EQ(bkpt(b), "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
                     "addr=\"<MULTIPLE>\",cond=\"x  >  1\",times=\"2\",original-location=\"clear\","
                     "locations=[{number=\"1.1\",enabled=\"y\",addr=\"0x0100\",func=\"main\","
                     "file=\"main.s\",fullname=\"/home/u/src/main.s\",line=\"12\"},"
                     "{number=\"1.2\",enabled=\"y\",addr=\"0x0200\"}]}");
  // Switching off the whole breakpoint must reach its places too: 1.1 now reads "n" although
  // nothing was changed on the place itself.
  b.bpActive = false;
  EXPECT_NE(bkpt(b).find("locations=[{number=\"1.1\",enabled=\"n\""), std::string::npos);
}

TEST(MiRender, BreakpointEdgeCases) {
  // Address 0x200 is one that resolve leaves as it is, so no function or file may appear.
  Breakpoint removedOnHit = userBreakpoint(code(0x200));
  removedOnHit.bpKeepStatus = BreakpointKeepStatus::BreakpointDelete;
  removedOnHit.bpActive = false;
  struct Case {
    const char* what;
    Breakpoint breakpoint;
    std::string text;
  };
  Breakpoint withCommands = userBreakpoint(std::nullopt);
  // The command holds both a quote and a backslash, the two characters that need escaping: print
  // "a\b" must come out with a backslash before each of them.
  withCommands.bpCommandLines = {"print \"a\\b\"", "continue"};
  const Case cases[] = {
      {"deleted on hit, disabled, unresolved address, no location, no condition", removedOnHit,
       "bkpt={number=\"1\",type=\"breakpoint\",disp=\"del\",enabled=\"n\",addr=\"0x0200\","
       "times=\"0\",original-location=\"\"}"},
      // GDB's record of a breakpoint in code without debug information
      // names no function either.
      {"in a function on no line", userBreakpoint(code(0x300)),
       "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"0x0300\","
       "times=\"0\",original-location=\"\"}"},
      {"pending", userBreakpoint(std::nullopt),
       "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"<PENDING>\","
       "times=\"0\",original-location=\"\"}"},
      {"with commands: their lines as written, quoted, between the count and the location",
       withCommands,
       "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\",addr=\"<PENDING>\","
       "times=\"0\",script=[\"print \\\"a\\\\b\\\"\",\"continue\"],original-location=\"\"}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bkpt(c.breakpoint), c.text) << c.what;
  // These use 0x100, which resolve knows, so "none" can only come from the kind of id and not from
  // an address without a source.
  for (const BPId& id : {BPId{BPStep{}}, BPId{BPExit{}}, BPId{BPSemiHosting{}}}) {
    Breakpoint internal = userBreakpoint(code(0x100));
    internal.bpId = id;
    EXPECT_EQ(bkpt(internal), "none");
  }
}

// A pending breakpoint has no address: the source of address zero is not
// its place.
TEST(MiRender, APendingBreakpointShowsNoPlace) {
  // resolve knows nothing of address 0 and could not reveal a missing address being looked up as
  // 0. This resolver answers there, so such a lookup would add func "start" and file "a.s" to the
  // text.
  const LocationFunction atZero = [](const Location& location) {
    return location.locAdr == code(0) ? located(0, sourceFile("a.s"), 1, "start") : location;
  };
  const std::optional<MiResult> result =
      breakpointResult(registers, nutAddressConfig(), atZero, userBreakpoint(std::nullopt));
  // Ends the test here if there is no record, because the next check dereferences it.
  ASSERT_TRUE(result);
  EXPECT_EQ(show(*result), "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
                           "addr=\"<PENDING>\",times=\"0\",original-location=\"\"}");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi
