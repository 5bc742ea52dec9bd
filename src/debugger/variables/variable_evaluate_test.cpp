#include "debugger/variables/variable.hpp"

#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/variables/variable_test_support.hpp"

#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::variable_evaluate_test {
namespace {

using namespace variable_test;

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using common::Node;
using expression::DQT;
using expression::ExpressionTree;
using expression::Variable;
using kernel::interaction::Format;
using translator::clang::IntegerKind;
using A = expression::ExpressionAttribute;
using Reg = target::TargetRegister;
using Program = std::shared_ptr<const kernel::ProgramDebugInfo>;

TEST(VarEvaluate, AFrameBoundObjectIsRefusedWhenItsFrameCannotBeFound) {
  const Session session;
  const Variable bound = object("sizeof g", expression::FixedFrame{callerInvocation()},
                                typed("sizeof g", session.program));
  Variable withoutTree = bound;
  withoutTree._varExpr = nullptr;
  FrameInvocationDesc returned = callerInvocation();
  returned.frameDescCFA = target::nut::testing::dataAt(0x40);
  struct Case {
    const char* what;
    VarEvalContext context;
    Variable object;
    std::string expected;
  };
  const Case cases[] = {
      {"a recorded frame address", session.inCallee(), object("1", expression::FrameAddr{0x20}),
       "refused: unexpected evaluation frame"},
      {"another thread", session.context(session.thread(2)), bound, "refused: frame not available"},
      {"no frame context", session.context(session.thread(1, false)), bound,
       "refused: frame not available"},
      {"the function returned", session.inCallee(),
       object("sizeof g", expression::FixedFrame{returned}, typed("sizeof g", session.program)),
       "refused: frame not available"},
      {"no stored tree", session.inCallee(), withoutTree, "refused: frame not available"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcomeText(varEvaluate(c.context, c.object, std::nullopt)), c.expected) << c.what;
}

// The callee's scope does not see g; the caller's frame does, and its
// registers are its own.
TEST(VarEvaluate, AFrameBoundObjectIsEvaluatedInItsOwnFrameFromACallee) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  const Variable size = object("sizeof g", expression::FixedFrame{callerInvocation()},
                               typed("sizeof g", session.program));
  EXPECT_EQ(outcomeText(varEvaluate(context, size, std::nullopt)), "4");
  const Variable floating = object("sizeof g", expression::Floating{});
  EXPECT_EQ(outcomeText(varEvaluate(context, floating, std::nullopt)),
            "refused: unknown symbol: g");
  // The caller's register A, 99, not the callee's 7.
  const Variable registerA =
      object("$a", expression::FixedFrame{callerInvocation()}, typed("$a", nullptr));
  VarEvalContext onCallerCore = session.inCallee();
  onCallerCore.core = session.callerCore;
  const Variable floatingA = object("$a", expression::Floating{});
  const std::string callerA = outcomeText(varEvaluate(onCallerCore, floatingA, std::nullopt));
  EXPECT_EQ(outcomeText(varEvaluate(context, registerA, std::nullopt)), callerA);
  EXPECT_NE(outcomeText(varEvaluate(context, floatingA, std::nullopt)), callerA);
}

// A variable of the caller's scope (g at data 0x120) is read from the
// caller's frame, whose core holds 0x1234 there.
TEST(VarEvaluate, AFrameBoundVariableIsReadInItsFrameFromACallee) {
  const Session session;
  const Program variables = expression::test::variableProgram();
  ASSERT_TRUE(target::nut::targetViewNut(session.callerCore)
                  .writeMemory(target::nut::testing::dataAt(0x120), {0x34, 0x12, 0, 0}));
  VarEvalContext context = session.inCallee();
  context.newEvalContext = [variables](const std::optional<Location>& at) {
    return contextIn(at && at->locAdr == callerLocation ? variables : nullptr);
  };
  const Variable bound =
      object("g", expression::FixedFrame{callerInvocation()}, typed("g", variables));
  EXPECT_EQ(outcomeText(varEvaluate(context, bound, std::nullopt)), "4660");
  EXPECT_EQ(outcomeText(varEvaluate(context, object("g", expression::Floating{}), std::nullopt)),
            "refused: unknown symbol: g");
}

// A frame without a function entry or frame address is told by its place
// on the return stack. The session stands in its callee at 0x120 ("inner",
// 0x100 to 0x1ff) with the caller's frame at 0x200 ("outer", from 0x200 on);
// the caller calls the callee with a GOSUB at 0x203 that returns to 0x205,
// and the callee calls itself with one at 0x12e that returns to 0x130. An
// object of $a placed in the callee with one return address beneath it
// is read in frame 0 (A 7) while the stack holds one caller, the callee's
// caller's place in frame 1 (A 99) or, where the unwinder gave no frame 1,
// with frame 0's registers; a place the stack does not hold is gone. A
// held word that follows no call (a data word pushed into code, an address
// in no code or past the code space, the 0 of an emptied level) is no
// caller's place and hides the places beneath it, as it ends the stack's
// frames. A place holds the return addresses beneath it and stands while
// the stack holds them as far as it holds any: a call on a full stack
// pushes the oldest off its bottom, and the returns leave 0 there.
TEST(VarEvaluate, APlacedObjectIsInScopeWhileTheReturnStackHoldsItsPlace) {
  // GOSUB 0x0100 on no carry, two words.
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> calls = {
      {0x203, 0x001}, {0x204, 0x004}, {0x12E, 0x001}, {0x12F, 0x004}};
  const auto withCalls = [&calls](target::nut::NutState state) {
    state._a = 7;
    return target::nut::testing::coreOf(target::nut::testing::withWords(std::move(state), calls));
  };
  Session session;
  session.core = withCalls(target::nut::testing::newState());
  auto named = std::make_shared<kernel::ProgramDebugInfo>(*session.program);
  named->_sourceLocationFunction = [](const Location& at) {
    Location located = at;
    const std::uint64_t address = at.locAdr._address._unAddress;
    if (address >= 0x100 && address < 0x200)
      located.locFunction = info::FunctionInfo{"inner", std::nullopt};
    else if (address >= 0x200)
      located.locFunction = info::FunctionInfo{"outer", std::nullopt};
    return located;
  };
  const auto placed = [](std::string name, std::vector<std::uint64_t> beneath) {
    FrameInvocationDesc invocation{{}, function(-1), ThreadId{1}};
    std::vector<FullAddress> held;
    for (const std::uint64_t at : beneath)
      held.push_back(target::nut::testing::codeAt(at));
    invocation.frameDescPlace =
        FramePlace{info::FunctionInfo{std::move(name), std::nullopt}, std::move(held), true};
    return object("$a", expression::FixedFrame{invocation}, typed("$a", nullptr));
  };
  // The stop the thread stands at, and one of an earlier run.
  const auto stop = std::make_shared<const target::RunState>(target::RunStateKind::Stopped);
  const auto earlier = std::make_shared<const target::RunState>(target::RunStateKind::Stopped);
  const auto writtenAt = [](Variable bound, std::shared_ptr<const target::RunState> written,
                            std::int64_t level) {
    std::get<expression::FixedFrame>(bound._varFrame).atWrittenStop =
        expression::WrittenStopFrame{std::move(written), FrameId{level}};
    return bound;
  };
  const auto at = [&](std::vector<FullAddress> held, bool callerUnwound) {
    kernel::Thread thread = session.thread(1);
    thread.threadRunState = stop;
    if (!callerUnwound)
      thread._frameContext->_frames.erase(thread._frameContext->_frames.upper_bound(FrameId{0}),
                                          thread._frameContext->_frames.end());
    VarEvalContext context = session.context(std::move(thread), named);
    context.dconf.returnAddresses = [held](const target::Core&) { return held; };
    return context;
  };
  const std::string calleeA = outcomeText(
      varEvaluate(session.inCallee(), object("$a", expression::Floating{}), std::nullopt));
  VarEvalContext onCallerCore = session.inCallee();
  onCallerCore.core = session.callerCore;
  const std::string callerA =
      outcomeText(varEvaluate(onCallerCore, object("$a", expression::Floating{}), std::nullopt));
  const FullAddress intoOuter = target::nut::testing::codeAt(0x205);
  const FullAddress intoInner = target::nut::testing::codeAt(0x130);
  const FullAddress pushedIntoOuter = target::nut::testing::codeAt(0x210);
  const FullAddress inNoCode = target::nut::testing::codeAt(0x1000);
  const FullAddress pastTheCode = target::nut::testing::codeAt(0x10205);
  const FullAddress zero = target::nut::testing::codeAt(0);
  // The callee called itself three times beneath the caller's call: the
  // stack was full, and one more call and its return pushed the caller's
  // return address off.
  const std::vector<FullAddress> pushedOff = {intoInner, intoInner, intoInner, zero};
  target::nut::NutState holding = target::nut::testing::newState();
  holding._stack = {0x205};
  VarEvalContext onNutStack = session.context(session.thread(1), named);
  onNutStack.core = withCalls(std::move(holding));
  struct Case {
    const char* what;
    VarEvalContext context;
    Variable object;
    std::string expected;
  };
  const Case cases[] = {
      {"the callee's own place", at({intoOuter}, true), placed("inner", {0x205}), calleeA},
      {"the caller's place, unwound", at({intoOuter}, true), placed("outer", {}), callerA},
      {"the caller's place, not unwound", at({intoOuter}, false), placed("outer", {}), calleeA},
      {"the caller pushed off the stack", at({zero, zero, zero, zero}, true),
       placed("inner", {0x205}), calleeA},
      {"a place deeper than the stack", at({intoOuter}, true), placed("inner", {0x130, 0x205}),
       "refused: frame not available"},
      {"the callee called again, its place beneath", at({intoInner, intoOuter}, false),
       placed("inner", {0x205}), calleeA},
      {"the callee's new place", at({intoInner, intoOuter}, true), placed("inner", {0x130, 0x205}),
       calleeA},
      {"a full stack and one more call, the callee's place", at(pushedOff, false),
       placed("inner", {0x130, 0x130, 0x130, 0x205}), calleeA},
      {"a full stack and one more call, the caller's place", at(pushedOff, false),
       placed("outer", {}), "refused: frame not available"},
      {"the Nut core's own stack, empty", session.inCallee(named), placed("outer", {}),
       "refused: frame not available"},
      {"the Nut core's own stack, holding 0x205", onNutStack, placed("inner", {0x205}), calleeA},
      {"a pushed word above the caller's place, the callee's place",
       at({pushedIntoOuter, intoOuter}, true), placed("inner", {}), calleeA},
      {"a pushed word above the caller's place, the callee's place before it",
       at({pushedIntoOuter, intoOuter}, true), placed("inner", {0x205}),
       "refused: frame not available"},
      {"a pushed word into code after no call, the caller's place beneath",
       at({pushedIntoOuter, intoOuter}, true), placed("outer", {}), "refused: frame not available"},
      {"a pushed word into code after no call, as a caller's place",
       at({pushedIntoOuter, intoOuter}, true), placed("outer", {0x205}),
       "refused: frame not available"},
      {"an address in no code", at({inNoCode}, true), placed("outer", {}),
       "refused: frame not available"},
      {"an address past the code space", at({pastTheCode}, true), placed("outer", {}),
       "refused: frame not available"},
      {"the level a write left it at, at the write's stop", at({intoOuter}, true),
       writtenAt(placed("gone", {}), stop, 1), callerA},
      {"the level a write left it at, past the stack", at({intoOuter}, true),
       writtenAt(placed("inner", {0x205}), stop, 2), "refused: frame not available"},
      {"the level a write at an earlier stop left it at", at({intoOuter}, true),
       writtenAt(placed("gone", {}), earlier, 1), "refused: frame not available"},
      {"its own place, found again after a run", at({intoOuter}, true),
       writtenAt(placed("inner", {0x205}), earlier, 1), calleeA},
      {"emptied levels beneath, the callee's place", at({intoOuter, zero, zero, zero}, true),
       placed("inner", {0x205}), calleeA},
      {"emptied levels beneath, the caller's place", at({intoOuter, zero, zero, zero}, true),
       placed("outer", {}), callerA},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcomeText(varEvaluate(c.context, c.object, std::nullopt)), c.expected) << c.what;
  EXPECT_NE(calleeA, callerA);
  // An object created in frame 1 takes the caller's place only where the
  // held address follows a call.
  const FramePlace callerPlace{info::FunctionInfo{"outer", std::nullopt}, {}, true};
  const auto placeAt = [&](std::vector<FullAddress> held) {
    return varFramePlace(at(std::move(held), true), *session.thread(1)._frameContext, FrameId{1});
  };
  EXPECT_EQ(placeAt({intoOuter}), callerPlace);
  EXPECT_EQ(placeAt({pushedIntoOuter}), std::nullopt);
  EXPECT_EQ(placeAt({inNoCode}), std::nullopt);
  EXPECT_EQ(placeAt({pastTheCode}), std::nullopt);
}

// A register write neither calls nor returns: at the write's stop, the
// object of a frame that stood at a level is read at that level while the
// level's function is the same; frame 0's stays frame 0's also where its pc
// was written into another function, as the Registers view writes it. A
// caller whose function changed, a frame that left the stack and a pc in no
// function are read nowhere at that stop, out of scope; where nothing moved
// the object is found as before. Every object keeps its own place, found
// again once the program has run; a second write at the stop moves the
// objects on from where the first left them.
TEST(VarPlacesAfterWrite, AnObjectIsReadAtItsLevelAtTheWritesStopAndKeepsItsOwnPlace) {
  const auto place = [](std::string function, std::vector<std::uint64_t> beneath) {
    std::vector<FullAddress> held;
    for (const std::uint64_t at : beneath)
      held.push_back(target::nut::testing::codeAt(at));
    return FramePlace{info::FunctionInfo{std::move(function), std::nullopt}, std::move(held), true};
  };
  const FramePlace bump = place("bump", {0x0b});
  const FramePlace loop = place("LOOP", {});
  Variables table = newVariables;
  for (const auto& [name, at] : {std::pair{"zero", bump}, std::pair{"one", loop}}) {
    FrameInvocationDesc invocation{{}, function(-1), ThreadId{1}};
    invocation.frameDescPlace = at;
    Variable bound = object("$a", expression::FixedFrame{invocation}, typed("$a", nullptr));
    bound._varName = name;
    const common::Node node = *table._varTree.maxNode() + 1;
    table._varMap.insert_or_assign(bound._varName, node);
    table._varTree.insertNode(node, std::move(bound));
    table._varTree.insertEdge(rootNode, node, {});
  }
  const auto boundOf = [](const Variables& moved, const std::string& name) {
    const Variable& stored = asVariable(*moved._varTree.label(moved._varMap.at(name)));
    return std::get<expression::FixedFrame>(stored._varFrame);
  };
  const auto stop = std::make_shared<const target::RunState>(target::RunStateKind::Stopped);
  // The level an object is read at at the stop; -1 for its own place.
  const auto levelAtStop = [&](const Variables& moved, const std::string& name) -> std::int64_t {
    const expression::FixedFrame bound = boundOf(moved, name);
    EXPECT_EQ(*bound.invocation.frameDescPlace, name == "zero" ? bump : loop) << name;
    if (!bound.atWrittenStop)
      return -1;
    EXPECT_EQ(bound.atWrittenStop->stop, stop);
    return bound.atWrittenStop->level.value();
  };
  const std::vector<std::optional<FramePlace>> before = {bump, loop};
  struct Case {
    const char* what;
    std::vector<std::optional<FramePlace>> after;
    std::int64_t zero;
    std::int64_t one;
  };
  const Case cases[] = {
      {"frame 0's pc written into main", {place("main", {0x0b}), loop}, 0, -1},
      {"frame 1's pc written into TOP", {place("bump", {0x20}), place("TOP", {})}, 0, -1},
      {"a data word over frame 1's return address", {place("bump", {})}, 0, -1},
      {"frame 0's pc written into no function", {std::nullopt, loop}, -1, -1},
      {"a register of frame 0 written", before, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Variables moved = varPlacesAfterWrite(table, ThreadId{1}, stop, before, c.after);
    EXPECT_EQ(levelAtStop(moved, "zero"), c.zero);
    EXPECT_EQ(levelAtStop(moved, "one"), c.one);
  }
  const Variables intoMain = varPlacesAfterWrite(table, ThreadId{1}, stop, before, cases[0].after);
  // A second write at the stop: from main into no function, frame 0's
  // object is read nowhere; from main on into TOP's, it stays frame 0.
  EXPECT_EQ(levelAtStop(varPlacesAfterWrite(intoMain, ThreadId{1}, stop, cases[0].after,
                                            {std::nullopt, loop}),
                        "zero"),
            -1);
  EXPECT_EQ(levelAtStop(varPlacesAfterWrite(intoMain, ThreadId{1}, stop, cases[0].after,
                                            {place("TOP", {0x0b}), loop}),
                        "zero"),
            0);
  // At the next stop, after a run, the first write's level counts no more:
  // the object is found at its own place, and a write there moves it anew.
  const auto later = std::make_shared<const target::RunState>(target::RunStateKind::Stopped);
  const Variables atLater =
      varPlacesAfterWrite(intoMain, ThreadId{1}, later, before, {std::nullopt, loop});
  EXPECT_EQ(boundOf(atLater, "zero").atWrittenStop->stop, stop);
  const Variables movedLater =
      varPlacesAfterWrite(intoMain, ThreadId{1}, later, before, {place("TOP", {}), loop});
  EXPECT_EQ(boundOf(movedLater, "zero").atWrittenStop->stop, later);
  EXPECT_EQ(
      levelAtStop(varPlacesAfterWrite(table, ThreadId{2}, stop, before, cases[0].after), "zero"),
      -1);
}

TEST(VarEvaluate, ATreeThatNoLongerMatchesIsRefusedBeforeAReplacementRuns) {
  const Session session;
  // Stored when the name stood for a variable of another type.
  const Variable bound = object("sizeof g", expression::FixedFrame{callerInvocation()},
                                typed("sizeof uc", session.program));
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), bound, std::nullopt)),
            "refused: expression no longer valid");
  const VarReplacement store{expression::test::parsedText("$a = 5"), typed("$a = 5", nullptr).tree};
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), bound, store)),
            "refused: expression no longer valid");
  const Variable stillA = object("$a", expression::Floating{});
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), stillA, std::nullopt)),
            outcomeText(varEvaluate(session.inCallee(), object("7", expression::Floating{}),
                                    std::nullopt)));
}

TEST(VarEvaluate, AFloatingObjectIsTypedWhereTheThreadStands) {
  const Session session;
  const Variable floating = object("sizeof g", expression::Floating{});
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), floating, std::nullopt)),
            "refused: unknown symbol: g");
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(session.program), floating, std::nullopt)),
            "4");
}

// A floating object is typed and read in the command's frame, as GDB reads
// one in the selected frame: the caller's scope sees g, and its registers
// are the caller's own.
TEST(VarEvaluate, AFloatingObjectIsReadInTheCommandsFrame) {
  const Session session;
  VarEvalContext inCaller = session.inCallee();
  inCaller.commandFrame = session.frames()._frames.at(FrameId{1});
  VarEvalContext onCallerCore = session.inCallee();
  onCallerCore.core = session.callerCore;
  const Variable a = object("$a", expression::Floating{});
  EXPECT_EQ(outcomeText(varEvaluate(inCaller, a, std::nullopt)),
            outcomeText(varEvaluate(onCallerCore, a, std::nullopt)));
  EXPECT_NE(outcomeText(varEvaluate(inCaller, a, std::nullopt)),
            outcomeText(varEvaluate(session.inCallee(), a, std::nullopt)));
  EXPECT_EQ(
      outcomeText(varEvaluate(inCaller, object("sizeof g", expression::Floating{}), std::nullopt)),
      "4");
}

// A global recorded with its tree keeps meaning that global, even where its
// name is not visible (or would find a local that hides it).
TEST(VarEvaluate, ARecordedFixedObjectUsesItsStoredTree) {
  const Session session;
  const Variable fixed =
      object("sizeof g", expression::Fixed{}, typed("sizeof g", session.program));
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), fixed, std::nullopt)), "4");
  const Variable stored =
      object("sizeof g", expression::Fixed{}, typed("sizeof uc", session.program));
  EXPECT_EQ(outcomeText(varEvaluate(session.inCallee(), stored, std::nullopt)), "1");
}

TEST(VarAttributes, EditableWhenTheTreeReadsThroughAPointerMadeFromAVariableOrIsARegister) {
  const Session session;
  const DQT intPointer = expression::test::pointerTo(intType());
  const kernel::FoundObject found{file::dwarf::emptyCompileUnit<file::dwarf::RefDIE>(),
                                  {1, file::dwarf::emptyVariable<file::dwarf::RefDIE>()}};
  const ExpressionTree variable = p::RefVar<A>(intPointer, il::RefIdent{1}, found, {});
  const ExpressionTree one = p::LoadConst<A>(intType(), translator::expr::Value{1});
  const auto deref = [&](ExpressionTree operand) {
    return p::Deref<A>(intType(), std::move(operand));
  };
  struct Case {
    const char* what;
    ExpressionTree tree;
    bool editable;
  };
  const Case cases[] = {
      {"*x", deref(variable), true},
      {"*(p + 1)", deref(p::Add<A>(intPointer, variable, one)), true},
      {"*(p - 1)", deref(p::Sub<A>(intPointer, variable, one)), true},
      {"*(p + 1 - 1)", deref(p::Sub<A>(intPointer, p::Add<A>(intPointer, variable, one), one)),
       true},
      {"*(1 + p)", deref(p::Add<A>(intPointer, one, variable)), false},
      {"*(x + 1) as an integer", deref(p::Add<A>(intType(), variable, one)), false},
      {"**x", deref(deref(variable)), false},
      {"x", variable, false},
      {"*1", deref(one), false},
      {"$a", typed("$a", nullptr).tree, true},
      {"$a + 1", typed("$a + 1", nullptr).tree, false},
  };
  for (const Case& c : cases) {
    const Variable fixed = object("x", expression::Fixed{}, expression::TypedTree{c.tree});
    EXPECT_EQ(varAttributes(session.inCallee(), fixed)._varEditable, c.editable) << c.what;
  }
  // A refusal is not editable.
  const Variable refused = object("x", expression::FrameAddr{1});
  EXPECT_FALSE(varAttributes(session.inCallee(), refused)._varEditable);
}

// --- Storing outcomes ------------------------------------------------------------------

expression::VarOutcome valueOf(expression::VarValue value) {
  return std::pair{std::move(value), expression::unavailableShown()};
}
expression::VarValue integerOf(DQT type, std::int64_t n) {
  return expression::IntegralValue<Reg, DQT>{std::nullopt, std::move(type), n};
}

TEST(SetVarValue, TheChangedMarkComparesValuesAndErrorTexts) {
  const Session session;
  Variable stored = object("x", expression::Floating{});
  stored._varType = intType();
  const auto withValue = [&](expression::VarOutcome outcome) {
    Variable v = stored;
    v._varValue = std::move(outcome);
    return v;
  };
  const expression::VarOutcome five = valueOf(integerOf(intType(), 5));
  const expression::VarOutcome error = std::unexpected(std::string("no core"));
  struct Case {
    const char* what;
    Variable before;
    expression::VarOutcome after;
    bool changed;
  };
  const Case cases[] = {
      {"the same value", withValue(five), five, false},
      {"another value", withValue(five), valueOf(integerOf(intType(), 6)), true},
      {"the same error", withValue(error), error, false},
      {"another error", withValue(error), std::unexpected(std::string("other")), true},
      {"error to value", withValue(error), five, true},
      {"value to error", withValue(five), error, true},
  };
  for (const Case& c : cases) {
    const auto [object, reset] =
        setVarValue(session.inCallee().dconf, contextIn(nullptr), c.before, c.after);
    EXPECT_EQ(object._varChanged, c.changed) << c.what;
    EXPECT_FALSE(object._varTypeChanged) << c.what;
    EXPECT_EQ(reset, &noResetChildren) << c.what;
    EXPECT_EQ(object._varValue.has_value(), c.after.has_value()) << c.what;
  }
}

TEST(SetVarValue, ANewTypeResetsChildrenAndClearsTheRange) {
  const Session session;
  const DQT constInt =
      expression::test::made(c::Signed{common::BitSize{32}, IntegerKind::IntegerInt, std::nullopt},
                             {common::options::Qualifier::Const});
  const DQT array3 = expression::test::made(c::Array<expression::TypeAnnotation>{
      c::ArraySizeConst{3}, c::ArraySizeModifier::ArrayNormal, intType()});
  const DQT array4 = expression::test::made(c::Array<expression::TypeAnnotation>{
      c::ArraySizeConst{4}, c::ArraySizeModifier::ArrayNormal, intType()});
  struct Case {
    const char* what;
    std::optional<DQT> stored;
    expression::VarOutcome fresh;
    bool typeChanged;
  };
  const Case cases[] = {
      {"the first success", std::nullopt, valueOf(integerOf(intType(), 1)), true},
      {"the same type", intType(), valueOf(integerOf(intType(), 1)), false},
      {"an added qualifier", intType(), valueOf(integerOf(constInt, 1)), true},
      {"a pointer for an integer", intType(),
       valueOf(expression::AddressValue<DQT>{expression::test::pointerTo(intType()), calleeCFA}),
       true},
      {"another array length", array3, valueOf(expression::RecordValue<DQT>{array4, {}}), true},
      {"a failure", intType(), std::unexpected(std::string("no core")), false},
      {"a failure without a type", std::nullopt, std::unexpected(std::string("no core")), false},
  };
  for (const Case& c : cases) {
    Variable stored = object("x", expression::Floating{});
    stored._varType = c.stored;
    stored._varUpdateRange = std::pair{0, 2};
    const auto [object, reset] =
        setVarValue(session.inCallee().dconf, contextIn(nullptr), stored, c.fresh);
    EXPECT_EQ(object._varTypeChanged, c.typeChanged) << c.what;
    EXPECT_EQ(reset, c.typeChanged ? &resetChildren : &noResetChildren) << c.what;
    EXPECT_EQ(object._varUpdateRange.has_value(), !c.typeChanged) << c.what;
    if (c.fresh) {
      EXPECT_TRUE(object._varType && *object._varType == expression::valueType(c.fresh->first))
          << c.what;
    } else {
      EXPECT_EQ(object._varType.has_value(), c.stored.has_value()) << c.what;
    }
  }
}

DQT typeOfText(std::string_view text, Program program) {
  return il::nodeType(typed(text, std::move(program)).tree);
}

// A record of an equal type is compared by its layout in the debug
// information; a layout that cannot be had is no change.
TEST(SetVarValue, ARecordOfAnEqualTypeWithAnEqualOrNoLayoutKeepsItsType) {
  const Session session;
  const DQT eightByteS = typeOfText("s", session.program);
  const DQT madeS = expression::test::made(c::Struct{c::Tag{}});
  struct Case {
    const char* what;
    DQT stored;
    DQT fresh;
    Program debugInfo;
    bool typeChanged;
  };
  const Case cases[] = {
      {"an equal layout", eightByteS, eightByteS, session.program, false},
      {"a typedef of it", typeOfText("st", session.program), typeOfText("st", session.program),
       session.program, false},
      {"no debug information", eightByteS, eightByteS, nullptr, false},
      {"no layout", madeS, madeS, session.program, false},
  };
  for (const Case& c : cases) {
    Variable stored = object("s", expression::Floating{});
    stored._varType = c.stored;
    const auto [object, reset] =
        setVarValue(session.inCallee().dconf, contextIn(c.debugInfo), stored,
                    valueOf(expression::RecordValue<DQT>{c.fresh, {0, 0}}));
    EXPECT_EQ(object._varTypeChanged, c.typeChanged) << c.what;
  }
}

} // namespace
} // namespace vornale::debugger::variable_evaluate_test
