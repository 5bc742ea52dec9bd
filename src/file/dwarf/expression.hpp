/*
 * Models a DWARF expression as a list of tagged operations and supplies generic walks over it.
 * OpKind numbers the operations, opShape leads from that number to an OpShape, and the OpShape
 * value is the index of the matching alternative in OpOperands; op checks this link when an
 * operation is built, and the later functions rely on it. The walks take the operations front to
 * back and descend where DW_OP_entry_value nests another expression. The reference type stays a
 * template parameter throughout, so mapRefs can turn an expression over one reference type into
 * the same expression over another.
 */
#pragma once
// DWARF expressions: the DWARF 5 operations as one model, generic in the type
// of the references to other debugging-information entries, with equality,
// reference mapping, the listing of references, the register operations, the
// opcode byte of every operation and the text form.
//
// An operation is its kind and the operands of that kind, held in the operand
// shape that the kind fixes (opShape); construct it with op(kind, operands).

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/integer.hpp"
#include "common/shared_variant.hpp"
#include "common/show.hpp"
#include "file/dwarf/data.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::file::dwarf {

// The 164 operations in declaration order.
enum class OpKind : std::uint8_t {
  // The values of the enumerators are used as data: they index the opcode, shape and name tables,
  // and litKind adds n to this one. The 32 literals must therefore stay together and in rising
  // order; DW_OP_lit5 is 0 + 5 = 5.
  DW_OP_lit0,
  DW_OP_lit1,
  DW_OP_lit2,
  DW_OP_lit3,
  DW_OP_lit4,
  DW_OP_lit5,
  DW_OP_lit6,
  DW_OP_lit7,
  DW_OP_lit8,
  DW_OP_lit9,
  DW_OP_lit10,
  DW_OP_lit11,
  DW_OP_lit12,
  DW_OP_lit13,
  DW_OP_lit14,
  DW_OP_lit15,
  DW_OP_lit16,
  DW_OP_lit17,
  DW_OP_lit18,
  DW_OP_lit19,
  DW_OP_lit20,
  DW_OP_lit21,
  DW_OP_lit22,
  DW_OP_lit23,
  DW_OP_lit24,
  DW_OP_lit25,
  DW_OP_lit26,
  DW_OP_lit27,
  DW_OP_lit28,
  DW_OP_lit29,
  DW_OP_lit30,
  DW_OP_lit31,
  // Holds a plain 64-bit value (shape U64), unlike DW_OP_addrx and DW_OP_constx, whose shape is
  // Address.
  DW_OP_addr,
  // The eight constants of fixed width share two shapes: the u forms take U64 and the s forms S64,
  // whatever number of bytes the name gives. The width is carried by the kind alone, and op does
  // not compare it with the value.
  DW_OP_const1u,
  DW_OP_const2u,
  DW_OP_const4u,
  DW_OP_const8u,
  DW_OP_const1s,
  DW_OP_const2s,
  DW_OP_const4s,
  DW_OP_const8s,
  DW_OP_constu,
  DW_OP_consts,
  DW_OP_addrx,
  DW_OP_constx,
  DW_OP_const_type,
  DW_OP_fbreg,
  // Has the value 47. regKind adds n to it, and opRegToOpBregx tests whether a kind lies between
  // it and DW_OP_reg31 (78), so no other enumerator may come between the two.
  DW_OP_reg0,
  DW_OP_reg1,
  DW_OP_reg2,
  DW_OP_reg3,
  DW_OP_reg4,
  DW_OP_reg5,
  DW_OP_reg6,
  DW_OP_reg7,
  DW_OP_reg8,
  DW_OP_reg9,
  DW_OP_reg10,
  DW_OP_reg11,
  DW_OP_reg12,
  DW_OP_reg13,
  DW_OP_reg14,
  DW_OP_reg15,
  DW_OP_reg16,
  DW_OP_reg17,
  DW_OP_reg18,
  DW_OP_reg19,
  DW_OP_reg20,
  DW_OP_reg21,
  DW_OP_reg22,
  DW_OP_reg23,
  DW_OP_reg24,
  DW_OP_reg25,
  DW_OP_reg26,
  DW_OP_reg27,
  DW_OP_reg28,
  DW_OP_reg29,
  DW_OP_reg30,
  DW_OP_reg31,
  DW_OP_regx,
  // Has the value 80. This block must run parallel to the DW_OP_reg block, because opRegToOpBregx
  // carries the distance from DW_OP_reg0 over to it.
  DW_OP_breg0,
  DW_OP_breg1,
  DW_OP_breg2,
  DW_OP_breg3,
  DW_OP_breg4,
  DW_OP_breg5,
  DW_OP_breg6,
  DW_OP_breg7,
  DW_OP_breg8,
  DW_OP_breg9,
  DW_OP_breg10,
  DW_OP_breg11,
  DW_OP_breg12,
  DW_OP_breg13,
  DW_OP_breg14,
  DW_OP_breg15,
  DW_OP_breg16,
  DW_OP_breg17,
  DW_OP_breg18,
  DW_OP_breg19,
  DW_OP_breg20,
  DW_OP_breg21,
  DW_OP_breg22,
  DW_OP_breg23,
  DW_OP_breg24,
  DW_OP_breg25,
  DW_OP_breg26,
  DW_OP_breg27,
  DW_OP_breg28,
  DW_OP_breg29,
  DW_OP_breg30,
  DW_OP_breg31,
  DW_OP_bregx,
  DW_OP_regval_type,
  DW_OP_dup,
  DW_OP_drop,
  DW_OP_pick,
  DW_OP_over,
  DW_OP_swap,
  DW_OP_rot,
  DW_OP_deref,
  DW_OP_deref_size,
  DW_OP_deref_type,
  DW_OP_xderef,
  DW_OP_xderef_size,
  DW_OP_xderef_type,
  DW_OP_push_object_address,
  DW_OP_form_tls_address,
  DW_OP_call_frame_cfa,
  DW_OP_abs,
  DW_OP_and,
  DW_OP_div,
  DW_OP_minus,
  DW_OP_mod,
  DW_OP_mul,
  DW_OP_neg,
  DW_OP_not,
  DW_OP_or,
  DW_OP_plus,
  DW_OP_plus_uconst,
  DW_OP_shl,
  DW_OP_shr,
  DW_OP_shra,
  DW_OP_xor,
  DW_OP_le,
  DW_OP_ge,
  DW_OP_eq,
  DW_OP_lt,
  DW_OP_gt,
  DW_OP_ne,
  DW_OP_skip,
  DW_OP_bra,
  // The three calls share the shape Ref and differ in exprRefs, which gives their field 2 bytes, 4
  // bytes or the offset size of the DWARF format.
  DW_OP_call2,
  DW_OP_call4,
  DW_OP_call_ref,
  DW_OP_convert,
  DW_OP_reinterpret,
  DW_OP_nop,
  // The one kind that nests an expression, and so the reason why mapRefs, exprRefs and showsExpr
  // are recursive.
  DW_OP_entry_value,
  DW_OP_piece,
  DW_OP_bit_piece,
  DW_OP_implicit_value,
  DW_OP_stack_value,
  // The last kind, with the value 163. A kind added after it needs an entry in opcodes, shapes and
  // names, whose sizes are written out as 164; one that holds a reference also needs a case in
  // exprRefs.
  DW_OP_implicit_pointer,
};

} // namespace vornale::file::dwarf

template <> struct vornale::common::EnumInfo<vornale::file::dwarf::OpKind> {
  static constexpr std::string_view typeName = "DW_OP";
  // Indexed by the value of the kind, so the order must match the enum entry by entry. showsOp and
  // the error messages get their names through common::enumName, and a swapped pair would print
  // the wrong operation without any failure at compile time.
  static constexpr std::array<std::string_view, 164> names = {"DW_OP_lit0",
                                                              "DW_OP_lit1",
                                                              "DW_OP_lit2",
                                                              "DW_OP_lit3",
                                                              "DW_OP_lit4",
                                                              "DW_OP_lit5",
                                                              "DW_OP_lit6",
                                                              "DW_OP_lit7",
                                                              "DW_OP_lit8",
                                                              "DW_OP_lit9",
                                                              "DW_OP_lit10",
                                                              "DW_OP_lit11",
                                                              "DW_OP_lit12",
                                                              "DW_OP_lit13",
                                                              "DW_OP_lit14",
                                                              "DW_OP_lit15",
                                                              "DW_OP_lit16",
                                                              "DW_OP_lit17",
                                                              "DW_OP_lit18",
                                                              "DW_OP_lit19",
                                                              "DW_OP_lit20",
                                                              "DW_OP_lit21",
                                                              "DW_OP_lit22",
                                                              "DW_OP_lit23",
                                                              "DW_OP_lit24",
                                                              "DW_OP_lit25",
                                                              "DW_OP_lit26",
                                                              "DW_OP_lit27",
                                                              "DW_OP_lit28",
                                                              "DW_OP_lit29",
                                                              "DW_OP_lit30",
                                                              "DW_OP_lit31",
                                                              "DW_OP_addr",
                                                              "DW_OP_const1u",
                                                              "DW_OP_const2u",
                                                              "DW_OP_const4u",
                                                              "DW_OP_const8u",
                                                              "DW_OP_const1s",
                                                              "DW_OP_const2s",
                                                              "DW_OP_const4s",
                                                              "DW_OP_const8s",
                                                              "DW_OP_constu",
                                                              "DW_OP_consts",
                                                              "DW_OP_addrx",
                                                              "DW_OP_constx",
                                                              "DW_OP_const_type",
                                                              "DW_OP_fbreg",
                                                              "DW_OP_reg0",
                                                              "DW_OP_reg1",
                                                              "DW_OP_reg2",
                                                              "DW_OP_reg3",
                                                              "DW_OP_reg4",
                                                              "DW_OP_reg5",
                                                              "DW_OP_reg6",
                                                              "DW_OP_reg7",
                                                              "DW_OP_reg8",
                                                              "DW_OP_reg9",
                                                              "DW_OP_reg10",
                                                              "DW_OP_reg11",
                                                              "DW_OP_reg12",
                                                              "DW_OP_reg13",
                                                              "DW_OP_reg14",
                                                              "DW_OP_reg15",
                                                              "DW_OP_reg16",
                                                              "DW_OP_reg17",
                                                              "DW_OP_reg18",
                                                              "DW_OP_reg19",
                                                              "DW_OP_reg20",
                                                              "DW_OP_reg21",
                                                              "DW_OP_reg22",
                                                              "DW_OP_reg23",
                                                              "DW_OP_reg24",
                                                              "DW_OP_reg25",
                                                              "DW_OP_reg26",
                                                              "DW_OP_reg27",
                                                              "DW_OP_reg28",
                                                              "DW_OP_reg29",
                                                              "DW_OP_reg30",
                                                              "DW_OP_reg31",
                                                              "DW_OP_regx",
                                                              "DW_OP_breg0",
                                                              "DW_OP_breg1",
                                                              "DW_OP_breg2",
                                                              "DW_OP_breg3",
                                                              "DW_OP_breg4",
                                                              "DW_OP_breg5",
                                                              "DW_OP_breg6",
                                                              "DW_OP_breg7",
                                                              "DW_OP_breg8",
                                                              "DW_OP_breg9",
                                                              "DW_OP_breg10",
                                                              "DW_OP_breg11",
                                                              "DW_OP_breg12",
                                                              "DW_OP_breg13",
                                                              "DW_OP_breg14",
                                                              "DW_OP_breg15",
                                                              "DW_OP_breg16",
                                                              "DW_OP_breg17",
                                                              "DW_OP_breg18",
                                                              "DW_OP_breg19",
                                                              "DW_OP_breg20",
                                                              "DW_OP_breg21",
                                                              "DW_OP_breg22",
                                                              "DW_OP_breg23",
                                                              "DW_OP_breg24",
                                                              "DW_OP_breg25",
                                                              "DW_OP_breg26",
                                                              "DW_OP_breg27",
                                                              "DW_OP_breg28",
                                                              "DW_OP_breg29",
                                                              "DW_OP_breg30",
                                                              "DW_OP_breg31",
                                                              "DW_OP_bregx",
                                                              "DW_OP_regval_type",
                                                              "DW_OP_dup",
                                                              "DW_OP_drop",
                                                              "DW_OP_pick",
                                                              "DW_OP_over",
                                                              "DW_OP_swap",
                                                              "DW_OP_rot",
                                                              "DW_OP_deref",
                                                              "DW_OP_deref_size",
                                                              "DW_OP_deref_type",
                                                              "DW_OP_xderef",
                                                              "DW_OP_xderef_size",
                                                              "DW_OP_xderef_type",
                                                              "DW_OP_push_object_address",
                                                              "DW_OP_form_tls_address",
                                                              "DW_OP_call_frame_cfa",
                                                              "DW_OP_abs",
                                                              "DW_OP_and",
                                                              "DW_OP_div",
                                                              "DW_OP_minus",
                                                              "DW_OP_mod",
                                                              "DW_OP_mul",
                                                              "DW_OP_neg",
                                                              "DW_OP_not",
                                                              "DW_OP_or",
                                                              "DW_OP_plus",
                                                              "DW_OP_plus_uconst",
                                                              "DW_OP_shl",
                                                              "DW_OP_shr",
                                                              "DW_OP_shra",
                                                              "DW_OP_xor",
                                                              "DW_OP_le",
                                                              "DW_OP_ge",
                                                              "DW_OP_eq",
                                                              "DW_OP_lt",
                                                              "DW_OP_gt",
                                                              "DW_OP_ne",
                                                              "DW_OP_skip",
                                                              "DW_OP_bra",
                                                              "DW_OP_call2",
                                                              "DW_OP_call4",
                                                              "DW_OP_call_ref",
                                                              "DW_OP_convert",
                                                              "DW_OP_reinterpret",
                                                              "DW_OP_nop",
                                                              "DW_OP_entry_value",
                                                              "DW_OP_piece",
                                                              "DW_OP_bit_piece",
                                                              "DW_OP_implicit_value",
                                                              "DW_OP_stack_value",
                                                              "DW_OP_implicit_pointer"};
};

namespace vornale::file::dwarf {

// The operands an operation holds.
enum class OpShape : std::uint8_t {
  // The position of an enumerator is the index of its alternative in OpOperands: None is 0 for
  // OpNone, Nested is 13 for OpNested. op compares these numbers, so an insertion or a swap has to
  // be made in both lists.
  None,     // no operand
  U64,      // unsigned 64-bit value
  S64,      // signed 64-bit value
  Int,      // integer of any width
  Int2,     // two integers
  Address,  // a MachineAddress
  Ref,      // a reference
  OptRef,   // an optional reference
  RefBytes, // a reference and a byte string
  IntRef,   // an integer and a reference
  U64Ref,   // an unsigned 64-bit value and a reference
  RefInt,   // a reference and an integer
  Bytes,    // a byte string
  Nested,   // a nested expression
};

// Reads a table by the value of kind without a range check, so kind must be a declared enumerator;
// a number cast to OpKind has to be below 164. The same holds for opcodeOf.
OpShape opShape(OpKind kind);
// The DWARF 5 opcode byte.
std::uint8_t opcodeOf(OpKind kind);
// The operation of an opcode byte, if it is one.
std::optional<OpKind> kindOfOpcode(std::uint8_t opcode);

// Declared ahead to break a cycle: an expression holds operations, an operation holds operands,
// and OpNested operands hold an expression. std::vector may name an element type that is still
// incomplete, so DW_OP can be defined after all of its operand types.
template <typename Ref> struct DW_OP;

// An expression: its operations in execution order.
template <typename Ref> struct XDwarfExpr {
  std::vector<DW_OP<Ref>> ops;
  friend bool operator==(const XDwarfExpr&, const XDwarfExpr&) = default;
};

// Takes the vector by value and moves it on, so passing a temporary costs no copy of the
// operations. showsExpr writes this name in front of the list.
template <typename Ref> XDwarfExpr<Ref> DwarfExpr(std::vector<DW_OP<Ref>> ops) {
  return XDwarfExpr<Ref>{std::move(ops)};
}

// Has no fields, so two of them are always equal and operations without operands compare by kind
// alone. It is also the default operand type of op, which is why op<Ref>(OpKind::DW_OP_dup) needs
// no second argument.
struct OpNone {
  friend bool operator==(const OpNone&, const OpNone&) = default;
};
struct OpU64 {
  std::uint64_t value;
  friend bool operator==(const OpU64&, const OpU64&) = default;
};
// As wide as OpU64 but a type of its own: op rejects an OpU64 for DW_OP_const1s even where the
// number would fit both.
struct OpS64 {
  std::int64_t value;
  friend bool operator==(const OpS64&, const OpS64&) = default;
};
// What the number means depends on the kind: a register for DW_OP_regx, an offset for DW_OP_fbreg
// and for DW_OP_breg0 to DW_OP_breg31, a size for DW_OP_piece.
struct OpInt {
  common::Integer value;
  friend bool operator==(const OpInt&, const OpInt&) = default;
};
// For DW_OP_bregx, first is the register and second the offset; DW_OP_bit_piece also uses this
// shape. Equality goes by position, so 3 and 0 do not equal 0 and 3.
struct OpInt2 {
  common::Integer first;
  common::Integer second;
  friend bool operator==(const OpInt2&, const OpInt2&) = default;
};
struct OpAddress {
  MachineAddress value;
  friend bool operator==(const OpAddress&, const OpAddress&) = default;
};
// The wrapper keeps the alternatives distinct when Ref is itself a type used elsewhere in the
// variant. With Ref as std::uint64_t, a bare reference and a bare U64 value would be the same
// type, and neither std::get nor the type tests in mapRefs could tell them apart.
template <typename Ref> struct OpRef {
  Ref ref;
  friend bool operator==(const OpRef&, const OpRef&) = default;
};
// An empty ref is a value of its own: it equals only another empty one, stays empty under mapRefs,
// adds nothing to exprRefs and is written as Nothing.
template <typename Ref> struct OpOptRef {
  std::optional<Ref> ref;
  friend bool operator==(const OpOptRef&, const OpOptRef&) = default;
};
template <typename Ref> struct OpRefBytes {
  Ref ref;
  common::Bytes bytes;
  friend bool operator==(const OpRefBytes&, const OpRefBytes&) = default;
};
template <typename Ref> struct OpIntRef {
  common::Integer value;
  Ref ref;
  friend bool operator==(const OpIntRef&, const OpIntRef&) = default;
};
// Differs from OpIntRef in the type of value alone, but must stay separate: exprRefs asks std::get
// for this type under DW_OP_deref_type and DW_OP_xderef_type, and for OpIntRef under
// DW_OP_regval_type.
template <typename Ref> struct OpU64Ref {
  std::uint64_t value;
  Ref ref;
  friend bool operator==(const OpU64Ref&, const OpU64Ref&) = default;
};
// The mirror image of OpIntRef, with the reference first. mapRefs fills these structs by position,
// so the order of the fields matters there.
template <typename Ref> struct OpRefInt {
  Ref ref;
  common::Integer value;
  friend bool operator==(const OpRefInt&, const OpRefInt&) = default;
};
struct OpBytes {
  common::Bytes bytes;
  friend bool operator==(const OpBytes&, const OpBytes&) = default;
};
template <typename Ref> struct OpNested {
  XDwarfExpr<Ref> expr;
  friend bool operator==(const OpNested&, const OpNested&) = default;
};

// The alternatives in the order of OpShape. Their copies, moves, destructor
// and equality are compiled once, in expression.cpp, for the reference types
// below (and for CfiEntryRef in cfi_read.cpp).
template <typename Ref>
using OpOperands = common::SharedVariant<OpNone, OpU64, OpS64, OpInt, OpInt2, OpAddress, OpRef<Ref>,
                                         OpOptRef<Ref>, OpRefBytes<Ref>, OpIntRef<Ref>,
                                         OpU64Ref<Ref>, OpRefInt<Ref>, OpBytes, OpNested<Ref>>;

} // namespace vornale::file::dwarf

namespace vornale {
// Each line pairs with one in expression.cpp that has an empty first argument. The extern form
// leaves the shared code to that one place, so removing only the counterpart would leave users of
// the variant without a definition.
VORNALE_SHARED_VARIANT(extern, file::dwarf::OpOperands<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::OpOperands<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT(extern, file::dwarf::OpOperands<std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::OpOperands<std::uint64_t>);
} // namespace vornale

namespace vornale::file::dwarf {

// The rule for every value of this type is that operands.index() equals the shape number of kind.
// The struct is an aggregate and does not enforce this itself; op does. exprRefs and
// opRegToOpBregx depend on it, since they look at kind and then call std::get for the alternative
// that belongs to it.
template <typename Ref> struct DW_OP {
  OpKind kind;
  OpOperands<Ref> operands;
  // Same kind and equal operands; references compare with the reference
  // type's own equality.
  friend bool operator==(const DW_OP&, const DW_OP&) = default;
};

// The operation of a kind with its operands; operands of another shape than
// the kind's are a program error.
template <typename Ref, typename Operands = OpNone>
DW_OP<Ref> op(OpKind kind, Operands operands = {}) {
  DW_OP<Ref> out{kind, OpOperands<Ref>(std::move(operands))};
  // The variant index serves as the shape number. DW_OP_regx with OpU64{3} has index 1 against the
  // shape Int, which is 3, and throws; with OpInt{3} it passes. Only the shape is compared, not
  // the values inside.
  if (static_cast<OpShape>(out.operands.index()) != opShape(kind))
    throw common::ProgramError("DW_OP: operands of the wrong shape for " +
                               std::string(common::enumName(kind)));
  return out;
}

// DW_OP_lit<n>, DW_OP_reg<n> and DW_OP_breg<n> (n from 0 to 31).
inline OpKind litKind(unsigned n) {
  // Plain addition without a range check: n = 32 would give DW_OP_addr, the enumerator after
  // DW_OP_lit31.
  return static_cast<OpKind>(static_cast<unsigned>(OpKind::DW_OP_lit0) + n);
}
inline OpKind regKind(unsigned n) {
  // DW_OP_reg0 is 47, so n = 5 gives 52, DW_OP_reg5. One past the end, n = 32 would be DW_OP_regx,
  // a kind with another shape.
  return static_cast<OpKind>(static_cast<unsigned>(OpKind::DW_OP_reg0) + n);
}
inline OpKind bregKind(unsigned n) {
  return static_cast<OpKind>(static_cast<unsigned>(OpKind::DW_OP_breg0) + n);
}

// The operation that names DWARF register n: DW_OP_reg<n> below 32,
// DW_OP_regx n from 32 on.
template <typename Ref> DW_OP<Ref> registerOrder(std::uint64_t n) {
  // The test comes before the cast to unsigned, so a large n cannot be cut down to a small
  // register number. n = 31 gives DW_OP_reg31 without an operand, n = 32 gives DW_OP_regx 32.
  if (n < 32)
    return op<Ref>(regKind(static_cast<unsigned>(n)));
  return op<Ref>(OpKind::DW_OP_regx, OpInt{common::integerFromUint64(n)});
}

// The base-register operation with offset 0 for a register operation, in the
// same form (DW_OP_reg3 gives DW_OP_breg3, DW_OP_regx 3 gives DW_OP_bregx 3 0).
template <typename Ref> DW_OP<Ref> opRegToOpBregx(const DW_OP<Ref>& o) {
  const auto k = static_cast<unsigned>(o.kind);
  // Both bounds belong to the range. The register number is the distance from DW_OP_reg0:
  // DW_OP_reg3 is 50, 50 - 47 = 3, and bregKind(3) is 80 + 3 = 83, DW_OP_breg3. The offset has to
  // be given explicitly, because the breg kinds have the shape Int.
  if (k >= static_cast<unsigned>(OpKind::DW_OP_reg0) &&
      k <= static_cast<unsigned>(OpKind::DW_OP_reg31))
    return op<Ref>(bregKind(k - static_cast<unsigned>(OpKind::DW_OP_reg0)), OpInt{0});
  if (o.kind == OpKind::DW_OP_regx)
    return op<Ref>(OpKind::DW_OP_bregx, OpInt2{std::get<OpInt>(o.operands).value, 0});
  // Reached for every other kind, the breg operations included, so a caller has to know that it
  // holds a register operation.
  common::internalError("opRegToOpBregx: not a register operation: " +
                        std::string(common::enumName(o.kind)));
}

// Reference mapping: every reference, at every depth, replaced by f of it.
template <typename F, typename Ref>
auto mapRefs(F&& f, const XDwarfExpr<Ref>& e) -> XDwarfExpr<std::invoke_result_t<F&, const Ref&>>;

// Maps one operation: the kind stays, and the operands are rebuilt with To in place of Ref. f is
// handed on as an lvalue and called once for each reference present, so a function object with
// state, such as a counter, sees the references in expression order, nested ones included.
template <typename F, typename Ref>
auto mapRefs(F&& f, const DW_OP<Ref>& o) -> DW_OP<std::invoke_result_t<F&, const Ref&>> {
  using To = std::invoke_result_t<F&, const Ref&>;
  auto operands = std::visit(
      [&](const auto& x) -> OpOperands<To> {
        using X = std::decay_t<decltype(x)>;
        // The tests list the alternatives that contain Ref; the final else passes on those that do
        // not. A new alternative with a reference needs its own branch. Without one, the code
        // fails to compile when To differs from Ref, but when both are the same type it compiles
        // and leaves the reference unmapped.
        if constexpr (std::is_same_v<X, OpRef<Ref>>)
          return OpRef<To>{f(x.ref)};
        else if constexpr (std::is_same_v<X, OpOptRef<Ref>>)
          return OpOptRef<To>{x.ref ? std::optional<To>(f(*x.ref)) : std::nullopt};
        else if constexpr (std::is_same_v<X, OpRefBytes<Ref>>)
          return OpRefBytes<To>{f(x.ref), x.bytes};
        else if constexpr (std::is_same_v<X, OpIntRef<Ref>>)
          return OpIntRef<To>{x.value, f(x.ref)};
        else if constexpr (std::is_same_v<X, OpU64Ref<Ref>>)
          return OpU64Ref<To>{x.value, f(x.ref)};
        else if constexpr (std::is_same_v<X, OpRefInt<Ref>>)
          return OpRefInt<To>{f(x.ref), x.value};
        else if constexpr (std::is_same_v<X, OpNested<Ref>>)
          return OpNested<To>{mapRefs(f, x.expr)};
        else
          return x;
      },
      o.operands);
  // Built directly and not through op: each branch returns the alternative at the same index as
  // its input, so the shape still fits the kind.
  return DW_OP<To>{o.kind, std::move(operands)};
}

template <typename F, typename Ref>
auto mapRefs(F&& f, const XDwarfExpr<Ref>& e) -> XDwarfExpr<std::invoke_result_t<F&, const Ref&>> {
  XDwarfExpr<std::invoke_result_t<F&, const Ref&>> out;
  // Mapping neither adds nor drops operations, so one allocation is enough.
  out.ops.reserve(e.ops.size());
  for (const auto& o : e.ops)
    out.ops.push_back(mapRefs(f, o));
  return out;
}

// Reference replacement: every reference becomes v.
template <typename To, typename Ref>
XDwarfExpr<To> replaceRefs(const To& v, const XDwarfExpr<Ref>& e) {
  // Each reference gets its own copy of v, while an absent optional reference stays absent. Two
  // expressions that differ only in the entries they refer to thus become equal once both are
  // replaced with the same v.
  return mapRefs([&](const Ref&) { return v; }, e);
}

// The byte width of a DWARF offset: 4 in 32-bit DWARF, 8 in 64-bit DWARF; any
// other size is an internal error.
std::uint64_t dwarfOffsetSize(common::BitSize sizeDWARF);

// The references of an expression in order, each with the size of its field
// in the encoded expression (absent where it is written as ULEB128).
template <typename Size = std::uint64_t, typename Ref>
std::vector<std::pair<std::optional<Size>, Ref>> exprRefs(common::BitSize sizeDWARF,
                                                          const XDwarfExpr<Ref>& e) {
  // As an example, take 64-bit DWARF and the operations DW_OP_call2 a, DW_OP_entry_value with
  // DW_OP_call_ref b inside, and DW_OP_convert without a reference. The result is (2, a), (8, b):
  // the nested reference is listed in place, and the last operation adds nothing.
  std::vector<std::pair<std::optional<Size>, Ref>> out;
  for (const auto& o : e.ops) {
    // The kind decides both the field size and the alternative to read, and each std::get relies
    // on the shape rule that op checks. The default case is for kinds without a reference; a new
    // kind that has one would be left out silently until it gets a case here.
    switch (o.kind) {
    case OpKind::DW_OP_call2:
      out.emplace_back(Size(2), std::get<OpRef<Ref>>(o.operands).ref);
      break;
    case OpKind::DW_OP_call4:
      out.emplace_back(Size(4), std::get<OpRef<Ref>>(o.operands).ref);
      break;
    // The width of this field and of the one in DW_OP_implicit_pointer depends on the DWARF
    // format. sizeDWARF is examined in these two cases only, so an unsupported width raises its
    // error just when the expression contains such an operation.
    case OpKind::DW_OP_call_ref:
      out.emplace_back(Size(dwarfOffsetSize(sizeDWARF)), std::get<OpRef<Ref>>(o.operands).ref);
      break;
    case OpKind::DW_OP_implicit_pointer:
      out.emplace_back(Size(dwarfOffsetSize(sizeDWARF)), std::get<OpRefInt<Ref>>(o.operands).ref);
      break;
    // No size can be given here, as the length of a ULEB128 number depends on its value.
    case OpKind::DW_OP_const_type:
      out.emplace_back(std::nullopt, std::get<OpRefBytes<Ref>>(o.operands).ref);
      break;
    case OpKind::DW_OP_regval_type:
      out.emplace_back(std::nullopt, std::get<OpIntRef<Ref>>(o.operands).ref);
      break;
    case OpKind::DW_OP_deref_type:
    case OpKind::DW_OP_xderef_type:
      out.emplace_back(std::nullopt, std::get<OpU64Ref<Ref>>(o.operands).ref);
      break;
    case OpKind::DW_OP_convert:
    case OpKind::DW_OP_reinterpret:
      // Without a reference no entry is added, so a position in the result does not tell which
      // operation it came from.
      if (const auto& r = std::get<OpOptRef<Ref>>(o.operands).ref)
        out.emplace_back(std::nullopt, *r);
      break;
    case OpKind::DW_OP_entry_value:
      // The inner references are added in order with their sizes unchanged. Size has to be passed
      // on explicitly, since it cannot be deduced from the arguments and would fall back to
      // std::uint64_t.
      for (auto& entry : exprRefs<Size>(sizeDWARF, std::get<OpNested<Ref>>(o.operands).expr))
        out.push_back(std::move(entry));
      break;
    default: break;
    }
  }
  return out;
}

// Text form. The reference type's own form is asked at precedence 11: by
// default its showsPrec, or the function given.
template <typename Ref> using ShowRef = std::function<void(std::string&, int, const Ref&)>;

template <typename Ref> ShowRef<Ref> defaultShowRef() {
  return [](std::string& out, int prec, const Ref& r) { common::shows(out, prec, r); };
}

// Declared ahead because showsExpr and showsOp call each other: a list writes its operations, and
// DW_OP_entry_value writes a list.
template <typename Ref>
void showsOp(std::string& out, int prec, const DW_OP<Ref>& o, const ShowRef<Ref>& showRef);

template <typename Ref>
void showsExpr(std::string& out, int prec, const XDwarfExpr<Ref>& e, const ShowRef<Ref>& showRef) {
  // prec tells how tightly the surroundings bind. As the operand of an operation the expression is
  // asked for at common::appPrec and puts itself in parentheses; at 0 it does not.
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += "DwarfExpr [";
  // Two operations without operands give DwarfExpr [DW_OP_lit3,DW_OP_stack_value], with a comma
  // but no space between them; an empty expression gives DwarfExpr [].
  for (std::size_t i = 0; i < e.ops.size(); ++i) {
    if (i > 0)
      out += ',';
    // Precedence 0, since the brackets and commas already keep the operations apart.
    showsOp(out, 0, e.ops[i], showRef);
  }
  out += ']';
  if (parens)
    out += ')';
}

template <typename Ref>
void showsOp(std::string& out, int prec, const DW_OP<Ref>& o, const ShowRef<Ref>& showRef) {
  // A name alone is a single word and takes no parentheses at any precedence, so this test has to
  // come before the opening one is written.
  if (std::holds_alternative<OpNone>(o.operands)) {
    out += common::enumName(o.kind);
    return;
  }
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += common::enumName(o.kind);
  constexpr int a = common::appPrec;
  // Writes the value at argument precedence, so that a form which needs parentheses there can add
  // them. Each operand brings its own leading space, which leaves none at the end.
  auto arg = [&](const auto& v) {
    out += ' ';
    common::shows(out, a, v);
  };
  // Goes through showRef where arg uses common::shows, so a caller's own form for references is
  // used here and in nested expressions.
  auto ref = [&](const Ref& r) {
    out += ' ';
    showRef(out, a, r);
  };
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, OpU64> || std::is_same_v<X, OpS64> ||
                      std::is_same_v<X, OpInt> || std::is_same_v<X, OpAddress>)
          arg(x.value);
        else if constexpr (std::is_same_v<X, OpInt2>) {
          arg(x.first);
          arg(x.second);
        } else if constexpr (std::is_same_v<X, OpRef<Ref>>)
          ref(x.ref);
        else if constexpr (std::is_same_v<X, OpOptRef<Ref>>) {
          // The parentheses around Just are written by hand because the optional is always an
          // operand here. If showRef writes 5, the result is DW_OP_convert (Just 5); without a
          // reference it is DW_OP_convert Nothing.
          if (!x.ref)
            out += " Nothing";
          else {
            out += " (Just";
            ref(*x.ref);
            out += ')';
          }
        } else if constexpr (std::is_same_v<X, OpRefBytes<Ref>>) {
          ref(x.ref);
          out += ' ';
          common::showBytesLiteral(out, x.bytes);
        } else if constexpr (std::is_same_v<X, OpIntRef<Ref>> || std::is_same_v<X, OpU64Ref<Ref>>) {
          arg(x.value);
          ref(x.ref);
        } else if constexpr (std::is_same_v<X, OpRefInt<Ref>>) {
          // The reference comes first here and the number first in the branch above: the text
          // follows the field order of each type.
          ref(x.ref);
          arg(x.value);
        } else if constexpr (std::is_same_v<X, OpBytes>) {
          out += ' ';
          common::showBytesLiteral(out, x.bytes);
        } else if constexpr (std::is_same_v<X, OpNested<Ref>>) {
          out += ' ';
          // Passing a makes the inner expression put itself in parentheses, as in
          // DW_OP_entry_value (DwarfExpr [DW_OP_reg5]).
          showsExpr(out, a, x.expr, showRef);
        }
      },
      o.operands);
  if (parens)
    out += ')';
}

// For callers with no reference form of their own. DW_OP_regx with the number 3 is written
// DW_OP_regx 3 at precedence 0 and (DW_OP_regx 3) at common::appPrec.
template <typename Ref> void showsPrec(std::string& out, int prec, const DW_OP<Ref>& o) {
  showsOp(out, prec, o, defaultShowRef<Ref>());
}
// The default function is made once here and handed down by reference, so operations and nested
// expressions reuse it.
template <typename Ref> void showsPrec(std::string& out, int prec, const XDwarfExpr<Ref>& e) {
  showsExpr(out, prec, e, defaultShowRef<Ref>());
}

} // namespace vornale::file::dwarf
