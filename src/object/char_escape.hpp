#pragma once
// The toolchain's one table of backslash escapes for control characters,
// the letter-to-character lookup built from it, and the expansion of escape
// sequences in a text.

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace vornale::translator {

struct CtrlChar {
  int code;
  char32_t letter;
};

// In this order; the last row makes a doubled backslash one backslash.
inline constexpr std::array<CtrlChar, 9> ctrlCharList = {{{7, U'a'},
                                                          {8, U'b'},
                                                          {9, U't'},
                                                          {10, U'n'},
                                                          {11, U'v'},
                                                          {12, U'f'},
                                                          {13, U'r'},
                                                          {27, U'e'},
                                                          {92, U'\\'}}};

// Escape letter -> the character it stands for, built from ctrlCharList.
const std::map<char32_t, char32_t>& escapeMap();

// Replaces a backslash and a blank by a blank, and a backslash and one of
// the letters of the table by its character; every other character,
// including a backslash before anything else or at the end, stays. What an
// escape produced is not scanned again.
std::string expandControlSequence(std::string_view text);

} // namespace vornale::translator
