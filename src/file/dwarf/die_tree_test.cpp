/*
 * Checks the path of an entry from record to bytes and back, stage by stage and then as a whole.
 * encodeOne and encodeTree produce records whose writer and key stay open until offsets are known;
 * bytesOf closes them with offsets the test picks, while writeUnit takes them from bindOffsetsDIE.
 * readAbbrevs, decodeOne and decodeBodyOf run the readers over hex text and hand back either a
 * value or the failure text. The round trip joins both halves, so a mismatch there with the
 * earlier tests passing points at how the stages fit together.
 */
#include "file/dwarf/die_tree.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/tool.hpp"
#include "file/dwarf/assembler.hpp"
#include "file/dwarf/die_encode.hpp"
#include "file/dwarf/die_layout.hpp"
#include "file/dwarf/die_test_samples.hpp"
#include "file/dwarf/test_hex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::file::dwarf {
namespace {

using test_bytes::hex;
using test_bytes::unhex;
using test_samples::Builder;
using translator::clang::Endian;
using A = DW_AT;
using F = DW_FORM;
using T = DW_Tag;
using State = Builder;
using Entry = XDIE<RefDIE>;
using KV = std::pair<std::string, std::string>;

const common::BitSize dwarf32{32};
// Gives the encoders a way to turn an action into bytes while they are still measuring. Each call
// starts from an empty builder, so nothing leaks from one action into the next.
const ByteRunner<State> runner = [](const Action<State>& a) { return test_samples::runBuilder(a); };

EncodeActions<State> encodeOne(const Entry& die, bool hasChildren = false,
                               bool hasDebugAddr = true) {
  // Each entry is encoded as node 7. Tests that look at encodeNode, or that lay the record out
  // beside others, depend on this number.
  return encodeDIE<State>(dwarf32, standardEncoders<State>(hasDebugAddr), runner, 7, hasChildren,
                          die);
}

// The entry's value bytes and abbreviation key under the offsets.
std::pair<std::string, std::string> bytesOf(const EncodeActions<State>& e,
                                            const NodeOffsets& offsets) {
  // The writer and the key come from one call with the same offsets, because the form of a
  // reference in the key has to match the width the writer uses.
  auto [writer, key] = e.encodeValueAbbrevs(offsets);
  return {hex(test_samples::runBuilder(writer)), hex(key)};
}

// Places every node at the same offset, which is enough while a test looks at one record and does
// no layout.
const NodeOffsets atOffset(std::uint64_t o) {
  return [o](common::Node) { return o; };
}

// Runs the action and gives the text of the internal error, or "no error" when it returns
// normally. An exception of another type passes through and fails the test.
std::string internalErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const common::MyException& e) {
    return common::show(e);
  }
  return "no error";
}

// ---------------------------------------------------------------------------
// Entry encoding

TEST(EncodeDIE, BaseTypeKeyValuesAndSize) {
  DIE_BaseType t{};
  t._type_name = "int";
  t._type_byte_size = 2;
  const auto e = encodeOne(t);
  // The name takes four bytes with its closing zero and the size one, hence 5 below. The key holds
  // the tag, the children byte and the attribute and form pairs, without the two zeros that end a
  // declaration; writeUnit adds those.
  EXPECT_EQ(bytesOf(e, atOffset(0)), KV("69 6e 74 00 02", "24 00 03 08 0b 0f"));
  EXPECT_EQ(e.encodeSize, 5u);
  EXPECT_EQ(e.encodeNode, 7);
  EXPECT_TRUE(e.encodeRefs.empty());
}

TEST(EncodeDIE, EntriesWithoutAttributesGiveTheTagAndChildrenByteOnly) {
  for (const Entry& die : {Entry{DIE_BaseType{}}, Entry{DIE_UnspecifiedParameters{}},
                           Entry{DIE_Fragments{}}, emptySubrangeType<RefDIE>()}) {
    const auto e = encodeOne(die, true);
    EXPECT_EQ(e.encodeSize, 0u);
    EXPECT_TRUE(e.encodeRefs.empty());
    EXPECT_TRUE(e.encodeExprRefs.empty());
    const auto [values, key] = bytesOf(e, atOffset(0));
    EXPECT_EQ(values, "");
    // The tag is a ULEB128 number and may take several bytes, so the expected key is computed for
    // each entry. The final 01 comes from passing true for hasChildren.
    EXPECT_EQ(key, hex(uleb128Bytes(common::integerFromInt64(dieTag(die).code())) + "\x01"));
  }
}

TEST(EncodeDIE, ReferenceFormsFollowTheTargetOffset) {
  DIE_PointerType<RefDIE> p{};
  p._pointer_ref_type = RefDIE{3};
  const auto e = encodeOne(p);
  // The reference is missing from the size because its width is not known yet. encodeRefs names
  // the target so that bindOffsetsDIE can add the width later.
  EXPECT_EQ(e.encodeSize, 0u);
  EXPECT_EQ(e.encodeRefs, std::vector<common::Node>{3});
  // 0xFF is the last offset that fits one byte. One more moves to two bytes, 0x10000 needs four
  // and 0x100000000 eight, and the last byte of the key changes with each step.
  EXPECT_EQ(bytesOf(e, atOffset(0xFF)), KV("ff", "0f 00 49 11"));
  EXPECT_EQ(bytesOf(e, atOffset(0x100)), KV("00 01", "0f 00 49 12"));
  EXPECT_EQ(bytesOf(e, atOffset(0x10000)), KV("00 00 01 00", "0f 00 49 13"));
  EXPECT_EQ(bytesOf(e, atOffset(0x100000000)), KV("00 00 00 00 01 00 00 00", "0f 00 49 14"));
}

TEST(EncodeDIE, TwoReferencesToOneEntryAreEachRecordedAndWritten) {
  auto v = std::get<DIE_Variable<RefDIE>>(emptyVariable<RefDIE>());
  v._variable_type = RefDIE{4};
  v._variable_specification = RefDIE{4};
  const auto e = encodeOne(v);
  // The target is listed once per reference and not once per node. With a single 4 the layout
  // would count one byte where two are written.
  EXPECT_EQ(e.encodeRefs, (std::vector<common::Node>{4, 4}));
  EXPECT_EQ(bytesOf(e, atOffset(0x20)), KV("20 20", "34 00 49 11 47 11"));
}

TEST(EncodeDIE, VendorAndNumberForms) {
  DIE_BaseType t{};
  t._type_endianity = translator::clang::Endian::BigEndian;
  t._type_bit_size = 64;
  // The bit size is written as signed LEB128. A lone 0x40 would read back as -64, so 64 takes the
  // two bytes c0 00.
  EXPECT_EQ(bytesOf(encodeOne(t), atOffset(0)).first, "02 c0 00");

  DIE_Fragment f{};
  f._fs_section = elf::SectionIndexInitializer{5};
  f._fs_noinit = true;
  const auto fe = encodeOne(f);
  EXPECT_EQ(bytesOf(fe, atOffset(0)), KV("f3 ff 03 01", "d1 a0 01 00 82 41 0f 87 41 19"));
  // Three bytes for the section number and one for the flag.
  EXPECT_EQ(fe.encodeSize, 4u);

  const auto flp = encodeOne(DIE_FragmentLineProgram{std::vector<std::uint64_t>{1, 2}});
  // One length byte holding 16, then two numbers of eight bytes each in little-endian order.
  EXPECT_EQ(flp.encodeSize, 17u);
  EXPECT_EQ(bytesOf(flp, atOffset(0)).first, "10 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00");
  // A list that is present but empty still produces a value, unlike an absent field, which writes
  // nothing.
  EXPECT_EQ(bytesOf(encodeOne(DIE_Requires{std::vector<std::string>{}}), atOffset(0)).first,
            "01 00");

  auto r = std::get<DIE_Record<RefDIE>>(emptyRecordDIE<RefDIE>(RecordKind::StructKind));
  r._record_calling_convention = CallingConvention(CallingConvention::DW_CC_pass_by_value);
  EXPECT_EQ(bytesOf(encodeOne(r), atOffset(0)), KV("05", "13 00 36 0f"));
}

// The third argument of encodeOne says whether there is an address section. Without one the
// attribute disappears from the values and from the key together, so a reader of the key never
// expects bytes that were not written.
TEST(EncodeDIE, SectionOffsetsNeedTheAddressSection) {
  DIE_CompileUnit<RefDIE> cu{};
  cu._cu_addr_base = 0x10;
  const auto without = encodeOne(cu, false, false);
  EXPECT_EQ(bytesOf(without, atOffset(0)), KV("", "11 00"));
  EXPECT_EQ(without.encodeSize, 0u);
  const auto with = encodeOne(cu, false, true);
  EXPECT_EQ(bytesOf(with, atOffset(0)), KV("10 00 00 00", "11 00 73 17"));
  EXPECT_EQ(with.encodeSize, 4u);
}

TEST(EncodeDIE, LocationsAsListIndexOrExpression) {
  auto v = std::get<DIE_Variable<RefDIE>>(emptyVariable<RefDIE>());
  v._variable_location = LocationList{LocationListIndex{5}};
  const auto list = encodeOne(v);
  // A list is written as its index alone. It names no entry, so there are no expression references
  // to record.
  EXPECT_EQ(bytesOf(list, atOffset(0)), KV("05", "34 00 02 22"));
  EXPECT_TRUE(list.encodeExprRefs.empty());

  v._variable_location = LocationExpr<RefDIE>{test_samples::exprWithRef(RefDIE{9})};
  const auto expr = encodeOne(v);
  EXPECT_EQ(bytesOf(expr, atOffset(0x30)), KV("06 99 30 00 00 00 9c", "34 00 02 18"));
  // The bytes start with the length 06, but the size counts only the six bytes of the expression.
  // The length prefix is charged during layout, as LongExpressionsAreChargedTheirRealPrefix shows.
  EXPECT_EQ(expr.encodeSize, 6u);
  ASSERT_EQ(expr.encodeExprRefs.size(), 1u);
  EXPECT_EQ(expr.encodeExprRefs.at(2), (ExprRefList{{4, 9}}));
}

// An unsigned constant is not accepted for a variable or an enumerator, and DIE_NoDIE has no
// encoding. The error comes from encodeDIE itself, since the returned writer is never run here.
TEST(EncodeDIE, FailuresAreInternalErrors) {
  auto v = std::get<DIE_Variable<RefDIE>>(emptyVariable<RefDIE>());
  v._variable_const_value = DW_Value<RefDIE>{DW_Value_UInt{1}};
  EXPECT_NE(internalErrorOf([&] { encodeOne(v); }), "no error");
  DIE_Enumerator<RefDIE> en{};
  en._enumerator_const_value = DW_Value<RefDIE>{DW_Value_UInt{1}};
  EXPECT_NE(internalErrorOf([&] { encodeOne(en); }), "no error");
  EXPECT_NE(internalErrorOf([] { encodeOne(DIE_NoDIE{}); }), "no error");
}

// ---------------------------------------------------------------------------
// Abbreviations and layout

TEST(AbbrevRegistry, NewKeysTakeTheNextCodeAndKnownKeysKeepTheirs) {
  // The first key gets code 1 and the second code 2. Adding "b" again returns the registry
  // unchanged; the map merely lists "a" first because it sorts by key.
  auto r = addAbbreviation("b", {});
  r = addAbbreviation("a", std::move(r));
  r = addAbbreviation("b", std::move(r));
  EXPECT_EQ(r, (AbbrevRegistry{{"a", 2}, {"b", 1}}));
}

// An entry with a fixed key, size and references.
EncodeActions<State> fixedEntry(common::Node node, std::string key, std::uint64_t size,
                                std::vector<common::Node> refs = {}) {
  EncodeActions<State> e;
  e.encodeNode = node;
  e.encodeSize = size;
  e.encodeRefs = std::move(refs);
  // The key grows by one character per reference, holding its width, so it changes with the
  // offsets as a real key does. The writer stays empty because layout works from sizes and keys.
  // The references are copied from the record, since the parameter has already been moved from.
  e.encodeValueAbbrevs = [key, refs = e.encodeRefs](const NodeOffsets& offsets) {
    std::string k = key;
    for (const auto r : refs)
      k += static_cast<char>(refWidth(offsets(r)));
    return std::pair<Action<State>, common::Bytes>{[](State&) {}, k};
  };
  return e;
}

TEST(BindOffsets, CodesGoFromTheLastEntryBackwards) {
  const std::vector<EncodeActions<State>> entries = {fixedEntry(1, "A", 1), fixedEntry(2, "B", 1),
                                                     fixedEntry(3, "A", 1), fixedEntry(4, "C", 1)};
  // Going backwards, C gets 1, the A of node 3 gets 2 and B gets 3; the A of node 1 is known by
  // then. Each entry takes one code byte and one value byte, so four entries from 11 end at 19 and
  // node 3 starts at 11 + 4 = 15.
  const auto bound = bindOffsetsDIE<State>(11, {}, entries);
  EXPECT_EQ(bound.registry, (AbbrevRegistry{{"A", 2}, {"B", 3}, {"C", 1}}));
  EXPECT_EQ(bound.end, 19u);
  EXPECT_EQ(bound.offsets(3), 15u);
}

// With nothing to lay out, the end is the start and the registry passes through unchanged. Asking
// for the offset of a node that was not laid out is an internal error.
TEST(BindOffsets, EmptyListKeepsStartAndRegistry) {
  const auto bound = bindOffsetsDIE<State>(10, {{"x", 1}}, {});
  EXPECT_EQ(bound.end, 10u);
  EXPECT_EQ(bound.registry, (AbbrevRegistry{{"x", 1}}));
  EXPECT_EQ(internalErrorOf([&] { bound.offsets(1); }),
            "internal error: bindOffsetsDIE: Just offset");
}

TEST(BindOffsets, AReferenceThatCrossesTheOneByteLimitWidens) {
  // Entry 1 refers to entry 3, which starts at 0xFE before the codes and
  // reference widths are counted, and at 0x101 after them.
  const std::vector<EncodeActions<State>> entries = {
      fixedEntry(1, "R", 10, {3}), fixedEntry(2, "P", 0xFE - 10), fixedEntry(3, "T", 1)};
  // With a one-byte reference, entry 3 would start at 0xFE + 2 codes + 1 = 0x101, which no longer
  // fits one byte. The reference widens to two and pushes entry 3 on to 0x102, so the width and
  // the offset have to be settled together.
  const auto bound = bindOffsetsDIE<State>(0, {}, entries);
  EXPECT_EQ(bound.offsets(2), 10u + 2 + 1);
  EXPECT_EQ(bound.offsets(3), 0xFEu + 2 + 1 + 1);
  EXPECT_EQ(bound.end, bound.offsets(3) + 2);
  EXPECT_EQ(bound.registry.size(), 3u);
}

TEST(BindOffsets, CodesOf128AndMoreTakeTwoBytes) {
  std::vector<EncodeActions<State>> entries;
  for (int i = 0; i < 130; ++i)
    entries.push_back(fixedEntry(i, "k" + std::to_string(i), 1));
  // All 130 keys differ and codes are handed out from the last entry, so k129 gets 1 and k0 gets
  // 130.
  const auto bound = bindOffsetsDIE<State>(0, {}, entries);
  // Codes 1 to 127 take one byte, codes 128 to 130 (the first three
  // entries) two.
  EXPECT_EQ(bound.registry.at("k0"), 130);
  // Entry 0 takes two bytes for its code and one for its value. The end adds 130 value bytes, 127
  // short codes and three long ones, which makes 263.
  EXPECT_EQ(bound.offsets(1), 3u);
  EXPECT_EQ(bound.end, 130u + 127 + 3 * 2);
}

TEST(BindOffsets, RepeatedReferencesAreEachCharged) {
  const std::vector<EncodeActions<State>> entries = {fixedEntry(1, "R", 0, {2, 2}),
                                                     fixedEntry(2, "T", 0)};
  // One code byte and two one-byte references put node 2 at 3; counting the target only once would
  // put it at 2.
  EXPECT_EQ(bindOffsetsDIE<State>(0, {}, entries).offsets(2), 3u);
}

// Node 9 has no record in the list, so the width of a reference to it cannot be worked out and the
// layout stops.
TEST(BindOffsets, ReferencesToNodesOutsideTheUnitFail) {
  const std::vector<EncodeActions<State>> entries = {fixedEntry(1, "R", 0, {9})};
  EXPECT_EQ(internalErrorOf([&] { bindOffsetsDIE<State>(0, {}, entries); }),
            "internal error: bindOffsetsDIE: Just refOffset");
}

TEST(BindOffsets, LongExpressionsAreChargedTheirRealPrefix) {
  // An expression of 200 bytes takes a two-byte length prefix.
  auto v = std::get<DIE_Variable<RefDIE>>(emptyVariable<RefDIE>());
  // Each of these operations is a single byte, so the expression is 200 bytes long. That is above
  // 127, the largest length that fits one ULEB128 byte.
  std::vector<DW_OP<RefDIE>> ops(200, op<RefDIE>(OpKind::DW_OP_nop));
  v._variable_segment = DwarfExpr<RefDIE>(ops);
  const std::vector<EncodeActions<State>> entries = {encodeOne(v), fixedEntry(8, "T", 0)};
  const auto bound = bindOffsetsDIE<State>(0, {}, entries);
  // One byte of code, two of length prefix and 200 of expression put the next entry at 203.
  EXPECT_EQ(bound.offsets(8), 1u + 2 + 200);
}

// ---------------------------------------------------------------------------
// Graph encoding

DIEGraph treeOf(const std::vector<std::pair<common::Node, Entry>>& nodes,
                const std::vector<std::pair<common::Node, common::Node>>& children) {
  // All entries go in before any edge, so the pairs of parent and child may come in any order.
  DIEGraph g;
  for (const auto& [n, e] : nodes)
    g.insertNode(n, e);
  for (const auto& [p, c] : children)
    g.insertEdge(p, c, EdgeKind::Child);
  return g;
}

std::vector<EncodeActions<State>> encodeTree(const DIEGraph& g, common::Node root) {
  return encodeGrDIE<State>(dwarf32, standardEncoders<State>(true), runner, g, root);
}

// Gives each record as node, size and value bytes, in record order. The trailing zero bytes show
// which record carries the null entries.
std::string nodesAndSizes(const std::vector<EncodeActions<State>>& records) {
  std::string out;
  for (const auto& r : records)
    out += std::to_string(r.encodeNode) + ":" + std::to_string(r.encodeSize) + ":" +
           bytesOf(r, atOffset(0)).first + "|";
  return out;
}

TEST(EncodeGrDIE, PreOrderWithTheNullEntriesFoldedIn) {
  const Entry base = DIE_BaseType{};
  // Root 1 with children 5 and 3 (3 first), 3 with the child 9; node 4 is
  // not reached.
  const auto g =
      treeOf({{1, base}, {3, base}, {5, base}, {9, base}, {4, base}}, {{1, 5}, {1, 3}, {3, 9}});
  // Node 9 ends the children of 3 and node 5 ends those of the root, so each carries one zero byte
  // and one more in its size. Node 3 carries none, as its own list ends after 9. The edge to 5 was
  // inserted first, yet 3 is written first.
  const auto records = encodeTree(g, 1);
  EXPECT_EQ(nodesAndSizes(records), "1:0:|3:0:|9:1:00|5:1:00|");
  EXPECT_EQ(bytesOf(records[0], atOffset(0)).second, "24 01");
  // The null entry folded into node 9 leaves its children byte at 00, so it can share an
  // abbreviation with other entries that have no children.
  EXPECT_EQ(bytesOf(records[2], atOffset(0)).second, "24 00");
}

TEST(EncodeGrDIE, AChainEndsWithOneNullPerLevel) {
  const Entry base = DIE_BaseType{};
  // Node 2 is the last child at both levels, so both null entries land on it. A root without
  // children opens no list and gets none.
  EXPECT_EQ(
      nodesAndSizes(encodeTree(treeOf({{0, base}, {1, base}, {2, base}}, {{0, 1}, {1, 2}}), 0)),
      "0:0:|1:0:|2:2:00 00|");
  EXPECT_EQ(nodesAndSizes(encodeTree(treeOf({{0, base}}, {}), 0)), "0:0:|");
}

// The target of the reference edge exists, so the kind of the edge alone causes the first error.
// The second comes from a root that is not in the graph.
TEST(EncodeGrDIE, ReferenceEdgesAndMissingNodesAreInternalErrors) {
  const Entry base = DIE_BaseType{};
  auto g = treeOf({{0, base}, {1, base}}, {});
  g.insertEdge(0, 1, EdgeKind::RefEdge);
  EXPECT_NE(internalErrorOf([&] { encodeTree(g, 0); }), "no error");
  EXPECT_NE(internalErrorOf([&] { encodeTree(g, 7); }), "no error");
}

// ---------------------------------------------------------------------------
// Abbreviation tables

std::expected<std::vector<std::pair<common::Integer, Abbrev>>, std::string>
readAbbrevs(const std::string& h, std::uint64_t* consumed = nullptr) {
  // The bytes are kept in a local variable so that they outlive the reader working on them. The
  // count is stored only when the whole table was read.
  const auto bytes = unhex(h);
  return common::runByteReader(bytes, [&](common::ByteReader& in) {
    auto list = abbrevsList(in);
    if (consumed)
      *consumed = in.bytesRead();
    return list;
  });
}

TEST(AbbrevsList, ReadsDeclarationsUpToTheZeroCode) {
  std::uint64_t consumed = 0;
  // The ff after the closing 00 must stay unread: the count stops at 10 of the 11 bytes.
  const auto got = readAbbrevs("01 11 01 13 0f 03 08 00 00 00 ff", &consumed);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].first, 1);
  EXPECT_EQ((*got)[0].second, (Abbrev{T(T::DW_TAG_compile_unit),
                                      true,
                                      {{A(A::DW_AT_language), F(F::DW_FORM_udata)},
                                       {A(A::DW_AT_name), F(F::DW_FORM_string)}}}));
  EXPECT_EQ(consumed, 10u);
  EXPECT_TRUE(readAbbrevs("00")->empty());
}

TEST(AbbrevsList, UnknownNumbersChildrenBytesAndHalfZeroPairs) {
  // The tag ff 7f is 0x3FFF, which has no name here. A children byte of 02 counts as true. The
  // pair 00 0b has a zero in one half only, so it is kept, and the next pair of zeros ends the
  // list.
  const auto got = readAbbrevs("05 ff 7f 02 00 0b 00 00 00");
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1u);
  const Abbrev& a = (*got)[0].second;
  EXPECT_EQ(a._tag.name(), T::Unknown_DW_TAG);
  EXPECT_TRUE(a._hasChildren);
  ASSERT_EQ(a._attrForms.size(), 1u);
  EXPECT_EQ(a._attrForms[0].first.name(), A::Unknown_DW_AT);
  EXPECT_EQ(a._attrForms[0].second, F(F::DW_FORM_data1));
}

TEST(AbbrevsList, EndingBeforeTheZeroCodeFails) {
  // The inputs stop after nothing, the code, the tag, half a pair and a complete declaration. The
  // last one shows that even a finished declaration needs the 0 code after it.
  for (const auto& h : {"", "01", "01 11", "01 11 01 13", "01 11 01 00 00"})
    EXPECT_EQ(readAbbrevs(h), std::unexpected(std::string("not enough bytes"))) << h;
}

// ---------------------------------------------------------------------------
// Entry decoding

FormContext context(Endian endian = Endian::LittleEndian) {
  return {endian, dwarf32, newDecoders(endian)};
}

std::expected<XDIE<std::uint64_t>, std::string> decodeOne(T::Name tag, const AttrForms& specs,
                                                          const std::string& h,
                                                          Endian endian = Endian::LittleEndian) {
  const auto bytes = unhex(h);
  return common::runByteReader(bytes, [&](common::ByteReader& in) {
    auto e = decodeDIE(context(endian), T(tag), specs, in);
    // Unread bytes count as a failure, so each successful case also proves that the forms consumed
    // exactly the bytes given.
    if (!in.isEmpty())
      common::ByteReader::fail("left over");
    return e;
  });
}

// The encoder writes a byte size as udata, but the decoder also takes data1. The reference is read
// big-endian, so 00 00 01 2c gives 0x12C, and it stays an offset because only decodeBody knows
// about nodes.
TEST(DecodeDIE, WidenedFormsGoThroughTheRowsOfTheirFamily) {
  DIE_BaseType t{};
  t._type_name = "ab";
  t._type_byte_size = 4;
  EXPECT_EQ(decodeOne(T::DW_TAG_base_type,
                      {{A(A::DW_AT_name), F(F::DW_FORM_string)},
                       {A(A::DW_AT_byte_size), F(F::DW_FORM_data1)}},
                      "61 62 00 04"),
            XDIE<std::uint64_t>{t});
  DIE_PointerType<std::uint64_t> p{};
  p._pointer_ref_type = 0x12C;
  EXPECT_EQ(decodeOne(T::DW_TAG_pointer_type, {{A(A::DW_AT_type), F(F::DW_FORM_ref4)}},
                      "00 00 01 2c", Endian::BigEndian),
            XDIE<std::uint64_t>{p});
}

// The first two cases have empty input and still report the pair, so an unsupported form is
// rejected before any value is read.
TEST(DecodeDIE, FailureTexts) {
  EXPECT_EQ(decodeOne(T::DW_TAG_base_type, {{A(A::DW_AT_byte_size), F(F::DW_FORM_data8)}}, ""),
            std::unexpected(std::string(
                "unable to decode (DW_AT_byte_size,DW_FORM_data8) for DW_TAG_base_type")));
  EXPECT_EQ(decodeOne(T::DW_TAG_compile_unit, {{A(A::DW_AT_sibling), F(F::DW_FORM_ref4)}}, ""),
            std::unexpected(std::string(
                "unable to decode (DW_AT_sibling,DW_FORM_ref4) for DW_TAG_compile_unit")));
  EXPECT_EQ(decodeOne(T::DW_TAG_base_type, {{A(A::DW_AT_name), F(F::DW_FORM_string)}}, "61"),
            std::unexpected(std::string("not enough bytes")));
  // A tag the decoder has no record for is an internal error and not a failure value. With an
  // attribute the search for accessors fails first; without one the error comes when the entry
  // itself is built.
  EXPECT_EQ(internalErrorOf([] {
              decodeOne(T::DW_TAG_variant, {{A(A::DW_AT_name), F(F::DW_FORM_string)}}, "00");
            }),
            "internal error: no accessors for DWARF tag: DW_TAG_variant");
  EXPECT_EQ(internalErrorOf([] { decodeOne(T::DW_TAG_variant, {}, ""); }),
            "internal error: no DIE support for DWARF tag: DW_TAG_variant");
}

TEST(DecodeDIE, FlagPresentAndRepeatedAttributes) {
  DIE_CompileUnit<std::uint64_t> cu{};
  cu._cu_use_UTF8 = true;
  // The name appears twice in the input, "a" and then "b", and the later value is the one that
  // stays.
  cu._cu_name = "b";
  EXPECT_EQ(decodeOne(T::DW_TAG_compile_unit,
                      {{A(A::DW_AT_use_UTF8), F(F::DW_FORM_flag_present)},
                       {A(A::DW_AT_name), F(F::DW_FORM_string)},
                       {A(A::DW_AT_name), F(F::DW_FORM_string)}},
                      "00 61 00 62 00"),
            XDIE<std::uint64_t>{cu});
}

// ---------------------------------------------------------------------------
// Body decoding

std::map<std::int64_t, Abbrev> abbrevMap(const std::string& h) {
  // Expects a table that reads without failure and codes that fit 64 signed bits. If a code were
  // declared twice, the first declaration would stay.
  std::map<std::int64_t, Abbrev> out;
  auto list = readAbbrevs(h);
  for (auto& [code, a] : *list)
    out.emplace(*common::toInt64(code), std::move(a));
  return out;
}

using Decoded = std::expected<std::pair<TagIndex, DIEGraph>, std::string>;

// Entry offsets are positions in the hex text plus the base, so with the default the first byte of
// a body is offset 11. The graph and the index are handed on as copies, which lets a test compare
// against its own afterwards.
Decoded decodeBodyOf(const std::map<std::int64_t, Abbrev>& abbrevs, const std::string& h,
                     std::set<std::int64_t> indexed = {}, DIEGraph graph = {}, TagIndex index = {},
                     std::optional<common::Node> parent = std::nullopt, std::int64_t base = 11) {
  const auto bytes = unhex(h);
  return common::runByteReader(bytes, [&](common::ByteReader& in) {
    return decodeBody(
        context(), indexed, abbrevs, [base](std::int64_t p) { return p + base; }, parent, index,
        graph, in);
  });
}

// 1: compile unit with children, no attributes; 2: base type named, no
// children; 3: pointer type with a one-byte reference.
const std::string unitAbbrevs = "01 11 01 00 00 02 24 00 03 08 00 00 03 0f 00 49 11 00 00 00";

TEST(DecodeBody, ChildrenReferencesAndTheTagIndex) {
  // 0: unit; 1: base "a" at position 1 (offset 12); 2: pointer to offset 12.
  const auto got = decodeBodyOf(abbrevMap(unitAbbrevs), "01 02 61 00 03 0c 00", {0x24});
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& [index, g] = *got;
  // The base type's code is the second byte of the body, so its offset is 1 + 11 = 12, the 0c that
  // the pointer holds. The last 00 closes the unit's children, and the body then ends with the
  // input.
  EXPECT_EQ(childrenOf(0, g), (std::vector<common::Node>{1, 2}));
  const auto& p = std::get<DIE_PointerType<RefDIE>>(*g.label(2));
  EXPECT_EQ(resolvedNode(*p._pointer_ref_type), 1);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.at(0x24).size(), 1u);
  EXPECT_TRUE(index.at(0x24).contains(1));
}

// The largest node is 7, so the unit becomes 8 and the base type 9. The 00 between them closes the
// unit's empty list of children and uses up no number, which leaves the base type at the top
// level. An empty body adds nothing to the two nodes.
TEST(DecodeBody, NumbersFollowTheGraphAndNullsTakeNoNumber) {
  DIEGraph g;
  g.insertNode(3, DIE_BaseType{});
  g.insertNode(7, DIE_BaseType{});
  const auto got = decodeBodyOf(abbrevMap(unitAbbrevs), "01 00 02 62 00", {}, g);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_TRUE(got->second.contains(8));
  EXPECT_TRUE(got->second.contains(9));
  EXPECT_TRUE(childrenOf(8, got->second).empty());
  EXPECT_TRUE(parentsTo(9, got->second).empty());
  const auto empty = decodeBodyOf(abbrevMap(unitAbbrevs), "", {}, g);
  EXPECT_EQ(empty->second.size(), 2u);
}

TEST(DecodeBody, ReferencesIntoAnEntryStayUnresolved) {
  // The base type covers offsets 11 to 13, and the pointer names 13, its last byte. Decoding still
  // succeeds; the error comes when the reference is followed.
  const auto got = decodeBodyOf(abbrevMap(unitAbbrevs), "02 61 00 03 0d");
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& p = std::get<DIE_PointerType<RefDIE>>(*got->second.label(1));
  EXPECT_EQ(internalErrorOf([&] { resolvedNode(*p._pointer_ref_type); }),
            "internal error: toRefDIE: no entry at offset 13");
}

TEST(DecodeBody, FailureTexts) {
  EXPECT_EQ(decodeBodyOf(abbrevMap(unitAbbrevs), "2a"),
            std::unexpected(std::string("unable to lookup up abbreviation 42")));
  // The unit has children but no null entry closes them, so the end of the input is a failure.
  EXPECT_EQ(decodeBodyOf(abbrevMap(unitAbbrevs), "01 02 61 00"),
            std::unexpected(std::string("not enough bytes")));
  // The same three bytes would be a complete body without a parent. With one, the top level also
  // needs its closing null entry.
  EXPECT_EQ(decodeBodyOf(abbrevMap(unitAbbrevs), "02 61 00", {}, {}, {}, common::Node{0}),
            std::unexpected(std::string("not enough bytes")));
}

TEST(DecodeBody, TagIndexMergesWithTheGivenOne) {
  // The given index already holds node 1 for this tag. The new entry becomes node 5, one above the
  // graph's 4, and joins it without replacing it.
  TagIndex given{{0x24, {{1, DIE_BaseType{}}}}};
  DIEGraph g;
  g.insertNode(4, DIE_BaseType{});
  const auto got = decodeBodyOf(abbrevMap(unitAbbrevs), "02 61 00", {0x24}, g, given);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->first.at(0x24).size(), 2u);
  EXPECT_TRUE(got->first.at(0x24).contains(5));
}

// ---------------------------------------------------------------------------
// Whole units: encode, write, read back

// The unit body and abbreviation table that the section writers make from
// the tree: each entry's code and values, the declarations in key order.
std::pair<std::string, std::string> writeUnit(const DIEGraph& g, common::Node root,
                                              std::uint64_t start) {
  const auto records = encodeTree(g, root);
  const auto bound = bindOffsetsDIE<State>(start, {}, records);
  Builder body;
  for (const auto& r : records) {
    // These are the offsets the layout settled on, so the key comes out as it did when it was
    // registered and the lookup below finds its code.
    auto [writer, key] = r.encodeValueAbbrevs(bound.offsets);
    // Compares the real position of each entry with the planned one. A size counted wrongly shows
    // up at the next entry and not only at the end.
    EXPECT_EQ(body.out.size() + start, bound.offsets(r.encodeNode));
    encodeULEB128(body, common::integerFromInt64(bound.registry.at(key)));
    writer(body);
  }
  EXPECT_EQ(body.out.size() + start, bound.end);
  std::string table;
  // Each declaration is the code, the key and the two zeros that end its attribute list. The order
  // of the map is that of the keys, so codes need not ascend in the table.
  for (const auto& [key, code] : bound.registry)
    table += uleb128Bytes(common::integerFromInt64(code)) + key + std::string(2, '\0');
  table += '\0';
  return {body.out, table};
}

TEST(UnitRoundTrip, EveryKindReadsBackWithItsReferences) {
  // The root compile unit (node 100) holds one entry of every other kind,
  // nodes 101 onwards; the references point at entries of the unit, some
  // behind the entry that refers to them.
  const auto kinds =
      test_samples::everyKind<RefDIE>([](int i) { return RefDIE{101 + (i * 7) % 26}; });
  DIEGraph g;
  g.insertNode(100, kinds[0]);
  // All other kinds hang directly below the root, in ascending node order, so they are written and
  // read back in the order of the list. With 27 kinds the nodes run from 100 to 126, which is the
  // range the references are drawn from.
  for (std::size_t i = 1; i < kinds.size(); ++i) {
    g.insertNode(static_cast<common::Node>(100 + i), kinds[i]);
    g.insertEdge(100, static_cast<common::Node>(100 + i), EdgeKind::Child);
  }
  // Offsets from 0x100 on need at least two bytes and those above 0xFFFF four, so the different
  // starts make the same references use different widths.
  for (const std::uint64_t start : {11u, 0x100u, 0xFFF0u}) {
    const auto [body, table] = writeUnit(g, 100, start);
    const auto got = decodeBodyOf(abbrevMap(hex(table)), hex(body), {}, {}, {}, std::nullopt,
                                  static_cast<std::int64_t>(start));
    ASSERT_TRUE(got.has_value()) << got.error();
    // Decoded nodes are numbered from 0 in reading order: node 100 + i of
    // the tree is node i.
    const auto toDecoded = [](const RefDIE& r) { return RefDIE{r.refNode - 100}; };
    // An equal count rules out extra entries, which the comparison by index below would not
    // notice.
    ASSERT_EQ(got->second.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const auto expected = mapRefs(toDecoded, kinds[i]);
      EXPECT_EQ(*got->second.label(static_cast<common::Node>(i)), expected)
          << "kind " << i << " at start " << start;
    }
    EXPECT_EQ(childrenOf(0, got->second).size(), kinds.size() - 1);
  }
}

// ---------------------------------------------------------------------------
// The assembler's compile unit

TEST(AssemblerCompileUnit, OneEntryNamingSourceDirectoryLanguageAndTool) {
  const common::ArchTriple nut{translator::clang::Arch::ArchNut, "Nut", "Hewlett-Packard Nut"};
  struct Case {
    common::Tool tool;
    const char* name;
    common::Language language;
    const char* producer;
    DW_LANG::Name code;
  };
  const Case cases[] = {
      {common::Tool::Assembler, "gorvel", common::Language::Assembly,
       "Vornale assembler for Hewlett-Packard Nut version 5.16", DW_LANG::DW_LANG_ASSEMBLY},
      {common::Tool::Quenloiler, "quenlo", common::Language::RPN,
       "Vornale RPN compiler for Hewlett-Packard Nut version 5.16", DW_LANG::DW_LANG_RPN},
  };
  for (const auto& c : cases) {
    const auto tool = common::newToolArch(nut, c.tool, c.name);
    // The function passed in wraps the compile unit record as a graph entry, as newAssemblerDieTU
    // leaves the entry type to its caller.
    const auto [g, root] = newAssemblerDieTU<Entry, EdgeKind>(
        [](const DIE_CompileUnit<RefDIE>& cu) { return Entry{cu}; }, tool, c.language, "/home/u",
        "src/a.s");
    EXPECT_EQ(root, rootNode);
    EXPECT_EQ(rootNode, 1);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(childrenOf(1, g).empty());
    DIE_CompileUnit<RefDIE> expected{};
    expected._cu_comp_dir = "/home/u";
    expected._cu_language = DW_LANG(c.code);
    expected._cu_name = "src/a.s";
    expected._cu_producer = c.producer;
    EXPECT_EQ(*g.label(1), Entry{expected});

    // The unit body is the one entry, without children and without a null
    // entry: code 1, then the values.
    const auto [body, table] = writeUnit(g, root, 11);
    // The values follow the order of the pairs in the table below: directory, language, name,
    // producer. Each string has its own closing zero, and the language is a ULEB128 number.
    const std::string values = std::string("\x01") + "/home/u" + '\0' +
                               uleb128Bytes(common::integerFromInt64(DW_LANG(c.code).code())) +
                               "src/a.s" + '\0' + c.producer + '\0';
    EXPECT_EQ(hex(body), hex(values));
    // The table is the same for both tools because they fill the same fields, and only values
    // differ. The last three zeros end the attribute list and then the table.
    EXPECT_EQ(hex(table), "01 11 00 1b 08 13 0f 03 08 25 08 00 00 00");
  }
  const auto tool = common::newToolArch(nut, common::Tool::Assembler, "gorvel");
  const auto [g, root] = newAssemblerDieTU<Entry, EdgeKind>(
      [](const DIE_CompileUnit<RefDIE>& cu) { return Entry{cu}; }, tool, common::Language::Assembly,
      "", "");
  const auto& cu = std::get<DIE_CompileUnit<RefDIE>>(*g.label(root));
  // An empty name or directory is stored as a present, empty string and not as an absent field, so
  // both attributes would still be written.
  EXPECT_EQ(cu._cu_name, std::optional<std::string>(""));
  EXPECT_EQ(cu._cu_comp_dir, std::optional<std::string>(""));
  EXPECT_EQ(cu._cu_language->code(), 0x8081);
}

} // namespace
} // namespace vornale::file::dwarf
