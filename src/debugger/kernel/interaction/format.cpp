/*
 * Turns a 64-bit word into text in a chosen format. A modifier letter is first resolved to a
 * format, then, once the character mapping is known, to a formatter that pairs the format with its
 * renderer. Further functions take such a formatter and swap its renderer to suit a value's width
 * or unsignedness. They decide by the format tag alone, so the tag must always match what the
 * renderer is meant to do.
 */
#include "debugger/kernel/interaction/format.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"

#include <bit>
#include <cstdint>
#include <fmt/format.h>
#include <string>

namespace vornale::debugger::kernel::interaction {

namespace {

// The C literal of a character: printable ASCII as itself, with the quote
// and the backslash escaped; the named escapes of C; any other character as
// the three octal digits of its byte.
std::string charLiteral(char32_t c, std::uint8_t byte) {
  switch (c) {
  case U'\'': return "'\\''";
  case U'\\': return "'\\\\'";
  case U'\a': return "'\\a'";
  case U'\b': return "'\\b'";
  case U'\t': return "'\\t'";
  case U'\n': return "'\\n'";
  case U'\v': return "'\\v'";
  case U'\f': return "'\\f'";
  case U'\r': return "'\\r'";
  default: break;
  }
  // The range is tested before the cast, so only values that fit a char are narrowed. The quote
  // and the backslash lie in this range too and must already have been handled above.
  if (c >= U' ' && c <= U'~')
    return fmt::format("'{}'", static_cast<char>(c));
  // Shows the byte before mapping, not the mapped character: byte 65 mapped to U+00E9 gives
  // '\101'. Three digits are enough, as 255 is 377 in octal.
  return fmt::format("'\\{:03o}'", byte);
}

std::optional<Format> modifierFormat(Interpreter interpreter, std::string_view modifier) {
  // Also keeps the index below off an empty modifier.
  if (modifier.size() != 1)
    return std::nullopt;
  switch (modifier[0]) {
  case 'x': return Format::FormatHexadecimal;
  case 'u': return Format::FormatUnsigned;
  case 't': return Format::FormatBinary;
  case 'r': return Format::FormatRaw;
  case 'o': return Format::FormatOctal;
  case 'd': return Format::FormatSigned;
  case 'c': return Format::FormatChar;
  case 'a': return Format::FormatAddress;
  case 'N':
    return interpreter == Interpreter::MI ? Format::FormatZeroHexadecimal
                                          : Format::FormatNaturalReg;
  default: return std::nullopt;
  }
}

} // namespace

std::string formatHexadecimal(std::uint64_t w) { return fmt::format("0x{:x}", w); }

std::string formatPlainHexadecimal(std::uint64_t w) { return fmt::format("{:x}", w); }

std::string formatUnsigned(std::uint64_t w) { return std::to_string(w); }

std::string formatDecimal(std::uint64_t w) {
  // Reinterprets the bits without changing them, so 0x8000000000000000 gives -9223372036854775808.
  return std::to_string(std::bit_cast<std::int64_t>(w));
}

std::string formatDecimalAtWidth(std::int64_t bitWidth, std::uint64_t w) {
  // Keeps the shift below within 1 to 63, since shifting a 64-bit value by 64 or by a negative
  // count is undefined, and lets the width fit an int.
  if (bitWidth <= 0 || bitWidth >= 64)
    return formatDecimal(w);
  const int width = static_cast<int>(bitWidth);
  // Drops the bits past the width before the sign is extended: 0x1ff at 8 bits becomes 0xff, which
  // reads as -1.
  const std::uint64_t bits = w & ((std::uint64_t{1} << width) - 1);
  return std::to_string(common::signExtend(width, std::bit_cast<std::int64_t>(bits)));
}

std::string formatBinary(std::uint64_t w) { return fmt::format("{:b}", w); }

// Zero is handled apart because the prefix would turn it into "00".
std::string formatOctal(std::uint64_t w) { return w == 0 ? "0" : fmt::format("0{:o}", w); }

std::string formatChar(const CharMapping& cconv, std::uint64_t w) {
  const auto byte = static_cast<std::uint8_t>(w);
  // The number is signed but the mapping receives the unsigned byte: 1000 is cut to 0xe8, shown as
  // -24, while the mapping sees 232.
  return std::to_string(static_cast<std::int8_t>(byte)) + " " + charLiteral(cconv(byte), byte);
}

std::string formatUnsignedChar(const CharMapping& cconv, std::uint64_t w) {
  const auto byte = static_cast<std::uint8_t>(w);
  return std::to_string(byte) + " " + charLiteral(cconv(byte), byte);
}

std::string miFormatShow(Format format) {
  switch (format) {
  case Format::FormatBinary: return "binary";
  case Format::FormatSigned: return "decimal";
  case Format::FormatHexadecimal: return "hexadecimal";
  case Format::FormatZeroHexadecimal: return "zero-hexadecimal";
  case Format::FormatOctal: return "octal";
  case Format::FormatNatural: return "natural";
  default: break;
  }
  common::internalError("unknown to MI var-set-format");
}

std::expected<DisplayFormatter, std::string> formatf(Interpreter interpreter,
                                                     std::string_view modifier) {
  // The letter is resolved here, so a bad one is reported before any mapping is needed; only the
  // choice of renderer waits for the mapping.
  const auto format = modifierFormat(interpreter, modifier);
  if (!format)
    return std::unexpected("unrecognized modifier: " + std::string(modifier));
  // Captures by value, since the returned function outlives this call.
  return [format = *format, interpreter](const CharMapping& cconv) {
    return getFormatter(format, cconv, interpreter);
  };
}

WordFormatter getFormatter(Format format, const CharMapping& cconv, Interpreter interpreter) {
  switch (format) {
  case Format::FormatBinary: return {format, formatBinary};
  case Format::FormatSigned: return {format, formatDecimal};
  case Format::FormatHexadecimal:
  case Format::FormatZeroHexadecimal:
  case Format::FormatRaw: return {format, formatHexadecimal};
  case Format::FormatOctal: return {format, formatOctal};
  case Format::FormatAddress: return {format, formatPlainHexadecimal};
  case Format::FormatUnsigned: return {format, formatUnsigned};
  case Format::FormatChar:
    // Holds its own copy of the mapping, because the formatter may outlive the reference passed
    // in.
    return {format, [cconv](std::uint64_t w) { return formatChar(cconv, w); }};
  case Format::FormatNaturalReg:
    // Under MI the tag changes to zero-hexadecimal, which is what lets paddedFormatter pad the
    // value later; the renderer given here does not pad yet.
    return {interpreter == Interpreter::MI ? Format::FormatZeroHexadecimal : format,
            formatHexadecimal};
  case Format::FormatNatural: break;
  }
  common::internalError("getFormatter: the natural format needs the value's C type");
}

WordFormatter paddedFormatter(std::int64_t bitWidth, const WordFormatter& formatter) {
  if (formatter.format != Format::FormatZeroHexadecimal)
    return formatter;
  // Four bits to a digit, rounded up: 10 bits give 2 + 1 = 3 digits.
  const std::size_t digits =
      bitWidth > 0 ? static_cast<std::size_t>(bitWidth / 4 + (bitWidth % 4 != 0)) : 0;
  return {Format::FormatZeroHexadecimal, [digits](std::uint64_t w) {
            const std::string text = formatPlainHexadecimal(w);
            // The sizes are unsigned, so they are compared before subtracting: 0x12345 at 16 bits
            // has 5 digits against 4 and gets no zeros, where a bare subtraction would wrap to a
            // huge count.
            return "0x" + std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
          }};
}

WordFormatter formatterAtWidth(std::int64_t bitWidth, const WordFormatter& formatter) {
  // Builds a new renderer from the width and ignores the one passed in, as the padding does for
  // zero-hexadecimal.
  if (formatter.format == Format::FormatSigned)
    return {Format::FormatSigned,
            [bitWidth](std::uint64_t w) { return formatDecimalAtWidth(bitWidth, w); }};
  return paddedFormatter(bitWidth, formatter);
}

WordFormatter unsignedValueFormatter(const CharMapping& cconv, const WordFormatter& formatter) {
  if (formatter.format != Format::FormatChar)
    return formatter;
  return {Format::FormatChar, [cconv](std::uint64_t w) { return formatUnsignedChar(cconv, w); }};
}

bool signedFormatter(const WordFormatter& formatter) {
  return formatter.format == Format::FormatSigned;
}

bool forcedAddressFormatter(const WordFormatter& formatter) {
  switch (formatter.format) {
  case Format::FormatBinary:
  case Format::FormatSigned:
  case Format::FormatOctal:
  case Format::FormatUnsigned:
  case Format::FormatChar: return true;
  default: return false;
  }
}

} // namespace vornale::debugger::kernel::interaction
