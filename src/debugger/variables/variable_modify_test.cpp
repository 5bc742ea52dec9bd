/*
 * Checks lookup, the setting operations, a refused step and repeated evaluation on a small table
 * of integer objects. Operations return a new table, which a later call can take as its input, so
 * one object can be followed through several changes while earlier tables remain for comparison.
 * The literal node numbers depend on the order of insertion in family(): the root is 1, pt is 2,
 * pt.a is 3, pt.b is 4 and q is 5.
 */
#include "debugger/variables/variable.hpp"

#include "debugger/variables/variable_test_support.hpp"

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/simulator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::variable_modify_test {
namespace {

using common::Node;
using expression::DQT;
using expression::Variable;
using kernel::interaction::Format;
using translator::clang::IntegerKind;
using Reg = target::TargetRegister;

Variable object(std::string name, std::string_view text) {
  Variable v = variable_test::object(text, expression::Floating{});
  v._varName = std::move(name);
  return v;
}

// Numbers the node one above the largest, so the parent must already be in the tree; an object
// with a name in use would take over that name's entry in the map.
Variables with(Variables table, Node parent, Variable v) {
  const Node n = table._varTree.maxNode().value_or(0) + 1;
  // The name is read here, before the next line moves the object into the tree.
  table._varMap[v._varName] = n;
  table._varTree.insertNode(n, std::move(v));
  table._varTree.insertEdge(parent, n, {});
  return table;
}

// pt (the integer 5) with the children pt.a and pt.b, and q beside it.
Variables family() {
  Variables table = with(newVariables, rootNode, object("pt", "5"));
  // The parent 2 is pt, the first object put in after the root.
  table = with(std::move(table), 2, object("pt.a", "1"));
  table = with(std::move(table), 2, object("pt.b", "2"));
  return with(std::move(table), rootNode, object("q", "3"));
}

// The result is a reference, so the table must outlive it; a name the map lacks makes at() throw.
const Variable& stored(const Variables& table, const std::string& name) {
  return asVariable(*table._varTree.label(table._varMap.at(name)));
}

// The thread is default-made and neither evaluation context has a program, which is enough for
// Floating objects whose text is an integer.
VarEvalContext evalContext(target::Core core) {
  return VarEvalContext{
      .dconf = expression::test::nutTarget(),
      .tview = target::nut::targetViewNut,
      .endian = translator::clang::Endian::LittleEndian,
      .newEvalContext =
          [](const std::optional<Location>&) {
            // The location is ignored, so every frame would get the same empty context.
            return expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()};
          },
      .evalContext = expression::EvalContext<Reg>{{}, nullptr, expression::globalContext()},
      .thread = kernel::Thread{},
      .core = std::move(core),
      .variableDisplay = expression::test::nutDisplay(),
  };
}

// Gives the error text of a failed outcome and the shown form of a good one, so both can be
// compared as plain strings.
std::string valueText(const Variable& v) {
  if (!v._varValue)
    return v._varValue.error();
  return expression::showIndentedMultiline(common::options::Interpreter::Console, false,
                                           v._varValue->second);
}

TEST(VarLookup, FindsNamedObjectsWithTheirLinksOnly) {
  const Variables table = family();
  const auto child = varLookup("pt.a", table);
  ASSERT_TRUE(child.has_value()) << child.error();
  EXPECT_EQ(child->node, 3);
  ASSERT_EQ(child->predecessors.size(), 1u);
  // A link is a pair of label and node, so second is the parent's number, 2 for pt.
  EXPECT_EQ(child->predecessors[0].second, 2);
  EXPECT_EQ(varLookup("pt", table)->successors.size(), 2u);
  EXPECT_EQ(varLookup("q!", table).error(), "undefined variable: q!");
  // A name whose node is gone, or that names the root, finds nothing.
  Variables broken = table;
  // The largest node in the family is 5, so 40 has a name in the map but no node in the tree.
  broken._varMap["lost"] = 40;
  broken._varMap["root"] = rootNode;
  EXPECT_EQ(varLookup("lost", broken).error(), "undefined variable: lost");
  EXPECT_EQ(varLookup("root", broken).error(), "undefined variable: root");
}

TEST(VarSetUpdateRange, KeepsOnlyARangeFromBelowTo) {
  struct Case {
    std::int64_t from;
    std::int64_t to;
    bool kept;
  };
  // The pair 5, 5 fails because from must be strictly below to, 7, 3 and 3, -1 because they run
  // backwards, and -1, 10 only because from is negative.
  const Case cases[] = {{0, 10, true}, {0, 1, true},    {5, 5, false},
                        {7, 3, false}, {-1, 10, false}, {3, -1, false}};
  for (const Case& c : cases) {
    // A range set before is cleared by a pair that is no range.
    const auto before = varSetUpdateRange("pt", 1, 2, family());
    ASSERT_TRUE(before.has_value());
    const auto set = varSetUpdateRange("pt", c.from, c.to, before->second);
    ASSERT_TRUE(set.has_value()) << set.error();
    const auto& range = stored(set->second, "pt")._varUpdateRange;
    EXPECT_EQ(range.has_value(), c.kept) << c.from << ", " << c.to;
    // The optional is read only where a range is expected, since a cleared one holds nothing to
    // compare.
    if (c.kept) {
      EXPECT_EQ(*range, std::pair(c.from, c.to));
    }
  }
}

TEST(VarSettings, ChangeOnlyTheNamedObjectAndKeepItsChildren) {
  const Variables table = family();
  const auto frozen = varSetFrozen("pt.a", true, table);
  ASSERT_TRUE(frozen.has_value());
  // The answer carries the node number beside the object: 3 for pt.a, the same as before the
  // change.
  EXPECT_EQ(frozen->first.first, 3);
  EXPECT_TRUE(stored(frozen->second, "pt.a")._varFrozen);
  EXPECT_FALSE(stored(frozen->second, "pt.b")._varFrozen);
  EXPECT_FALSE(stored(frozen->second, "pt")._varFrozen);
  const VarEvalContext context =
      evalContext(target::nut::testing::coreOf(target::nut::testing::newState()));
  // pt has not been evaluated at this point; its format is stored all the same.
  const auto formatted = varSetFormat(context, "pt", Format::FormatHexadecimal, table);
  ASSERT_TRUE(formatted.has_value());
  EXPECT_EQ(stored(formatted->second, "pt")._varFormat, Format::FormatHexadecimal);
  EXPECT_EQ(varLookup("pt", formatted->second)->successors.size(), 2u);
  // Equal maps show that no name was dropped or moved to another node by the new format.
  EXPECT_EQ(formatted->second._varMap, table._varMap);
}

// The name q exists but q.x does not. Each operation looks up the whole name before its step runs,
// so all four give the same error text.
TEST(VarSettings, AnUnknownNameChangesNothing) {
  const Variables table = family();
  EXPECT_EQ(varSetFrozen("q.x", true, table).error(), "undefined variable: q.x");
  const VarEvalContext context =
      evalContext(target::nut::testing::coreOf(target::nut::testing::newState()));
  EXPECT_EQ(varSetFormat(context, "q.x", Format::FormatBinary, table).error(),
            "undefined variable: q.x");
  EXPECT_EQ(varSetUpdateRange("q.x", 0, 1, table).error(), "undefined variable: q.x");
  EXPECT_EQ(varEvalExpression(context, "q.x", table).error(), "undefined variable: q.x");
}

TEST(ModifyVar, AFailingStepLeavesNoTable) {
  // The step's own text must come through unaltered; an expected that holds an error has no table
  // beside it.
  const auto failed = modifyVar(
      "pt",
      [](const expression::VarNode&, const Variable&)
          -> std::expected<StoredVariable, std::string> { return std::unexpected("refused"); },
      family());
  EXPECT_EQ(failed.error(), "refused");
}

TEST(VarEvalExpression, StoresTheOutcomeAndResetsChildrenOnlyOnANewType) {
  const VarEvalContext context =
      evalContext(target::nut::testing::coreOf(target::nut::testing::newState()));
  // The first success sets the type: the listed children go.
  const auto first = varEvalExpression(context, "pt", family());
  ASSERT_TRUE(first.has_value()) << first.error();
  // This refers into first, and is read again near the end to compare values, so first must stay
  // in scope unchanged.
  const Variable& pt = first->first.second;
  EXPECT_EQ(valueText(pt), "5");
  EXPECT_TRUE(pt._varChanged);
  EXPECT_TRUE(pt._varTypeChanged);
  EXPECT_FALSE(first->second._varMap.contains("pt.a"));
  // Both traces of the children must go: their names in the map and their links from pt.
  EXPECT_TRUE(varLookup("pt", first->second)->successors.empty());
  // The change stays marked until an update reports it, whatever comes
  // between: an evaluation of the same value keeps the mark.
  const auto kept = varEvalExpression(context, "pt", first->second);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_TRUE(kept->first.second._varChanged);
  // Reporting the change also clears the mark in the table returned, which is why the evaluation
  // after it finds pt unchanged.
  const auto update = varUpdate(context, "pt", kept->second);
  ASSERT_TRUE(update.has_value()) << update.error();
  ASSERT_EQ(update->first.size(), 1u);
  EXPECT_EQ(update->first[0].changedVar._varName, "pt");
  // The same value again, with the children listed anew: kept, not changed.
  Variables relisted = with(update->second, 2, object("pt.a", "1"));
  // The type is known by now and stays the same, so the child listed again survives, unlike those
  // present at the first evaluation.
  const auto again = varEvalExpression(context, "pt", relisted);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_FALSE(again->first.second._varChanged);
  EXPECT_TRUE(again->second._varMap.contains("pt.a"));
  // A new format shows the value in it, and changes neither the value nor
  // the mark; the next evaluation keeps showing it so.
  const auto formatted = varSetFormat(context, "pt", Format::FormatHexadecimal, again->second);
  ASSERT_TRUE(formatted.has_value());
  EXPECT_EQ(valueText(formatted->first.second), "0x5");
  // The first part of an outcome is the value and the second its shown form, so 5 and 0x5 differ
  // only in the second.
  EXPECT_TRUE(formatted->first.second._varValue->first == pt._varValue->first);
  EXPECT_FALSE(formatted->first.second._varChanged);
  const auto afterFormat = varEvalExpression(context, "pt", formatted->second);
  ASSERT_TRUE(afterFormat.has_value());
  EXPECT_EQ(valueText(afterFormat->first.second), "0x5");
  EXPECT_FALSE(afterFormat->first.second._varChanged);
  EXPECT_TRUE(afterFormat->second._varMap.contains("pt.a"));
}

} // namespace
} // namespace vornale::debugger::variable_modify_test
