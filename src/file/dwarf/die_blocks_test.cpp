/*
 * Checks the block layouts against literal bytes, along with the failure texts of short or
 * out-of-range blocks. The later tests cover the choice of reference form, the refusal of entry
 * references in expressions, the word readers per byte order, the entry graph and the line-number
 * state. Read failures are compared through failureOf; fatal and internal errors arrive as
 * MyException and are caught in the tests themselves.
 */
#include "file/dwarf/die_blocks.hpp"

#include "common/exception.hpp"
#include "common/symbol.hpp"
#include "file/dwarf/die_graph.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/line_number_types.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vornale::file::dwarf {
namespace {

using common::options::Qualifier;
// Built byte by byte so that zeros inside the list are kept; each value is cut to its low 8 bits.
std::string bytes(std::initializer_list<unsigned> b) {
  std::string s;
  for (const auto v : b)
    s.push_back(static_cast<char>(v));
  return s;
}

// Only ByteReadFailure is turned into text; an unrelated exception type escapes and fails the
// calling test.
template <typename F> std::string failureOf(F f) {
  try {
    f();
  } catch (const common::ByteReadFailure& e) {
    return e.what();
  }
  return "no failure";
}

TEST(VendorBlocks, OffsetListIsEightLittleEndianBytesEach) {
  EXPECT_EQ(offsetListBlock({1, 0x1234}),
            bytes({1, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(offsetListFromBlock(bytes({1, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9})),
            (std::vector<std::uint64_t>{1}));
  EXPECT_TRUE(offsetListFromBlock(bytes({1, 2, 3, 4, 5, 6, 7})).empty());
}

TEST(VendorBlocks, QualifierListCountsAndPositions) {
  // The leading 3 is the count and the rest are positions; 0x1D is 29, the last one, so 0x1E below
  // is the first to be refused.
  EXPECT_EQ(qualifierListBlock({Qualifier::Const, Qualifier::Volatile, Qualifier::MacFunction}),
            bytes({3, 0, 2, 0x1D}));
  EXPECT_EQ(qualifierListBlock({}), bytes({0}));
  // The trailing 0xFF would start an unfinished LEB128 number if it were read, so success shows
  // that reading stops at the count.
  EXPECT_EQ(qualifierListFromBlock(bytes({1, 5, 0xFF})), (std::vector<Qualifier>{Qualifier::Near}));
  EXPECT_TRUE(qualifierListFromBlock(bytes({0, 7})).empty());
  EXPECT_EQ(failureOf([] { qualifierListFromBlock(bytes({2, 0})); }), "not enough bytes");
  EXPECT_EQ(failureOf([] {
              qualifierListFromBlock(bytes({1, 0x1E}));
            }),
            "toEnum{Qualifier}: tag (30) is outside of enumeration's range (0,29)");
}

TEST(VendorBlocks, RuntimeAttributeAndRequirementLists) {
  const auto attrs = rtAttrListFromBlock(bytes({1, 0x61, 0, 0x62, 0}));
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(attrs[0].rtName.text(), "a");
  EXPECT_EQ(attrs[0].rtValue, "b");
  EXPECT_TRUE(rtAttrListFromBlock(bytes({0})).empty());
  // 0x81 0 is the number 1 in two LEB128 bytes, the high bit marking a continuation; the two zeros
  // left are an empty name and an empty value.
  EXPECT_EQ(rtAttrListFromBlock(bytes({0x81, 0, 0, 0})).size(), 1u);
  EXPECT_EQ(failureOf([] { rtAttrListFromBlock(bytes({1, 0x61})); }), "not enough bytes");
  EXPECT_EQ(requiresListFromBlock(bytes({2, 0x61, 0, 0x62, 0x63, 0})),
            (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(requiresListFromBlock(bytes({1, 0x61, 0, 0xFF, 0xFF})),
            (std::vector<std::string>{"a"}));
  EXPECT_EQ(failureOf([] { requiresListFromBlock(bytes({2, 0x61, 0})); }), "not enough bytes");
  EXPECT_EQ(requiresListFromBlock(bytes({1, 0xFF, 0})), (std::vector<std::string>{"\uFFFD"}));
  EXPECT_EQ(rtAttrListBlock({{common::intern("a"), "b"}}), bytes({1, 0x61, 0, 0x62, 0}));
}

TEST(VendorBlocks, NulInsideARuntimeAttributeIsRefused) {
  // The length of 3 is given because the constructor from a bare literal would stop at the NUL.
  EXPECT_THROW(rtAttrListBlock({{common::intern("a"), std::string("x\0y", 3)}}),
               common::MyException);
}

TEST(VendorBlocks, FormattersUsed) {
  // The lengths 7 and 6 take in each literal's closing 0x00, which serves as the terminator in the
  // block.
  const auto block =
      bytes({2}) + std::string("printf", 7) + bytes({3}) + std::string("scanf", 6) + bytes({6});
  EXPECT_EQ(formattersUsedFromBlock(block),
            (FormattersUsed{{"printf", Formatter::PrintFloat}, {"scanf", Formatter::ReadFloat}}));
  EXPECT_EQ(formattersUsedBlock(formattersUsedFromBlock(block)), block);
  EXPECT_EQ(failureOf([] {
              formattersUsedFromBlock(bytes({2}) + std::string("printf", 7) + bytes({0}));
            }),
            "formatters-used block, byte 9: not enough bytes");
}

TEST(ReferenceForms, SmallestFormThatHoldsTheValue) {
  // Values on either side of each limit: 0xFF is the last for one byte, 0x100 the first for two.
  const std::pair<std::uint64_t, unsigned> cases[] = {
      {0, 1}, {0xFF, 1}, {0x100, 2}, {0xFFFF, 2}, {0x10000, 4}, {0xFFFFFFFF, 4}, {0x100000000, 8}};
  for (const auto& [v, width] : cases)
    EXPECT_EQ(referenceFormFor(v).width, width) << v;
  EXPECT_EQ(referenceFormFor(0x1234).form, DW_FORM::DW_FORM_ref2);
}

TEST(ReferenceForms, ExpressionsWithReferencesAreRefused) {
  using E = XDwarfExpr<std::uint64_t>;
  const E plain = DwarfExpr<std::uint64_t>({op<std::uint64_t>(OpKind::DW_OP_lit1)});
  EXPECT_EQ(withoutRefsToDIE<RefDIE>(common::BitSize{32}, plain).ops.size(), 1u);
  // The operand of this call names an entry, so the expression holds a reference where plain has
  // none.
  const E call =
      DwarfExpr<std::uint64_t>({op<std::uint64_t>(OpKind::DW_OP_call4, OpRef<std::uint64_t>{5})});
  try {
    withoutRefsToDIE<RefDIE>(common::BitSize{32}, call);
    ADD_FAILURE();
  } catch (const common::MyException& e) {
    EXPECT_EQ(common::show(e), "internal error: DIE reference(s) where not allowed");
  }
  try {
    noEncoderFor(DW_AT::DW_AT_name, DW_FORM::DW_FORM_strx1);
  } catch (const common::MyException& e) {
    EXPECT_EQ(common::show(e), "internal error: no encoder for (DW_AT_name,DW_FORM_strx1)");
  }
}

TEST(Decoders, ReadInTheTargetByteOrder) {
  using translator::clang::Endian;
  // The readers view their input: each input outlives its reader.
  const auto le = newDecoders(Endian::LittleEndian);
  const std::string bytes1 = bytes({0x34, 0x12});
  common::ByteReader in1(bytes1);
  EXPECT_EQ(le.getWord16(in1), 0x1234u);
  const std::string bytes2 = bytes({1, 0, 0, 0, 0, 0, 0, 0x80});
  common::ByteReader in2(bytes2);
  EXPECT_EQ(le.getWord64(in2), 0x8000000000000001u);
  const auto be = newDecoders(Endian::BigEndian);
  const std::string bytes3 = bytes({0x12, 0x34, 0x56, 0x78});
  common::ByteReader in3(bytes3);
  EXPECT_EQ(be.getWord32(in3), 0x12345678u);
  const std::string bytes4 = bytes({1, 2, 3});
  common::ByteReader in4(bytes4);
  EXPECT_EQ(failureOf([&] { le.getWord32(in4); }), "not enough bytes");
  // Making decoders for this order succeeds; the error comes when a word is read.
  const auto pdp = newDecoders(Endian::PDPEndian);
  const std::string bytes5 = bytes({1, 2});
  common::ByteReader in5(bytes5);
  EXPECT_THROW(pdp.getWord16(in5), common::MyException);
}

TEST(DieGraph, NeighboursRemovalAndEnclosingEntries) {
  // The tree is 1 over 2 and 3, and 2 over 4. Nodes and edges go in out of order, so the ascending
  // children below do not merely repeat the insertion order.
  DIEGraph g;
  g.insertNode(3, emptyLexicalBlock<RefDIE>());
  g.insertNode(1, emptyCompileUnit<RefDIE>());
  g.insertNode(2, emptySubProgram<RefDIE>());
  g.insertNode(4, emptyVariable<RefDIE>());
  g.insertEdge(1, 3, EdgeKind::Child);
  g.insertEdge(1, 2, EdgeKind::Child);
  g.insertEdge(2, 4, EdgeKind::Child);
  EXPECT_EQ(childrenOf(1, g), (std::vector<common::Node>{2, 3}));
  EXPECT_EQ(parentsTo(3, g), (std::vector<common::Node>{1}));
  EXPECT_TRUE(parentsTo(1, g).empty());
  EXPECT_TRUE(childrenOf(7, g).empty());
  EXPECT_FALSE(dieNode(7, g));
  // The search climbs from node 4 through 2 to 1. Node 4 is itself a variable, yet the last search
  // finds nothing, so the starting node is not counted.
  EXPECT_EQ(matchParentKind(DW_Tag(DW_Tag::DW_TAG_subprogram), 4, g).at(0).first, 2);
  EXPECT_EQ(matchParentKind(DW_Tag(DW_Tag::DW_TAG_compile_unit), 4, g).at(0).first, 1);
  EXPECT_TRUE(matchParentKind(DW_Tag(DW_Tag::DW_TAG_variable), 4, g).empty());

  // Entries come out children first: 4 before 2, and 1 last. The graph passed in stays as it was,
  // which the second removal relies on.
  const auto [removed, rest] = delNodeTree(true, 1, g);
  std::vector<common::Node> order;
  for (const auto& r : removed)
    order.push_back(r.first);
  EXPECT_EQ(order, (std::vector<common::Node>{4, 2, 3, 1}));
  EXPECT_TRUE(rest.isEmpty());
  const auto [kept, rest2] = delNodeTree(false, 1, g);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_TRUE(rest2.contains(1));
  EXPECT_EQ(rest2.size(), 1u);
  EXPECT_TRUE(delNodeTree(true, 9, g).first.empty());
  const auto [one, n] = singletonGr<EdgeKind>(emptyBaseType<RefDIE>());
  EXPECT_EQ(n, 1);
  EXPECT_EQ(one.size(), 1u);
}

TEST(LineNumberModel, InitialStateAndOperationAdvance) {
  const auto s = newLNState<std::uint64_t>(0x1000, true);
  EXPECT_EQ(smAddress(s), 0x1000u);
  EXPECT_EQ(smFile(s), FileNo{1});
  EXPECT_EQ(smLine(s), 1);
  EXPECT_EQ(smIAttr(s), translator::IAttr::IA_Empty);
  const auto t = smLine(s, 7);
  EXPECT_EQ(smLine(t), 7);
  EXPECT_EQ(smColumn(t), 0);
  // Base, line range and expected advance, which is (255 - base) / range rounded down: (255 - 13)
  // / 14 = 242 / 14 gives 17, and a base of 255 gives 0.
  const std::tuple<std::uint8_t, std::uint8_t, std::uint64_t> cases[] = {
      {13, 14, 17}, {13, 30, 8}, {10, 12, 20}, {1, 1, 254}, {255, 5, 0}};
  for (const auto& [base, range, advance] : cases) {
    Header h;
    h.hdOpCodeBase = base;
    h.hdLineRange = range;
    EXPECT_EQ(opAdvanceOp255(h), advance);
  }
  EXPECT_THROW(opAdvanceOp255(Header{}), std::domain_error);
  EXPECT_EQ(setIAttr, 0x85);
}

} // namespace
} // namespace vornale::file::dwarf
