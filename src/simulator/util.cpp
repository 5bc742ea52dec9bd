#include "simulator/util.hpp"

#include "common/io_failure.hpp"
#include "common/top_level.hpp"
#include "common/util.hpp"

#include <cstddef>
#include <system_error>

namespace vornale::simulator {

namespace {

// Runs `raw` over `count` digit pairs from the least significant up;
// `pairAt(i)` gives pair i counted from that end. `raw` maps (p, q, carry)
// to the raw digit t, and t at or above the base is a carry, corrected by
// `correct`. Nothing is allocated: the timer chip's flag test runs this at
// every flag test of the CPU.
template <typename PairAt, typename Raw, typename Correct>
DigitSerial digitSerial(Word base, std::size_t count, PairAt pairAt, bool carryIn, Raw raw,
                        Correct correct) {
  DigitSerial out{0, carryIn, 1};
  for (std::size_t i = 0; i < count; ++i) {
    const DigitPair pair = pairAt(i);
    const Word t = raw(pair.first, pair.second, out.carry ? Word{1} : Word{0});
    // A negative difference wraps round and so compares at or above the base.
    out.carry = t >= base;
    const Word digit = out.carry ? correct(t) & 0xF : t;
    out.value += out.weight * digit;
    out.weight *= 16;
  }
  return out;
}

// The pairs of a span, its last pair the least significant.
auto spanPairs(std::span<const DigitPair> pairs) {
  return [pairs](std::size_t i) { return pairs[pairs.size() - 1 - i]; };
}

std::size_t rangeLength(DigitRange range) {
  return range.lo > range.hi ? 0 : static_cast<std::size_t>(range.hi - range.lo) + 1;
}

// The digit pairs of x and y over the range, nibble lo first.
auto rangePairs(DigitRange range, Word x, Word y) {
  return [range, x, y](std::size_t i) {
    const int k = range.lo + static_cast<int>(i);
    return DigitPair{nibble(x, k), nibble(y, k)};
  };
}

constexpr auto addDigits = [](Word p, Word q, Word c) { return p + q + c; };
constexpr auto subtractDigits = [](Word p, Word q, Word c) { return p - q - c; };

constexpr DigitRange register56{0, 13};

} // namespace

std::vector<Word> unpackNibs(Word x, DigitRange range) {
  std::vector<Word> nibbles;
  for (int k = range.hi; k >= range.lo; --k)
    nibbles.push_back(nibble(x, k));
  return nibbles;
}

DigitSerial adder(Word base, std::span<const DigitPair> pairs, bool carryIn) {
  return digitSerial(base, pairs.size(), spanPairs(pairs), carryIn, addDigits,
                     [base](Word t) { return t - base; });
}

DigitSerial subtractor(Word base, std::span<const DigitPair> pairs, bool borrowIn) {
  return digitSerial(base, pairs.size(), spanPairs(pairs), borrowIn, subtractDigits,
                     [base](Word t) { return t + base; });
}

// Packed decimal addition of the digits 0 to `digits - 1` in a few word
// operations: a six added to each digit of x makes a digit sum of ten or
// more carry into the next digit, and the six is taken back from the digits
// that did not carry. Exact only when every digit of both operands is a
// decimal digit; the timer chip's clocks, read at every flag test, always are.
std::optional<std::pair<Word, bool>> decimalSum(int digits, Word x, Word y) {
  constexpr Word sixes = 0x6666666666666666;
  constexpr Word digitCarries = 0x1111111111111110;
  const int bits = 4 * digits;
  const Word mask = (Word{1} << bits) - 1;
  const Word carryPositions = digitCarries & ((mask << 1) | 1) & ~Word{1};
  const Word six = sixes & mask;
  const auto decimal = [&](Word v) { return (((v + six) ^ v ^ six) & carryPositions) == 0; };
  x &= mask;
  y &= mask;
  if (!decimal(x) || !decimal(y))
    return std::nullopt;
  const Word biased = x + six;
  const Word sum = biased + y;
  const Word carries = sum ^ biased ^ y;
  const Word noCarry = ~carries & (carryPositions | (Word{1} << bits));
  const Word correction = (noCarry >> 2) | (noCarry >> 3);
  return std::pair{(sum - correction) & mask, ((carries >> bits) & 1) != 0};
}

std::pair<Word, bool> bcdadd(DigitRange range, Word x, Word y) {
  if (range.lo == 0 && range.hi >= 0 && range.hi <= 13)
    if (const auto fast = decimalSum(range.hi + 1, x, y))
      return *fast;
  const DigitSerial sum = digitSerial(10, rangeLength(range), rangePairs(range, x, y), false,
                                      addDigits, [](Word t) { return t - 10; });
  return {sum.value, sum.carry};
}

std::pair<Word, bool> bcdsub(DigitRange range, Word x, Word y) {
  const DigitSerial difference = digitSerial(10, rangeLength(range), rangePairs(range, x, y), false,
                                             subtractDigits, [](Word t) { return t + 10; });
  return {difference.value, difference.carry};
}

std::pair<Word, bool> bcdadd56(Word x, Word y) { return bcdadd(register56, x, y); }
std::pair<Word, bool> bcdsub56(Word x, Word y) { return bcdsub(register56, x, y); }

std::pair<Word, bool> bcdToBinaryHappy(DigitRange range, Word x) {
  Word value = 0;
  Word power = 1;
  bool nonDecimal = false;
  for (int k = range.lo; k <= range.hi; ++k) {
    const Word digit = nibble(x, k);
    nonDecimal = nonDecimal || digit > 9;
    value += digit * power;
    power *= 10;
  }
  return {value, nonDecimal};
}

std::optional<Word> bcdToBinary(DigitRange range, Word x) {
  const auto [value, nonDecimal] = bcdToBinaryHappy(range, x);
  if (nonDecimal)
    return std::nullopt;
  return value;
}

std::pair<Word, bool> bcdToWord56st(Word x) { return bcdToBinaryHappy(register56, x); }

Word bcdToWord56(Word x) { return bcdToBinaryHappy(register56, x).first; }

bool bcdvalid(DigitRange range, Word x) { return !bcdToBinaryHappy(range, x).second; }

Word toBCD(Word n) {
  Word bcd = 0;
  for (int shift = 0; n != 0 && shift < 64; shift += 4, n /= 10)
    bcd |= (n % 10) << shift;
  return bcd;
}

std::expected<Word, std::string> unhex(std::string_view text) {
  Word value = 0;
  for (char c : text) {
    Word digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<Word>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<Word>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<Word>(c - 'A' + 10);
    else
      return std::unexpected(std::string("not a hexadecimal digit: '") + c + "'");
    value = value * 16 + digit;
  }
  return value;
}

std::string hex14(Word x) { return common::hex(14, x); }

std::expected<std::filesystem::path, std::string> appdirPath(const common::ToolArch& tool) {
  const std::optional<std::string> home = common::homeDirectory();
  if (!home)
    return std::unexpected(std::string("cannot find the home directory"));
  return std::filesystem::path(*home) / ("." + tool.toolName);
}

std::expected<std::filesystem::path, std::string> appdir(const common::ToolArch& tool) {
  const auto path = appdirPath(tool);
  if (!path)
    return path;
  const std::filesystem::path& directory = *path;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error)
    throw common::IOFailure(directory.string(), "createDirectory", error.value());
  return directory;
}

} // namespace vornale::simulator
