#pragma once
// UTF-8 decoding and encoding. Texts are UTF-8 std::string throughout; code
// works on code points only where it works on characters.

#include <optional>
#include <string>
#include <string_view>

namespace vornale::common {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

// Decodes UTF-8; every ill-formed sequence (overlong, surrogate, beyond
// U+10FFFF, truncated) becomes one U+FFFD per maximal bad subpart.
std::u32string decodeUtf8(std::string_view bytes);

// Decodes the one character that starts at `offset` (which is inside
// `bytes`) by the same rules and moves `offset` past it.
char32_t decodeUtf8At(std::string_view bytes, std::size_t& offset);

// Whether the bytes are the start of one sequence, well formed so far but
// shorter than their lead byte says: a decoder reading a stream waits for
// the rest before it decodes them.
bool truncatedUtf8(std::string_view bytes);

// Where the first ill-formed sequence of the bytes starts, nothing when
// there is none (a U+FFFD written in them is well formed).
std::optional<std::size_t> firstIllFormedUtf8(std::string_view bytes);

// Encodes code points; values that are not scalar values become U+FFFD.
void appendUtf8(std::string& out, char32_t c);
std::string encodeUtf8(std::u32string_view text);

// The text with its characters in reverse order, each keeping its bytes (an
// ill-formed sequence moves as the one character decodeUtf8At reads).
std::string reverseCharacters(std::string_view text);

// The bytes as well-formed UTF-8 text: every ill-formed sequence becomes
// U+FFFD by the rules of decodeUtf8.
std::string wellFormedUtf8(std::string_view bytes);

} // namespace vornale::common
