#include "translator/compiler/format_string.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

namespace vornale::translator::compiler {

namespace {

// One conversion of a printf format string, as far as it has been parsed.
struct Coll {
  // The flags met, the last one first, each once per occurrence.
  std::string _flagChars;
  bool _minimumWidth = false;
  // A '.' with at least one digit after it.
  bool _precision = false;
  std::optional<std::string> _size;
};

// One conversion of a scanf format string, as far as it has been parsed.
struct ReadColl {
  bool _suppression = false;
  bool _maximumWidth = false;
  std::optional<std::string> _sizeSpec;
};

constexpr std::string_view printFlags = "-+0# ";
// The single-letter lengths of both families.
constexpr std::string_view lengthLetters = "hljztL";
// C's floating-point conversions, in both cases: each needs the float variant.
constexpr std::string_view printFloatLetters = "fFeEgGaA";
constexpr std::string_view readFloatLetters = "aAfFeEgG";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWithOneOf(std::string_view rest, std::string_view characters) {
  return !rest.empty() && characters.find(rest.front()) != std::string_view::npos;
}

// Consumes the digits at the front of `rest`; whether there were any.
bool takeDigits(std::string_view& rest) {
  const auto digits = std::ranges::find_if_not(rest, isDigit) - rest.begin();
  rest.remove_prefix(static_cast<std::size_t>(digits));
  return digits > 0;
}

// Consumes one length modifier, the two-letter ones first.
std::optional<std::string> takeLength(std::string_view& rest) {
  for (const std::string_view pair : {"hh", "ll"})
    if (rest.starts_with(pair)) {
      rest.remove_prefix(pair.size());
      return std::string(pair);
    }
  if (!startsWithOneOf(rest, lengthLetters))
    return std::nullopt;
  const std::string letter(1, rest.front());
  rest.remove_prefix(1);
  return letter;
}

// Consumes the conversion character; none when the string has ended.
std::optional<char> takeConversion(std::string_view& rest) {
  if (rest.empty())
    return std::nullopt;
  const char c = rest.front();
  rest.remove_prefix(1);
  return c;
}

bool isFloatConversion(std::optional<char> conversion, std::string_view letters) {
  return conversion && letters.find(*conversion) != std::string_view::npos;
}

Formatter printLevel(const Coll& coll, std::optional<char> conversion) {
  if (isFloatConversion(conversion, printFloatLetters))
    return Formatter::PrintFloat;
  if (coll._size == "ll")
    return Formatter::PrintNoFloat;
  if (!coll._flagChars.empty() || coll._minimumWidth || coll._precision)
    return Formatter::PrintMedium;
  return Formatter::PrintReduced;
}

Formatter readLevel(const ReadColl& coll, std::optional<char> conversion) {
  if (isFloatConversion(conversion, readFloatLetters))
    return Formatter::ReadFloat;
  if (coll._sizeSpec == "ll")
    return Formatter::ReadNoFloat;
  return Formatter::ReadMedium;
}

// The level of the printf conversion at the front of `rest` (after its
// '%'), which is consumed.
Formatter takePrintConversion(std::string_view& rest) {
  Coll coll;
  while (startsWithOneOf(rest, printFlags)) {
    coll._flagChars.push_back(rest.front());
    rest.remove_prefix(1);
  }
  // Collected in order of appearance, which is linear in the flags.
  std::ranges::reverse(coll._flagChars);
  coll._minimumWidth = takeDigits(rest);
  if (rest.size() >= 2 && rest[0] == '.' && isDigit(rest[1])) {
    rest.remove_prefix(1);
    coll._precision = takeDigits(rest);
  }
  coll._size = takeLength(rest);
  return printLevel(coll, takeConversion(rest));
}

// Consumes the scan set after its '[': up to and including the first ']',
// or the rest of the string when none follows.
void takeScanSet(std::string_view& rest) {
  const auto close = rest.find(']');
  rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
}

// The level of the scanf conversion at the front of `rest` (after its
// '%'), which is consumed with its scan set.
Formatter takeReadConversion(std::string_view& rest) {
  ReadColl coll;
  if (rest.starts_with('*')) {
    coll._suppression = true;
    rest.remove_prefix(1);
  }
  coll._maximumWidth = takeDigits(rest);
  coll._sizeSpec = takeLength(rest);
  const std::optional<char> conversion = takeConversion(rest);
  if (conversion == '[')
    takeScanSet(rest);
  return readLevel(coll, conversion);
}

// The greatest level of the conversions of `format`, each taken from the
// front of the text after its '%' by `takeOne`.
template <typename TakeOne>
std::optional<Formatter> classifyConversions(std::string_view format, TakeOne takeOne) {
  std::optional<Formatter> result;
  for (auto percent = format.find('%'); percent != std::string_view::npos;
       percent = format.find('%')) {
    format.remove_prefix(percent + 1);
    const Formatter level = takeOne(format);
    if (!result || *result < level)
      result = level;
  }
  return result;
}

} // namespace

std::optional<Formatter> classifyPrint(std::string_view format) {
  return classifyConversions(format, takePrintConversion);
}

std::optional<Formatter> classifyRead(std::string_view format) {
  return classifyConversions(format, takeReadConversion);
}

std::optional<Formatter> classifyFormatter(std::string_view kind, std::string_view format) {
  if (kind == "printf")
    return classifyPrint(format).value_or(Formatter::PrintReduced);
  if (kind == "scanf")
    return classifyRead(format).value_or(Formatter::ReadMedium);
  return std::nullopt;
}

} // namespace vornale::translator::compiler
