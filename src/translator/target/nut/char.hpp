#pragma once
// The calculator's character set: the codes 0 to 255 of its text registers
// and programs. It agrees with ASCII except for five codes, which stand for
// μ, ⊀, ≠, Σ and ├.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::translator::target::nut {

// (calculator code, Unicode character), in table order.
inline constexpr std::array<std::pair<char32_t, char32_t>, 5> unicodeMapping = {{
    {0x0C, U'\u03BC'},
    {0x0D, U'\u2280'},
    {0x1D, U'\u2260'},
    {0x7E, U'\u03A3'},
    {0x7F, U'\u251C'},
}};

// The Unicode character of a calculator code; other codes are unchanged.
char32_t char41ToUnicode(char32_t code);

// The calculator code of a Unicode character; every other character is
// unchanged, whatever its code point.
char32_t unicodeToChar41(char32_t c);

// An RPN name held one character per calculator code (as objects and the
// tools hold RPN labels) with each code written as the character it stands
// for: the label ~X of the codes 126 and 88 becomes ΣX.
std::string char41NameToUnicode(std::string_view name);

// The inverse: each character of the calculator's own set back to the
// character of its code, every other character unchanged.
std::string unicodeNameToChar41(std::string_view name);

// An RPN name as the source's text literal writes it: quoted, the
// calculator's own characters as themselves, every other character as a
// string literal writes it, escaped where it is no plain character.
std::string quotedRpnName(std::string_view name);

// An RPN name as messages show it: as it stands when each of its
// characters is printable, else as quotedRpnName writes it, so that no
// control code reaches the terminal.
std::string shownRpnName(std::string_view name);

// The Unicode character that a display code shows.
char32_t lcdToUnicode(std::int64_t code);

} // namespace vornale::translator::target::nut
