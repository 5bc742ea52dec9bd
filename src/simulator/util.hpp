#pragma once
// The small numeric operations of the simulated calculator. A Nut register
// is 56 bits wide, held in an unsigned 64-bit word whose low 56 bits are 14
// four-bit digits (nibbles), nibble 0 the least significant. Here: nibble
// lists, digit-serial addition and subtraction with carry or borrow (the
// processor's field arithmetic and the timer chip's BCD counting), packed
// BCD to binary and back, hexadecimal text in and out, the 56- and 52-bit
// masks, and the per-user application directory.
//
// Everything but appdir and appdirPath is a pure, total function.

#include "common/tool.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::simulator {

using Word = std::uint64_t;

// Nibbles lo to hi inclusive, hi the most significant. A range with
// lo > hi is empty.
struct DigitRange {
  int lo;
  int hi;
};

// Nibble k of x; 0 for k outside 0 to 15.
constexpr Word nibble(Word x, int k) { return k < 0 || k >= 16 ? 0 : (x >> (4 * k)) & 0xF; }

// The nibbles hi, hi - 1, ..., lo of x (most significant first).
std::vector<Word> unpackNibs(Word x, DigitRange range);

// A pair of digits (p, q), one of each operand.
using DigitPair = std::pair<Word, Word>;

// What digit-serial arithmetic gives: the digits packed from nibble 0 up,
// the carry (borrow) out, and the weight of the next digit (16 to the
// number of pairs, modulo 2^64).
struct DigitSerial {
  Word value;
  bool carry;
  Word weight;
  friend bool operator==(const DigitSerial&, const DigitSerial&) = default;
};

// p + q + carry for each pair, from the last pair (the least significant)
// to the first, in the given base (10, or 16 in hexadecimal mode). A sum
// at or above the base gives (sum - base) & 0xF and a carry, so non-decimal
// digits wrap within the nibble (15 + 15 in base 10 gives 4, carry).
DigitSerial adder(Word base, std::span<const DigitPair> pairs, bool carryIn);

// p - q - borrow for each pair, in the same order. A difference below 0 or
// at or above the base gives (difference + base) & 0xF and a borrow.
DigitSerial subtractor(Word base, std::span<const DigitPair> pairs, bool borrowIn);

// The decimal sum (difference x - y) of the range's digits of x and y,
// packed from nibble 0 up, and the carry (borrow) out; no carry in.
std::pair<Word, bool> bcdadd(DigitRange range, Word x, Word y);
std::pair<Word, bool> bcdsub(DigitRange range, Word x, Word y);
std::pair<Word, bool> bcdadd56(Word x, Word y);
std::pair<Word, bool> bcdsub56(Word x, Word y);

// The range of x read as decimal digits, every nibble at face value
// (modulo 2^64), and whether some nibble is above 9.
std::pair<Word, bool> bcdToBinaryHappy(DigitRange range, Word x);
// The same value; nothing when some nibble of the range is above 9.
std::optional<Word> bcdToBinary(DigitRange range, Word x);
// bcdToBinaryHappy, and its value without the check, over the 14 digits.
std::pair<Word, bool> bcdToWord56st(Word x);
Word bcdToWord56(Word x);
// Every nibble of the range is 0 to 9.
bool bcdvalid(DigitRange range, Word x);

// n as packed BCD; digits beyond the sixteenth are dropped.
Word toBCD(Word n);

// The text read as hexadecimal digits (either case), left to right,
// modulo 2^64; the empty text gives 0. A character that is no hexadecimal
// digit fails with "not a hexadecimal digit: 'g'".
std::expected<Word, std::string> unhex(std::string_view text);

constexpr Word mask56(Word x) { return x & 0x00FF'FFFF'FFFF'FFFF; }
constexpr Word mask52(Word x) { return x & 0x000F'FFFF'FFFF'FFFF; }

// x in lower-case hexadecimal, at least 14 digits.
std::string hex14(Word x);

// The tool's per-user application directory, "~/.NAME" for the tool name
// NAME, created with any missing parents. Fails with "cannot find the home
// directory" when HOME names none; a failure to create it raises the
// system's error (IOFailure).
std::expected<std::filesystem::path, std::string> appdir(const common::ToolArch& tool);

// The path that appdir gives, with nothing created: what a program shows
// before it knows that it will run (its help text names the default files
// in that directory).
std::expected<std::filesystem::path, std::string> appdirPath(const common::ToolArch& tool);

} // namespace vornale::simulator
