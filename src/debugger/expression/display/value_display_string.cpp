// The strings of character pointers: the character type test, the one read
// of a string from target memory (and, where memory ends within it, the
// units up to that end) and its text as a C string literal.

#include "debugger/expression/display/value_display_internal.hpp"

#include "common/coercion.hpp"
#include "object/symbol.hpp"
#include "translator/compiler/type.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;

// One read covers a string of up to 1,599 single-unit characters and its
// terminator; without a terminator in it, the first 39 characters show.
constexpr std::int64_t stringReadUnits = 1600;
constexpr std::size_t unterminatedShown = 39;
constexpr std::string_view cutShortMarker = "<..>";

constexpr std::uint64_t lastCodePoint = 0x10FFFF;

bool namesCharacters(const std::string& name) {
  std::istringstream words(name);
  for (std::string word; words >> word;)
    if (word == "char" || word == "wchar_t")
      return true;
  return false;
}

// The escape of one code as C writes it.
std::string escapedCode(std::int64_t code) {
  const std::uint64_t pattern = common::toUnsigned(code);
  // No character: the code's own bits, in the universal character form
  // while they fit its 8 digits, else in the hexadecimal escape.
  if (pattern > 0xFFFFFFFF)
    return "\\x" + fmt::format("{:x}", pattern);
  if (pattern > lastCodePoint)
    return "\\U" + fmt::format("{:08x}", pattern);
  return translator::showCharC(U'"', static_cast<char32_t>(pattern));
}

std::string escapedCodes(const std::vector<std::int64_t>& codes) {
  std::string text;
  for (const std::int64_t code : codes)
    text += escapedCode(code);
  return text;
}

// The units from the address on up to the first that the reader refuses:
// a string that runs to the end of memory shows what memory holds of it.
std::vector<std::uint64_t> readablePrefix(const ReadMemory& reader, const FullAddress& address) {
  std::vector<std::uint64_t> units;
  for (std::int64_t at = 0; at < stringReadUnits; ++at) {
    const auto unit = reader(addAddress(address, at), 1);
    if (!unit || unit->empty())
      break;
    units.push_back(unit->front());
  }
  return units;
}

} // namespace

std::string showCString(const std::vector<std::int64_t>& codes) {
  return "\"" + escapedCodes(codes) + "\"";
}

std::optional<std::uint64_t> charElementSize(const DisplayContext& context, const DQT& type) {
  const auto part = c::typePart(type);
  std::optional<std::string> name;
  if (const auto* s = std::get_if<c::Signed>(&part))
    name = c::integerName(s->kind, s->ownName);
  else if (const auto* u = std::get_if<c::Unsigned>(&part))
    name = c::integerName(u->kind, u->ownName);
  if (!name || !namesCharacters(*name))
    return std::nullopt;
  return context.typeLookup.get().sizeOf(type);
}

std::optional<std::string> stringAt(const DisplayContext& context, const FullAddress& address,
                                    std::uint64_t elementSize) {
  const std::optional<ReadMemory>& reader = context.readMemory.get();
  if (!reader || elementSize == 0)
    return std::nullopt;
  auto read = (*reader)(address, stringReadUnits);
  if (!read) {
    read = readablePrefix(*reader, address);
    if (read->empty())
      return std::nullopt;
  }
  const std::vector<std::uint64_t> bytes = objectBytes(*read);
  const ValueAssembleModule& assembler = context.assembler.get();
  std::vector<std::int64_t> codes;
  bool terminated = false;
  for (std::size_t at = 0; at < bytes.size() && !terminated; at += elementSize) {
    const std::size_t end = at + std::min<std::uint64_t>(elementSize, bytes.size() - at);
    const std::vector<std::uint64_t> element(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
    const std::int64_t code = assembler.combineValueBytes(std::nullopt, element);
    terminated = code == 0;
    if (!terminated)
      codes.push_back(code);
  }
  if (terminated)
    return showCString(codes);
  codes.resize(std::min(codes.size(), unterminatedShown));
  return showCString(codes) + std::string(cutShortMarker);
}

} // namespace vornale::debugger::expression
