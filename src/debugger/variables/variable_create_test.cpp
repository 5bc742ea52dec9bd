/*
 * Tests creating variable objects, counting and listing their children, and assigning to a listed
 * child. Most cases build a context from a Session, stopped in a callee with a caller and an outer
 * frame above it, and pass tables from one call to the next by value. Objects come either from
 * create, which runs the real varCreate, or from typedObject and tableWith, which put a hand-made
 * object of a chosen type into a table so that listing can be tested apart from evaluation. Node
 * numbers in the expectations start at 2, the first free node in newVariables.
 */
#include "debugger/variables/variable.hpp"

#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/variables/variable_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::variable_create_test {
namespace {

using namespace variable_test;
namespace c = translator::compiler;
namespace il = translator::compiler::il;
using common::Node;

// By default the object floats, gets a made name and has no active frame, so a test spells out
// just the arguments it is about.
std::expected<CreatedVariable, std::string>
create(const VarEvalContext& context, std::string_view text, const Variables& table,
       expression::EvalFrame choice = expression::Floating{},
       std::optional<std::string> name = std::nullopt,
       std::optional<Frame> activeFrame = std::nullopt,
       std::optional<FramePlace> activePlace = std::nullopt) {
  return varCreate(context, activeFrame, activePlace, common::Language::C, choice, name,
                   expression::test::parsedText(text), table);
}

// The node must exist in the tree, since its context is dereferenced unchecked.
std::vector<Node> children(const Variables& table, Node node) {
  std::vector<Node> out;
  const auto context = table._varTree.context(node);
  for (const auto& [label, child] : context->successors)
    out.push_back(child);
  return out;
}

// Gives the error text for a failed value, so one comparison covers both outcomes.
std::string valueText(const Variable& v) {
  if (!v._varValue)
    return v._varValue.error();
  return expression::showIndentedMultiline(common::options::Interpreter::Console, false,
                                           v._varValue->second);
}

// A refused creation between the second and third object must leave no gap: the third is still
// var3 and takes node 4.
TEST(VarCreate, MadeNamesTakeTheNextNumberOnlyOnSuccess) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  Variables table = newVariables;
  // Each pass hands its table to the next; reusing newVariables would make var1 twice.
  for (const std::string_view text : {"1", "2"})
    table = create(context, text, table)->table;
  // x is a local: without an active frame it cannot be bound.
  EXPECT_EQ(create(context, "x", table, expression::Fixed{}).error(), "not a valid function frame");
  const auto third = create(context, "3", table);
  ASSERT_TRUE(third.has_value()) << third.error();
  table = third->table;
  EXPECT_EQ(third->object._varName, "var3");
  // Nodes run one ahead of the numbers in the names, because the first object gets node 2.
  EXPECT_EQ(table._varMap, (std::map<std::string, Node>{{"var1", 2}, {"var2", 3}, {"var3", 4}}));
  EXPECT_EQ(children(table, rootNode), (std::vector<Node>{2, 3, 4}));
  EXPECT_EQ(valueText(third->object), "3");
  EXPECT_EQ(third->numChildren, 0);
}

// The given name var2 does not advance the counter, so the next made name is var1 and the one
// after it collides.
TEST(VarCreate, AGivenNameBlocksTheMadeNameItLooksLike) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  const auto given = create(context, "1", newVariables, expression::Floating{}, "var2");
  ASSERT_TRUE(given.has_value());
  const auto first = create(context, "2", given->table);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->object._varName, "var1");
  // Two rounds show that the refusal is stable: no table comes back, so the counter stays at 2 and
  // var2 is tried again.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(create(context, "3", first->table).error(), "variable already exists: var2");
  EXPECT_EQ(create(context, "3", first->table, expression::Floating{}, "var1").error(),
            "variable already exists: var1");
  // The type check comes before the name.
  EXPECT_EQ(create(context, "nothere", first->table, expression::Floating{}, "var1").error(),
            "unknown symbol: nothere");
}

// The expression types correctly and fails only when it is read, so the object is created and
// carries the error as its value.
TEST(VarCreate, AnUnreadableExpressionIsCreatedWithItsErrorAsValue) {
  const Session session;
  // A view of a core whose memory cannot be read.
  VarEvalContext context = session.inCallee();
  // Replaces the view's memory read and leaves its other operations as they were.
  context.tview = [](const target::Core& core) {
    frame::TargetView view = target::nut::targetViewNut(core);
    view.readMemory = [](const FullAddress&,
                         std::int64_t) -> std::expected<std::vector<std::uint64_t>, std::string> {
      return std::unexpected(std::string("memory not readable"));
    };
    return view;
  };
  const auto created = create(context, "*(int *)0", newVariables);
  ASSERT_TRUE(created.has_value()) << created.error();
  EXPECT_EQ(created->object._varValue.error(), "memory not readable");
  // No value means no recorded type, and the count derived from the missing type is 0.
  EXPECT_FALSE(created->object._varType.has_value());
  EXPECT_EQ(created->numChildren, 0);
}

// The same local x is created with different choices to show which frame is stored and whether the
// typed tree is kept with it.
TEST(VarCreate, TheFrameChoiceDecidesWhatIsRecorded) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  const Frame caller = session.frames()._frames.at(FrameId{1});

  // A floating object is typed again where it is evaluated, so it must not hold a tree.
  const auto floating = create(context, "x", newVariables, expression::Floating{});
  ASSERT_TRUE(floating.has_value());
  EXPECT_TRUE(std::holds_alternative<expression::Floating>(floating->object._varFrame));
  EXPECT_EQ(floating->object._varExpr, nullptr);

  // x is a local, so Fixed turns into the invocation of the active frame, identified by address,
  // function and thread.
  const auto bound = create(context, "x", newVariables, expression::Fixed{}, std::nullopt, caller);
  ASSERT_TRUE(bound.has_value()) << bound.error();
  const auto* invocation = std::get_if<expression::FixedFrame>(&bound->object._varFrame);
  ASSERT_NE(invocation, nullptr);
  EXPECT_EQ(invocation->invocation.frameDescCFA, callerCFA);
  EXPECT_EQ(invocation->invocation.frameDescFunction.first, 3);
  EXPECT_EQ(invocation->invocation.frameDescThread, ThreadId{1});
  EXPECT_NE(bound->object._varExpr, nullptr);

  // The frame still has its address; losing the function alone is enough to refuse a local.
  Frame noFunction = caller;
  noFunction.frameFunction.reset();
  EXPECT_EQ(
      create(context, "x", newVariables, expression::Fixed{}, std::nullopt, noFunction).error(),
      "not a valid function frame");

  // This expression reads neither a local nor a register, so it stays Fixed and needs no active
  // frame, yet it keeps its typed tree.
  const auto global = create(context, "sizeof g", newVariables, expression::Fixed{});
  ASSERT_TRUE(global.has_value()) << global.error();
  EXPECT_TRUE(std::holds_alternative<expression::Fixed>(global->object._varFrame));
  EXPECT_NE(global->object._varExpr, nullptr);
}

// A register's value is its frame's, as GDB binds it: an object that reads
// one is bound to an active frame whose function and frame address are
// known, else to the active frame's place on the return stack, and is read
// where the thread stands without either.
TEST(VarCreate, AnObjectOfARegisterBelongsToItsFrame) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  const Frame caller = session.frames()._frames.at(FrameId{1});
  Frame noFunction = caller;
  noFunction.frameFunction.reset();
  // Stands for a frame known by its place on the return stack and not by a function and frame
  // address.
  const FramePlace place{
      info::FunctionInfo{"bump", std::nullopt}, {target::nut::testing::codeAt(0x000b)}, true};
  // bound tells whether the recorded frame is an invocation; otherwise the object must stay Fixed.
  struct Row {
    std::string_view text;
    std::optional<Frame> active;
    std::optional<FramePlace> place;
    bool bound;
  };
  // The first two rows bind through the function frame, the third through the place. $pc with
  // neither stays unbound, and sizeof g stays unbound even when a frame or a place is on offer,
  // because it reads no register.
  const Row rows[] = {
      {"$pc", caller, std::nullopt, true},        {"$a + 1", caller, std::nullopt, true},
      {"$pc", noFunction, place, true},           {"$pc", noFunction, std::nullopt, false},
      {"$pc", std::nullopt, std::nullopt, false}, {"sizeof g", caller, std::nullopt, false},
      {"sizeof g", noFunction, place, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto created = create(context, row.text, newVariables, expression::Fixed{}, std::nullopt,
                                row.active, row.place);
    ASSERT_TRUE(created.has_value()) << created.error();
    const auto* invocation = std::get_if<expression::FixedFrame>(&created->object._varFrame);
    EXPECT_EQ(invocation != nullptr, row.bound);
    if (invocation) {
      // For the rows bound by function both sides are empty, which shows that a place is not
      // recorded when the frame address identifies the frame.
      EXPECT_EQ(invocation->invocation.frameDescPlace, row.place);
      if (!row.place) {
        EXPECT_EQ(invocation->invocation.frameDescCFA, callerCFA);
      }
    }
    // Every row asks for Fixed, which keeps the typed tree whether or not a frame was bound.
    EXPECT_NE(created->object._varExpr, nullptr);
  }
  // A local still needs a function's frame.
  EXPECT_EQ(create(context, "x", newVariables, expression::Fixed{}, std::nullopt, noFunction, place)
                .error(),
            "not a valid function frame");
}

// The request names the outer frame by its address 0x30, while the first value is still read
// through the context's own scope and view.
TEST(VarCreate, AFrameAddressBindsToThatFrameButTheFirstValueIsTheActiveFrames) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  const auto outer = create(context, "$a", newVariables, expression::FrameAddr{0x30});
  ASSERT_TRUE(outer.has_value()) << outer.error();
  const auto* invocation = std::get_if<expression::FixedFrame>(&outer->object._varFrame);
  ASSERT_NE(invocation, nullptr);
  EXPECT_EQ(invocation->invocation.frameDescCFA, outerCFA);
  EXPECT_EQ(invocation->invocation.frameDescFunction.first, 4);
  // A floating object of the same expression supplies the value to compare with; equal texts mean
  // the outer frame was not used for the first read.
  const auto here = create(context, "$a", newVariables);
  EXPECT_EQ(valueText(outer->object), valueText(here->object));

  // One message covers an address with no frame, with several frames, or with a frame whose
  // function is unknown.
  EXPECT_EQ(create(context, "$a", newVariables, expression::FrameAddr{0x44}).error(),
            "no frame at address 0x44 with a known function");
  // The address that bound above is refused when the thread offers no matching frame.
  EXPECT_EQ(create(session.context(session.thread(1, false)), "$a", newVariables,
                   expression::FrameAddr{0x30})
                .error(),
            "no frame at address 0x30 with a known function");
}

// Deleting var2 frees node 3, the largest, so the next object gets node 3 again. The number
// counter is not turned back, so its name is var3.
TEST(VarCreate, TheLargestNodeIsUsedAgainButNotTheName) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  const auto first = create(context, "1", newVariables);
  const auto second = create(context, "2", first->table);
  const Variables deleted = varDelete(false, "var2", second->table).second;
  const auto third = create(context, "3", deleted);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(third->object._varName, "var3");
  EXPECT_EQ(third->table._varMap.at("var3"), 3);
}

// --- The type queries --------------------------------------------------------------------

DQT arrayOf(c::ArraySize size, DQT element = intType()) {
  // Makes an array type with a chosen kind of size, which lets the tests cover incomplete and
  // variable sizes without declaring them in a program.
  return expression::test::made(c::Array<expression::TypeAnnotation>{
      std::move(size), c::ArraySizeModifier::ArrayNormal, std::move(element)});
}

// Covers both ways of counting: arrays by their size, which needs no debug information, and
// records by their layout, which does.
TEST(VarInfoNumChildrenType, CountsElementsAndLaidOutMembers) {
  const Session session;
  // A borrowed pointer; session owns the debug information and outlives the cases.
  const auto* info = session.program.get();
  const DQT s = il::nodeType(typed("s", session.program).tree);
  struct Case {
    const char* what;
    std::optional<DQT> type;
    const kernel::ProgramDebugInfo* debugInfo;
    std::int64_t count;
  };
  // The typedef rows show that an alias counts like the type it names, and the struct S rows that
  // the same type gives 2 or 0 depending on the debug information. A pointer to a record has no
  // children of its own here.
  const Case cases[] = {
      {"int[10]", arrayOf(c::ArraySizeConst{10}), nullptr, 10},
      {"int[]", arrayOf(c::ArraySizeIncomplete{}), nullptr, 1},
      {"int[n]", arrayOf(c::ArraySizeVariable{}), nullptr, 1},
      {"int[0]", arrayOf(c::ArraySizeConst{0}), nullptr, 0},
      {"typedef int[4]", expression::test::alias("four", arrayOf(c::ArraySizeConst{4})), nullptr,
       4},
      {"struct S", s, info, 2},
      {"struct S without debug information", s, nullptr, 0},
      {"a typedef of struct S", il::nodeType(typed("st", session.program).tree), info, 2},
      {"union U", il::nodeType(typed("u", session.program).tree), info, 2},
      {"struct S *", expression::test::pointerTo(s), info, 0},
      {"int", intType(), info, 0},
      {"no type", std::nullopt, info, 0},
  };
  // Inside the loop c is the current case and hides the namespace alias of the same name.
  for (const Case& c : cases)
    EXPECT_EQ(varInfoNumChildrenType(session.inCallee().dconf, c.debugInfo, c.type), c.count)
        << c.what;
}

// A table with pt of the type given at node 2, made by hand as if evaluated.
Variables tableWith(const Variable& pt, Variables table = newVariables) {
  // In newVariables the largest node is 1, so the first object gets node 2 and a second one node
  // 3. nextVarNumber is not advanced, which does not matter for objects named by hand.
  const Node n = table._varTree.maxNode().value_or(0) + 1;
  table._varMap[pt._varName] = n;
  table._varTree.insertNode(n, pt);
  table._varTree.insertEdge(rootNode, n, {});
  return table;
}

// Makes an object whose type is set directly, whatever its expression would evaluate to. The value
// is an empty record of that type, which is enough for queries that ask the value for its type.
Variable typedObject(std::string name, std::string_view text, DQT type) {
  Variable v = object(text, expression::Floating{});
  v._varName = std::move(name);
  // Copied here because the type is moved into the value just below.
  v._varType = type;
  v._varValue = std::pair{expression::VarValue{expression::RecordValue<DQT>{std::move(type), {}}},
                          expression::unavailableShown()};
  return v;
}

// Follows one object through listing and deletion of its children to show that the count is 10 by
// either route.
TEST(VarInfo, TheCountAndTypeOfANamedObject) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  const DQT ten = arrayOf(c::ArraySizeConst{10});
  const Variables table = tableWith(typedObject("pt", "a", ten));
  const auto count = [&](const Variables& t) {
    return varInfoNumChildren(context.dconf, nullptr, "pt", t);
  };
  // No child exists yet, so the count comes from the array type.
  EXPECT_EQ(count(table), 10);
  const auto listed = varListChildren(context, "pt", table);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(children(listed->second, 2).size(), 10u);
  // Now the count is the number of successors in the tree.
  EXPECT_EQ(count(listed->second), 10);
  // The flag true removes the children and keeps pt itself, so the count falls back to the type
  // and is again 10.
  EXPECT_EQ(count(varDelete(true, "pt", listed->second).second), 10);
  EXPECT_EQ(varInfoNumChildren(context.dconf, nullptr, "q", table).error(),
            "undefined variable: q");

  EXPECT_TRUE(varInfoType("pt", table).value() == ten);
  // The expression could be evaluated, but the stored value is an error, and that error is what
  // the type query must return.
  Variable failed = object("1", expression::Floating{});
  failed._varName = "bad";
  failed._varValue = std::unexpected(std::string("no core"));
  EXPECT_EQ(varInfoType("bad", tableWith(failed)).error(), "no core");
  EXPECT_EQ(varInfoType("q", table).error(), "undefined variable: q");
}

// --- Listing children -----------------------------------------------------------------------

std::vector<std::string> childNames(const Variables& table, Node node) {
  // Names in the order of the children in the tree, which the listing tests compare with the order
  // of members or elements.
  std::vector<std::string> names;
  for (const Node child : children(table, node))
    names.push_back(asVariable(*table._varTree.label(child))._varName);
  return names;
}

// Listing pt adds pt.a and pt.b at nodes 3 and 4, and listing it again must add nothing.
TEST(VarListChildren, MembersAreListedOnceInDeclarationOrder) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  const Variables table =
      tableWith(typedObject("pt", "s", il::nodeType(typed("s", session.program).tree)));
  const auto listed = varListChildren(context, "pt", table);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // The result names the parent's node, not that of a child.
  EXPECT_EQ(listed->first.first, 2);
  EXPECT_EQ(listed->second._varMap.at("pt.a"), 3);
  EXPECT_EQ(listed->second._varMap.at("pt.b"), 4);
  const Variable& a = asVariable(*listed->second._varTree.label(3));
  EXPECT_EQ(a._varSuffix, "a");
  // The child's expression is a member access built on the parent's.
  const auto* access = std::get_if<expression::TermBinary<Reg>>(a._varParsedExpr.get());
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->op, common::expression::Op::Dot);
  // Compares pointers: the child must share the parent's expression rather than hold a copy.
  EXPECT_EQ(access->left, asVariable(*table._varTree.label(2))._varParsedExpr);
  const auto again = varListChildren(context, "pt", listed->second);
  ASSERT_TRUE(again.has_value());
  // Had the children been made again, pt.a$0 and pt.b$0 would appear in the map.
  EXPECT_EQ(again->second._varMap, listed->second._varMap);
  // Without debug information a record cannot be listed.
  EXPECT_EQ(varListChildren(session.inCallee(), "pt", table).error(),
            "no record layout for type struct S");
}

// Checks the names given to elements, the expression behind one of them, and what remains of an
// element that cannot be typed.
TEST(VarListChildren, ArrayElementsAreSubscriptsOfTheParent) {
  const Session session;
  const VarEvalContext context = session.inCallee();
  struct Case {
    const char* what;
    DQT type;
    std::vector<std::string> names;
  };
  // An empty array, a pointer and an int are listed successfully with no children, while an array
  // of unknown size shows its first element.
  const Case cases[] = {
      {"int[3]", arrayOf(c::ArraySizeConst{3}), {"pt.0", "pt.1", "pt.2"}},
      {"int[0]", arrayOf(c::ArraySizeConst{0}), {}},
      {"int[]", arrayOf(c::ArraySizeIncomplete{}), {"pt.0"}},
      {"a pointer", expression::test::pointerTo(intType()), {}},
      {"int", intType(), {}},
  };
  for (const Case& c : cases) {
    const auto listed = varListChildren(context, "pt", tableWith(typedObject("pt", "a", c.type)));
    ASSERT_TRUE(listed.has_value()) << c.what << ": " << listed.error();
    EXPECT_EQ(childNames(listed->second, 2), c.names) << c.what;
  }
  const auto three = varListChildren(
      context, "pt", tableWith(typedObject("pt", "a", arrayOf(c::ArraySizeConst{3}))));
  // The parent is node 2 and element 0 is node 3, so node 4 is element 1.
  const Variable& second = asVariable(*three->second._varTree.label(4));
  EXPECT_EQ(second._varSuffix, "1");
  const auto* element = std::get_if<expression::TermBinary<Reg>>(second._varParsedExpr.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->op, common::expression::Op::Subscript);
  const auto* index = std::get_if<expression::TermLitInt>(element->right.get());
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->value, 1);
  // The index must be a plain literal, without a suffix that would change its type.
  EXPECT_FALSE(index->suffix.has_value());
  // The elements could not be typed here: they keep the placeholder.
  EXPECT_EQ(valueText(second), "unknown");
  // An element without a type cannot be listed further; the error is its placeholder value.
  EXPECT_EQ(varListChildren(context, "pt.1", three->second).error(), "unknown");
}

// The count in the type is enough to refuse the request, before an expression is made for any
// element.
TEST(VarListChildren, AnArrayTooLargeToListIsRefused) {
  const Session session;
  const Variables table = tableWith(typedObject("pt", "a", arrayOf(c::ArraySizeConst{200'000})));
  EXPECT_EQ(varListChildren(session.inCallee(), "pt", table).error(), "too many children: 200000");
}

// Names are checked against the whole table and against the children made in the same listing;
// both sources of a clash are tested.
TEST(VarListChildren, TakenNamesGetTheSmallestFreeNumber) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  const DQT s = il::nodeType(typed("s", session.program).tree);
  Variables table = tableWith(typedObject("pt", "s", s));
  // A separate top-level object that happens to be called pt.a; it is no child of pt but still
  // blocks the name.
  table = tableWith(typedObject("pt.a", "1", intType()), table);
  const auto once = varListChildren(context, "pt", table);
  ASSERT_TRUE(once.has_value()) << once.error();
  EXPECT_EQ(childNames(once->second, 2), (std::vector<std::string>{"pt.a$0", "pt.b"}));
  // Starts from the table in which pt is not yet listed, now with pt.a and pt.a$0 both taken, so
  // the search moves on to $1.
  table = tableWith(typedObject("pt.a$0", "1", intType()), table);
  EXPECT_EQ(childNames(varListChildren(context, "pt", table)->second, 2),
            (std::vector<std::string>{"pt.a$1", "pt.b"}));
  // Unnamed members share the layout's name.
  const Variables d =
      tableWith(typedObject("pt", "d", il::nodeType(typed("d", session.program).tree)));
  // No anonymous name is in the table beforehand, so the clashes arise within this listing: the
  // first keeps the plain name, the second gets $0 and the third $1.
  const auto unnamed = varListChildren(context, "pt", d);
  ASSERT_TRUE(unnamed.has_value()) << unnamed.error();
  EXPECT_EQ(
      childNames(unnamed->second, 2),
      (std::vector<std::string>{"pt.q", "pt.<anonymous>", "pt.<anonymous>$0", "pt.<anonymous>$1"}));
}

// The object pt.a stands in for a child that was listed before. Its children append to both its
// name and its expression, so the first one is named pt.a.a.
TEST(VarListChildren, AChildsChildrenNestItsNameAndExpression) {
  const Session session;
  const VarEvalContext context = session.inCallee(session.program);
  const DQT u = il::nodeType(typed("u", session.program).tree);
  const auto listed = varListChildren(context, "pt.a", tableWith(typedObject("pt.a", "pt.a", u)));
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(childNames(listed->second, 2), (std::vector<std::string>{"pt.a.a", "pt.a.b"}));
  const Variable& a = asVariable(*listed->second._varTree.label(3));
  const auto* access = std::get_if<expression::TermBinary<Reg>>(a._varParsedExpr.get());
  ASSERT_NE(access, nullptr);
  // The left operand of the new access is the parent's own member access, giving the nesting
  // (pt.a).a.
  const auto* outer = std::get_if<expression::TermBinary<Reg>>(access->left.get());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->op, common::expression::Op::Dot);
}

// Without a type there is nothing to derive children from, so the stored error is passed on; an
// unknown name fails earlier, in the lookup.
TEST(VarListChildren, AnObjectWithoutATypeFailsWithItsValue) {
  const Session session;
  Variable failed = object("1", expression::Floating{});
  failed._varName = "pt";
  failed._varValue = std::unexpected(std::string("no core"));
  EXPECT_EQ(varListChildren(session.inCallee(), "pt", tableWith(failed)).error(), "no core");
  EXPECT_EQ(varListChildren(session.inCallee(), "q", tableWith(failed)).error(),
            "undefined variable: q");
}

// A member of a caller's record is typed in the caller's scope, where the
// record's name is visible, not in the callee's.
TEST(VarListChildren, AChildOfAFrameBoundObjectIsTypedInThatFrame) {
  // The callee's context is made without a program, so s is not visible there and the child can be
  // typed only through the caller's scope.
  const Session session;
  Variable pt = typedObject("pt", "s", il::nodeType(typed("s", session.program).tree));
  pt._varFrame = expression::FixedFrame{callerInvocation()};
  // A child gets a typed tree just when its parent has one, so the parent must carry it for the
  // check below to mean anything.
  pt._varExpr = std::make_shared<const expression::TypedTree>(typed("s", session.program));
  const auto listed = varListChildren(session.inCallee(), "pt", tableWith(pt));
  ASSERT_TRUE(listed.has_value()) << listed.error();
  const Variable& a = asVariable(*listed->second._varTree.label(3));
  // A failed typing would have left this null without any other sign.
  ASSERT_NE(a._varExpr, nullptr);
  EXPECT_TRUE(std::holds_alternative<expression::FixedFrame>(a._varFrame));
}

// The elements of the caller's arr (int[4] at data 0x150) are typed in the
// caller's scope and read from the caller's frame while the thread stands
// in a callee that sees no arr.
TEST(VarListChildren, TheChildrenOfAFrameBoundArrayAreReadInItsFrame) {
  const Session session;
  const Program variables = expression::test::variableProgram();
  // Element 1 of arr lies at 0x150 + 1 * 4 = 0x154. The bytes are written lowest first, so 7, 0,
  // 0, 0 reads as the int 7.
  ASSERT_TRUE(target::nut::targetViewNut(session.callerCore)
                  .writeMemory(target::nut::testing::dataAt(0x154), {7, 0, 0, 0}));
  VarEvalContext context = session.inCallee();
  // Hands out the program's symbols for the caller's location alone; evaluating an element
  // anywhere else would not find arr.
  context.newEvalContext = [variables](const std::optional<Location>& at) {
    return contextIn(at && at->locAdr == callerLocation ? variables : nullptr);
  };
  const expression::TypedTree arr = typed("arr", variables);
  Variable pt = typedObject("pt", "arr", il::nodeType(arr.tree));
  pt._varFrame = expression::FixedFrame{callerInvocation()};
  pt._varExpr = std::make_shared<const expression::TypedTree>(arr);
  const auto listed = varListChildren(context, "pt", tableWith(pt));
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(childNames(listed->second, 2),
            (std::vector<std::string>{"pt.0", "pt.1", "pt.2", "pt.3"}));
  // Node 4 is element 1, the one written above. The text 7 shows that both the scope and the
  // memory were those of the caller's frame.
  EXPECT_EQ(valueText(asVariable(*listed->second._varTree.label(4))), "7");
}

// Assigning to an element writes that element alone; the parent's stored
// value is not evaluated again.
TEST(VarAssign, AListedChildIsAssignedAlone) {
  // Creates arr as var1, lists it, assigns to element 1 and updates the whole table, then compares
  // tables from before and after.
  const Session session;
  const Program variables = expression::test::variableProgram();
  const VarEvalContext context = session.inCallee(variables);
  const auto created = create(context, "arr", newVariables);
  ASSERT_TRUE(created.has_value()) << created.error();
  const auto listed = varListChildren(context, "var1", created->table);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  const auto assigned =
      varAssign(context, "var1.1", expression::test::parsedText("99"), listed->second);
  ASSERT_TRUE(assigned.has_value()) << assigned.error();
  // The update reads the objects again, so the neighbours are compared by what memory now holds
  // and not by values stored before the assignment.
  const auto again = varUpdate(context, std::nullopt, assigned->second);
  ASSERT_TRUE(again.has_value());
  const auto valueIn = [](const Variables& table, const std::string& name) {
    return valueText(asVariable(*table._varTree.label(table._varMap.at(name))));
  };
  EXPECT_EQ(valueIn(again->second, "var1.0"), valueIn(listed->second, "var1.0"));
  EXPECT_EQ(valueIn(again->second, "var1.1"), "99");
  EXPECT_EQ(valueIn(again->second, "var1.2"), valueIn(listed->second, "var1.2"));
  // The listing made before the assignment is a separate table. That it did not already show 99
  // proves that the value above comes from the write.
  EXPECT_NE(valueIn(listed->second, "var1.1"), "99");
  // Node 2 is var1 itself, whose value must still equal the one it was created with.
  EXPECT_EQ(asVariable(*again->second._varTree.label(2))._varValue->first,
            created->object._varValue->first);
}

} // namespace
} // namespace vornale::debugger::variable_create_test
