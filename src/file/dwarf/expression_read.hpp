#pragma once
// The DWARF expression decoder: the operations that the bytes of an
// expression encode, each decoded as the operation that was written (0x30 is
// DW_OP_lit0, not a signed constant), so that encoding a decoded expression
// gives its bytes back. References come out as entry offsets.
//
// Operands read from a file are bounded: register numbers and offsets beyond
// 64 bits, lengths beyond the bytes left and branch targets outside their
// expression are decoding errors, and nothing is allocated from a length
// before its bytes are there.

#include "common/base_types.hpp"
#include "common/byte_reader.hpp"
#include "common/clang/endian.hpp"
#include "file/dwarf/expression.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace vornale::file::dwarf {

// The decoded expression, or the text of the failure. Entry and section
// references have the offset size of `sizeDWARF`; the operand of DW_OP_addr
// has `addressBytes` bytes, the address size of the unit or table that holds
// the expression (a size other than 1 to 8 fails at a DW_OP_addr).
std::expected<XDwarfExpr<std::uint64_t>, std::string>
readDwarfExpr(translator::clang::Endian endian, common::BitSize sizeDWARF, unsigned addressBytes,
              std::string_view bytes);

// The expression that fills a block lying at `base` in its section; a
// failure raises the reader's failure, a truncation with its position in
// the section.
XDwarfExpr<std::uint64_t> decodeExprAt(std::string_view bytes, std::uint64_t base,
                                       translator::clang::Endian endian, common::BitSize sizeDWARF,
                                       unsigned addressBytes);

// An expression preceded by its length (unsigned LEB128), read from the
// reader; a failure raises the reader's failure.
XDwarfExpr<std::uint64_t> decodeExpr(common::ByteReader& in, translator::clang::Endian endian,
                                     common::BitSize sizeDWARF, unsigned addressBytes);

} // namespace vornale::file::dwarf
