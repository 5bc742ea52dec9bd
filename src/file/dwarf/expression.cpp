/*
 * Holds the lookup tables behind the operation model and the functions that read them. Two arrays
 * of 164 entries, indexed by the value of an OpKind, give the opcode byte and the operand shape; a
 * third, computed from the first at compile time, leads back from byte to kind. The tables are
 * constant, so the lookups share no mutable state and need no order of calls. The code also
 * supplies the operand variants that the header declares extern, and converts a DWARF format width
 * to an offset size.
 */
#include "file/dwarf/expression.hpp"

namespace vornale {
// The empty first argument stands where the header passes extern for the same two reference types.
// The two sets of lines belong together: a reference type added to the header's list needs its
// counterpart here.
VORNALE_SHARED_VARIANT(, file::dwarf::OpOperands<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::OpOperands<file::dwarf::RefDIE>);
VORNALE_SHARED_VARIANT(, file::dwarf::OpOperands<std::uint64_t>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::OpOperands<std::uint64_t>);
} // namespace vornale

namespace vornale::file::dwarf {
namespace {

// Position k holds the byte of the OpKind whose value is k, so the order follows the enum and not
// the bytes: DW_OP_reg0 is 47, and entry 47 is 0x50. Moving an enumerator without its entry would
// upset opcodeOf and kindOfOpcode alike.
constexpr std::array<std::uint8_t, 164> opcodes = {
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e,
    0x3f, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d,
    0x4e, 0x4f, 0x3,  0x8,  0xa,  0xc,  0xe,  0x9,  0xb,  0xd,  0xf,  0x10, 0x11, 0xa1, 0xa2,
    0xa4, 0x91, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x5b, 0x5c,
    0x5d, 0x5e, 0x5f, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b,
    0x6c, 0x6d, 0x6e, 0x6f, 0x90, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79,
    0x7a, 0x7b, 0x7c, 0x7d, 0x7e, 0x7f, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8a, 0x8b, 0x8c, 0x8d, 0x8e, 0x8f, 0x92, 0xa5, 0x12, 0x13, 0x15, 0x14, 0x16, 0x17,
    0x6,  0x94, 0xa6, 0x18, 0x95, 0xa7, 0x97, 0x9b, 0x9c, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e,
    0x1f, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2c, 0x2a, 0x29, 0x2d, 0x2b, 0x2e,
    0x2f, 0x28, 0x98, 0x99, 0x9a, 0xa8, 0xa9, 0x96, 0xa3, 0x93, 0x9d, 0x9e, 0x9f, 0xa0};

// Runs parallel to opcodes. op checks operands against these entries, while exprRefs chooses the
// alternative to read by kind, so a changed entry may need a changed case there.
constexpr std::array<OpShape, 164> shapes = {
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::U64,    OpShape::U64,     OpShape::U64,
    OpShape::U64,      OpShape::U64,    OpShape::S64,    OpShape::S64,     OpShape::S64,
    OpShape::S64,      OpShape::Int,    OpShape::Int,    OpShape::Address, OpShape::Address,
    OpShape::RefBytes, OpShape::Int,    OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int,    OpShape::Int,     OpShape::Int,
    OpShape::Int,      OpShape::Int,    OpShape::Int2,   OpShape::IntRef,  OpShape::None,
    OpShape::None,     OpShape::U64,    OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::U64,    OpShape::U64Ref, OpShape::None,    OpShape::U64,
    OpShape::U64Ref,   OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::Int,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::None,     OpShape::None,   OpShape::None,   OpShape::None,    OpShape::None,
    OpShape::S64,      OpShape::S64,    OpShape::Ref,    OpShape::Ref,     OpShape::Ref,
    OpShape::OptRef,   OpShape::OptRef, OpShape::None,   OpShape::Nested,  OpShape::Int,
    OpShape::Int2,     OpShape::Bytes,  OpShape::None,   OpShape::RefInt};

// Opcode byte to operation; 0xff where no operation has the byte.
constexpr std::array<std::uint8_t, 256> byOpcode = [] {
  std::array<std::uint8_t, 256> out{};
  // Zero could not mark an empty slot, since 0 is DW_OP_lit0. The kinds end at 163, so 0xff cannot
  // be mistaken for one.
  out.fill(0xff);
  // Inverts opcodes: k = 47 stores 47 at out[0x50]. This needs the bytes to be distinct, or a
  // later kind would overwrite an earlier one.
  for (std::size_t k = 0; k < opcodes.size(); ++k)
    out[opcodes[k]] = static_cast<std::uint8_t>(k);
  return out;
}();

} // namespace

OpShape opShape(OpKind kind) { return shapes[static_cast<std::size_t>(kind)]; }

std::uint8_t opcodeOf(OpKind kind) { return opcodes[static_cast<std::size_t>(kind)]; }

std::optional<OpKind> kindOfOpcode(std::uint8_t opcode) {
  // An eight-bit opcode cannot run past the 256 entries, so every byte value may be looked up.
  if (byOpcode[opcode] == 0xff)
    return std::nullopt;
  return static_cast<OpKind>(byOpcode[opcode]);
}

std::uint64_t dwarfOffsetSize(common::BitSize sizeDWARF) {
  if (sizeDWARF.unBitSize == 32)
    return 4;
  if (sizeDWARF.unBitSize == 64)
    return 8;
  // No value follows this call, so internalError has to leave the function by other means than
  // returning.
  common::internalError("DWARF offsets are 32 or 64 bits wide, not " +
                        std::to_string(sizeDWARF.unBitSize));
}

} // namespace vornale::file::dwarf
