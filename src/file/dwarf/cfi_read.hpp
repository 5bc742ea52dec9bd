#pragma once
// The call-frame instruction decoder: the instruction bytes of one common
// information entry or frame description entry of .debug_frame, decoded in
// file order into the instructions of CFA. Nothing is interpreted: offsets
// and deltas stay as encoded, no alignment factor is applied, and every
// padding byte becomes a DW_CFA_nop.
//
// Register numbers become registers through the caller's conversion; a
// number that names no register fails the decode. Call-frame expressions may
// name no debugging-information entry: one that does still decodes, keeping
// each reference as a CfiEntryRef, and cfiExprForUse refuses it when the
// expression is used.

#include "common/byte_reader.hpp"
#include "common/integer.hpp"
#include "file/dwarf/cfi.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die_support.hpp"
#include "file/dwarf/expression.hpp"
#include "file/dwarf/leb128.hpp"
#include "object/assembler/as_config.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vornale::file::dwarf {

// A reference to a debugging-information entry inside a call-frame
// expression, where none is allowed: the entry offset as read.
struct CfiEntryRef {
  std::uint64_t offset = 0;
  friend bool operator==(const CfiEntryRef&, const CfiEntryRef&) = default;
};

} // namespace vornale::file::dwarf

// Compiled once, in cfi_read.cpp.
namespace vornale {
VORNALE_SHARED_VARIANT(extern, file::dwarf::OpOperands<file::dwarf::CfiEntryRef>);
VORNALE_SHARED_VARIANT_EQUALITY(extern, file::dwarf::OpOperands<file::dwarf::CfiEntryRef>);
} // namespace vornale

namespace vornale::file::dwarf {

// The decoded instructions, addresses raw.
template <typename R> using RawCFA = CFA<CfiEntryRef, R, std::uint64_t>;

// A DWARF register number to the register it names, absent when it names none.
template <typename R> using RegisterConversion = std::function<std::optional<R>(std::int64_t)>;

// The register whose ordinal is the number.
template <common::Enumeration R> std::optional<R> registerOfOrdinal(std::int64_t n) {
  if (n < 0 || n >= common::enumCount<R>())
    return std::nullopt;
  return static_cast<R>(n);
}

// The expression as the evaluator takes it, or the failure "DIE reference(s)
// where not allowed" when it names an entry.
std::expected<XDwarfExpr<RefDIE>, std::string> cfiExprForUse(const XDwarfExpr<CfiEntryRef>& expr);

namespace cfi_read_detail {

// An expression block: its length (unsigned LEB128), then its operations.
XDwarfExpr<CfiEntryRef> decodeExprBlock(common::ByteReader& in, translator::clang::Endian endian,
                                        common::BitSize sizeDWARF, unsigned addressBytes);

// The address operand of DW_CFA_set_loc: 4 or 8 bytes by the DWARF offset size.
std::uint64_t decodeSetLocAddress(common::ByteReader& in, const Decoders& d,
                                  common::BitSize sizeDWARF);

[[noreturn]] void unknownOpcode(std::uint8_t opcode);
[[noreturn]] void noSuchRegister(std::int64_t number);

} // namespace cfi_read_detail

// Decodes instructions until the reader's input ends; a cut instruction
// fails with "not enough bytes", an unknown opcode with "unknown CFA tag: "
// and its number. Failures raise the reader's failure.
template <typename R>
RawCFA<R> decodeCFA(common::ByteReader& in, const RegisterConversion<R>& toRegister,
                    const translator::assembler::AsConfig<R>& config) {
  using namespace cfi_read_detail;
  using Ref = CfiEntryRef;
  const Decoders d = newDecoders(config.endian);
  const common::BitSize sizeDWARF = config.dwarfConfig.sizeDWARF;
  const auto regNumber = [&](std::int64_t n) {
    const std::optional<R> r = toRegister(n);
    if (!r)
      noSuchRegister(n);
    return *r;
  };
  const auto reg = [&] { return regNumber(common::lowInt64(decodeULEB128(in))); };
  const auto uleb = [&] { return decodeULEB128(in); };
  const auto sleb = [&] { return decodeSLEB128(in); };
  // The frame reader takes only CIEs of 4-byte addresses.
  const auto expr = [&] { return decodeExprBlock(in, config.endian, sizeDWARF, 4); };

  RawCFA<R> out;
  auto& list = out.instructions;
  while (!in.isEmpty()) {
    const std::uint8_t opcode = in.getWord8();
    const std::uint8_t low = opcode & 0x3F;
    switch (opcode >> 6) {
    case 1: list.push_back(DW_CFA_advance_loc{low}); continue;
    case 2: {
      const R r = regNumber(low);
      list.push_back(DW_CFA_offset<R>{r, uleb()});
      continue;
    }
    case 3: list.push_back(DW_CFA_restore<R>{regNumber(low)}); continue;
    default: break;
    }
    // Operands are read in the order they are written, so each is bound to
    // a name before the instruction is built.
    switch (opcode) {
    case 0x00: list.push_back(DW_CFA_nop{}); break;
    case 0x01:
      list.push_back(DW_CFA_set_loc<std::uint64_t>{decodeSetLocAddress(in, d, sizeDWARF)});
      break;
    case 0x02: list.push_back(DW_CFA_advance_loc{in.getWord8()}); break;
    case 0x03:
      list.push_back(DW_CFA_advance_loc{static_cast<std::int64_t>(d.getWord16(in))});
      break;
    case 0x04:
      list.push_back(DW_CFA_advance_loc{static_cast<std::int64_t>(d.getWord32(in))});
      break;
    case 0x05: {
      const R r = reg();
      list.push_back(DW_CFA_offset<R>{r, uleb()});
      break;
    }
    case 0x06: list.push_back(DW_CFA_restore<R>{reg()}); break;
    case 0x07: list.push_back(DW_CFA_undefined<R>{reg()}); break;
    case 0x08: list.push_back(DW_CFA_same_value<R>{reg()}); break;
    case 0x09: {
      const R r = reg();
      list.push_back(DW_CFA_register<R>{r, reg()});
      break;
    }
    case 0x0A: list.push_back(DW_CFA_remember_state{}); break;
    case 0x0B: list.push_back(DW_CFA_restore_state{}); break;
    case 0x0C: {
      const R r = reg();
      list.push_back(DW_CFA_def_cfa<R>{r, uleb()});
      break;
    }
    case 0x0D: list.push_back(DW_CFA_def_cfa_register<R>{reg()}); break;
    case 0x0E: list.push_back(DW_CFA_def_cfa_offset{uleb()}); break;
    case 0x0F: list.push_back(DW_CFA_def_cfa_expression<Ref>{expr()}); break;
    case 0x10: {
      const R r = reg();
      list.push_back(DW_CFA_expression<Ref, R>{r, expr()});
      break;
    }
    case 0x11: {
      const R r = reg();
      list.push_back(DW_CFA_offset_extended_sf<R>{r, sleb()});
      break;
    }
    case 0x12: {
      const R r = reg();
      list.push_back(DW_CFA_def_cfa_sf<R>{r, sleb()});
      break;
    }
    case 0x13: list.push_back(DW_CFA_def_cfa_offset_sf{sleb()}); break;
    case 0x14: {
      const R r = reg();
      list.push_back(DW_CFA_val_offset<R>{r, uleb()});
      break;
    }
    case 0x15: {
      const R r = reg();
      list.push_back(DW_CFA_val_offset_sf<R>{r, sleb()});
      break;
    }
    case 0x16: {
      const R r = reg();
      list.push_back(DW_CFA_val_expression<Ref, R>{r, expr()});
      break;
    }
    case 0x1C: {
      const R r = reg();
      list.push_back(DW_CFA_offset_extended_sf_inc<R>{r, sleb()});
      break;
    }
    default: unknownOpcode(opcode);
    }
  }
  return out;
}

// The instructions that exactly these bytes encode, or the text of the
// first failure; no instruction is delivered with a failure.
template <typename R>
std::expected<RawCFA<R>, std::string> readCFA(const RegisterConversion<R>& toRegister,
                                              const translator::assembler::AsConfig<R>& config,
                                              std::string_view bytes) {
  return common::runByteReader(
      bytes, [&](common::ByteReader& in) { return decodeCFA(in, toRegister, config); });
}

} // namespace vornale::file::dwarf
