#include "common/util.hpp"

#include "common/bits.hpp"
#include "common/enum.hpp"

#include <fmt/format.h>

namespace vornale::common {

std::string hex(int width, std::uint64_t value) {
  // As printf's "%0<width>x": a negative width reads as the "-" flag, which
  // left-justifies with blanks.
  if (width < 0)
    return fmt::format("{:<{}x}", value, -static_cast<std::int64_t>(width));
  return fmt::format("{:0{}x}", value, width);
}

namespace {

std::string hexDigits(int digits, std::uint64_t bits) {
  return hex(digits, bits & (shiftLeft(1, 4 * digits) - 1));
}

std::vector<std::string> intersperseWith(std::string_view last,
                                         const std::vector<std::string>& words) {
  return intersperse2(std::pair<std::string, std::string>(", ", last), words);
}

std::string concat(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces)
    out += p;
  return out;
}

} // namespace

std::string hex1(HexValue v) { return hexDigits(1, v.bits); }
std::string hex2(HexValue v) { return hexDigits(2, v.bits); }
std::string hex3(HexValue v) { return hexDigits(3, v.bits); }
std::string hex4(HexValue v) { return hexDigits(4, v.bits); }
std::string hex5(HexValue v) { return hexDigits(5, v.bits); }
std::string hex6(HexValue v) { return hexDigits(6, v.bits); }
std::string hex8(HexValue v) { return hexDigits(8, v.bits); }

int nibbleWidth(int bits) { return static_cast<int>(floorDiv(std::int64_t{bits} + 3, 4)); }

std::vector<std::int64_t> splitBytesLE(int count, std::int64_t value) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(signExtend<std::int64_t>(8, shiftRightArithmetic(value, 8 * i) & 0xff));
  return out;
}

std::vector<std::uint64_t> usplitBytesLE(int count, std::uint64_t value) {
  std::vector<std::uint64_t> out;
  for (int i = 0; i < count; ++i)
    out.push_back(shiftRightLogical(value, 8 * i) & 0xff);
  return out;
}

std::int64_t combineBytesLE(const std::vector<std::int64_t>& bytes) {
  std::uint64_t out = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i)
    out |= shiftLeft(static_cast<std::uint64_t>(bytes[i]), static_cast<std::int64_t>(8 * i));
  return static_cast<std::int64_t>(out);
}

namespace util_detail {
void rejectSignExtendWidth(int width) {
  throw ProgramError("signExtend: width " + std::to_string(width) + " is below 1");
}
} // namespace util_detail

std::string surround(char delimiter, std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += delimiter;
  out += text;
  out += delimiter;
  return out;
}

std::string tickify(std::string_view text) { return surround('\'', text); }

std::vector<std::string> intersperseCommaAnd(const std::vector<std::string>& words) {
  return intersperseWith(" and ", words);
}
std::vector<std::string> intersperseCommaOr(const std::vector<std::string>& words) {
  return intersperseWith(" or ", words);
}

std::string intercalateCommaAnd(const std::vector<std::string>& words) {
  return concat(intersperseCommaAnd(words));
}
std::string intercalateCommaOr(const std::vector<std::string>& words) {
  return concat(intersperseCommaOr(words));
}

ByteBuilder& newline(ByteBuilder& out) { return out.appendByte(0x0a); }

} // namespace vornale::common
