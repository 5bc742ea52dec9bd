#include "file/dwarf/leb128.hpp"

#include "common/exception.hpp"

#include <vector>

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
  // Groups that fit a machine word first.
  do {
    b = in.getWord8();
    small |= static_cast<std::uint64_t>(b & 0x7f) << bits;
    bits += 7;
  } while ((b & 0x80) != 0 && bits < 63);
  if ((b & 0x80) == 0)
    return {common::integerFromUint64(small), b, bits};
  // The rest is collected first and the number built once from 64-bit limbs:
  // or-ing each group into a growing number would copy it for every group.
  std::vector<std::uint8_t> groups;
  while ((b & 0x80) != 0) {
    b = in.getWord8();
    groups.push_back(b & 0x7f);
  }
  const std::uint64_t totalBits = bits + 7 * groups.size();
  std::vector<std::uint64_t> limbs((totalBits + 63) / 64);
  limbs[0] = small;
  for (std::uint64_t i = 0, at = bits; i < groups.size(); ++i, at += 7) {
    const std::uint64_t group = groups[i];
    const unsigned shift = at % 64;
    limbs[at / 64] |= group << shift;
    if (shift > 57)
      limbs[at / 64 + 1] |= group >> (64 - shift);
  }
  Integer value;
  mpz_import(value.get_mpz_t(), limbs.size(), -1, sizeof(std::uint64_t), 0, 0, limbs.data());
  return {std::move(value), b, totalBits};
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

std::string shortIntegerText(const Integer& v) {
  const std::size_t bits = mpz_sizeinbase(v.get_mpz_t(), 2);
  if (bits <= 128)
    return common::integerText(v);
  return std::string(v < 0 ? "a negative " : "a ") + std::to_string(bits) + "-bit number";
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
