#pragma once
// LEB128: the variable-length base-128 integers of DWARF, unsigned and
// signed, of any width. The encoders append to a sized section builder one
// byte at a time, the decoders read from a byte reader, and the length
// operations count bytes without building any.

#include "common/byte_reader.hpp"
#include "common/integer.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::file::dwarf {

// The bytes of the unsigned form; a negative value is an internal error
// ("encodeULEB128 with: " and the value).
std::string uleb128Bytes(const common::Integer& v);
// The bytes of the signed form.
std::string sleb128Bytes(const common::Integer& v);

template <typename State> void encodeULEB128(State& s, const common::Integer& v) {
  for (const char b : uleb128Bytes(v))
    s.putWord8(static_cast<std::uint8_t>(b));
}

template <typename State> void encodeSLEB128(State& s, const common::Integer& v) {
  for (const char b : sleb128Bytes(v))
    s.putWord8(static_cast<std::uint8_t>(b));
}

// One value each; the reader stands behind its last byte afterwards. They
// accept redundant encodings and any number of bytes, in time linear in it.
common::Integer decodeULEB128(common::ByteReader& in);
common::Integer decodeSLEB128(common::ByteReader& in);

// The value in decimal for messages, or "a 4000000-bit number" (with
// "negative" for one below 0) for one beyond 128 bits, whose digits would
// bury the message.
std::string shortIntegerText(const common::Integer& v);

std::uint64_t lengthULEB128(const common::Integer& v);
std::uint64_t lengthSLEB128(const common::Integer& v);

} // namespace vornale::file::dwarf
