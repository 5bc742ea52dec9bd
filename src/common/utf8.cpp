#include "common/utf8.hpp"

#include <algorithm>

namespace vornale::common {

namespace {

// Length of a sequence from its lead byte, 0 for a byte that cannot lead.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// The allowed range of the second byte depends on the lead byte, which rules
// out overlong forms, surrogates and values above U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char b) {
  switch (lead) {
  case 0xE0: return b >= 0xA0 && b <= 0xBF;
  case 0xED: return b >= 0x80 && b <= 0x9F;
  case 0xF0: return b >= 0x90 && b <= 0xBF;
  case 0xF4: return b >= 0x80 && b <= 0x8F;
  default: return b >= 0x80 && b <= 0xBF;
  }
}

} // namespace

char32_t decodeUtf8At(std::string_view bytes, std::size_t& offset) {
  const auto lead = static_cast<unsigned char>(bytes[offset]);
  const int len = sequenceLength(lead);
  if (len <= 1) {
    ++offset;
    return len == 1 ? static_cast<char32_t>(lead) : replacementCharacter;
  }
  char32_t cp = lead & (0xFF >> (len + 1));
  int taken = 1;
  while (taken < len && offset + taken < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[offset + taken]);
    const bool fits = taken == 1 ? secondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF);
    if (!fits)
      break;
    cp = (cp << 6) | (b & 0x3F);
    ++taken;
  }
  offset += taken;
  return taken == len ? cp : replacementCharacter;
}

bool truncatedUtf8(std::string_view bytes) {
  if (bytes.empty())
    return false;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() >= static_cast<std::size_t>(sequenceLength(lead)))
    return false;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!(i == 1 ? secondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF)))
      return false;
  }
  return true;
}

std::u32string decodeUtf8(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size())
    out += decodeUtf8At(bytes, i);
  return out;
}

std::optional<std::size_t> firstIllFormedUtf8(std::string_view bytes) {
  constexpr std::string_view encodedReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t start = i;
    if (decodeUtf8At(bytes, i) == replacementCharacter &&
        bytes.substr(start, i - start) != encodedReplacement)
      return start;
  }
  return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    c = replacementCharacter;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text)
    appendUtf8(out, c);
  return out;
}

std::string reverseCharacters(std::string_view text) {
  std::string reversed(text.size(), '\0');
  std::size_t end = text.size();
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    decodeUtf8At(text, offset);
    end -= offset - start;
    text.copy(reversed.data() + end, offset - start, start);
  }
  return reversed;
}

std::string wellFormedUtf8(std::string_view bytes) {
  // ASCII is well formed as it stands: no code points to build on the way.
  const bool ascii = std::ranges::all_of(bytes, [](char b) { return sequenceLength(b) == 1; });
  return ascii ? std::string(bytes) : encodeUtf8(decodeUtf8(bytes));
}

} // namespace vornale::common
