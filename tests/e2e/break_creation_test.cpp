// Where a break command puts its breakpoint, on a program that gorvel
// assembles with debug information, morkin links and the simulator driver
// loads: source lines with and without a file, the current location and a
// caller frame's return address, symbols and address expressions; and the
// kernel's answers on where the current thread stands in the source.

#include "simulator_session.hpp"

#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace break_creation_test {
namespace {

namespace kernel = debugger::kernel;
namespace nut = debugger::target::nut;
namespace target = debugger::target;
using debugger::Address;
using debugger::FileLocation;
using debugger::FrameContext;
using debugger::FrameId;
using debugger::FullAddress;
using debugger::Location;
using debugger::LocationDesc;
using debugger::MemoryKind;
using debugger::ThreadId;
using debugger::Transaction;
using kernel::CreationResult;

// Each test puts threads into the driver's shared state with addThread, then lets create ask the
// kernel for one breakpoint and looks at the result: either an error text or the breakpoint with
// its address and its recorded original location. The simulated program is not run in between, so
// positions come from the threads, frames and registers a test sets up.
class BreakResolution : public LoadedProgram {
protected:
  BreakResolution() : LoadedProgram("vornale-break-creation-") {}

  // Builds a fresh kernel state on each call. The driver inside is a copy, yet it sees threads
  // added through driver_ later: the test of the current source position makes its state first and
  // adds its threads afterwards.
  kernel::KernelState state(bool withDebugInfo = true) const {
    kernel::KernelState s;
    s._driver = std::make_shared<const target::Driver>(driver_);
    s._valueHistory = std::make_shared<const kernel::ValueHistory>();
    s._parameters = std::make_shared<const kernel::Parameters>(kernel::initialParameters(
        translator::target::nut::toolsNut().debuggerTool, kernel::interaction::Interpreter::Console,
        dir_.path().string(), simulator_.config, "(tavrel) "));
    // Left unset, this is what makes a source line request fail with "no debugging information
    // loaded".
    if (withDebugInfo)
      s._debugInfo = debugInfo_;
    return s;
  }

  // The location at the offset with its source position, as a stop shows
  // it; or at a position in another file.
  Location sourceAt(std::uint64_t offset) const { return stopLocation(0, 1, 0, offset); }
  // Keeps the address and line of the offset and changes the file name only. The offset must have
  // a source position, since locPos is dereferenced. The program's debug information has no
  // other.s, so a lookup that uses this name is refused and shows which location the kernel took.
  Location inOtherFile(std::uint64_t offset) const {
    Location location = sourceAt(offset);
    location.locPos->posFile._sourceFilename = "other.s";
    return location;
  }

  // Frames 0 to 3 at offsets 2 to 5, frame `active` selected.
  FrameContext fourFrames(std::int64_t active) const {
    // Frame n stands at offset 2 + n, so fourFrames(2) selects the frame at offset 4. The selected
    // number is not checked against the frames that exist; tests overwrite it with 9 to get a
    // selection that names no frame.
    FrameContext context{FrameId{active}, {}};
    for (std::int64_t n = 0; n < 4; ++n)
      context._frames.emplace(FrameId{n},
                              debugger::Frame{sourceAt(2 + static_cast<std::uint64_t>(n)),
                                              driver_.targetView, std::nullopt, std::nullopt,
                                              std::nullopt});
    return context;
  }

  // A thread at the location with the frames, made current.
  kernel::Thread addThread(const Location& location,
                           std::optional<FrameContext> frames = std::nullopt) {
    // The thread is created and made current in one transaction, so no other transaction sees it
    // half set up. A second call makes its own thread the current one, which a test with two
    // threads relies on.
    return debugger::atomically([&](Transaction& tx) {
      const kernel::Thread made = target::newThread(tx, driver_, [&](ThreadId id) {
        kernel::Thread thread = target::test_support::thread(id, target::RunStateKind::Sleeping,
                                                             std::nullopt, core_.coreId);
        thread.threadLocation = std::make_shared<const Location>(location);
        thread._frameContext = frames;
        return thread;
      });
      target::setThreadContext(tx, driver_, made.threadId, false);
      return made;
    });
  }

  // The default context holds neither core nor thread, even when addThread has made a thread
  // current. Requests that need one of them must pass it explicitly, while a source line without a
  // file gets by with the current thread.
  CreationResult create(const LocationDesc& location,
                        kernel::interaction::CommandContext context = {},
                        std::optional<kernel::TargetFacilities> facilities = std::nullopt,
                        bool withDebugInfo = true) const {
    // The step returns the test's context and passes the state through unchanged, so what the
    // kernel resolves against is exactly what the caller of create chose.
    const kernel::ContextStep step = [context](kernel::KernelState s) {
      return std::pair{context, std::move(s)};
    };
    return kernel::addBreakpoint(
        facilities.value_or(kernel::nutTargetFacilities(simulator_.config)), step, location,
        nullptr, {}, state(withDebugInfo));
  }

  // An empty string stands for success, so a table of cases can compare accepted and refused
  // requests in the same way.
  static std::string refusalOf(const CreationResult& result) {
    return result.first ? std::string() : result.first.error();
  }
  // Checks the location the kernel recorded, not the address it resolved. The file must be filled
  // in there even when the request named none.
  static void expectFileLine(const CreationResult& result, const std::string& file,
                             std::int64_t line) {
    ASSERT_TRUE(result.first) << result.first.error();
    const auto* recorded =
        std::get_if<FileLocation>(&result.first->breakpoint.bpOriginalLocation->desc);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->fileName, file);
    EXPECT_EQ(recorded->line, line);
  }
};

TEST_F(BreakResolution, ALineOfTheCurrentFileOrTheNextLineWithCode) {
  addThread(sourceAt(2));
  const std::string file = sourceAt(2).locPos->posFile._sourceFilename;
  const CreationResult seventh = create(LocationDesc{FileLocation{std::nullopt, 7}});
  expectFileLine(seventh, file, 7);
  EXPECT_EQ(seventh.first->breakpoint.bpAddress, code(3));
  const CreationResult fifth = create(LocationDesc{FileLocation{std::nullopt, 5}});
  expectFileLine(fifth, file, 5);
  EXPECT_EQ(fifth.first->breakpoint.bpAddress, code(2));
}

TEST_F(BreakResolution, TheSelectedFrameGivesTheCurrentFile) {
  // The thread's own location says other.s and selected frame 2 says the program's file. Were the
  // thread's location preferred, the request would be refused as in the next test.
  addThread(inOtherFile(2), fourFrames(2));
  expectFileLine(create(LocationDesc{FileLocation{std::nullopt, 7}}),
                 sourceAt(2).locPos->posFile._sourceFilename, 7);
}

TEST_F(BreakResolution, WithoutTheSelectedFrameTheThreadsOwnLocationCounts) {
  FrameContext frames = fourFrames(0);
  // Frame 9 is not among frames 0 to 3, so the selection finds nothing and the thread's location
  // in other.s is used. The file named in the refusal proves it.
  frames._activeFrame = FrameId{9};
  addThread(inOtherFile(2), frames);
  EXPECT_EQ(refusalOf(create(LocationDesc{FileLocation{std::nullopt, 7}})),
            "no such file in debugging information: other.s");
}

TEST_F(BreakResolution, SourceLineFailures) {
  const std::string file = sourceAt(2).locPos->posFile._sourceFilename;
  // No thread was added in this test, so a request without a file has nothing to take one from.
  // The requests below name their file and get past this check.
  EXPECT_EQ(refusalOf(create(LocationDesc{FileLocation{std::nullopt, 7}})),
            "no current source file");
  EXPECT_EQ(refusalOf(create(LocationDesc{FileLocation{"x.s", 7}})),
            "no such file in debugging information: x.s");
  EXPECT_EQ(refusalOf(create(LocationDesc{FileLocation{file, 999}})),
            "no matching line number 999 in file " + file);
  // The same file and line resolve when debug information is present, so its absence alone causes
  // this refusal.
  EXPECT_EQ(refusalOf(create(LocationDesc{FileLocation{file, 7}}, {}, std::nullopt, false)),
            "no debugging information loaded");
}

TEST_F(BreakResolution, HereInTheInnermostFrameIsTheCurrentSourceLine) {
  const kernel::Thread thread = addThread(sourceAt(3));
  expectFileLine(create(LocationDesc{debugger::BreakHere{}}, {core_, thread}),
                 sourceAt(3).locPos->posFile._sourceFilename, 7);
}

TEST_F(BreakResolution, HereInACallerFrameIsWhereItsPcStands) {
  // Three different addresses are in play: the thread stands at offset 2, selected frame 1 has its
  // location at offset 3, and the program counter is set to offset 4. Only a breakpoint taken from
  // the register can match.
  const FullAddress pc = code(4);
  ASSERT_TRUE(driver_.targetView(core_).setRegisterValue(
      {translator::target::nut::Reg::PC, std::nullopt},
      debugger::expression::AddressValue<debugger::expression::DQT>{
          debugger::expression::voidPointer<debugger::expression::DQT>(), pc}));
  const kernel::Thread thread = addThread(sourceAt(2), fourFrames(1));
  const CreationResult result = create(LocationDesc{debugger::BreakHere{}}, {core_, thread});
  ASSERT_TRUE(result.first) << result.first.error();
  EXPECT_EQ(result.first->breakpoint.bpAddress, pc);
  const auto& recorded =
      std::get<debugger::BreakHere>(result.first->breakpoint.bpOriginalLocation->desc);
  EXPECT_EQ(recorded.address, pc);

  // The kernel needs exactly one program counter in the register list: an empty list and a list
  // with two are both refused. The register itself still holds a valid address, so the list alone
  // decides.
  for (const auto& registers :
       {std::vector<translator::target::nut::Reg>{},
        std::vector<translator::target::nut::Reg>{translator::target::nut::Reg::PC,
                                                  translator::target::nut::Reg::PC}}) {
    kernel::TargetFacilities facilities = kernel::nutTargetFacilities(simulator_.config);
    facilities.registers = registers;
    EXPECT_EQ(refusalOf(create(LocationDesc{debugger::BreakHere{}}, {core_, thread}, facilities)),
              "no pc register?");
  }
}

TEST_F(BreakResolution, HereWithoutASourcePositionIsTheThreadsAddress) {
  // A basic location carries no source position, so there is no line to record and the address
  // 0x40 itself is used.
  const kernel::Thread thread = addThread(debugger::basicLocation(code(0x40)));
  const CreationResult result = create(LocationDesc{debugger::BreakHere{}}, {core_, thread});
  ASSERT_TRUE(result.first) << result.first.error();
  EXPECT_EQ(result.first->breakpoint.bpAddress, code(0x40));
  // The thread added above is current, but the default context does not carry it, and for
  // BreakHere the context counts.
  EXPECT_EQ(refusalOf(create(LocationDesc{debugger::BreakHere{}})),
            "no active frame or current location");
}

TEST_F(BreakResolution, SymbolsAndAddressExpressions) {
  const auto expression = [](std::string_view text) {
    return debugger::locationDesc(debugger::expression::test::parsedText(text));
  };
  EXPECT_EQ(refusalOf(create(LocationDesc{debugger::SymbolLocation{common::Symbol("nosuch")}})),
            "unknown label: nosuch");
  // A name that is not a plain identifier is quoted in the message. Missing debug information
  // gives the same kind of refusal as an unknown name, not an error of its own.
  EXPECT_EQ(refusalOf(create(LocationDesc{debugger::SymbolLocation{common::Symbol("a-b")}}, {},
                             std::nullopt, false)),
            "unknown label: `a-b`");
  const CreationResult start =
      create(LocationDesc{debugger::SymbolLocation{common::Symbol("START")}});
  ASSERT_TRUE(start.first) << start.first.error();
  EXPECT_EQ(start.first->breakpoint.bpAddress, code(2));
  EXPECT_EQ(refusalOf(create(expression("5"))), "requires address expression argument");
  // The program counter holds an address: the breakpoint goes there and
  // records the expression with the global context.
  EXPECT_EQ(refusalOf(create(expression("$pc"))), "no core, expression cannot be evaluated now");
  // A core is enough to read a register; no thread is needed.
  const CreationResult atPc = create(expression("$pc"), {core_, std::nullopt});
  ASSERT_TRUE(atPc.first) << atPc.first.error();
  const auto pc =
      driver_.targetView(core_).registerValue({translator::target::nut::Reg::PC, std::nullopt});
  EXPECT_EQ(atPc.first->breakpoint.bpAddress,
            std::get<debugger::expression::AddressValue<debugger::expression::DQT>>(*pc).address);
  const auto& recorded =
      std::get<debugger::AddressLocation>(atPc.first->breakpoint.bpOriginalLocation->desc);
  ASSERT_TRUE(recorded.context);
  EXPECT_EQ(recorded.context->debugInfo, debugInfo_);
}

// An address past the 16-bit code space is refused as it stands, never cut
// to the address its low bits name; a specific address too. The last
// address of the space is taken.
TEST_F(BreakResolution, AddressesPastTheCodeSpaceAreRefused) {
  // Read as `break *ADDRESS` reads its argument: "*" and a number make a
  // code address literal.
  const auto expression = [](std::string_view text) {
    // A text that does not parse fails the test here, and the empty location lets the table of
    // cases still be built.
    const auto parsed = debugger::expression::parseExpressionUnconsumed(
        debugger::expression::nutRegisterDescription(),
        debugger::expression::test::nutParserConfig(), text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? debugger::locationDesc(parsed->expression) : LocationDesc{};
  };
  const auto outside = [](const std::string& address) {
    return "cannot set a breakpoint at " + address + ": code addresses run from 0x0000 to 0xffff";
  };
  // The refused values have low 16 bits that name valid addresses: 0x50009 would become 0x0009,
  // 0x10002 would become 0x0002, and 2:0x18000 would become 0x8000 in segment 2. The value
  // 0x1000000000009 also exceeds 32 bits. The last row gives its address directly, without the
  // parser.
  const std::vector<std::pair<LocationDesc, std::string>> rows = {
      {expression("*0xffff"), ""},
      {expression("*0x50000"), outside("0x50000")},
      {expression("*0x50009"), outside("0x50009")},
      {expression("*0x1000000000009"), outside("0x1000000000009")},
      {expression("*2:0x18000"), outside("2:0x18000")},
      {LocationDesc{debugger::SpecificLocation{{Address{0x10002}, MemoryKind::Code, std::nullopt}}},
       outside("0x10002")},
  };
  for (const auto& [location, refusal] : rows) {
    const CreationResult made = create(location);
    EXPECT_EQ(refusalOf(made), refusal) << refusal;
  }
}

TEST_F(BreakResolution, TheCurrentSourcePositionIsTheSelectedFramesOrNone) {
  const kernel::KernelState s = state();
  EXPECT_FALSE(kernel::currentSourceLocation(s));
  addThread(inOtherFile(2), fourFrames(2));
  // Frame 2 stands at offset 4, while the thread itself is in other.s at offset 2.
  EXPECT_EQ(kernel::currentSourceLocation(s), sourceAt(4).locPos);
  FrameContext unselected = fourFrames(0);
  unselected._activeFrame = FrameId{9};
  // Offset 3 differs from the first thread's offset 2, so a match also shows that the newer thread
  // is the current one.
  addThread(inOtherFile(3), unselected);
  EXPECT_EQ(kernel::currentSourceLocation(s), inOtherFile(3).locPos);
}

TEST_F(BreakResolution, AFrameWithoutPositionHasNoCurrentSourcePosition) {
  FrameContext frames = fourFrames(1);
  // The selected frame exists but has no source position. The answer is then none, although the
  // thread's own location has one; falling back to the thread is for a selection that names no
  // frame.
  frames._frames.at(FrameId{1}).frameLocation = debugger::basicLocation(code(0x40));
  addThread(sourceAt(2), frames);
  EXPECT_FALSE(kernel::currentSourceLocation(state()));
}

} // namespace
} // namespace break_creation_test
} // namespace vornale::e2e
