/*
 * Checks the operation table, equality, the listing and mapping of references, the register
 * helpers and the text form of expressions. Operations are built by hand through the helper o, and
 * no expression bytes are decoded or encoded here. References are mostly strings, which keeps them
 * easy to tell from numeric operands in the expected values. The tests share no state and can run
 * in any order.
 */
#include "file/dwarf/expression.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::file::dwarf {
namespace expression_test {
namespace {

using common::Integer;
using K = OpKind;
using Op = DW_OP<std::string>;
using Expr = XDwarfExpr<std::string>;

// Goes through op, which throws when the operands do not fit the kind, so a wrongly built case
// fails at construction. This form is for kinds without operands.
Op o(K kind) { return op<std::string>(kind); }
template <typename X> Op o(K kind, X x) { return op<std::string>(kind, std::move(x)); }

// Renders an operation at the given precedence; 11 is the level of a constructor argument and
// brings parentheses around an operation with operands.
std::string text(const Op& x, int prec = 0) {
  std::string out;
  showsOp<std::string>(out, prec, x, [](std::string& s, int p, const std::string& r) {
    // The angle brackets appear only at precedence 11 or more, so an expected <t> also proves that
    // showsOp hands the argument precedence on to the reference printer.
    s += p >= 11 ? "<" + r + ">" : r;
  });
  return out;
}

TEST(DwarfExpression, DeclaresEveryOperationWithItsOpcode) {
  // The counts are fixed on purpose: adding or removing an operation has to change them here too.
  EXPECT_EQ(common::enumCount<OpKind>(), 164);
  int withoutOperands = 0;
  for (const OpKind k : common::allValues<OpKind>()) {
    withoutOperands += opShape(k) == OpShape::None;
    // The way back from the opcode must give the same kind, so two kinds sharing an opcode would
    // fail for at least one of them.
    EXPECT_EQ(kindOfOpcode(opcodeOf(k)), k) << common::enumName(k);
  }
  // These are 32 literals, 32 registers and 32 others such as the arithmetic, comparison and stack
  // operations.
  EXPECT_EQ(withoutOperands, 96);
  // The round trip above would still pass if two opcodes were swapped in both directions, so known
  // values are checked as well. The numbered families are checked at both ends: 0x30 + 31 is 0x4f,
  // and the registers follow at 0x50.
  const std::pair<K, int> codes[] = {
      {K::DW_OP_lit0, 0x30},
      {K::DW_OP_lit31, 0x4f},
      {K::DW_OP_reg0, 0x50},
      {K::DW_OP_reg31, 0x6f},
      {K::DW_OP_breg0, 0x70},
      {K::DW_OP_breg31, 0x8f},
      {K::DW_OP_le, 0x2c},
      {K::DW_OP_ge, 0x2a},
      {K::DW_OP_eq, 0x29},
      {K::DW_OP_lt, 0x2d},
      {K::DW_OP_gt, 0x2b},
      {K::DW_OP_ne, 0x2e},
      {K::DW_OP_deref, 0x06},
      {K::DW_OP_xderef, 0x18},
      {K::DW_OP_push_object_address, 0x97},
      {K::DW_OP_form_tls_address, 0x9b},
      {K::DW_OP_call_frame_cfa, 0x9c},
      {K::DW_OP_nop, 0x96},
      {K::DW_OP_stack_value, 0x9f},
      {K::DW_OP_plus, 0x22},
      {K::DW_OP_implicit_pointer, 0xa0},
      {K::DW_OP_skip, 0x2f},
      {K::DW_OP_bra, 0x28},
      {K::DW_OP_entry_value, 0xa3},
  };
  for (const auto& [k, code] : codes)
    EXPECT_EQ(opcodeOf(k), code) << common::enumName(k);
  // Bytes that belong to no operation, among them the direct neighbours of DW_OP_deref (0x06) and
  // both ends of the range that DWARF leaves to vendors.
  for (const int code : {0x00, 0x01, 0x02, 0x04, 0x05, 0x07, 0xaa, 0xe0, 0xff})
    EXPECT_FALSE(kindOfOpcode(static_cast<std::uint8_t>(code))) << code;
}

TEST(DwarfExpression, EqualityComparesKindsAndOperands) {
  // Both name register 5 with offset 0 but are encoded differently. Equality must keep them apart,
  // as the two pairs below, because an expression stands for the operations as written.
  EXPECT_NE(o(K::DW_OP_breg5, OpInt{0}), o(K::DW_OP_bregx, OpInt2{5, 0}));
  EXPECT_NE(o(K::DW_OP_reg3), o(K::DW_OP_regx, OpInt{3}));
  EXPECT_NE(o(K::DW_OP_const1u, OpU64{1}), o(K::DW_OP_const2u, OpU64{1}));
  // One byte string is assembled at run time, so the match must come from the contents.
  EXPECT_EQ(o(K::DW_OP_const_type, OpRefBytes<std::string>{"t", "ab"}),
            o(K::DW_OP_const_type, OpRefBytes<std::string>{"t", std::string("a") + "b"}));
  EXPECT_NE(o(K::DW_OP_const_type, OpRefBytes<std::string>{"t", "ab"}),
            o(K::DW_OP_const_type, OpRefBytes<std::string>{"t", "a"}));
  EXPECT_NE(o(K::DW_OP_convert, OpOptRef<std::string>{}),
            o(K::DW_OP_convert, OpOptRef<std::string>{"t"}));
  EXPECT_EQ(o(K::DW_OP_convert, OpOptRef<std::string>{}),
            o(K::DW_OP_convert, OpOptRef<std::string>{}));
  // The kinds agree here, so the difference can be found only by comparing the nested lists.
  EXPECT_NE(
      o(K::DW_OP_entry_value, OpNested<std::string>{Expr{{o(K::DW_OP_nop)}}}),
      o(K::DW_OP_entry_value, OpNested<std::string>{Expr{{o(K::DW_OP_nop), o(K::DW_OP_nop)}}}));
  EXPECT_EQ(Expr{}, Expr{});
  EXPECT_THROW(o(K::DW_OP_nop, OpU64{1}), common::ProgramError);
}

TEST(DwarfExpression, ListsReferencesWithTheirFieldSizes) {
  const Expr e{
      {o(K::DW_OP_call2, OpRef<std::string>{"r1"}), o(K::DW_OP_lit0),
       o(K::DW_OP_entry_value,
         OpNested<std::string>{Expr{{o(K::DW_OP_regval_type, OpIntRef<std::string>{5, "r2"}),
                                     o(K::DW_OP_call4, OpRef<std::string>{"r3"})}}}),
       o(K::DW_OP_convert, OpOptRef<std::string>{}),
       o(K::DW_OP_deref_type, OpU64Ref<std::string>{4, "r4"})}};
  using Entry = std::pair<std::optional<std::uint64_t>, std::string>;
  // Entries come in order of appearance, with nested ones in place. A fixed-size field gives its
  // width in bytes and a LEB128 field gives none. Five outer operations yield four entries: the
  // literal and the convert without a type add nothing, while the nested expression adds two.
  EXPECT_EQ(exprRefs(common::BitSize{32}, e),
            (std::vector<Entry>{{2, "r1"}, {std::nullopt, "r2"}, {4, "r3"}, {std::nullopt, "r4"}}));
  EXPECT_TRUE(exprRefs(common::BitSize{32}, Expr{{o(K::DW_OP_plus)}}).empty());
  const Expr pointer{{o(K::DW_OP_implicit_pointer, OpRefInt<std::string>{"r", 0})}};
  // The reference of an implicit pointer is DWARF-sized, hence 4 bytes under 32 bits and 8 under
  // 64.
  EXPECT_EQ(exprRefs(common::BitSize{32}, pointer), (std::vector<Entry>{{4, "r"}}));
  EXPECT_EQ(exprRefs(common::BitSize{64}, pointer), (std::vector<Entry>{{8, "r"}}));
  EXPECT_EQ(exprRefs(common::BitSize{64}, Expr{{o(K::DW_OP_call_ref, OpRef<std::string>{"r"})}}),
            (std::vector<Entry>{{8, "r"}}));
  // A size of 16 bits is no obstacle as long as no reference depends on it: call2 has its own
  // two-byte width. The implicit pointer below needs the size and throws.
  EXPECT_EQ(exprRefs(common::BitSize{16}, Expr{{o(K::DW_OP_call2, OpRef<std::string>{"r"})}}),
            (std::vector<Entry>{{2, "r"}}));
  EXPECT_THROW(exprRefs(common::BitSize{16}, pointer), common::MyException);
}

TEST(DwarfExpression, MapsReferencesAtEveryDepth) {
  const Expr e{
      {o(K::DW_OP_implicit_pointer, OpRefInt<std::string>{"a", 7}),
       o(K::DW_OP_entry_value,
         OpNested<std::string>{Expr{
             {o(K::DW_OP_entry_value,
                OpNested<std::string>{Expr{{o(K::DW_OP_call4, OpRef<std::string>{"bb"})}}})}}}),
       o(K::DW_OP_addr, OpU64{9})}};
  // The mapping changes the reference type from string to length: "a" becomes 1, and "bb", two
  // nested expressions down, becomes 2. The plain operands 7 and 9 must stay as they are.
  const auto mapped = mapRefs([](const std::string& r) { return r.size(); }, e);
  const XDwarfExpr<std::size_t> expected{
      {op<std::size_t>(K::DW_OP_implicit_pointer, OpRefInt<std::size_t>{1, 7}),
       op<std::size_t>(
           K::DW_OP_entry_value,
           OpNested<std::size_t>{XDwarfExpr<std::size_t>{{op<std::size_t>(
               K::DW_OP_entry_value, OpNested<std::size_t>{XDwarfExpr<std::size_t>{{op<std::size_t>(
                                         K::DW_OP_call4, OpRef<std::size_t>{2})}}})}}}),
       op<std::size_t>(K::DW_OP_addr, OpU64{9})}};
  EXPECT_EQ(mapped, expected);
  // The given value takes the place of the reference and sets the new reference type, here int;
  // the register number 5 is kept.
  EXPECT_EQ(replaceRefs(0, Expr{{o(K::DW_OP_regval_type, OpIntRef<std::string>{5, "x"})}}),
            (XDwarfExpr<int>{{op<int>(K::DW_OP_regval_type, OpIntRef<int>{5, 0})}}));
}

TEST(DwarfExpression, RegisterOperations) {
  // Registers up to 31 have an operation of their own; from 32 on the number becomes an operand of
  // regx.
  EXPECT_EQ(registerOrder<std::string>(31), o(K::DW_OP_reg31));
  EXPECT_EQ(registerOrder<std::string>(32), o(K::DW_OP_regx, OpInt{32}));
  EXPECT_EQ(registerOrder<std::string>(1000), o(K::DW_OP_regx, OpInt{1000}));
  // A register turns into the address it holds, with offset 0. The numbered form is kept where
  // there is one, and regx goes to bregx.
  EXPECT_EQ(opRegToOpBregx(o(K::DW_OP_reg0)), o(K::DW_OP_breg0, OpInt{0}));
  EXPECT_EQ(opRegToOpBregx(o(K::DW_OP_reg31)), o(K::DW_OP_breg31, OpInt{0}));
  EXPECT_EQ(opRegToOpBregx(o(K::DW_OP_regx, OpInt{40})), o(K::DW_OP_bregx, OpInt2{40, 0}));
  // An operation that already is a base-register address is not accepted.
  EXPECT_THROW(opRegToOpBregx(o(K::DW_OP_breg2, OpInt{0})), common::MyException);
}

TEST(DwarfExpression, TextForm) {
  // 2^70 does not fit in 64 bits, so its case shows that the operand is printed at full precision.
  const Integer big = Integer(1) << 70;
  // The escapes follow Haskell's show, where \& ends an escape that the next character would
  // extend: \128 before the digit 1, and \SO before H, which would otherwise read as \SOH. The C++
  // literal for the first of these is split in two because a hex escape takes in every hex digit
  // after it.
  const std::pair<std::string, std::string> cases[] = {
      {text(o(K::DW_OP_lit5), 11), "DW_OP_lit5"},
      {text(o(K::DW_OP_plus_uconst, OpInt{16}), 10), "DW_OP_plus_uconst 16"},
      {text(o(K::DW_OP_plus_uconst, OpInt{16}), 11), "(DW_OP_plus_uconst 16)"},
      {text(o(K::DW_OP_breg5, OpInt{-8})), "DW_OP_breg5 (-8)"},
      {text(o(K::DW_OP_fbreg, OpInt{-8}), 11), "(DW_OP_fbreg (-8))"},
      {text(o(K::DW_OP_bregx, OpInt2{3, -4})), "DW_OP_bregx 3 (-4)"},
      {text(o(K::DW_OP_const8u, OpU64{UINT64_MAX})), "DW_OP_const8u 18446744073709551615"},
      {text(o(K::DW_OP_const1s, OpS64{-1})), "DW_OP_const1s (-1)"},
      {text(o(K::DW_OP_constu, OpInt{big})), "DW_OP_constu 1180591620717411303424"},
      {text(o(K::DW_OP_addrx, OpAddress{{-2}})),
       "DW_OP_addrx (MachineAddress {unMachineAddress = -2})"},
      {text(o(K::DW_OP_constx, OpAddress{{0}})),
       "DW_OP_constx (MachineAddress {unMachineAddress = 0})"},
      {text(o(K::DW_OP_convert, OpOptRef<std::string>{}), 11), "(DW_OP_convert Nothing)"},
      {text(o(K::DW_OP_regval_type, OpIntRef<std::string>{3, "t"})), "DW_OP_regval_type 3 <t>"},
      {text(o(K::DW_OP_reinterpret, OpOptRef<std::string>{"t"})), "DW_OP_reinterpret (Just <t>)"},
      {text(o(K::DW_OP_entry_value, OpNested<std::string>{Expr{{o(K::DW_OP_reg5)}}})),
       "DW_OP_entry_value (DwarfExpr [DW_OP_reg5])"},
      {text(o(K::DW_OP_entry_value, OpNested<std::string>{})), "DW_OP_entry_value (DwarfExpr [])"},
      {text(o(K::DW_OP_implicit_value, OpBytes{"AB"})), "DW_OP_implicit_value \"AB\""},
      {text(o(K::DW_OP_implicit_value, OpBytes{"\x01\x02"})),
       "DW_OP_implicit_value \"\\SOH\\STX\""},
      {text(o(K::DW_OP_implicit_value, OpBytes{"\x80"
                                               "1"})),
       "DW_OP_implicit_value \"\\128\\&1\""},
      {text(o(K::DW_OP_implicit_value, OpBytes{"\x0eH"})), "DW_OP_implicit_value \"\\SO\\&H\""},
      {text(o(K::DW_OP_const_type, OpRefBytes<std::string>{"t", ""})), "DW_OP_const_type <t> \"\""},
      {text(o(K::DW_OP_implicit_pointer, OpRefInt<std::string>{"t", -1}), 11),
       "(DW_OP_implicit_pointer <t> (-1))"},
  };
  for (const auto& [got, want] : cases)
    EXPECT_EQ(got, want);
  // From here on the library's own show is tested with numeric references, without the printer
  // passed in by the text helper.
  const XDwarfExpr<std::uint64_t> e{{op<std::uint64_t>(K::DW_OP_breg5, OpInt{-8}),
                                     op<std::uint64_t>(K::DW_OP_deref),
                                     op<std::uint64_t>(K::DW_OP_stack_value)}};
  EXPECT_EQ(common::show(e), "DwarfExpr [DW_OP_breg5 (-8),DW_OP_deref,DW_OP_stack_value]");
  EXPECT_EQ(common::showPrec(11, e),
            "(DwarfExpr [DW_OP_breg5 (-8),DW_OP_deref,DW_OP_stack_value])");
  // The parentheses depend on the precedence alone, so an empty expression gets them too.
  EXPECT_EQ(common::showPrec(11, XDwarfExpr<std::uint64_t>{}), "(DwarfExpr [])");
  EXPECT_EQ(common::show(std::vector<DW_OP<std::uint64_t>>{op<std::uint64_t>(K::DW_OP_lit1),
                                                           op<std::uint64_t>(K::DW_OP_plus)}),
            "[DW_OP_lit1,DW_OP_plus]");
}

} // namespace
} // namespace expression_test
} // namespace vornale::file::dwarf
