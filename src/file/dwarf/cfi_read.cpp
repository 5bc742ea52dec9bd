/*
 * Holds the parts of the call-frame decoder that do not depend on the register type: decodeCFA
 * calls the cfi_read_detail helpers as it walks the bytes, while cfiExprForUse is applied later,
 * to one decoded expression.
 */
#include "file/dwarf/cfi_read.hpp"

#include "common/exception.hpp"
#include "file/dwarf/expression_read.hpp"

namespace vornale {
VORNALE_SHARED_VARIANT(, file::dwarf::OpOperands<file::dwarf::CfiEntryRef>);
VORNALE_SHARED_VARIANT_EQUALITY(, file::dwarf::OpOperands<file::dwarf::CfiEntryRef>);
} // namespace vornale

namespace vornale::file::dwarf {

std::expected<XDwarfExpr<RefDIE>, std::string> cfiExprForUse(const XDwarfExpr<CfiEntryRef>& expr) {
  bool namesEntry = false;
  auto usable = mapRefs(
      [&](const CfiEntryRef&) {
        // The mapping must return some reference, so the finding is kept in the flag; the
        // placeholder never reaches the caller, since a set flag discards the mapped expression.
        namesEntry = true;
        return RefDIE{};
      },
      expr);
  if (namesEntry)
    return std::unexpected(std::string("DIE reference(s) where not allowed"));
  return usable;
}

namespace cfi_read_detail {

XDwarfExpr<CfiEntryRef> decodeExprBlock(common::ByteReader& in, translator::clang::Endian endian,
                                        common::BitSize sizeDWARF, unsigned addressBytes) {
  return mapRefs([](std::uint64_t offset) { return CfiEntryRef{offset}; },
                 decodeExpr(in, endian, sizeDWARF, addressBytes));
}

std::uint64_t decodeSetLocAddress(common::ByteReader& in, const Decoders& d,
                                  common::BitSize sizeDWARF) {
  if (sizeDWARF == common::BitSize{32})
    return d.getWord32(in);
  if (sizeDWARF == common::BitSize{64})
    return d.getWord64(in);
  // The width comes from the configuration, not from the bytes read, hence an internal error and
  // not a reader failure.
  common::internalError("DW_CFA_set_loc: no address width for DWARF offsets of " +
                        std::to_string(sizeDWARF.unBitSize) + " bits");
}

void unknownOpcode(std::uint8_t opcode) {
  // The opcode is printed in decimal, so 0x1D gives "unknown CFA tag: 29".
  common::ByteReader::fail("unknown CFA tag: " + std::to_string(opcode));
}

void noSuchRegister(std::int64_t number) {
  common::ByteReader::fail("DWARF register number " + std::to_string(number) +
                           " names no register");
}

} // namespace cfi_read_detail

} // namespace vornale::file::dwarf
