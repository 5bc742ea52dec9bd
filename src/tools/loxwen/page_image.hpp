#pragma once
// The source text of one board page's image. The PIC keeps the low 8 bits
// of every 10-bit ROM word in a 4096-byte Lower block and the high 2 bits,
// four words to a byte, in a 1024-byte Upper block; the text places the
// Upper block, then the Lower block, with `org` and `db` lines in PIC
// assembler syntax or as read-only sections UpperP and LowerP with `.byte`
// lines in the toolchain's own syntax.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vornale::tools::loxwen {

// A board's start address of a page's block, by board page.
using BlockAddress = std::function<std::uint16_t(std::uint16_t)>;

// The byte texts eight to a line after "db " (mpasm) or ".byte    ",
// separated by ", ", and one empty line after the last.
std::string dataLines(bool mpasm, const std::vector<std::string>& values);

// The Upper block, then the Lower block, of board page p holding the words;
// bits above bit 9 of a word are ignored.
std::string pageImageSource(bool mpasm, const BlockAddress& upperBitsAddress,
                            const BlockAddress& lowerBitsAddress, std::uint16_t p,
                            std::span<const std::uint16_t> words);

// "romimg", the hexadecimal digit of p's low four bits (upper case unless
// lowercase), ".asm".
std::string romimgFileName(bool lowercase, std::uint16_t p);

} // namespace vornale::tools::loxwen
