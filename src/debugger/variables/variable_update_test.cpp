#include "debugger/variables/variable.hpp"

#include "debugger/nut/register_view.hpp"
#include "debugger/variables/variable_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::variable_update_test {
namespace {

using namespace variable_test;
namespace il = translator::compiler::il;
using common::Node;
using expression::ChangedVariable;

// An object over the text at a new node below the parent, its value as a
// first evaluation on the session's core gives it.
Variables withObject(const Session& session, Variables table, Node parent, std::string name,
                     std::string_view text, bool pending = false) {
  Variable v = object(text, expression::Floating{});
  v._varName = std::move(name);
  if (auto evaluated = varEvaluate(session.inCallee(), v, std::nullopt))
    v = evaluated->first;
  v._varChanged = pending;
  v._varTypeChanged = false;
  const Node n = table._varTree.maxNode().value_or(0) + 1;
  table._varMap[v._varName] = n;
  table._varTree.insertNode(n, std::move(v));
  table._varTree.insertEdge(parent, n, {});
  return table;
}

// A record object that an update does not evaluate itself: its expression
// would not even type here.
Variables withRecord(const Session& session, Variables table, std::string name) {
  Variable v = object("s", expression::Floating{});
  v._varName = name;
  v._varType = il::nodeType(typed("s", session.program).tree);
  const Node n = table._varTree.maxNode().value_or(0) + 1;
  table._varMap[name] = n;
  table._varTree.insertNode(n, std::move(v));
  table._varTree.insertEdge(rootNode, n, {});
  return table;
}

// A root object over the text bound to a frame whose function returned.
Variables withReturnedFrame(const Session& session, const std::string& name,
                            std::string_view text) {
  Variables table = withObject(session, newVariables, rootNode, name, text);
  Variable bound = asVariable(*table._varTree.label(2));
  FrameInvocationDesc returned = callerInvocation();
  returned.frameDescCFA = target::nut::testing::dataAt(0x40);
  bound._varFrame = expression::FixedFrame{returned};
  bound._varExpr = std::make_shared<const expression::TypedTree>(typed(text, nullptr));
  table._varTree.insertNode(2, std::move(bound));
  return table;
}

std::vector<std::string> reported(const std::vector<ChangedVariable>& changes) {
  std::vector<std::string> names;
  for (const ChangedVariable& change : changes)
    names.push_back(change.changedVar._varName);
  return names;
}

const Variable& stored(const Variables& table, const std::string& name) {
  return asVariable(*table._varTree.label(table._varMap.at(name)));
}

void setA(const target::Core& core, std::uint64_t a) {
  ASSERT_TRUE(target::nut::targetViewNut(core).setRegisterValue(
      {Reg::Reg_A, std::nullopt},
      expression::IntegralValue<Reg, DQT>{std::nullopt, target::nut::registerTypeNut(Reg::Reg_A),
                                          static_cast<std::int64_t>(a)}));
}

std::int64_t integerOf(const Variables& table, const std::string& name) {
  return std::get<expression::IntegralValue<Reg, DQT>>(stored(table, name)._varValue->first)
      .integer;
}

bool anyMarked(const Variables& table) {
  for (const auto& [node, label] : table._varTree.labNodes())
    if (const auto* v = std::get_if<Variable>(&label); v && (v->_varChanged || v->_varTypeChanged))
      return true;
  return false;
}

TEST(VarUpdate, AnEmptyTableReportsNothing) {
  const Session session;
  const auto first = varUpdate(session.inCallee(), std::nullopt, newVariables);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->first.empty());
  EXPECT_EQ(first->second._varMap, newVariables._varMap);
  const Variables table = withObject(session, newVariables, rootNode, "a", "$a");
  const auto once = varUpdate(session.inCallee(), std::nullopt, table);
  const auto twice = varUpdate(session.inCallee(), std::nullopt, once->second);
  EXPECT_TRUE(once->first.empty());
  EXPECT_TRUE(twice->first.empty());
}

TEST(VarUpdate, ANameMustBeARootObject) {
  const Session session;
  Variables table = withRecord(session, newVariables, "pt");
  table = withObject(session, table, 2, "pt.a", "$a", true);
  EXPECT_EQ(varUpdate(session.inCallee(), "q", table).error(), "no such variable: q");
  EXPECT_EQ(varUpdate(session.inCallee(), "pt.a", table).error(), "not a root variable: pt.a");
}

TEST(VarUpdate, AChangedRootIsReportedInScopeWithItsValueAndItsMarkCleared) {
  const Session session;
  const Variables table = withObject(session, newVariables, rootNode, "a", "$a");
  setA(session.core, 8);
  const auto update = varUpdate(session.inCallee(), std::nullopt, table);
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_EQ(update->first.size(), 1u);
  const ChangedVariable& change = update->first[0];
  EXPECT_EQ(change.changedVar._varName, "a");
  EXPECT_EQ(change.changedInScope, expression::VarScope{expression::InScope{}});
  ASSERT_TRUE(change.changedValue && change.changedValue->has_value());
  using Integral = expression::IntegralValue<Reg, DQT>;
  EXPECT_EQ(std::get<Integral>(**change.changedValue).integer, 8);
  EXPECT_FALSE(change.changedNewType.has_value());
  EXPECT_FALSE(change.changedNewNumChildren.has_value());
  EXPECT_FALSE(anyMarked(update->second));
}

TEST(VarUpdate, AnObjectWhoseFrameIsGoneIsReportedOnceOutOfScope) {
  const Session session;
  const Variables table = withReturnedFrame(session, "a", "$a");
  const auto first = varUpdate(session.inCallee(), std::nullopt, table);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->first.size(), 1u);
  EXPECT_EQ(first->first[0].changedInScope, expression::VarScope{expression::NotInScope{}});
  EXPECT_EQ(first->first[0].changedValue->error(), "frame not available");
  const auto second = varUpdate(session.inCallee(), std::nullopt, first->second);
  EXPECT_TRUE(second->first.empty());
}

// An object out of scope shows no value in any answer, as GDB shows none:
// the format's answer and the evaluation's are the empty text, and the
// evaluation stores nothing.
TEST(VarUpdate, AnObjectWhoseFrameIsGoneAnswersNoValue) {
  const Session session;
  const Variables table = withReturnedFrame(session, "a", "$a");
  const auto formatted =
      varSetFormat(session.inCallee(), "a", kernel::interaction::Format::FormatHexadecimal, table);
  ASSERT_TRUE(formatted.has_value()) << formatted.error();
  EXPECT_EQ(formatted->first.second._varValue, std::unexpected(std::string()));
  const auto evaluated = varEvalExpression(session.inCallee(), "a", table);
  ASSERT_TRUE(evaluated.has_value()) << evaluated.error();
  EXPECT_EQ(evaluated->first.second._varValue, std::unexpected(std::string()));
  EXPECT_EQ(integerOf(evaluated->second, "a"), 7);
}

TEST(VarUpdate, ARecordVisitsItsChildrenWithinItsRange) {
  const Session session;
  Variables table = withRecord(session, newVariables, "pt");
  table = withObject(session, table, 2, "pt.0", "$a", true);
  table = withObject(session, table, 2, "pt.1", "$a");
  table = withObject(session, table, 2, "pt.2", "$a");
  const std::string before = expression::showIndentedMultiline(
      common::options::Interpreter::Console, false, stored(table, "pt.0")._varValue->second);
  table = varSetUpdateRange("pt", 1, 2, table)->second;
  setA(session.core, 8);
  const auto update = varUpdate(session.inCallee(), std::nullopt, table);
  ASSERT_TRUE(update.has_value());
  // pt.0 is outside the range: neither evaluated nor reported, its pending
  // mark kept for an update that visits it; pt itself is never evaluated.
  EXPECT_EQ(reported(update->first), (std::vector<std::string>{"pt.1", "pt.2"}));
  EXPECT_EQ(expression::showIndentedMultiline(common::options::Interpreter::Console, false,
                                              stored(update->second, "pt.0")._varValue->second),
            before);
  EXPECT_TRUE(stored(update->second, "pt.0")._varChanged);
  EXPECT_EQ(stored(update->second, "pt")._varValue.error(), "unknown");
  // Without a range all children are visited; only changed ones reported.
  setA(session.core, 9);
  table = varSetUpdateRange("pt", 5, 5, update->second)->second;
  EXPECT_EQ(reported(varUpdate(session.inCallee(), std::nullopt, table)->first),
            (std::vector<std::string>{"pt.0", "pt.1", "pt.2"}));
}

// An update reports the objects it visits and no other, as GDB's does: an
// update by name its object and the object's children, `*` every root but
// the frozen ones. A mark set meanwhile (an assignment's) waits for an
// update that visits its object. Only an update of a frozen object itself
// updates it and the children below it.
TEST(VarUpdate, AnUpdateReportsTheObjectsItVisitsAndNoOther) {
  const Session session;
  Variables table = withRecord(session, newVariables, "pt");
  table = withObject(session, table, 2, "pt.a", "$a", true);
  table = withObject(session, table, rootNode, "other", "$a", true);
  table = withObject(session, table, rootNode, "b", "$a");
  table = varSetFrozen("pt", true, table)->second;
  setA(session.core, 8);
  const auto byName = varUpdate(session.inCallee(), "b", table);
  ASSERT_TRUE(byName.has_value());
  EXPECT_EQ(reported(byName->first), (std::vector<std::string>{"b"}));
  EXPECT_EQ(integerOf(byName->second, "other"), 7);
  EXPECT_EQ(integerOf(byName->second, "b"), 8);
  EXPECT_TRUE(stored(byName->second, "other")._varChanged);
  EXPECT_TRUE(stored(byName->second, "pt.a")._varChanged);
  const auto every = varUpdate(session.inCallee(), std::nullopt, byName->second);
  ASSERT_TRUE(every.has_value());
  EXPECT_EQ(reported(every->first), (std::vector<std::string>{"other"}));
  EXPECT_EQ(integerOf(every->second, "other"), 8);
  EXPECT_EQ(integerOf(every->second, "pt.a"), 7);
  EXPECT_TRUE(stored(every->second, "pt.a")._varChanged);
  const auto frozen = varUpdate(session.inCallee(), "pt", every->second);
  ASSERT_TRUE(frozen.has_value());
  EXPECT_EQ(reported(frozen->first), (std::vector<std::string>{"pt.a"}));
  EXPECT_EQ(integerOf(frozen->second, "pt.a"), 8);
  EXPECT_FALSE(anyMarked(frozen->second));
  EXPECT_TRUE(varUpdate(session.inCallee(), std::nullopt, frozen->second)->first.empty());
}

// --- Assignment ----------------------------------------------------------------------------

TEST(VarAssign, OnlyAnObjectThatReadsThroughAPointerOrARegisterIsAssigned) {
  const Session session;
  Variables table = withObject(session, newVariables, rootNode, "sum", "$a + 1");
  table = withObject(session, table, rootNode, "five", "5");
  const auto invalid = expression::test::parsedText("nothere");
  for (const std::string name : {"sum", "five"})
    EXPECT_EQ(varAssign(session.inCallee(), name, invalid, table).error(),
              "variable not an lvalue");
  EXPECT_EQ(varAssign(session.inCallee(), "q", invalid, table).error(), "undefined variable: q");
  table = withObject(session, table, rootNode, "p", "*(int *)0x120");
  EXPECT_EQ(varAssign(session.inCallee(), "p", invalid, table).error(), "unknown symbol: nothere");
}

std::string shownOf(const Variables& table, const std::string& name) {
  const auto& outcome = stored(table, name)._varValue;
  return outcome ? expression::showIndentedMultiline(common::options::Interpreter::Console, false,
                                                     outcome->second)
                 : "error: " + outcome.error();
}

// The Registers view's write: an object of a register, a field of one or
// a flag is written as an assignment to the register writes it, keeping
// what fits, and holds the value the register then has; a register that
// refuses the write refuses the command and keeps its value.
TEST(VarAssign, ARegisterObjectIsWrittenAsTheAssignmentToItWrites) {
  struct Case {
    std::string_view reg;
    std::string_view value;
    std::string held;
  };
  const Case cases[] = {
      {"$a", "0x5", "5"},        {"$c", "-1", "72057594037927935"},
      {"$a.x", "0x1234", "564"}, {"$pc", "0x000e", "0x000e"},
      {"$cy", "3", "1"},         {"$g", "0x1234", "52"},
  };
  for (const Case& c : cases) {
    const Session session;
    const std::string name(c.reg);
    const Variables table = withObject(session, newVariables, rootNode, name, c.reg);
    const auto assigned =
        varAssign(session.inCallee(), name, expression::test::parsedText(c.value), table);
    ASSERT_TRUE(assigned.has_value()) << c.reg << ": " << assigned.error();
    EXPECT_EQ(shownOf(assigned->second, name), c.held) << c.reg;
    const Variables reread = withObject(session, newVariables, rootNode, name, c.reg);
    EXPECT_EQ(shownOf(reread, name), c.held) << c.reg;
  }
  const Session session;
  const Variables table = withObject(session, newVariables, rootNode, "st", "$st");
  const std::string before = shownOf(table, "st");
  const auto refused =
      varAssign(session.inCallee(), "st", expression::test::parsedText("1"), table);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().rfind("register $st is read-only", 0), 0u) << refused.error();
  EXPECT_EQ(shownOf(withObject(session, newVariables, rootNode, "st", "$st"), "st"), before);
}

// An assigned object is reported once, with its value, by the next update
// that visits it (its own or `*`), which finds the value the same as the
// assignment left it; an update of another object leaves its mark.
TEST(VarAssign, AnAssignedObjectIsReportedOnceByTheNextUpdateThatVisitsIt) {
  const Session session;
  Variables table = withObject(session, newVariables, rootNode, "a", "$a");
  table = withObject(session, table, rootNode, "g", "$g");
  for (const std::optional<std::string>& update :
       {std::optional<std::string>("a"), std::optional<std::string>()}) {
    const auto assigned =
        varAssign(session.inCallee(), "a", expression::test::parsedText("4"), table);
    ASSERT_TRUE(assigned.has_value()) << assigned.error();
    const auto other = varUpdate(session.inCallee(), "g", assigned->second);
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->first.empty());
    const auto own = varUpdate(session.inCallee(), update, other->second);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(reported(own->first), (std::vector<std::string>{"a"}));
    EXPECT_EQ(integerOf(own->second, "a"), 4);
    EXPECT_TRUE(varUpdate(session.inCallee(), update, own->second)->first.empty());
    setA(session.core, 7);
    table = varUpdate(session.inCallee(), std::nullopt, own->second)->second;
  }
}

TEST(VarAssign, AnObjectWhoseFrameIsGoneIsNotAssigned) {
  const Session session;
  const Variables table = withReturnedFrame(session, "p", "*(int *)0x120");
  EXPECT_EQ(
      varAssign(session.inCallee(), "p", expression::test::parsedText("$a = 3"), table).error(),
      "frame not available");
  // The value expression, which would write register A, was not evaluated.
  EXPECT_EQ(integerOf(withObject(session, newVariables, rootNode, "a", "$a"), "a"), 7);
}

// A register object assigned by a command whose --frame names a frame, as
// an IDE's Registers view assigns it, writes that register of the named
// frame (the callee's, on the session's core) whatever its own frame: also
// one whose frame returned, which its update then reports out of scope.
// Without a named frame it is refused, and an object through a pointer is
// refused with a named frame too: the named frame is the Registers view's.
TEST(VarAssign, ARegisterAssignedForANamedFrameIsWrittenThere) {
  const Session session;
  VarEvalContext named = session.inCallee();
  named.commandFrame = session.frames()._frames.at(FrameId{0});
  named.frameNamed = true;
  const Variables table = withReturnedFrame(session, "a", "$a");
  EXPECT_EQ(varAssign(session.inCallee(), "a", expression::test::parsedText("3"), table).error(),
            "frame not available");
  const auto assigned = varAssign(named, "a", expression::test::parsedText("3"), table);
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  EXPECT_EQ(integerOf(assigned->second, "a"), 3);
  EXPECT_EQ(integerOf(withObject(session, newVariables, rootNode, "now", "$a"), "now"), 3);
  const auto update = varUpdate(session.inCallee(), "a", assigned->second);
  ASSERT_TRUE(update.has_value());
  ASSERT_EQ(update->first.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<expression::NotInScope>(update->first[0].changedInScope));
  const Variables through = withReturnedFrame(session, "p", "*(int *)0x120");
  EXPECT_EQ(varAssign(named, "p", expression::test::parsedText("1"), through).error(),
            "frame not available");
}

// The int at data address 0x120 of the core, read through a new object.
std::int64_t intAt120(const Session& session, const target::Core& core) {
  VarEvalContext context = session.inCallee();
  context.core = core;
  Variable reader = object("*(int *)0x120", expression::Floating{});
  const auto read = varEvaluate(context, reader, std::nullopt);
  EXPECT_TRUE(read.has_value() && read->first._varValue.has_value());
  return std::get<expression::IntegralValue<Reg, DQT>>(read->first._varValue->first).integer;
}

// *(int *)0x120 reads through a pointer that is no variable: not editable by
// the attribute query, assigned all the same.
TEST(VarAssign, TheValueIsConvertedToTheObjectsTypeAndStored) {
  const Session session;
  const Variables table = withObject(session, newVariables, rootNode, "p", "*(int *)0x120");
  EXPECT_FALSE(varAttributes(session.inCallee(), stored(table, "p"))._varEditable);
  struct Case {
    std::string_view value;
    std::int64_t stored;
  };
  const Case cases[] = {{"2", 2}, {"1.5", 1}, {"-7.9", -7}, {"70000", 70000}};
  for (const Case& c : cases) {
    const auto assigned =
        varAssign(session.inCallee(), "p", expression::test::parsedText(c.value), table);
    ASSERT_TRUE(assigned.has_value()) << c.value << ": " << assigned.error();
    EXPECT_EQ(intAt120(session, session.core), c.stored) << c.value;
    EXPECT_EQ(integerOf(assigned->second, "p"), c.stored) << c.value;
    const auto again = varEvalExpression(session.inCallee(), "p", assigned->second);
    EXPECT_EQ(integerOf(again->second, "p"), c.stored) << c.value;
  }
}

// The caller's object is written through the caller's frame, not where the
// thread stands.
TEST(VarAssign, AFrameBoundObjectIsAssignedInItsFrame) {
  const Session session;
  Variables table = withObject(session, newVariables, rootNode, "p", "*(int *)0x120");
  Variable bound = stored(table, "p");
  bound._varFrame = expression::FixedFrame{callerInvocation()};
  bound._varExpr = std::make_shared<const expression::TypedTree>(typed("*(int *)0x120", nullptr));
  table._varTree.insertNode(2, std::move(bound));
  const std::int64_t here = intAt120(session, session.core);
  const auto assigned =
      varAssign(session.inCallee(), "p", expression::test::parsedText("1234"), table);
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  EXPECT_EQ(intAt120(session, session.callerCore), 1234);
  EXPECT_EQ(intAt120(session, session.core), here);
}

// Register A of the core.
std::int64_t registerA(const target::Core& core) {
  const auto value = target::nut::targetViewNut(core).registerValue({Reg::Reg_A, std::nullopt});
  EXPECT_TRUE(value.has_value());
  return value ? std::get<expression::IntegralValue<Reg, DQT>>(*value).integer : -1;
}

// {the callee's object, the caller's} x {the callee's frame, the caller's}
// as the command's, named or selected: the object is written in its own
// frame (the callee's registers are the session's core, the caller's a
// core of their own), with the value of the expression in the command's
// frame, as GDB writes an object; the answer is the value the object then
// reads.
TEST(VarAssign, AnObjectIsWrittenInItsOwnFrameWithTheValueOfTheCommandsFrame) {
  struct Case {
    std::string_view what;
    bool callers;
    std::string_view text;
    FrameId command;
    bool named;
    std::int64_t callee;
    std::int64_t caller;
  };
  // $a + 1 is 8 in the callee's frame, 100 in the caller's.
  const Case cases[] = {
      {"the callee's register, the callee's frame named", false, "$a", FrameId{0}, true, 8, 99},
      {"the callee's register, the caller's frame named", false, "$a", FrameId{1}, true, 100, 99},
      {"the caller's register, the caller's frame named", true, "$a", FrameId{1}, true, 7, 100},
      {"the caller's register, the callee's frame named", true, "$a", FrameId{0}, true, 7, 8},
      {"the caller's register, the callee's frame selected", true, "$a", FrameId{0}, false, 7, 8},
      {"the caller's int, the callee's frame named", true, "*(int *)0x120", FrameId{0}, true, 7,
       99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Session session;
    Variables table = withObject(session, newVariables, rootNode, "v", c.text);
    Variable bound = stored(table, "v");
    bound._varFrame = expression::FixedFrame{
        c.callers ? callerInvocation()
                  : FrameInvocationDesc{calleeCFA, function(5), ThreadId{1}, std::nullopt}};
    bound._varExpr = std::make_shared<const expression::TypedTree>(typed(c.text, nullptr));
    table._varTree.insertNode(2, std::move(bound));
    VarEvalContext context = session.inCallee();
    context.commandFrame = session.frames()._frames.at(c.command);
    context.frameNamed = c.named;
    const auto assigned = varAssign(context, "v", expression::test::parsedText("$a + 1"), table);
    ASSERT_TRUE(assigned.has_value()) << assigned.error();
    if (c.text == "$a") {
      EXPECT_EQ(registerA(session.core), c.callee);
      EXPECT_EQ(registerA(session.callerCore), c.caller);
      EXPECT_EQ(integerOf(assigned->second, "v"), c.callers ? c.caller : c.callee);
    } else {
      EXPECT_EQ(intAt120(session, session.callerCore), 8);
      EXPECT_EQ(registerA(session.core), c.callee);
      EXPECT_EQ(integerOf(assigned->second, "v"), 8);
    }
    const auto reread = varEvalExpression(context, "v", assigned->second);
    ASSERT_TRUE(reread.has_value()) << reread.error();
    EXPECT_EQ(integerOf(reread->second, "v"), integerOf(assigned->second, "v"));
  }
}

} // namespace
} // namespace vornale::debugger::variable_update_test
