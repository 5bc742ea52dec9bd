/*
 * Exercises the queries and transformations on nodes and opcodes with a minimal instruction type,
 * so that only the generic code is under test. Most opcodes share one instruction node and hold
 * small integers as words, which lets results be compared as numbers. Many cases appear both bare
 * and inside a RelocationNode, or with and without an attribute, because the queries have to see
 * through both. The last test turns to the Nut's real instruction type, since memory limits mean
 * something only there.
 */
#include "translator/assembler/node.hpp"

#include "translator/target/nut/asm_instruction.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace node_test {
namespace {

using common::MyException;
using common::Pos;
using common::SourcePos;
using expr::Expr;

struct Instr {
  std::string name;
  friend bool operator==(const Instr&, const Instr&) = default;
};

using N = Node<Instr>;
using Op = OpCode<Instr>;

// sizeofOpCodes takes any configuration type and reads nothing but dataSize from it.
struct Config {
  std::int64_t dataSize;
};

// Must stay above instr, which copies it: namespace-scope objects in one source file are
// initialized in the order of their definitions.
const Context here = SourceContext{{SourcePos{Pos<>{"m.s", 5, 1}, " nop"}}};
const N instr = INode<Instr>{Instr{"nop"}, here};

Expr v(std::int64_t value) { return expr::Value{value}; }
// Only for expressions that hold a Value, since the pointer from get is read at once.
std::int64_t valueOf(const Expr& e) { return e.get<expr::Value>()->value; }

Op words(std::vector<std::int64_t> values) {
  std::vector<Expr> exprs;
  for (std::int64_t value : values)
    exprs.push_back(v(value));
  return OpWords<Instr>{exprs, instr};
}

RelocationExpr relocation(Expr target) {
  return RelocationExpr{std::nullopt, RelocationDesc{}, 0, std::move(target), 0};
}

// The relocation is needed to get a wrapper at all: given an empty list, relocationNode would hand
// back inner itself.
Op wrapped(Op inner) {
  return relocationNode<Instr>(std::nullopt, {relocation(v(9))}, std::move(inner));
}

// The two functions make the order of the calls visible. Scaling comes first, so 3 words give (3 +
// 1) * 100 = 400; the other way round would give 301. Results that bypass both functions, as for
// Data and SpaceNode, show up as small plain numbers.
std::uint64_t size(std::int64_t dataSize, const Op& op) {
  return sizeofOpCodes(
      Config{dataSize}, [](std::uint64_t n) { return n * 100; },
      [](std::int64_t n) { return n + 1; }, op);
}

TEST(Node, QueriesSeeThroughTheAttribute) {
  const N attributed = aNode(IAttr::IA_Cond, instr);
  EXPECT_EQ(nodeAttr(attributed), IAttr::IA_Cond);
  EXPECT_EQ(nodeAttr(instr), IAttr::IA_Empty);
  EXPECT_TRUE(std::holds_alternative<INode<Instr>>(unAttr(attributed)));
  EXPECT_TRUE(std::holds_alternative<INode<Instr>>(unAttr(instr)));
  EXPECT_EQ(nodeAttr(unAttr(attributed)), IAttr::IA_Empty);
  // A second attribute replaces the first; attributes don't nest.
  EXPECT_EQ(nodeAttr(aNode(IAttr::IA_Uncond, attributed)), IAttr::IA_Uncond);
  EXPECT_EQ(nodeInstr(attributed), Instr{"nop"});
  EXPECT_EQ(nodePosition(attributed), (Pos<>{"m.s", 5, 1}));
  EXPECT_EQ(nodeSourcePositions(attributed).size(), 1u);
  const N label = LNode{"loop", here};
  EXPECT_EQ(nodeLab(label), "loop");
  EXPECT_EQ(nodeLab(instr), std::nullopt);
  EXPECT_EQ(nodeInstr(label), std::nullopt);
  // nodeInstr looks only at which kind the node holds and finds no instruction here. nodeContext
  // is stricter and throws for an attribute on anything but an INode.
  EXPECT_EQ(nodeInstr(aNode(IAttr::IA_Cond, label)), std::nullopt);
  EXPECT_THROW(nodeContext(aNode(IAttr::IA_Cond, label)), MyException);
  EXPECT_EQ(nodePosition(N{CNode{"COPY header", RpnContext{}}}), (Pos<>{"", 0, 1}));
}

TEST(Node, TheInstructionInPlaceIsTheOneTheNodeHolds) {
  const N attributed = aNode(IAttr::IA_Cond, instr);
  const N label = LNode{"loop", here};
  // Addresses are compared, not contents, so returning a pointer to a copy would fail. The
  // attributed node is a separate object, hence its own expected address below.
  EXPECT_EQ(nodeInstrIn(instr), &std::get<INode<Instr>>(instr).instr);
  EXPECT_EQ(nodeInstrIn(attributed),
            &std::get<INode<Instr>>(attributed).instr);
  EXPECT_EQ(nodeInstrIn(label), nullptr);
  EXPECT_EQ(nodeInstrIn(aNode(IAttr::IA_Cond, label)), nullptr);
}

TEST(OpCode, SizesFollowTheKindOfItem) {
  EXPECT_EQ(size(8, words({1, 2, 3})), 400u);
  EXPECT_EQ(size(8, wrapped(words({1, 2, 3}))), 400u);
  // The words of the elements are added up without the scaling functions: 1 + 1 + 2 = 4, the
  // wrapped element counting by what it wraps.
  const Op data = Data<Instr>{8, {words({1}), words({2}), wrapped(words({3, 4}))}, instr};
  EXPECT_EQ(size(8, data), 4u);
  // Each 16-bit word fills 16 / 8 = 2 units, so three words take 6.
  const Op wide = Data<Instr>{16, {words({1}), words({2}), words({3})}, instr};
  EXPECT_EQ(size(8, wide), 6u);
  // Neither 12 nor 4 is a multiple of 8. A data size of 0 has to be refused before the remainder
  // is taken, which would otherwise divide by zero.
  EXPECT_THROW(size(8, Op{Data<Instr>{12, {words({1})}, instr}}), MyException);
  EXPECT_THROW(size(8, Op{Data<Instr>{4, {words({1})}, instr}}), MyException);
  EXPECT_THROW(size(0, Op{Data<Instr>{4, {words({1})}, instr}}), MyException);
  // The element size matches here, so the throw comes from counting words: an element must unwrap
  // to an OpWords.
  EXPECT_THROW(size(8, Op{Data<Instr>{8, {Op{MacroEnd<Instr>{instr}}}, instr}}), MyException);
  EXPECT_EQ(size(8, Op{SpaceNode<Instr>{10, instr}}), 10u);
  EXPECT_EQ(size(8, Op{MacroStart<Instr>{instr}}), 0u);
}

TEST(OpCode, AlternativesTakeStorageWithoutWords) {
  // The encoding in use has one word, but opCodes and sizeofOpCodes look only through
  // RelocationNode and not into a choice. They give no words and size 0, although opcodeNode and
  // storageNode accept the item.
  const Op alt = AltNode<Instr>{AltChoice<Instr>{std::make_shared<const Op>(words({1})), v(0), {}, 0}, instr};
  EXPECT_TRUE(opcodeNode(alt));
  EXPECT_TRUE(storageNode(alt));
  EXPECT_TRUE(opCodes(alt).empty());
  EXPECT_EQ(size(8, alt), 0u);
  const Op space = SpaceNode<Instr>{4, instr};
  EXPECT_FALSE(opcodeNode(space));
  EXPECT_TRUE(storageNode(space));
  EXPECT_FALSE(storageNode(Op{SectionStart<Instr>{Unplaced{}, instr}}));
  EXPECT_THROW(opCodeOrData(space), MyException);
  // The producer is not run by these queries. There is no node to return before it runs, so sNode
  // throws, and does so through a wrapper too because it recurses into the inner opcode.
  const Op early = AltNodeEarly<Instr>{[](const ExprReducer&, const Expr&) { return words({}); }};
  EXPECT_THROW(sNode(early), MyException);
  EXPECT_THROW(sNode(wrapped(early)), MyException);
  EXPECT_TRUE(opcodeNode(early));
}

TEST(OpCode, DataWordsComeInElementOrder) {
  const Op data = Data<Instr>{8, {words({1}), wrapped(words({2, 3}))}, instr};
  std::vector<std::int64_t> values;
  for (const Expr& e : opCodes(data))
    values.push_back(valueOf(e));
  EXPECT_EQ(values, (std::vector<std::int64_t>{1, 2, 3}));
  // Only the outer wrapper is removed; the Data comes back whole, with its wrapped element inside.
  EXPECT_TRUE(std::holds_alternative<Data<Instr>>(opCodeOrData(wrapped(data))));
}

TEST(OpCode, RelocationNodeWithoutRelocationsIsTheOpcodeItself) {
  // The expression v(1) is dropped along with the wrapper when there is nothing to relocate.
  EXPECT_TRUE(std::holds_alternative<OpWords<Instr>>(relocationNode<Instr>(v(1), {}, words({1}))));
  // The function receives the whole relocation and its result takes that relocation's place, so it
  // starts from a copy to keep the other fields.
  const Expr pending = expr::ToBeExpression{[](const RelocationExpr& r) {
    RelocationExpr resolved = r;
    resolved.relExpr = v(42);
    return resolved;
  }};
  const Op op =
      relocationNode<Instr>(std::nullopt, {relocation(pending), relocation(v(7))}, words({1}));
  const auto& node = std::get<RelocationNode<Instr>>(op);
  EXPECT_EQ(valueOf(node.relocations[0].relExpr), 42);
  EXPECT_EQ(valueOf(node.relocations[1].relExpr), 7);
}

TEST(OpCode, ReduceAppliesTheFunctionToEveryHeldExpression) {
  const auto twice = [](const Expr& e) { return v(valueOf(e) * 2); };
  // Each place holds a different value, so a skipped or repeated call shows: 5 becomes 10, 3
  // becomes 6, and the words 1 and 2 become 2 and 4.
  const Op op =
      relocationNode<Instr>(v(5), {relocation(v(3))}, Op{Data<Instr>{8, {words({1, 2})}, instr}});
  const Op reduced = reduceOpCodeExprs(twice, op);
  const auto& node = std::get<RelocationNode<Instr>>(reduced);
  EXPECT_EQ(valueOf(*node.expr), 10);
  EXPECT_EQ(valueOf(node.relocations[0].relExpr), 6);
  std::vector<std::int64_t> values;
  for (const Expr& e : opCodes(reduced))
    values.push_back(valueOf(e));
  EXPECT_EQ(values, (std::vector<std::int64_t>{2, 4}));
  const Op shadow = ShadowNode<Instr>{expr::FragmentID{3}, v(4), instr};
  EXPECT_EQ(valueOf(std::get<ShadowNode<Instr>>(reduceOpCodeExprs(twice, shadow)).expr), 8);
  // The size is a plain number and not an expression, so it stays 4.
  const Op space = SpaceNode<Instr>{4, instr};
  EXPECT_EQ(std::get<SpaceNode<Instr>>(reduceOpCodeExprs(twice, space)).size, 4u);
}

// Every item of every section is as large as its largest kind: the
// assembler's items stay at a node and two words' room, and its nodes at an
// instruction and a context with one tag.
TEST(OpCode, TheAssemblersItemsKeepTheirSize) {
  using AsmInstr = target::nut::AsmInstrNut;
  // The 8 bytes have to cover the variant's tag and the attribute together, which works only while
  // the attribute fits in the tail padding.
  EXPECT_LE(sizeof(Node<AsmInstr>), sizeof(AsmInstr) + sizeof(Context) + 8);
  EXPECT_LE(sizeof(OpCode<AsmInstr>), sizeof(Node<AsmInstr>) + 32);
  // The bounds above grow with the instruction and the context; this fixed one catches growth in
  // those as well.
  EXPECT_LE(sizeof(OpCode<AsmInstr>), 88u);
}

} // namespace
} // namespace node_test
} // namespace vornale::translator::assembler
