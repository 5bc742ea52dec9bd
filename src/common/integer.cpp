/*
 * Converts between GMP integers, 64-bit machine integers and digit texts, and divides with
 * rounding toward negative infinity. The signed conversions build on the unsigned ones, and the
 * checked narrowings compare with the range before they take the low bits.
 */
#include "common/integer.hpp"

#include "common/enum.hpp"

namespace vornale::common {

Integer integerFromUint64(std::uint64_t v) {
  Integer r;
  mpz_import(r.get_mpz_t(), 1, -1, sizeof v, 0, 0, &v);
  return r;
}

Integer integerFromInt64(std::int64_t v) {
  if (v >= 0)
    return integerFromUint64(static_cast<std::uint64_t>(v));
  // Negate in unsigned arithmetic so the most negative value works too.
  return -integerFromUint64(0 - static_cast<std::uint64_t>(v));
}

std::uint64_t lowUint64(const Integer& v) {
  Integer mag = abs(v);
  Integer low;
  // The remainder by 2^64 fits one word, so the export below cannot write past `word`.
  mpz_fdiv_r_2exp(low.get_mpz_t(), mag.get_mpz_t(), 64);
  std::uint64_t word = 0;
  // A zero exports no word at all, so `word` keeps its initial 0.
  mpz_export(&word, nullptr, -1, sizeof word, 0, 0, low.get_mpz_t());
  // For -1 the magnitude is 1, and 0 - 1 wraps to 0xFFFFFFFFFFFFFFFF, its two's complement
  // pattern.
  return sgn(v) < 0 ? 0 - word : word;
}

std::optional<std::int64_t> toInt64(const Integer& v) {
  static const Integer lo = integerFromInt64(INT64_MIN), hi = integerFromInt64(INT64_MAX);
  if (v < lo || v > hi)
    return std::nullopt;
  return lowInt64(v);
}

std::optional<std::uint64_t> toUint64(const Integer& v) {
  static const Integer hi = integerFromUint64(UINT64_MAX);
  if (sgn(v) < 0 || v > hi)
    return std::nullopt;
  return lowUint64(v);
}

std::string integerText(const Integer& v, int base) { return v.get_str(base); }

Integer floorDiv(const Integer& a, const Integer& b) {
  Integer q;
  mpz_fdiv_q(q.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return q;
}

Integer floorMod(const Integer& a, const Integer& b) {
  Integer r;
  mpz_fdiv_r(r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return r;
}

Integer integerFromDigits(std::string_view digits, int base) {
  Integer r;
  if (digits.empty())
    return r;
  // mpz_set_str needs a terminated string, which a string_view does not promise.
  const std::string text(digits);
  if (mpz_set_str(r.get_mpz_t(), text.c_str(), base) != 0)
    throw ProgramError("integerFromDigits: not a text of base " + std::to_string(base) + " digits");
  return r;
}

} // namespace vornale::common
