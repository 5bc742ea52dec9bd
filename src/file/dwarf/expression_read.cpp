/*
 * Decodes DWARF expressions from bytes into lists of operations. The entry points each run the
 * loop of a Decoder over a reader; a step reads an opcode, finds its kind, and lets the operand
 * shape of that kind choose how the operands are read. A nested expression runs the same loop
 * inside an isolated region of the same reader. The reader is the shared state: reading an operand
 * advances it, so operands must be read in the order in which they are encoded.
 */
#include "file/dwarf/expression_read.hpp"

#include "common/exception.hpp"
#include "file/dwarf/leb128.hpp"

namespace vornale::file::dwarf {
namespace {

using common::ByteReader;
using common::Integer;
using translator::clang::Endian;
using Op = DW_OP<std::uint64_t>;
using Expr = XDwarfExpr<std::uint64_t>;

// Holds the caller's reader by reference, so the reader must outlive the decoder. Byte order,
// offset size and address size are fixed for the whole run and apply to nested expressions too.
class Decoder {
public:
  Decoder(ByteReader& in, Endian endian, common::BitSize sizeDWARF, unsigned addressBytes)
      : in_(in), endian_(endian), sizeDWARF_(sizeDWARF), addressBytes_(addressBytes) {}

  // The operations up to the end of the input or of the isolated region.
  Expr loop() {
    // The bounds are positions in the reader's own count and are taken anew for each loop, so a
    // branch in a nested expression is held to that nested expression. With 10 bytes read and 4
    // remaining, the bounds are 10 and 14.
    const std::uint64_t start = in_.bytesRead();
    const std::uint64_t end = start + in_.remaining();
    Expr out;
    // Empty input is valid and gives an expression without operations.
    while (!in_.isEmpty())
      out.ops.push_back(operation(start, end));
    return out;
  }

private:
  // A fixed-size word in the target byte order; the byte order is checked
  // when the first such word is read.
  std::uint64_t word(unsigned width) {
    // Single bytes are read with getWord8 and skip this check, so an expression made only of
    // literals and one-byte operands decodes whatever the byte order is.
    if (endian_ != Endian::LittleEndian && endian_ != Endian::BigEndian)
      common::internalError(
          "DWARF expression decoder: words need a little- or big-endian byte order");
    // The flag selects big-endian: the bytes 12 34 give 0x1234 with it and 0x3412 without.
    return in_.getWord(width, endian_ == Endian::BigEndian);
  }

  std::uint64_t dwarfSized() { return word(static_cast<unsigned>(dwarfOffsetSize(sizeDWARF_))); }

  // The operand of DW_OP_addr. The address size comes from the file: one
  // that no word holds fails here, when an operation needs it.
  std::uint64_t address() {
    if (addressBytes_ < 1 || addressBytes_ > 8)
      ByteReader::fail("DW_OP_addr under an address size of " + std::to_string(addressBytes_) +
                       " bytes");
    return word(addressBytes_);
  }

  // An entry offset read as ULEB128 keeps its low 64 bits.
  std::uint64_t ulebOffset() { return common::lowUint64(decodeULEB128(in_)); }

  // The value is decoded at full precision first, so the range check sees the number as written
  // and not a truncated one. The kind serves only the message.
  Integer registerNumber(OpKind kind) {
    Integer v = decodeULEB128(in_);
    if (!common::toUint64(v))
      ByteReader::fail("register number of " + std::string(common::enumName(kind)) +
                       " beyond 64 bits: " + shortIntegerText(v));
    return v;
  }

  Integer signedOffset(OpKind kind) {
    Integer v = decodeSLEB128(in_);
    if (!common::toInt64(v))
      ByteReader::fail("offset of " + std::string(common::enumName(kind)) +
                       " beyond 64 bits: " + shortIntegerText(v));
    return v;
  }

  // A block of the length read before it; a length beyond the bytes left
  // fails before anything is allocated.
  common::Bytes block() {
    const auto n = common::toUint64(decodeULEB128(in_));
    // No input can hold 2^64 bytes or more, so such a length is reported as running out of input.
    if (!n)
      in_.failShort();
    return in_.getBytes(*n);
  }

  // The type operand of the conversions. A zero padded to two bytes, 80 00, is not the single byte
  // 0x00 and comes out as a reference to offset 0, not as an absent type.
  std::optional<std::uint64_t> optionalType() {
    // Only the single byte 0x00 is the generic type.
    const bool generic = in_.lookAhead([](ByteReader& r) { return r.getWord8() == 0; });
    if (generic)
      return std::nullopt;
    return ulebOffset();
  }

  Expr nested() {
    const Integer length = decodeULEB128(in_);
    if (const auto n = common::toUint64(length); !n) {
      // Longer than any input: decode what there is and report the shortfall.
      const std::uint64_t held = in_.remaining();
      // The result is dropped; the loop runs for its failures, so a bad operation among the bytes
      // at hand is reported before the excessive length.
      in_.isolate(static_cast<std::int64_t>(held), [&](ByteReader&) { loop(); });
      ByteReader::fail("isolate: the decoder consumed " + std::to_string(held) +
                       " bytes which is less than the expected " + shortIntegerText(length) +
                       " bytes");
    }
    return in_.isolate(common::lowInt64(length), [&](ByteReader&) { return loop(); });
  }

  // Reads one opcode with all its operands. The bounds serve only the branch check of skip and
  // bra.
  Op operation(std::uint64_t start, std::uint64_t end) {
    const std::uint8_t code = in_.getWord8();
    const auto kindOf = kindOfOpcode(code);
    if (!kindOf)
      ByteReader::fail("unexpected DWARF opcode " + std::to_string(code));
    const OpKind kind = *kindOf;
    using K = OpKind;
    // The operand struct passed to op must be the one belonging to the shape, since op refuses
    // operands that do not fit the kind.
    switch (opShape(kind)) {
    case OpShape::None: return op<std::uint64_t>(kind);
    case OpShape::U64: {
      std::uint64_t v = 0;
      switch (kind) {
      case K::DW_OP_addr: v = address(); break;
      case K::DW_OP_const2u: v = word(2); break;
      case K::DW_OP_const4u: v = word(4); break;
      case K::DW_OP_const8u: v = word(8); break;
      // A kind added to this shape needs a case of its own unless its operand is a single byte.
      default: v = in_.getWord8(); break; // const1u, pick, deref_size, xderef_size
      }
      return op<std::uint64_t>(kind, OpU64{v});
    }
    case OpShape::S64: {
      std::int64_t v = 0;
      switch (kind) {
      // The cast to the narrow signed type comes first to extend the sign: 0xff becomes -1, where
      // widening it directly would give 255.
      case K::DW_OP_const1s: v = static_cast<std::int8_t>(in_.getWord8()); break;
      case K::DW_OP_const4s: v = static_cast<std::int32_t>(word(4)); break;
      case K::DW_OP_const8s: v = static_cast<std::int64_t>(word(8)); break;
      default: v = static_cast<std::int16_t>(word(2)); break; // const2s, skip, bra
      }
      if (kind == K::DW_OP_skip || kind == K::DW_OP_bra) {
        // The distance counts from the end of the operand.
        const auto here = static_cast<std::int64_t>(in_.bytesRead());
        const std::int64_t target = here + v;
        // Both ends are allowed. For a three-byte skip that opens the expression the position is
        // 3, so -3 leads back to the start and passes while -4 fails; a target equal to the end
        // finishes the expression.
        if (target < static_cast<std::int64_t>(start) || target > static_cast<std::int64_t>(end))
          ByteReader::fail("branch target of " + std::string(common::enumName(kind)) +
                           " outside the expression: " + std::to_string(v));
      }
      return op<std::uint64_t>(kind, OpS64{v});
    }
    case OpShape::Int:
      switch (kind) {
      case K::DW_OP_constu:
      case K::DW_OP_plus_uconst:
      // These unsigned values have no 64-bit bound and are kept at full precision.
      case K::DW_OP_piece: return op<std::uint64_t>(kind, OpInt{decodeULEB128(in_)});
      case K::DW_OP_consts: return op<std::uint64_t>(kind, OpInt{decodeSLEB128(in_)});
      case K::DW_OP_regx: return op<std::uint64_t>(kind, OpInt{registerNumber(kind)});
      default: return op<std::uint64_t>(kind, OpInt{signedOffset(kind)}); // fbreg, breg<n>
      }
    case OpShape::Int2:
      if (kind == K::DW_OP_bregx) {
        // The first operand goes into a local so that the reader has moved past it before the
        // offset is read.
        Integer reg = registerNumber(kind);
        return op<std::uint64_t>(kind, OpInt2{std::move(reg), signedOffset(kind)});
      } else {
        Integer size = decodeULEB128(in_);
        return op<std::uint64_t>(kind, OpInt2{std::move(size), decodeULEB128(in_)});
      }
    case OpShape::Address:
      return op<std::uint64_t>(kind,
                               OpAddress{MachineAddress{common::lowInt64(decodeULEB128(in_))}});
    case OpShape::Ref: {
      std::uint64_t offset = 0;
      switch (kind) {
      // The two calls have fixed widths; only call_ref depends on the DWARF size.
      case K::DW_OP_call2: offset = word(2); break;
      case K::DW_OP_call4: offset = word(4); break;
      default: offset = dwarfSized(); break; // call_ref
      }
      return op<std::uint64_t>(kind, OpRef<std::uint64_t>{offset});
    }
    case OpShape::OptRef: return op<std::uint64_t>(kind, OpOptRef<std::uint64_t>{optionalType()});
    case OpShape::RefBytes: {
      const std::uint64_t type = ulebOffset();
      return op<std::uint64_t>(kind, OpRefBytes<std::uint64_t>{type, block()});
    }
    case OpShape::IntRef: {
      Integer reg = registerNumber(kind);
      return op<std::uint64_t>(kind, OpIntRef<std::uint64_t>{std::move(reg), ulebOffset()});
    }
    case OpShape::U64Ref: {
      const std::uint64_t size = in_.getWord8();
      return op<std::uint64_t>(kind, OpU64Ref<std::uint64_t>{size, ulebOffset()});
    }
    case OpShape::RefInt: {
      const std::uint64_t entry = dwarfSized();
      return op<std::uint64_t>(kind, OpRefInt<std::uint64_t>{entry, signedOffset(kind)});
    }
    case OpShape::Bytes: return op<std::uint64_t>(kind, OpBytes{block()});
    case OpShape::Nested: return op<std::uint64_t>(kind, OpNested<std::uint64_t>{nested()});
    }
    // Every case above returns, so this is reached only by a shape that has no case.
    common::internalError("DWARF expression decoder: no reader for an operand shape");
  }

  ByteReader& in_;
  Endian endian_;
  common::BitSize sizeDWARF_;
  unsigned addressBytes_;
};

} // namespace

std::expected<Expr, std::string> readDwarfExpr(Endian endian, common::BitSize sizeDWARF,
                                               unsigned addressBytes, std::string_view bytes) {
  return common::runByteReader(
      bytes, [&](ByteReader& in) { return Decoder(in, endian, sizeDWARF, addressBytes).loop(); });
}

Expr decodeExprAt(std::string_view bytes, std::uint64_t base, Endian endian,
                  common::BitSize sizeDWARF, unsigned addressBytes) {
  ByteReader inner(bytes, base);
  return Decoder(inner, endian, sizeDWARF, addressBytes).loop();
}

Expr decodeExpr(ByteReader& in, Endian endian, common::BitSize sizeDWARF, unsigned addressBytes) {
  const auto n = common::toUint64(decodeULEB128(in));
  if (!n)
    in.failShort();
  // The position is taken after the length and before the block. With a one-byte length of 3 at
  // offset 0x20, the base is 0x21 and the reader ends up at 0x24.
  const std::uint64_t base = in.offset();
  // The block is taken from the outer reader whole, so the decoder cannot run into what follows
  // it. The local keeps the bytes alive while decodeExprAt reads them through a view.
  const common::Bytes bytes = in.getBytes(*n);
  return decodeExprAt(bytes, base, endian, sizeDWARF, addressBytes);
}

} // namespace vornale::file::dwarf
