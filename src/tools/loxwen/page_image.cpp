/*
 * Splits 10-bit words into packed high bits and plain low bytes, and prints both as assembler
 * data. pageImageSource runs the two halves through the same steps: a header from appendHeader,
 * then the byte texts laid out by dataLines. Both halves are read from the same span in the same
 * order, so word i has its low byte at offset i and its high bits in byte i / 4.
 */
#include "tools/loxwen/page_image.hpp"

#include "common/util.hpp"
#include "tools/loxwen/source_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

namespace vornale::tools::loxwen {

namespace {

std::string byteText(std::uint64_t byte) { return "0x" + common::hex(2, byte); }

// Bits 8 and 9 of four words a byte, the first word in the lowest two bits;
// a short last group packs only the words it has.
std::vector<std::string> upperBytes(std::span<const std::uint16_t> words) {
  // Each shift moves bits 8 and 9 to the next free pair, so the sums below never carry. The words
  // 0x3FF, 0x000, 0x100, 0x2AB give 0x03 + 0x00 + 0x10 + 0x80 = 0x93.
  static constexpr std::array<int, 4> shifts = {8, 6, 4, 2};
  std::vector<std::string> out;
  for (std::size_t group = 0; group < words.size(); group += shifts.size()) {
    std::uint64_t byte = 0;
    for (std::size_t i = 0; i < shifts.size() && group + i < words.size(); ++i)
      byte += static_cast<std::uint64_t>(words[group + i] & 0x300) >> shifts[i];
    out.push_back(byteText(byte));
  }
  return out;
}

std::vector<std::string> lowerBytes(std::span<const std::uint16_t> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::uint16_t word : words)
    out.push_back(byteText(word & 0xFF));
  return out;
}

// Own syntax names the block's section and leaves the address to the
// linker.
void appendHeader(std::string& out, bool mpasm, std::string_view section,
                  const BlockAddress& address, std::uint16_t p) {
  // The address function is called in this branch alone, so own syntax also works with an empty
  // one; calling an empty std::function would throw.
  if (mpasm)
    appendStatement(out, "org 0x" + common::hex(4, address(p)));
  else
    appendStatement(out, ".section " + std::string(section) + std::to_string(p) + ", rodata");
}

} // namespace

std::string dataLines(bool mpasm, const std::vector<std::string>& values) {
  static constexpr std::size_t perLine = 8;
  const std::string_view prefix = mpasm ? "db " : ".byte    ";
  std::string out;
  for (std::size_t first = 0; first < values.size(); first += perLine) {
    std::string statement(prefix);
    const std::size_t last = std::min(values.size(), first + perLine);
    for (std::size_t i = first; i < last; ++i) {
      if (i != first)
        statement += ", ";
      statement += values[i];
    }
    appendStatement(out, statement);
  }
  // Added outside the loop, so an empty list still yields the blank line that closes a block.
  out += '\n';
  return out;
}

std::string pageImageSource(bool mpasm, const BlockAddress& upperBitsAddress,
                            const BlockAddress& lowerBitsAddress, std::uint16_t p,
                            std::span<const std::uint16_t> words) {
  std::string out;
  appendHeader(out, mpasm, "Upper", upperBitsAddress, p);
  out += dataLines(mpasm, upperBytes(words));
  appendHeader(out, mpasm, "Lower", lowerBitsAddress, p);
  out += dataLines(mpasm, lowerBytes(words));
  return out;
}

std::string romimgFileName(bool lowercase, std::uint16_t p) {
  // The mask keeps the result to one digit: page 0x1F gives F, the same name as page 15.
  std::string digit = common::hex(1, p & 0xF);
  // std::toupper is undefined for negative values other than EOF, hence the detour through
  // unsigned char.
  if (!lowercase)
    digit[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(digit[0])));
  return "romimg" + digit + ".asm";
}

} // namespace vornale::tools::loxwen
