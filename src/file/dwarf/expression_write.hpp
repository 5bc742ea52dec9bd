#pragma once
// The DWARF expression encoder: the bytes of every operation, its opcode
// followed by its operands, appended to a sized section builder in the
// builder's byte order. References are written as the entry offsets that the
// caller's lookup gives for them.

#include "common/exception.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/leb128.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace vornale::file::dwarf {

// The entry offset of a reference, as the caller counts it.
template <typename Ref> using OffsetLookup = std::function<std::uint64_t(const Ref&)>;

// The lookup of a context without debugging-information entries: any
// reference is an internal error naming the context.
template <typename Ref> OffsetLookup<Ref> badOffsetLookup(std::string context) {
  return [context = std::move(context)](const Ref&) -> std::uint64_t {
    common::internalError("DIE offset lookup in contexts not possible for " + context);
  };
}

// The length of a block as unsigned LEB128 (the block itself is the caller's).
template <typename State> void putBlockLength(State& s, std::string_view block) {
  encodeULEB128(s, common::integerFromUint64(block.size()));
}

// A DWARF-sized value: 4 bytes in 32-bit DWARF, 8 in 64-bit DWARF.
template <typename State> void putDwarfSized(State& s, std::uint64_t width, std::uint64_t v) {
  if (width == 4)
    s.putWord32(static_cast<std::uint32_t>(v));
  else
    s.putWord64(v);
}

template <typename State, typename Ref>
void encodeDwarfExpr(State& s, common::BitSize sizeDWARF, const OffsetLookup<Ref>& lookup,
                     const XDwarfExpr<Ref>& e);

template <typename State, typename Ref>
void encodeDwarfOp(State& s, common::BitSize sizeDWARF, const OffsetLookup<Ref>& lookup,
                   const DW_OP<Ref>& o) {
  using K = OpKind;
  using common::Integer;
  // The width of a DWARF-sized operand is checked before any byte is written.
  std::uint64_t width = 0;
  if (o.kind == K::DW_OP_addr || o.kind == K::DW_OP_call_ref || o.kind == K::DW_OP_implicit_pointer)
    width = dwarfOffsetSize(sizeDWARF);
  s.putWord8(opcodeOf(o.kind));
  auto uleb = [&](const Integer& v) { encodeULEB128(s, v); };
  auto sleb = [&](const Integer& v) { encodeSLEB128(s, v); };
  auto offsetOf = [&](const Ref& r) { return common::integerFromUint64(lookup(r)); };
  switch (o.kind) {
  case K::DW_OP_addr: putDwarfSized(s, width, std::get<OpU64>(o.operands).value); return;
  case K::DW_OP_const1u:
  case K::DW_OP_pick:
  case K::DW_OP_deref_size:
  case K::DW_OP_xderef_size:
    s.putWord8(static_cast<std::uint8_t>(std::get<OpU64>(o.operands).value));
    return;
  case K::DW_OP_const2u:
    s.putWord16(static_cast<std::uint16_t>(std::get<OpU64>(o.operands).value));
    return;
  case K::DW_OP_const4u:
    s.putWord32(static_cast<std::uint32_t>(std::get<OpU64>(o.operands).value));
    return;
  case K::DW_OP_const8u: s.putWord64(std::get<OpU64>(o.operands).value); return;
  case K::DW_OP_const1s:
    s.putWord8(static_cast<std::uint8_t>(std::get<OpS64>(o.operands).value));
    return;
  case K::DW_OP_const2s:
  case K::DW_OP_skip:
  case K::DW_OP_bra:
    s.putWord16(static_cast<std::uint16_t>(std::get<OpS64>(o.operands).value));
    return;
  case K::DW_OP_const4s:
    s.putWord32(static_cast<std::uint32_t>(std::get<OpS64>(o.operands).value));
    return;
  case K::DW_OP_const8s:
    s.putWord64(static_cast<std::uint64_t>(std::get<OpS64>(o.operands).value));
    return;
  case K::DW_OP_constu:
  case K::DW_OP_regx:
  case K::DW_OP_plus_uconst:
  case K::DW_OP_piece: uleb(std::get<OpInt>(o.operands).value); return;
  case K::DW_OP_consts:
  case K::DW_OP_fbreg: sleb(std::get<OpInt>(o.operands).value); return;
  case K::DW_OP_addrx:
  case K::DW_OP_constx:
    uleb(common::integerFromInt64(std::get<OpAddress>(o.operands).value.unMachineAddress));
    return;
  case K::DW_OP_const_type: {
    const auto& x = std::get<OpRefBytes<Ref>>(o.operands);
    uleb(offsetOf(x.ref));
    putBlockLength(s, x.bytes);
    s.putLazyByteString(x.bytes);
    return;
  }
  case K::DW_OP_bregx: {
    const auto& x = std::get<OpInt2>(o.operands);
    uleb(x.first);
    sleb(x.second);
    return;
  }
  case K::DW_OP_regval_type: {
    const auto& x = std::get<OpIntRef<Ref>>(o.operands);
    uleb(x.value);
    uleb(offsetOf(x.ref));
    return;
  }
  case K::DW_OP_deref_type:
  case K::DW_OP_xderef_type: {
    const auto& x = std::get<OpU64Ref<Ref>>(o.operands);
    s.putWord8(static_cast<std::uint8_t>(x.value));
    uleb(offsetOf(x.ref));
    return;
  }
  case K::DW_OP_call2:
    s.putWord16(static_cast<std::uint16_t>(lookup(std::get<OpRef<Ref>>(o.operands).ref)));
    return;
  case K::DW_OP_call4:
    s.putWord32(static_cast<std::uint32_t>(lookup(std::get<OpRef<Ref>>(o.operands).ref)));
    return;
  case K::DW_OP_call_ref:
    putDwarfSized(s, width, lookup(std::get<OpRef<Ref>>(o.operands).ref));
    return;
  case K::DW_OP_convert:
  case K::DW_OP_reinterpret: {
    // No type is the generic type, offset 0.
    const auto& r = std::get<OpOptRef<Ref>>(o.operands).ref;
    uleb(r ? offsetOf(*r) : Integer(0));
    return;
  }
  case K::DW_OP_entry_value: {
    const auto& nested = std::get<OpNested<Ref>>(o.operands).expr;
    const std::uint64_t n =
        s.putSize([&](State& m) { encodeDwarfExpr(m, sizeDWARF, lookup, nested); });
    uleb(common::integerFromUint64(n));
    encodeDwarfExpr(s, sizeDWARF, lookup, nested);
    return;
  }
  case K::DW_OP_bit_piece: {
    const auto& x = std::get<OpInt2>(o.operands);
    uleb(x.first);
    uleb(x.second);
    return;
  }
  case K::DW_OP_implicit_value: {
    const auto& bytes = std::get<OpBytes>(o.operands).bytes;
    putBlockLength(s, bytes);
    s.putLazyByteString(bytes);
    return;
  }
  case K::DW_OP_implicit_pointer: {
    const auto& x = std::get<OpRefInt<Ref>>(o.operands);
    putDwarfSized(s, width, lookup(x.ref));
    sleb(x.value);
    return;
  }
  default:
    // The base-register operations carry their offset; every other operation
    // is its opcode alone.
    if (const auto* offset = std::get_if<OpInt>(&o.operands))
      sleb(offset->value);
    return;
  }
}

// Appends the bytes of every operation in order; an empty expression appends
// nothing. A failure (a negative unsigned operand, the lookup's failure, a
// DWARF size other than 32 or 64) ends the whole encoding.
template <typename State, typename Ref>
void encodeDwarfExpr(State& s, common::BitSize sizeDWARF, const OffsetLookup<Ref>& lookup,
                     const XDwarfExpr<Ref>& e) {
  for (const auto& o : e.ops)
    encodeDwarfOp(s, sizeDWARF, lookup, o);
}

} // namespace vornale::file::dwarf
