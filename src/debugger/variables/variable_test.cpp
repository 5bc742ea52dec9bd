/*
 * Checks the table of variable objects: contexts of nodes, deletion, resetting of children,
 * leaves, and the readers and replacers of single fields. The helpers build tables by value,
 * linking nodes in the tree and recording names in the map, and shape() reduces a table to a form
 * that can be compared. Most cases start from family, whose order of insertion fixes the numbers:
 * the root is 1, a is 2, b is 3, a.x is 4, a.y is 5 and a.x.z is 6.
 */
#include "debugger/variables/variable.hpp"

#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/internal_error_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::debugger::variable_test {
namespace {

using common::Node;
using expression::DQT;
using expression::Variable;
using expression::VariableRoot;
using expression::VarLabel;
using kernel::interaction::Format;
namespace tc = translator::compiler;

// An object as creation leaves it, with a failed first evaluation.
Variable object(std::string name, std::optional<DQT> type = std::nullopt) {
  // The type is left to the caller because varLeaf decides by it; without one the object counts as
  // a leaf.
  return Variable{._varName = std::move(name),
                  ._varSuffix = std::nullopt,
                  ._varFrame = expression::Floating{},
                  ._varParsedExpr = expression::test::num(1),
                  ._varExpr = nullptr,
                  ._varFrozen = false,
                  ._varUpdateRange = std::nullopt,
                  ._varFormat = Format::FormatNatural,
                  ._varChanged = false,
                  ._varTypeChanged = false,
                  ._varValue = std::unexpected("no core, expression cannot be evaluated now"),
                  ._varType = std::move(type),
                  ._varLanguage = common::Language::C};
}

// Puts the object into the table as the creation of an object does: a new
// node one above the largest, a link from the parent to it, and the name.
std::pair<Node, Variables> insert(Node parent, Variable v, const Variables& table) {
  Variables result = table;
  // A tree without nodes would start at 0, but newVariables already holds the root as node 1, so
  // the first object gets 2.
  const Node n = result._varTree.maxNode().value_or(-1) + 1;
  // The name must be read before the object is moved into the tree. A name already present would
  // be pointed at the new node, leaving the old node in the tree without a name.
  result._varMap[v._varName] = n;
  result._varTree.insertNode(n, std::move(v));
  result._varTree.insertEdge(parent, n, {});
  return {n, std::move(result)};
}

// Each pair is a parent's name and the new object's name, with an empty parent standing for the
// root. A parent must come earlier in the list or be in the table already, since at() throws for
// an unknown name.
Variables insertAll(Variables table,
                    const std::vector<std::pair<std::string, std::string>>& objects) {
  for (const auto& [parent, name] : objects) {
    const Node parentNode = parent.empty() ? rootNode : table._varMap.at(parent);
    table = insert(parentNode, object(name), table).second;
  }
  return table;
}

// The name the debugger makes next, with the table that has used its number.
std::pair<std::string, Variables> madeName(Variables table) {
  // The number is read before it is raised: a table at 1 gives "var1" and comes back at 2. The
  // caller must go on with the returned table, or the same name is made twice.
  const std::string name = "var" + std::to_string(table.nextVarNumber);
  ++table.nextVarNumber;
  return {name, std::move(table)};
}

// Drops the edge labels and keeps the order of the links, so comparisons of the result depend on
// that order.
std::vector<Node> ends(const expression::VarGraph::Adjacency& links) {
  std::vector<Node> out;
  for (const auto& [label, n] : links)
    out.push_back(n);
  return out;
}

// Everything a table holds, with each label by its name (nothing for the
// root): objects are copied, never changed, by the operations here.
struct Shape {
  std::map<std::string, Node> names;
  std::int64_t nextVarNumber = 0;
  // One entry per node: its predecessors, its number, its name and its successors.
  std::vector<std::tuple<std::vector<Node>, Node, std::optional<std::string>, std::vector<Node>>>
      nodes;
  friend bool operator==(const Shape&, const Shape&) = default;
};

Shape shape(const Variables& table) {
  Shape s{{table._varMap.begin(), table._varMap.end()}, table.nextVarNumber, {}};
  for (const auto& [n, label] : table._varTree.labNodes()) {
    // The context can be opened without a check because n comes from the tree's own list of nodes.
    const auto c = table._varTree.context(n);
    s.nodes.emplace_back(ends(c->predecessors), n, varName(label), ends(c->successors));
  }
  return s;
}

// True only if map and tree agree: the name is in the map, its node is in the tree, and that
// node's label carries the name. The node is checked before its label is opened. A node left
// behind without its name also gives false, so callers that care must look at the tree's size as
// well.
bool resolves(const Variables& table, const std::string& name) {
  const auto it = table._varMap.find(name);
  return it != table._varMap.end() && table._varTree.contains(it->second) &&
         varName(*table._varTree.label(it->second)) == name;
}

// a with children a.x and a.y, a.x with child a.x.z; b beside a.
const std::vector<std::pair<std::string, std::string>> family{
    {"", "a"}, {"", "b"}, {"a", "a.x"}, {"a", "a.y"}, {"a.x", "a.x.z"}};

TEST(Variables, NewTableHasOnlyTheRootAndNumbersFromOne) {
  const Variables& table = newVariables;
  EXPECT_TRUE(table._varMap.empty());
  EXPECT_EQ(table.nextVarNumber, 1);
  EXPECT_EQ(table._varTree.size(), 1u);
  // The root takes node 1 in the tree while made names count from 1 on their own, so the two
  // numbers do not run together.
  const auto root = varContext({rootNode, VariableRoot{}}, table);
  EXPECT_TRUE(root.predecessors.empty());
  EXPECT_TRUE(root.successors.empty());
  EXPECT_EQ(root.node, 1);
  EXPECT_TRUE(std::holds_alternative<VariableRoot>(root.label));
  EXPECT_EQ(madeName(table).first, "var1");
}

// The largest node is 6, so 99 is missing and varContext can only hand back what it was given.
TEST(Variables, ContextOfAnAbsentNodeIsTheLabelGivenWithoutLinks) {
  const Variables table = insertAll(newVariables, family);
  // The label of a, which node 2 carries, given with a number the tree lacks.
  const auto c = varContext({99, *table._varTree.label(2)}, table);
  EXPECT_EQ(c.node, 99);
  EXPECT_EQ(varName(c.label), "a");
  EXPECT_TRUE(c.predecessors.empty());
  EXPECT_TRUE(c.successors.empty());
}

TEST(Variables, ContextOfARootObjectLinksTheRootAndItsChildren) {
  const Variables table = insertAll(newVariables, family);
  const Node a = table._varMap.at("a");
  // The label passed in is not the one returned: the stored context wins.
  const auto c = varContext({a, object("other")}, table);
  // An object at the top level is linked from the root node and is not without a predecessor.
  EXPECT_EQ(ends(c.predecessors), std::vector<Node>{rootNode});
  // The children appear in the order they were inserted, a.x as 4 and then a.y as 5.
  EXPECT_EQ(ends(c.successors),
            (std::vector<Node>{table._varMap.at("a.x"), table._varMap.at("a.y")}));
  EXPECT_EQ(c.node, a);
  EXPECT_EQ(varName(c.label), "a");
}

TEST(Variables, DeletionRemovesTheObjectsBelowTheNamedOne) {
  struct Case {
    std::string what;
    bool childrenOnly;
    std::string name;
    std::int64_t count;
    std::set<std::string> gone;
  };
  // The count covers every object removed at any depth: deleting a takes 4, and sparing a itself
  // takes 3. Names say nothing about the links; a.x.z goes with a.x because it is its child in the
  // tree.
  const std::vector<Case> cases{
      {"an object without children", false, "b", 1, {"b"}},
      {"an object with descendants", false, "a", 4, {"a", "a.x", "a.y", "a.x.z"}},
      {"the descendants alone", true, "a", 3, {"a.x", "a.y", "a.x.z"}},
      {"a child by its own name", false, "a.x", 2, {"a.x", "a.x.z"}},
      {"a leaf child", false, "a.x.z", 1, {"a.x.z"}},
  };
  const Variables before = insertAll(newVariables, family);
  for (const Case& c : cases) {
    const auto [count, after] = varDelete(c.childrenOnly, c.name, before);
    EXPECT_EQ(count, c.count) << c.what;
    EXPECT_EQ(after.nextVarNumber, before.nextVarNumber) << c.what;
    // Tree nodes must go along with names: the family has 6 nodes with the root, so deleting a and
    // its three descendants leaves 2, the root and b.
    EXPECT_EQ(after._varTree.size(), before._varTree.size() - c.gone.size()) << c.what;
    // Every name of the old table is asked for, so a name lost by mistake fails as surely as one
    // that stayed.
    for (const auto& [name, node] : before._varMap)
      EXPECT_EQ(resolves(after, name), !c.gone.contains(name)) << c.what << ": " << name;
  }
}

TEST(Variables, ChildrenOnlyDeletionKeepsTheObjectInItsPlace) {
  const Variables before = insertAll(newVariables, family);
  const Node a = before._varMap.at("a");
  const Variables after = varDelete(true, "a", before).second;
  EXPECT_EQ(after._varMap.at("a"), a);
  // The label passed is the root's on purpose: were a gone from the tree, that label would come
  // back and the check of the name below would fail.
  const auto c = varContext({a, VariableRoot{}}, after);
  EXPECT_EQ(ends(c.predecessors), std::vector<Node>{rootNode});
  EXPECT_TRUE(c.successors.empty());
  EXPECT_EQ(varName(c.label), "a");
}

TEST(Variables, DeletingAChildKeepsItsParentAndSiblings) {
  const Variables before = insertAll(newVariables, family);
  const Variables after = varDelete(false, "a.x", before).second;
  const auto parent = varContext({before._varMap.at("a"), VariableRoot{}}, after);
  // The link from a to the deleted child must go too; only the one to a.y, node 5, remains.
  EXPECT_EQ(ends(parent.successors), std::vector<Node>{before._varMap.at("a.y")});
  EXPECT_EQ(ends(parent.predecessors), std::vector<Node>{rootNode});
}

TEST(Variables, DeletionThatFindsNothingLeavesTheTableAsItWas) {
  const Variables before = insertAll(newVariables, family);
  // With true, b and a.x.z exist but have no children to remove. The names c and A match no
  // object, as lookup tells upper from lower case.
  const std::vector<std::pair<bool, std::string>> cases{{true, "b"}, {true, "a.x.z"}, {false, "c"},
                                                        {true, "c"}, {false, ""},     {false, "A"}};
  for (const auto& [childrenOnly, name] : cases) {
    const auto [count, after] = varDelete(childrenOnly, name, before);
    EXPECT_EQ(count, 0) << name;
    // The count alone would not show a lost link or a changed counter, so the whole shape is
    // compared.
    EXPECT_EQ(shape(after), shape(before)) << name;
  }
}

TEST(Variables, DeleteVarTreeListsTheRemovedObjects) {
  const Variables before = insertAll(newVariables, family);
  // Passing true here removes a itself along with its descendants, whereas true for varDelete
  // spares the named object.
  const auto [removed, after] = deleteVarTree(true, before._varMap.at("a"), before);
  std::set<std::string> names;
  std::set<Node> nodes;
  for (const auto& [n, label] : removed) {
    names.insert(asVariable(label)._varName);
    nodes.insert(n);
  }
  EXPECT_EQ(names, (std::set<std::string>{"a", "a.x", "a.y", "a.x.z"}));
  // Node 3 is missing from the set because b was inserted before the children of a. Sets are used
  // so that the order of removal does not matter.
  EXPECT_EQ(nodes, (std::set<Node>{2, 4, 5, 6}));
  EXPECT_EQ(after._varMap, (std::map<std::string, Node>{{"b", 3}}));
}

// Deleting does not turn the counter back: var1 is made and removed, the counter stays at 2, and
// the next name is var2.
TEST(Variables, MadeNamesAreNotMadeAgainAfterADeletion) {
  auto [first, table] = madeName(newVariables);
  table = insert(rootNode, object(first), table).second;
  table = varDelete(false, first, table).second;
  EXPECT_FALSE(resolves(table, first));
  EXPECT_EQ(first, "var1");
  EXPECT_EQ(madeName(table).first, "var2");
}

TEST(Variables, ResetChildrenDropsTheDescendantsAndNoResetKeepsAll) {
  const Variables before = insertAll(newVariables, family);
  const Node a = before._varMap.at("a");
  // Resetting the children has to match a deletion of children only, links and counter included.
  EXPECT_EQ(shape(resetChildren(a, before)), shape(varDelete(true, "a", before).second));
  for (const Node n : {rootNode, a, before._varMap.at("a.x.z"), Node{99}})
    EXPECT_EQ(shape(noResetChildren(n, before)), shape(before)) << n;
}

DQT typed(tc::XType<expression::TypeAnnotation> part) {
  return expression::test::internalType(std::move(part));
}

TEST(Variables, LeafWhenTheTypeIsUnknownOrScalarAfterTypedefs) {
  using A = expression::TypeAnnotation;
  // The same array type appears twice in the cases, bare and behind a typedef, and must give the
  // same answer both times.
  const DQT array = typed(tc::Array<A>{tc::ArraySizeConst{4}, tc::ArraySizeModifier::ArrayNormal,
                                       expression::test::intType()});
  // Typedefs are looked through before the type is judged, so one of a pointer is a leaf and one
  // of an array is not. Void is not a leaf, although it has no parts to list, while an object with
  // no type yet is one.
  const std::vector<std::tuple<std::string, std::optional<DQT>, bool>> cases{
      {"no type yet", std::nullopt, true},
      {"int", expression::test::intType(), true},
      {"pointer", typed(tc::Pointer<A>{expression::test::intType()}), true},
      {"typedef of a pointer",
       typed(tc::Typedef<A>{"p", typed(tc::Pointer<A>{expression::test::intType()})}), true},
      {"struct", typed(tc::Struct{tc::Tag{tc::TagIdent{1}, "s"}}), false},
      {"array", array, false},
      {"typedef of an array", typed(tc::Typedef<A>{"arr", array}), false},
      {"void", typed(tc::Void{}), false},
  };
  for (const auto& [what, type, leaf] : cases)
    EXPECT_EQ(varLeaf(object("v", type)), leaf) << what;
}

TEST(Variables, TheRootHasNoFieldsToAskFor) {
  // varLeaf reads the type through asVariable, so asking it about the root raises the same
  // internal error under that name.
  EXPECT_EQ(internalErrorOf([] { varLeaf(VariableRoot{}); }),
            "asVariable: the root of the variable objects has no fields");
  EXPECT_EQ(internalErrorOf([] { asVariable(VariableRoot{}); }),
            "asVariable: the root of the variable objects has no fields");
}

TEST(Variables, ReplacersChangeOneFieldOfAnObjectAndLeaveTheRoot) {
  // With one argument these functions read a field as an optional; with two they return a changed
  // label. The label v is const and serves every replacer, so each result differs from it in one
  // field only.
  const VarLabel v = object("v");
  const auto tree = std::shared_ptr<const expression::TypedTree>();
  const VarLabel renamed = varName(v, "w");
  const VarLabel bound = varFrame(v, expression::Fixed{});
  const VarLabel frozen = varFrozen(v, true);
  const VarLabel hex = varFormat(v, Format::FormatHexadecimal);
  const VarLabel failed = varValue(v, std::unexpected("frame not available"));
  EXPECT_EQ(varName(renamed), "w");
  EXPECT_EQ(varFrozen(renamed), false);
  EXPECT_TRUE(std::holds_alternative<expression::Fixed>(*varFrame(bound)));
  EXPECT_EQ(varName(bound), "v");
  EXPECT_EQ(varFrozen(frozen), true);
  EXPECT_EQ(varFormat(frozen), Format::FormatNatural);
  EXPECT_EQ(varFormat(hex), Format::FormatHexadecimal);
  EXPECT_EQ(varFrozen(hex), false);
  // There are two layers here: the optional says whether the label has such a field at all, and
  // the expected inside it holds the value or the error.
  EXPECT_EQ(varValue(failed)->error(), "frame not available");
  EXPECT_EQ(varName(failed), "v");
  EXPECT_EQ(varExpr(varExpr(v, tree)), tree);

  // On the root a replacer returns the root again and a reader returns an empty optional, without
  // the internal error that asVariable raises. An object without an expression is a different
  // case: its optional is filled and holds a null pointer.
  const VarLabel root = VariableRoot{};
  EXPECT_TRUE(std::holds_alternative<VariableRoot>(varFormat(root, Format::FormatHexadecimal)));
  EXPECT_TRUE(std::holds_alternative<VariableRoot>(varName(root, "w")));
  EXPECT_EQ(varFormat(root), std::nullopt);
  EXPECT_EQ(varName(root), std::nullopt);
  EXPECT_EQ(varFrozen(root), std::nullopt);
  EXPECT_FALSE(varFrame(root).has_value());
  EXPECT_FALSE(varExpr(root).has_value());
  EXPECT_FALSE(varValue(root).has_value());
}

// The alternatives are compared first, so two scopes without text differ by kind alone. Only
// InvalidScope carries text here, and two of them are equal when their texts are.
TEST(Variables, ScopesAreEqualByAlternativeAndText) {
  using expression::VarScope;
  EXPECT_NE(VarScope{expression::InvalidScope{"a"}}, VarScope{expression::InvalidScope{"b"}});
  EXPECT_EQ(VarScope{expression::InvalidScope{"a"}}, VarScope{expression::InvalidScope{"a"}});
  EXPECT_EQ(VarScope{expression::NoFixedFrame{}}, VarScope{expression::NoFixedFrame{}});
  EXPECT_NE(VarScope{expression::NoFixedFrame{}}, VarScope{expression::InScope{}});
  EXPECT_NE(VarScope{expression::InScope{}}, VarScope{expression::NotInScope{}});
}

} // namespace
} // namespace vornale::debugger::variable_test
