#include "simulator/lcd.hpp"

#include "common/exception.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "simulator/util.hpp"

#include <algorithm>
#include <optional>

namespace vornale::simulator {

namespace {

// The registers an instruction works on: `count` registers from `first`
// on, in the order A, B, C (A = 0). Every instruction's registers are
// adjacent.
struct Selection {
  std::size_t first;
  std::size_t count;
};

constexpr Selection regA{0, 1};
constexpr Selection regB{1, 1};
constexpr Selection regC{2, 1};
constexpr Selection regsAB{0, 2};
constexpr Selection regsABC{0, 3};

struct WriteRow {
  Selection registers;
  std::size_t characters;
  Direction direction;
};

// The display writes 0 to 15; 16 loads the annunciator register.
constexpr std::array<WriteRow, 16> writeRows = {{
    {regA, 12, Direction::Right},
    {regB, 12, Direction::Right},
    {regC, 12, Direction::Right},
    {regsAB, 6, Direction::Right},
    {regsABC, 4, Direction::Right},
    {regsAB, 6, Direction::Left},
    {regsABC, 4, Direction::Left},
    {regA, 1, Direction::Right},
    {regB, 1, Direction::Right},
    {regC, 1, Direction::Right},
    {regA, 1, Direction::Left},
    {regB, 1, Direction::Left},
    {regsAB, 1, Direction::Right},
    {regsAB, 1, Direction::Left},
    {regsABC, 1, Direction::Right},
    {regsABC, 1, Direction::Left},
}};

constexpr std::uint16_t annunciatorWrite = 16;

// Where a read moves a register's entries.
enum class Rotation : std::uint8_t { TowardsFirst, TowardsLast };

struct ReadRow {
  Selection registers;
  std::size_t characters;
  Rotation rotation;
};

// The display reads 0 to 15; nothing for 5, which reads the annunciator
// register.
constexpr std::array<std::optional<ReadRow>, 16> readRows = {{
    ReadRow{regA, 12, Rotation::TowardsFirst},
    ReadRow{regB, 12, Rotation::TowardsFirst},
    ReadRow{regC, 12, Rotation::TowardsFirst},
    ReadRow{regsAB, 6, Rotation::TowardsFirst},
    ReadRow{regsABC, 4, Rotation::TowardsFirst},
    std::nullopt,
    ReadRow{regC, 1, Rotation::TowardsFirst},
    ReadRow{regA, 1, Rotation::TowardsLast},
    ReadRow{regB, 1, Rotation::TowardsLast},
    ReadRow{regC, 1, Rotation::TowardsLast},
    ReadRow{regA, 1, Rotation::TowardsFirst},
    ReadRow{regB, 1, Rotation::TowardsFirst},
    ReadRow{regsAB, 1, Rotation::TowardsLast},
    ReadRow{regsAB, 1, Rotation::TowardsFirst},
    ReadRow{regsABC, 1, Rotation::TowardsLast},
    ReadRow{regsABC, 1, Rotation::TowardsFirst},
}};

[[noreturn]] void noSuchInstruction(std::string_view operation, std::uint16_t n, int last) {
  common::internalError(std::string(operation) + ": instruction number " + std::to_string(n) +
                        " is outside 0 to " + std::to_string(last));
}

// The nibbles of `value` for `count` registers of `characters` each, split
// into one stream per register: stream r holds the nibbles j with
// j mod count = r, highest j first. So a character is `count` adjacent
// nibbles (the lowest for the first register) and character 0 comes last.
std::vector<std::vector<std::uint16_t>> splitNibs(std::uint64_t value, std::size_t count,
                                                  std::size_t characters) {
  const int total = static_cast<int>(count * characters);
  std::vector<std::vector<std::uint16_t>> streams(count);
  int j = total - 1;
  for (const Word nib : unpackNibs(value, {0, total - 1}))
    streams[static_cast<std::size_t>(j--) % count].push_back(static_cast<std::uint16_t>(nib));
  return streams;
}

// The register with the stream shifted in from the end `direction` names.
LcdRegister shiftIn(const LcdRegister& r, const std::vector<std::uint16_t>& stream,
                    Direction direction) {
  const auto length = static_cast<std::ptrdiff_t>(stream.size());
  LcdRegister out{};
  if (direction == Direction::Right) {
    std::copy(stream.begin(), stream.end(), out.begin());
    std::copy(r.begin(), r.end() - length, out.begin() + length);
  } else {
    std::copy(r.begin() + length, r.end(), out.begin());
    std::copy(stream.rbegin(), stream.rend(), out.end() - length);
  }
  return out;
}

// The `characters` entries a read takes out of the register, in the order
// they enter the value, and the register rotates them to its other end.
std::vector<std::uint16_t> takeOut(LcdRegister& r, std::size_t characters, Rotation rotation) {
  const auto m = static_cast<std::ptrdiff_t>(characters);
  std::vector<std::uint16_t> digits;
  if (rotation == Rotation::TowardsFirst) {
    digits.assign(std::make_reverse_iterator(r.begin() + m), r.rend());
    std::rotate(r.begin(), r.begin() + m, r.end());
  } else {
    digits.assign(r.end() - m, r.end());
    std::rotate(r.begin(), r.end() - m, r.end());
  }
  return digits;
}

std::uint16_t displayCode(const LcdRegisters& regs, std::size_t position) {
  return static_cast<std::uint16_t>((regs[2][position] << 8) | (regs[1][position] << 4) |
                                    regs[0][position]);
}

// The characters of the display text by character number, for code bit 8
// clear. Numbers 0x2C, 0x2E and 0x3A show letters: comma, full stop and
// colon appear only as punctuation marks.
constexpr std::array<char32_t, 64> firstDisplayTextTable = {
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A,
    0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055,
    0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0020,
    0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B,
    0x00C7, 0x002D, 0x00D1, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036,
    0x0037, 0x0038, 0x0039, 0x00FF, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
};

// The same for code bit 8 set; fifteen characters appear twice.
constexpr std::array<char32_t, 64> secondDisplayTextTable = {
    0x00D6, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
    0x00E3, 0x00E5, 0x03A9, 0x007E, 0x00FC, 0x221E, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
    0x00F1, 0x00F3, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x03A9, 0x00E6, 0x00FC, 0x00E1,
    0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076,
    0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x00D6,
};

// The marks of code bits 6 and 7.
constexpr std::array<std::string_view, 4> punctuationMarks = {"", ".", ":", ","};

// In row order; the annunciator of place p is lit by bit 11 - p.
constexpr std::array<std::string_view, 12> annunciatorLabels = {
    "BAT ", "USER ", "G", "RAD ", "SHIFT ", "0", "1", "2", "3", "4 ", "PRGM ", "ALPHA",
};

} // namespace

LCD writeLCD(const LCD& lcd, std::uint16_t n, std::uint64_t value) {
  LCD out = lcd;
  if (n == annunciatorWrite) {
    out._annunciators = static_cast<std::uint16_t>(value & 0x0FFF);
    return out;
  }
  if (n >= writeRows.size())
    noSuchInstruction("writeLCD", n, annunciatorWrite);
  const WriteRow& row = writeRows[n];
  const auto streams = splitNibs(value, row.registers.count, row.characters);
  for (std::size_t r = 0; r < row.registers.count; ++r) {
    LcdRegister& reg = out._regs[row.registers.first + r];
    reg = shiftIn(reg, streams[r], row.direction);
  }
  return out;
}

std::pair<std::uint64_t, LCD> readLCD(const LCD& lcd, std::uint16_t n) {
  if (n >= readRows.size())
    noSuchInstruction("readLCD", n, static_cast<int>(readRows.size()) - 1);
  if (!readRows[n])
    return {lcd._annunciators, lcd};
  const ReadRow& row = *readRows[n];
  LCD out = lcd;
  std::vector<std::vector<std::uint16_t>> digits;
  for (std::size_t r = 0; r < row.registers.count; ++r)
    digits.push_back(takeOut(out._regs[row.registers.first + r], row.characters, row.rotation));
  // Character by character, the digit of the last register first; the first
  // digit is the most significant.
  std::uint64_t value = 0;
  for (std::size_t position = 0; position < row.characters; ++position)
    for (auto reg = digits.rbegin(); reg != digits.rend(); ++reg)
      value = value * 16 + (*reg)[position];
  return {value, out};
}

LCD sleepLCD(const LCD& lcd) { return lcd._lcdOn ? lcd : newLCD; }

std::array<std::uint16_t, lcdPositions> lcdChars(const LCD& lcd) {
  std::array<std::uint16_t, lcdPositions> codes{};
  for (std::size_t position = 0; position < lcdPositions; ++position)
    codes[position] = displayCode(lcd._regs, position);
  return codes;
}

std::string lcdUI(const LCD& lcd) {
  std::string text;
  if (!lcd._lcdOn)
    return text;
  for (const std::uint16_t code : lcdChars(lcd)) {
    const auto& table = (code & 0x100) != 0 ? secondDisplayTextTable : firstDisplayTextTable;
    common::appendUtf8(text, table[code & 0x3F]);
    text += punctuationMarks[(code >> 6) & 3];
  }
  return text;
}

std::vector<Annunciator> lcdActiveAnnunciators(const LCD& lcd) {
  std::vector<Annunciator> annunciators;
  if (!lcd._lcdOn)
    return annunciators;
  for (std::size_t place = 0; place < annunciatorLabels.size(); ++place)
    annunciators.emplace_back(annunciatorLabels[place],
                              ((lcd._annunciators >> (11 - place)) & 1) != 0);
  return annunciators;
}

std::string annunciatorUI(const LCD& lcd) {
  std::string row;
  for (const auto& [label, lit] : lcdActiveAnnunciators(lcd)) {
    // The labels are ASCII: one byte per column.
    if (!lit)
      row.append(label.size(), ' ');
    else if (label == "0")
      row += 'O';
    else
      row += label;
  }
  return row;
}

void showsPrec(std::string& out, int, const LCD& lcd) {
  out += "lcd(";
  out += lcd._lcdOn ? "on" : "off";
  out += ",[";
  const char* separator = "";
  for (const std::uint16_t code : lcdChars(lcd)) {
    out += separator;
    out += '"' + common::hex(3, code) + '"';
    separator = ",";
  }
  out += "],";
  out += std::to_string(lcd._annunciators);
  out += ')';
}

} // namespace vornale::simulator
