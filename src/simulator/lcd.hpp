#pragma once
// The calculator's display: three character registers A, B and C with one
// entry per character position, the annunciator register and the display-on
// flag; what the processor's display instructions do to them; and the text
// and annunciator row a user of the calculator sees.
//
// Position i is held by entry i of A, B and C together; its display code is
// (C << 8) | (B << 4) | A: bits 0 to 5 the character number, bits 6 and 7
// the punctuation mark, bit 8 the character table. Writes store whole
// nibbles (0 to 15) in every register; only reads and the display text
// compose codes.
//
// Every operation is a pure function of its arguments.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::simulator {

inline constexpr std::size_t lcdPositions = 12;

// One display register, entry 0 (the first character) to entry 11.
using LcdRegister = std::array<std::uint16_t, lcdPositions>;

// The registers A, B and C, in this order.
using LcdRegisters = std::array<LcdRegister, 3>;

// How a write moves a register's entries: with Left the old entries move
// towards entry 0 and the new ones enter at the entry 11 end, with Right
// the old entries move towards entry 11 and the new ones enter at entry 0.
enum class Direction : std::uint8_t { Left, Right };

struct LCD {
  LcdRegisters _regs;
  // Writes store bits 0 to 11 only, one bit per annunciator.
  std::uint16_t _annunciators = 0;
  bool _lcdOn = false;

  friend bool operator==(const LCD&, const LCD&) = default;
};

// Every position blank (display code 0x020): A all 0, B all 2, C all 0.
inline constexpr LcdRegisters clearCharacters = {
    LcdRegister{}, LcdRegister{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, LcdRegister{}};

// The display of a new bus: cleared, no annunciators, switched off.
inline constexpr LCD newLCD = {clearCharacters, 0, false};

// The processor's display write with instruction number n: 0 to 15 shift
// characters of `value` (a 56-bit register) into one, two or three
// registers; 16 loads the annunciator register with value AND 0x0FFF. The
// display-on flag never changes. Any other n is an internal error.
LCD writeLCD(const LCD& lcd, std::uint16_t n, std::uint64_t value);

// The processor's display read with instruction number n: 0 to 15 except 5
// take characters out of registers as a number and rotate the registers
// they read; 5 gives the annunciator register and leaves the display. Any
// other n is an internal error.
std::pair<std::uint64_t, LCD> readLCD(const LCD& lcd, std::uint16_t n);

// What the display keeps when the calculator goes to sleep: everything
// while it is on, newLCD while it is off.
LCD sleepLCD(const LCD& lcd);

// The display code of every position, entry 0 first, whether the display
// is on or off.
std::array<std::uint16_t, lcdPositions> lcdChars(const LCD& lcd);

// The display text in UTF-8: for each position the character its code
// selects, directly followed by its punctuation mark, if any. Empty while
// the display is off.
std::string lcdUI(const LCD& lcd);

// An annunciator's label (with its trailing blanks) and whether it is lit.
using Annunciator = std::pair<std::string_view, bool>;

// The twelve annunciators from "BAT " (bit 11) to "ALPHA" (bit 0); empty
// while the display is off.
std::vector<Annunciator> lcdActiveAnnunciators(const LCD& lcd);

// The annunciator row: 36 characters in which every annunciator keeps its
// columns, blanked out when it is not lit. Empty while the display is off.
std::string annunciatorUI(const LCD& lcd);

// "lcd(on,[\"020\",...],0)": the flag, the twelve display codes in
// hexadecimal of at least three digits, and the annunciator register.
void showsPrec(std::string& out, int prec, const LCD& lcd);

} // namespace vornale::simulator

template <> struct vornale::common::EnumInfo<vornale::simulator::Direction> {
  static constexpr std::string_view typeName = "Direction";
  static constexpr std::array<std::string_view, 2> names = {"Left", "Right"};
  static constexpr bool textForm = false;
};
