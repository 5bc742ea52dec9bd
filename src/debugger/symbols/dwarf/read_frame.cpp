/*
 * Walks .debug_frame entry by entry and passes the header fields of each to the caller's sinks,
 * which decode the instructions themselves. The word after the length picks the kind of entry:
 * cieId means a CIE, and another value is taken as an FDE's CIE pointer. The length and the offset
 * just after it travel together, since both are needed to tell how much of the entry is left.
 */
#include "debugger/symbols/dwarf/read.hpp"

#include "file/dwarf/leb128.hpp"
#include "file/dwarf/unit_extent.hpp"

namespace vornale::file::dwarf::read_frame_detail {

namespace {

using common::ByteReader;

constexpr std::uint64_t cieId = 0xFFFFFFFF;

void checkByte(ByteReader& in, std::uint8_t expected, const char* message) {
  const std::uint8_t b = in.getWord8();
  if (b != expected)
    ByteReader::fail(message + std::to_string(b));
}

void readCie(ByteReader& in, const UnitPlace& place, std::uint64_t length,
             std::uint64_t afterLength, const FrameEntrySinks& sinks) {
  checkByte(in, 4, "unexpected version of CIE: ");
  // An empty augmentation string is just its final zero byte. With another byte here the layout of
  // what follows is unknown, so the rest is skipped by length alone.
  if (in.getWord8() != 0) {
    in.skip(restOfUnit(place, length, afterLength, in));
    sinks.skippedCie(place.offset);
    return;
  }
  checkByte(in, 4, "CIE with unexpected address size: ");
  checkByte(in, 0, "CIE with unexpected segment size: ");
  CieFields fields{};
  fields.codeFactor = common::lowUint64(decodeULEB128(in));
  fields.dataFactor = common::lowInt64(decodeSLEB128(in));
  fields.returnAddressRegister = common::lowInt64(decodeULEB128(in));
  // In a CIE of length 12 with one-byte factors and register, 11 bytes are read by now, so one
  // instruction byte is left.
  in.isolate(restOfUnit(place, length, afterLength, in),
             [&](ByteReader& entry) { sinks.cie(place.offset, fields, entry); });
}

void readFde(ByteReader& in, const Decoders& d, const UnitPlace& place, std::uint64_t ciePointer,
             std::uint64_t length, std::uint64_t afterLength, const FrameEntrySinks& sinks) {
  FdeFields fields{};
  fields.ciePointer = ciePointer;
  fields.initialLocation = d.getWord32(in);
  fields.addressRange = d.getWord32(in);
  // The header takes 12 bytes counted from after the length, so a length of 16 leaves 4 for
  // instructions.
  in.isolate(restOfUnit(place, length, afterLength, in),
             [&](ByteReader& entry) { sinks.fde(fields, entry); });
}

} // namespace

void walkDebugFrame(ByteReader& in, translator::clang::Endian endian,
                    const FrameEntrySinks& sinks) {
  const Decoders d = newDecoders(endian);
  while (!in.isEmpty()) {
    const UnitPlace place{"entry", ".debug_frame", in.bytesRead()};
    const std::uint64_t length = d.getWord32(in);
    refuse64Bit(place, length);
    const std::uint64_t afterLength = in.bytesRead();
    const std::uint64_t id = d.getWord32(in);
    if (id == cieId)
      readCie(in, place, length, afterLength, sinks);
    else
      readFde(in, d, place, id, length, afterLength, sinks);
  }
}

} // namespace vornale::file::dwarf::read_frame_detail
