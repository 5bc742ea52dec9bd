#pragma once
// Display formats: how one machine word becomes text when the user asks for
// a format, by a console modifier letter (print/x) or the format letter of a
// machine-interface command. The command executor applies the chosen
// renderer to the raw 64-bit bits of an expression, register or memory unit.

#include "common/enum.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction {

// In this order; the predicates below test it.
enum class Format : std::uint8_t {
  FormatBinary,
  FormatSigned,          // decimal, the word read as a signed 64-bit number
  FormatHexadecimal,     // "0x" and hexadecimal digits
  FormatZeroHexadecimal, // the same, zero-padded to the value's width
  FormatOctal,           // a leading "0" and octal digits
  FormatNatural,         // the natural format of the value's C type
  FormatAddress,         // hexadecimal digits without a prefix
  FormatUnsigned,
  FormatChar,       // a quoted character literal
  FormatNaturalReg, // a register's own printer where it has one
  FormatRaw,        // "0x" and hexadecimal digits
};

// The character mapping that the character format applies before showing a
// character (the command executor supplies the identity).
using CharMapping = std::function<char32_t(char32_t)>;

// What was chosen, and the renderer that does the work.
struct WordFormatter {
  Format format;
  std::function<std::string(std::uint64_t)> render;
};

// A format whose character mapping is only known when the command runs.
using DisplayFormatter = std::function<WordFormatter(const CharMapping&)>;

// The renderers; all are total over the 64-bit words.
std::string formatHexadecimal(std::uint64_t w);      // 255 gives 0xff
std::string formatPlainHexadecimal(std::uint64_t w); // 255 gives ff
std::string formatUnsigned(std::uint64_t w);
std::string formatDecimal(std::uint64_t w); // two's complement: all bits set give -1
// The word's low `bitWidth` bits read as a two's complement number of that
// width: 0xc8 at 8 bits gives -56, at 16 bits 200. A width of 64 or more,
// or of 0 or less, reads the whole word as formatDecimal does.
std::string formatDecimalAtWidth(std::int64_t bitWidth, std::uint64_t w);
std::string formatBinary(std::uint64_t w); // 5 gives 101
std::string formatOctal(std::uint64_t w);  // 8 gives 010, 0 gives 0
// The word cut to a (signed) char, as a number and the C literal of its
// mapped character: 200 gives -56 '\310', 65 gives 65 'A', 10 gives
// 10 '\n'; a character that is not printable ASCII shows the three octal
// digits of the byte.
std::string formatChar(const CharMapping& cconv, std::uint64_t w);
// The word cut to an unsigned char, shown as formatChar shows it: 200 gives
// 200 '\310'.
std::string formatUnsignedChar(const CharMapping& cconv, std::uint64_t w);

// The word of "var-set-format" for the six formats it knows; any other
// format is an internal error.
std::string miFormatShow(Format format);

// The format of one modifier letter (x u t r o d c a N, case-sensitive; N is
// zero-hexadecimal under MI and the register format in the console), or
// "unrecognized modifier: " and the text as typed.
std::expected<DisplayFormatter, std::string> formatf(Interpreter interpreter,
                                                     std::string_view modifier);

// The renderer of a format. FormatNatural depends on the value's C type and
// is no request of this form: asking for it is an internal error.
WordFormatter getFormatter(Format format, const CharMapping& cconv, Interpreter interpreter);

// Zero-hexadecimal padded to the digits of `bitWidth` bits (rounded up, no
// padding for a width of 0 or less, longer values never cut); any other
// format unchanged.
WordFormatter paddedFormatter(std::int64_t bitWidth, const WordFormatter& formatter);

// The format at a value's width: zero-hexadecimal padded as paddedFormatter
// pads it, signed decimal as formatDecimalAtWidth reads it; any other format
// unchanged.
WordFormatter formatterAtWidth(std::int64_t bitWidth, const WordFormatter& formatter);

// The register format with the register's own printer, when it has one; any
// other format, or a register without a printer, unchanged.
template <typename Register>
WordFormatter naturalRegister(const Register& reg, const WordFormatter& formatter) {
  if (formatter.format == Format::FormatNaturalReg && reg.regPrettyPrint)
    return {Format::FormatNaturalReg, reg.regPrettyPrint->first};
  return formatter;
}

// The format for a value of an unsigned C type (a pointer, a bool too): the
// character format cuts the word to an unsigned char, as GDB shows `print/c
// (unsigned char)200`; any other format unchanged.
WordFormatter unsignedValueFormatter(const CharMapping& cconv, const WordFormatter& formatter);

bool signedFormatter(const WordFormatter& formatter);

// Whether the format shows an address as a number instead of symbolically:
// binary, signed, octal, unsigned and character.
bool forcedAddressFormatter(const WordFormatter& formatter);

} // namespace vornale::debugger::kernel::interaction

namespace vornale::common {

template <> struct EnumInfo<debugger::kernel::interaction::Format> {
  static constexpr std::string_view typeName = "Format";
  static constexpr std::array<std::string_view, 11> names = {
      "FormatBinary", "FormatSigned",     "FormatHexadecimal", "FormatZeroHexadecimal",
      "FormatOctal",  "FormatNatural",    "FormatAddress",     "FormatUnsigned",
      "FormatChar",   "FormatNaturalReg", "FormatRaw"};
  static constexpr bool textForm = false;
};

} // namespace vornale::common
