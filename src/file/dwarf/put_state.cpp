/*
 * Encodes integers as bytes in a chosen order and fills reserved 32-bit fields in finished section
 * bytes. wordWriters picks the encoders for a byte order, and patchHandles takes the matching
 * word32 encoder so that patched fields agree with the rest of the section.
 */
#include "file/dwarf/put_state.hpp"

#include "common/exception.hpp"

#include <algorithm>

namespace vornale::file::dwarf {
namespace {

// The most significant byte comes first: 0x1234 becomes 12 34.
template <typename W> common::Bytes bigEndian(W v) {
  common::Bytes out(sizeof(W), '\0');
  for (std::size_t i = 0; i < sizeof(W); ++i)
    out[i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * (sizeof(W) - 1 - i)));
  return out;
}

template <typename W> common::Bytes littleEndian(W v) {
  common::Bytes out(sizeof(W), '\0');
  for (std::size_t i = 0; i < sizeof(W); ++i)
    out[i] = static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i));
  return out;
}

// Fails on the call, not on selection, so a section that writes no words can still be built.
template <typename W> common::Bytes noByteOrder(W) {
  common::internalError("section builder: words need a little- or big-endian byte order");
}

} // namespace

WordWriters wordWriters(translator::clang::Endian endian) {
  using translator::clang::Endian;
  switch (endian) {
  case Endian::LittleEndian:
    return {littleEndian<std::uint16_t>, littleEndian<std::uint32_t>, littleEndian<std::uint64_t>};
  case Endian::BigEndian:
    return {bigEndian<std::uint16_t>, bigEndian<std::uint32_t>, bigEndian<std::uint64_t>};
  default:
    return {noByteOrder<std::uint16_t>, noByteOrder<std::uint32_t>, noByteOrder<std::uint64_t>};
  }
}

common::Bytes patchHandles(const common::Bytes& bytes, const Handles& handles,
                           common::Bytes (*word32)(std::uint32_t)) {
  common::Bytes out;
  out.reserve(bytes.size() + 4);
  // p is the input position up to which output is done. The map yields handles by ascending
  // offset: for 8 bytes and a handle at 2, bytes 0-1 are copied, the field replaces 2-5, and 6-7
  // follow.
  std::uint64_t p = 0;
  const std::uint64_t size = bytes.size();
  for (const auto& [handle, value] : handles) {
    if (!value || !std::holds_alternative<Val32>(*value))
      common::internalError("section builder: the field at offset " +
                            std::to_string(handle.offset) +
                            (value ? " holds a 64-bit value" : " was never set"));
    const std::uint64_t o = handle.offset;
    if (o > p) {
      const std::uint64_t n = std::min(o - p, size - std::min(p, size));
      out.append(bytes, static_cast<std::size_t>(std::min(p, size)), static_cast<std::size_t>(n));
      p = o;
    }
    out += word32(std::get<Val32>(*value).value);
    p = std::max(p, o) + 4;
  }
  // p can lie past the end after a field there, and append would then throw std::out_of_range.
  if (p < size)
    out.append(bytes, static_cast<std::size_t>(p), std::string::npos);
  return out;
}

} // namespace vornale::file::dwarf
