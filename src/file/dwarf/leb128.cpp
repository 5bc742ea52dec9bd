#include "file/dwarf/leb128.hpp"

#include "common/exception.hpp"

namespace vornale::file::dwarf {
namespace {

using common::Integer;

// The encoder loop: 7 low bits at a time, least significant group first,
// until the stop test holds for the rest and the group; each byte goes to emit.
template <typename Stop, typename Emit> void encode(const Integer& value, Stop stop, Emit emit) {
  if (const auto small = common::toInt64(value)) {
    std::int64_t x = *small;
    for (;;) {
      const auto low = static_cast<std::uint8_t>(x & 0x7f);
      const std::int64_t rest = x >> 7; // arithmetic: floor division by 128
      if (stop(rest == 0, rest == -1, low))
        return emit(low);
      emit(static_cast<std::uint8_t>(low | 0x80));
      x = rest;
    }
  }
  Integer x = value;
  for (;;) {
    const Integer lowBits = x & 0x7f;
    const auto low = static_cast<std::uint8_t>(lowBits.get_ui());
    const Integer rest = x >> 7; // gmpxx shifts round towards minus infinity
    if (stop(rest == 0, rest == -1, low))
      return emit(low);
    emit(static_cast<std::uint8_t>(low | 0x80));
    x = rest;
  }
}

bool unsignedStop(bool restZero, bool, std::uint8_t) { return restZero; }

bool signedStop(bool restZero, bool restMinusOne, std::uint8_t low) {
  return (restZero && (low & 0x40) == 0) || (restMinusOne && (low & 0x40) != 0);
}

// The decoder loop: the value, the last byte and the bit position behind the
// last group.
struct Decoded {
  Integer value;
  std::uint8_t last;
  std::uint64_t bits;
};

Decoded decode(common::ByteReader& in) {
  std::uint64_t small = 0;
  std::uint64_t bits = 0;
  std::uint8_t b = 0;
  // Groups that fit a machine word first, then the unbounded rest.
  do {
    b = in.getWord8();
    small |= static_cast<std::uint64_t>(b & 0x7f) << bits;
    bits += 7;
  } while ((b & 0x80) != 0 && bits < 63);
  Integer value = common::integerFromUint64(small);
  while ((b & 0x80) != 0) {
    b = in.getWord8();
    value |= Integer(b & 0x7f) << static_cast<mp_bitcnt_t>(bits);
    bits += 7;
  }
  return {value, b, bits};
}

} // namespace

std::string uleb128Bytes(const Integer& v) {
  if (v < 0)
    common::internalError("encodeULEB128 with: " + common::integerText(v));
  std::string out;
  encode(v, unsignedStop, [&](std::uint8_t b) { out += static_cast<char>(b); });
  return out;
}

std::string sleb128Bytes(const Integer& v) {
  std::string out;
  encode(v, signedStop, [&](std::uint8_t b) { out += static_cast<char>(b); });
  return out;
}

Integer decodeULEB128(common::ByteReader& in) { return decode(in).value; }

Integer decodeSLEB128(common::ByteReader& in) {
  const Decoded d = decode(in);
  if ((d.last & 0x40) == 0)
    return d.value;
  return d.value - (Integer(1) << static_cast<mp_bitcnt_t>(d.bits));
}

std::uint64_t lengthULEB128(const Integer& v) {
  if (v <= 0)
    return 1;
  const std::uint64_t bits = mpz_sizeinbase(v.get_mpz_t(), 2);
  return (bits + 6) / 7;
}

std::uint64_t lengthSLEB128(const Integer& v) {
  std::uint64_t count = 0;
  encode(v, signedStop, [&](std::uint8_t) { ++count; });
  return count;
}

} // namespace vornale::file::dwarf
