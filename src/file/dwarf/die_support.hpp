#pragma once
// The hooks through which entries are written and read: Encoders, the
// section-builder steps that write codes, strings and blocks, and Decoders,
// the fixed-width readers in the target byte order.

#include "common/byte_reader.hpp"
#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "common/integer.hpp"
#include "file/dwarf/leb128.hpp"
#include "file/dwarf/tag.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vornale::file::dwarf {

template <typename State> struct Encoders {
  std::function<void(State&, const DW_Tag&)> encode_DW_TAG;
  std::function<void(State&, const DW_AT&)> encode_DW_AT;
  std::function<void(State&, const DW_FORM&)> encode_DW_FORM;
  std::function<void(State&, std::string_view)> encodeString;
  std::function<void(State&, std::string_view)> encodeBlock;
  std::function<std::uint64_t(std::string_view)> stringLength;
  bool hasDebugAddrSection = false;
};

// The bytes a string takes as a terminated text: its UTF-8 bytes and a 0x00.
inline std::uint64_t terminatedTextLength(std::string_view utf8) { return utf8.size() + 1; }

// The encoders the section writers use: codes as unsigned LEB128 (a value
// without a code as the single byte 0x00), strings as terminated texts,
// blocks as they are.
template <typename State> Encoders<State> standardEncoders(bool hasDebugAddrSection) {
  const auto code = [](State& s, std::int64_t c) { encodeULEB128(s, common::integerFromInt64(c)); };
  return Encoders<State>{
      [code](State& s, const DW_Tag& t) { code(s, t.code()); },
      [code](State& s, const DW_AT& a) { code(s, a.code()); },
      [code](State& s, const DW_FORM& f) { code(s, f.code()); },
      [](State& s, std::string_view text) {
        s.putLazyByteString(text);
        s.putWord8(0);
      },
      [](State& s, std::string_view block) { s.putLazyByteString(block); },
      terminatedTextLength,
      hasDebugAddrSection,
  };
}

// Readers of unsigned words of 2, 4 and 8 bytes in one byte order; each fails
// with "not enough bytes" when fewer bytes are left.
struct Decoders {
  std::function<std::uint64_t(common::ByteReader&)> getWord16;
  std::function<std::uint64_t(common::ByteReader&)> getWord32;
  std::function<std::uint64_t(common::ByteReader&)> getWord64;
};

// The readers of the target byte order. Building never fails; under a byte
// order other than little or big endian every read is an internal error.
Decoders newDecoders(translator::clang::Endian endian);

} // namespace vornale::file::dwarf
