/*
 * Walks the entries of a debug frame section in file order and hands their contents to the
 * caller's sinks. The loop reads the length and id that open an entry, and the id picks the reader
 * for a CIE or an FDE. Both work out what is left of the entry from its length and pass that rest
 * on undecoded; the loop relies on them to end at the next entry.
 */
#include "debugger/dwarf/read.hpp"

#include "file/dwarf/leb128.hpp"

namespace vornale::file::dwarf::read_frame_detail {

namespace {

using common::ByteReader;

// In 32-bit DWARF this id marks a CIE; in an FDE the same four bytes point to its CIE.
constexpr std::uint64_t cieId = 0xFFFFFFFF;

// The bytes of an entry left after what has been read of it; negative when
// the length is shorter than the fields read.
std::int64_t restOfEntry(std::uint64_t length, std::uint64_t afterLength, const ByteReader& in) {
  // The id counts as read, since the length covers it: an FDE of length 20 has used 4 + 4 + 4
  // bytes by then, which leaves 8.
  return static_cast<std::int64_t>(length) -
         static_cast<std::int64_t>(in.bytesRead() - afterLength);
}

void checkByte(ByteReader& in, std::uint8_t expected, const char* message) {
  const std::uint8_t b = in.getWord8();
  if (b != expected)
    ByteReader::fail(message + std::to_string(b));
}

void readCie(ByteReader& in, std::uint64_t offset, std::uint64_t length, std::uint64_t afterLength,
             const FrameEntrySinks& sinks) {
  checkByte(in, 4, "unexpected version of CIE: ");
  // A non-zero byte begins an augmentation string, which can change the fields after it, so the
  // rest is passed over.
  if (in.getWord8() != 0) {
    in.skip(restOfEntry(length, afterLength, in));
    sinks.skippedCie(offset);
    return;
  }
  checkByte(in, 4, "CIE with unexpected address size: ");
  checkByte(in, 0, "CIE with unexpected segment size: ");
  CieFields fields{};
  fields.codeFactor = common::lowUint64(decodeULEB128(in));
  fields.dataFactor = common::lowInt64(decodeSLEB128(in));
  fields.returnAddressRegister = common::lowInt64(decodeULEB128(in));
  in.isolate(restOfEntry(length, afterLength, in),
             [&](ByteReader& entry) { sinks.cie(offset, fields, entry); });
}

void readFde(ByteReader& in, const Decoders& d, std::uint64_t ciePointer, std::uint64_t length,
             std::uint64_t afterLength, const FrameEntrySinks& sinks) {
  FdeFields fields{};
  fields.ciePointer = ciePointer;
  fields.initialLocation = d.getWord32(in);
  fields.addressRange = d.getWord32(in);
  in.isolate(restOfEntry(length, afterLength, in),
             [&](ByteReader& entry) { sinks.fde(fields, entry); });
}

} // namespace

void walkDebugFrame(ByteReader& in, translator::clang::Endian endian,
                    const FrameEntrySinks& sinks) {
  const Decoders d = newDecoders(endian);
  while (!in.isEmpty()) {
    // Must be taken before the length is read, because an FDE refers to its CIE by where that
    // entry starts.
    const std::uint64_t offset = in.bytesRead();
    const std::uint64_t length = d.getWord32(in);
    const std::uint64_t afterLength = in.bytesRead();
    const std::uint64_t id = d.getWord32(in);
    if (id == cieId)
      readCie(in, offset, length, afterLength, sinks);
    else
      readFde(in, d, id, length, afterLength, sinks);
  }
}

} // namespace vornale::file::dwarf::read_frame_detail
