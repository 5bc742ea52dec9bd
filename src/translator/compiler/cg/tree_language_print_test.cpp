/*
 * Pins the exact text produced for trees, attributes, frame elements and frame offsets. Trees are
 * checked first against drawings written by hand, then against a small recursive drawer that runs
 * over random trees and shares no drawing code with drawTree. Attributes are checked through
 * showAttr, which reads the details and may need stack frames, and through common::show, which
 * gives a shorter general form. A change of spacing or punctuation in any of these texts fails
 * here.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "translator/compiler/cg/tree_language_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::tree_language_print_test {
namespace {

using namespace tree_language_test;
using type_test::expectInternalError;
using type_test::intType;
using Lines = std::vector<std::string>;
using TextTree = Tree<std::string, int>;

// The identity serves as the payload printer, so the expected lines contain the payloads exactly
// as written in the cases.
std::string same(const std::string& payload) { return payload; }

TreeNode<std::string> textLeaf(std::string text) { return Nullary<std::string>{std::move(text)}; }

TEST(CodeGeneratorTreeDrawing, DrawsEachNodeOverItsChildren) {
  // The cases differ in what stands to the left of a grandchild: below a left child the bar
  // continues because a sibling follows, while below a right or single child there are blanks.
  const std::vector<std::pair<TreeNode<std::string>, Lines>> cases{
      {textLeaf("A"), {"A"}},
      {Unary<std::string>{"X", Unary<std::string>{"Y", textLeaf("Z")}}, {"X", "+- Y", "   +- Z"}},
      {Binary<std::string>{"B", textLeaf("L"), textLeaf("R")}, {"B", "+- L", "+- R"}},
      {Binary<std::string>{"A", Binary<std::string>{"B", textLeaf("C"), textLeaf("D")},
                           Unary<std::string>{"E", textLeaf("F")}},
       {"A", "+- B", "|  +- C", "|  +- D", "+- E", "   +- F"}},
      {Unary<std::string>{"U", Binary<std::string>{"B", textLeaf("L"), textLeaf("R")}},
       {"U", "+- B", "   +- L", "   +- R"}},
      // A line feed in a payload's text stays inside its line.
      {Unary<std::string>{"two\nlines", textLeaf("c")}, {"two\nlines", "+- c"}}};
  for (const auto& [node, lines] : cases)
    EXPECT_EQ(drawTree(same, TextTree{node, 0}), lines);
}

// A tree's text ends each line with a line feed, and showTrees adds one more after each tree,
// including the last. Two single leaves therefore give "a\n\nd\n\n", and an empty list gives an
// empty string.
TEST(CodeGeneratorTreeDrawing, ShowTreeEndsEveryLineAndShowTreesEveryTree) {
  const TextTree one{textLeaf("a"), 1};
  const TextTree two{Unary<std::string>{"b", textLeaf("c")}, 2};
  EXPECT_EQ(showTree(same, one), "a\n");
  EXPECT_EQ(showTree(same, two), "b\n+- c\n");
  EXPECT_EQ(showTrees(same, std::vector<TextTree>{one, TextTree{textLeaf("d"), 3}}), "a\n\nd\n\n");
  EXPECT_EQ(showTrees(same, std::vector<TextTree>{one, two}), "a\n\nb\n+- c\n\n");
  EXPECT_EQ(showTrees(same, std::vector<TextTree>{}), "");
}

// The drawing rules applied by recursion, as an independent check.
Lines referenceDrawing(const TreeNode<int>& node) {
  // The payload's own line comes first and has no prefix; callers one level up add the prefixes.
  Lines lines{std::to_string(nodeData(node))};
  // The first line of a child's drawing gets the branch mark, and its remaining lines get the
  // continuation passed in. Since this happens again at each level, a line three levels deep
  // collects its prefix from the innermost outwards.
  const auto append = [&lines](const TreeNode<int>& child, const std::string& further) {
    const Lines below = referenceDrawing(child);
    for (std::size_t i = 0; i < below.size(); ++i)
      lines.push_back((i == 0 ? "+- " : further) + below[i]);
  };
  // Only a left child has a sibling below it, so its continuation carries the bar. A leaf matches
  // neither branch and stays a single line.
  if (const auto* binary = std::get_if<Binary<int>>(&node.shape())) {
    append(binary->left, "|  ");
    append(binary->right, "   ");
  } else if (const auto* unary = std::get_if<Unary<int>>(&node.shape()))
    append(unary->child, "   ");
  return lines;
}

// Builds a tree whose payloads number its nodes in pre-order, because a node takes its number
// before its subtrees are built. The caller's counter is shared by the whole recursion, which
// keeps the payloads distinct.
TreeNode<int> randomTree(std::mt19937& random, int& next, int depth) {
  const int payload = next++;
  // Shape 0 is binary, 1 unary and 2 a leaf. Depth 0 forces a leaf, which ends the recursion: a
  // start depth of 7 allows at most 8 levels, or 255 nodes.
  const int shape = depth == 0 ? 2 : static_cast<int>(random() % 3);
  if (shape == 0) {
    // The left subtree is finished first, so its numbers come before those of the right one.
    TreeNode<int> left = randomTree(random, next, depth - 1);
    return Binary<int>{payload, std::move(left), randomTree(random, next, depth - 1)};
  }
  if (shape == 1)
    return Unary<int>{payload, randomTree(random, next, depth - 1)};
  return Nullary<int>{payload};
}

TEST(CodeGeneratorTreeDrawing, RandomTreesDrawAsTheRulesSay) {
  // The fixed seed makes the 200 trees the same in each run, so a round number printed on failure
  // is enough to find the tree again.
  std::mt19937 random(298);
  for (int round = 0; round < 200; ++round) {
    int next = 0;
    const TreeNode<int> node = randomTree(random, next, 7);
    const Tree<int, int> tree{node, round};
    const Lines drawn = drawTree([](int n) { return std::to_string(n); }, tree);
    ASSERT_EQ(drawn, referenceDrawing(node)) << round;
    // Mapping changes the texts only: the mapped payload drawn raw is the
    // old payload drawn mapped.
    const Tree<std::string, int> mapped{
        mapNode([](int n) { return "n" + std::to_string(n); }, node), round};
    Lines renamed;
    for (const std::string& line : drawn) {
      // Payloads count up from 0 and the prefixes hold no digits, so the first digit starts the
      // payload. "|  +- 12" becomes "|  +- n12", with the prefix untouched.
      const std::size_t digits = line.find_first_of("0123456789");
      renamed.push_back(line.substr(0, digits) + "n" + line.substr(digits));
    }
    ASSERT_EQ(drawTree(same, mapped), renamed) << round;
  }
}

lowil::AssemblySliceResources<PairClass> resources() {
  return {{{"out", PairClass::S}}, {}, {PairClass::P}};
}
// Shared by the inline assembly cases, whose descriptions end with the resources in full.
const std::string resourcesText =
    "AssemblySliceResources {outputResources = [(\"out\",S)], inputResources = [], clobbered = "
    "[P]}";

TEST(AttributeDescriptions, DescribeEveryAlternativeFieldByField) {
  const auto ref = [](std::string name) {
    return expr::Expr{expr::Identifier{common::Symbol(name)}};
  };
  // Several cases fix what is left out or reordered. The parameter list shows its first pair and
  // drops the second, the register variable omits scale 2 and class 1, and the return registers
  // given as r3, r0 come out sorted as r0, r3. Empty assembly text leaves two adjacent spaces.
  const std::vector<std::pair<Attr, std::string>> cases{
      {AttrTypeOnly{intType}, "int"},
      {AttrValue{intType, expr::Value{5}}, "int value: 5"},
      {AttrStaticVar<Var>{intType, var(3), ref("x")}, "int ref: (varIdentSSA #3,x)"},
      {frameReference(FrameVar<Var>{var(2), il::RefIdent{9}, 4}, "a", "b"),
       "int ref: frame var: varIdentSSA #2 (a,b)"},
      {frameReference(CallParam{}, "sp", "off"), "int ref: pushed parameter (sp,off)"},
      {AttrLabel{intType, Label{3}}, "L3"},
      {AttrLabel2{intType, Label{3}, Label{4}}, "L3(fall-through: L4)"},
      {AttrRegVar<Var>{ushortType, var(6), 2, 1}, "unsigned short regvar: varIdentSSA #6"},
      {AttrFun{intType, declaration("main")}, "fun: main int"},
      {AttrFunCall{intType, ushortType, declaration("g"), {4}}, "fun: unsigned short int Just []"},
      {AttrFunCall{intType,
                   ushortType,
                   declaration("g", {compiler::Task{}, compiler::SectionAttr{".text"}}),
                   {4}},
       "fun: unsigned short int Just [Task,SectionAttr \".text\"]"},
      {AttrFunCall{intType, ushortType, std::nullopt, {4}}, "fun: unsigned short int Nothing"},
      {AttrSwitch{intType, addCaseLabel(Label{5}, 1, newSwitchData(Label{2}))}, "switchTable"},
      {AttrReg<PairReg>{intType, PairReg::p01}, "reg: p01"},
      {AttrRegClass<PairClass>{intType, PairClass::P}, "regclass: P"},
      {AttrParams<Var>{intType, {{var(1), var(2)}, {var(3), var(4)}}},
       "(varIdentSSA #1,varIdentSSA #2)"},
      {AttrStackBlock{intType, {12}, std::nullopt}, "stackBlock: 12 Nothing"},
      {AttrStackBlock{intType, {0}, declaration("h", {compiler::Task{}})},
       "stackBlock: 0 Just [Task]"},
      {AttrIntrinsic{intType, il::IntrinsicCode::BuiltinCLZ}, "intrinsic int BuiltinCLZ"},
      {AttrPostInc{intType, il::PostIncIdentity{5}}, "int ident: postIdent: 5"},
      {AttrCmpPostInc{intType, il::Comparison::GE, il::PostIncIdentity{5}},
       "int >= ident: postIdent: 5"},
      {AttrStackClean<PairReg>{{2}, {8}, {PairReg::r3, PairReg::r0}},
       "sofar: StorageSize {unStorageSize = 2} block total: StorageSize {unStorageSize = 8} "
       "returnRegisters: fromList [r0,r3]"},
      {AttrStackClean<PairReg>{{0}, {0}, {}},
       "sofar: StorageSize {unStorageSize = 0} block total: StorageSize {unStorageSize = 0} "
       "returnRegisters: fromList []"},
      {AttrInlineAssembly<PairClass>{intType, true, "ld a\nst b\n", resources()},
       "int ld a\\nst b " + resourcesText},
      {AttrInlineAssembly<PairClass>{intType, false, "", resources()}, "int  " + resourcesText},
      {AttrInlineAssembly<PairClass>{intType, false, "a\n\nb", resources()},
       "int a\\n\\nb " + resourcesText}};
  // The alternative's index is printed on failure to tell the cases apart.
  for (const auto& [attribute, text] : cases)
    EXPECT_EQ(showAttr(attribute, noStackFrames<PairReg>), text) << attribute.index();
}

// The offsets are computed from the frames while the text is made. The map holds one region,
// although that region lists two stacks, so its size is 1 and the pair reads (1,-1).
TEST(AttributeDescriptions, TheOffsetFunctionReadsTheGivenFrames) {
  Frames frames;
  frames.inStack[StackRegionIdent::ReturnAddress] = {StackIdent::CStack, StackIdent::CPUStack};
  const Attr reference = AttrFrameOffset<PairReg, Var>{
      intType, CallParam{}, [](const Frames& given) {
        const auto stacks = static_cast<std::int64_t>(given.inStack.size());
        return std::pair<expr::Expr, expr::Expr>{expr::Value{stacks}, expr::Value{-stacks}};
      }};
  EXPECT_EQ(showAttr(reference, frames), "int ref: pushed parameter (1,-1)");
}

// The description is taken from the first pair of parameters, so an empty list has nothing to show
// and ends in an internal error rather than in empty text.
TEST(AttributeDescriptions, AnEmptyParameterListHasNoDescription) {
  expectInternalError(
      [] {
        (void)showAttr(Attr{AttrParams<Var>{intType, {}}}, noStackFrames<PairReg>);
      },
      "internal error: showAttr: unhandled attribute");
}

// The general form of an attribute names its type and nothing else: the value 5 does not appear. A
// stack clean-up has no type, so even this form fails for it.
TEST(AttributeDescriptions, TheGeneralFormsShowTheTypeElementAndOffset) {
  EXPECT_EQ(common::show(Attr{AttrValue{intType, expr::Value{5}}}), "Attribute int");
  EXPECT_EQ(common::show(std::vector<Attr>{AttrTypeOnly{intType},
                                           AttrReg<PairReg>{ushortType, PairReg::r0}}),
            "[Attribute int,Attribute unsigned short]");
  // No parentheses follow "Just" here, because the attribute's text ignores the precedence.
  // FrameOffset respects it, hence "Just (FrameOffset 12)" further down.
  EXPECT_EQ(common::show(std::optional<Attr>{AttrTypeOnly{intType}}), "Just Attribute int");
  expectInternalError(
      [] {
        (void)common::show(Attr{AttrStackClean<PairReg>{{0}, {0}, {}}});
      },
      "internal error: no qt for stack clean");

  using Element = FrameElement<Var>;
  EXPECT_EQ(common::show(Element{CallParam{}}), "pushed parameter");
  EXPECT_EQ(common::show(Element{FrameVar<Var>{var(2), il::RefIdent{9}, 4}}),
            "frame var: varIdentSSA #2");
  EXPECT_EQ(common::show(std::optional<Element>{CallParam{}}), "Just pushed parameter");
  EXPECT_EQ(common::show(std::vector<Element>{CallParam{}, FrameVar<Var>{var(1), {}, 0}}),
            "[pushed parameter,frame var: varIdentSSA #1]");

  EXPECT_EQ(common::show(FrameOffset{12}), "FrameOffset 12");
  EXPECT_EQ(common::show(FrameOffset{-3}), "FrameOffset (-3)");
  EXPECT_EQ(common::show(std::optional<FrameOffset>{FrameOffset{12}}), "Just (FrameOffset 12)");
  // List elements are not constructor arguments, so they stay bare; the parentheses around -2
  // belong to the negative number.
  EXPECT_EQ(common::show(std::vector<FrameOffset>{{1}, {-2}}), "[FrameOffset 1,FrameOffset (-2)]");
}

} // namespace
} // namespace vornale::translator::compiler::cg::tree_language_print_test
