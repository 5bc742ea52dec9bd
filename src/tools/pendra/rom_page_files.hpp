#pragma once
// ROM page files (".rom"): the image of one 4K page of Nut ROM, 4096 words
// of two bytes each, high byte first, and nothing else.

#include "file/nut/mod_file.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::tools::pendra {

inline constexpr std::size_t romPageFileSize = 2 * file::nut::pageWords;

// (page number, words)
using NumberedPage = std::pair<std::int64_t, file::nut::PageImage>;

// The 4096 words of a page file's bytes, all 16 bits of each kept as a
// MOD2 module keeps them. A file shorter than a page gives "offset N: not
// enough bytes" with the offset of the first word that has no two bytes; a
// longer one "offset 8192: more bytes than one ROM page".
std::expected<file::nut::PageImage, std::string> getROMPage(std::string_view bytes);

// Every file read in order, numbered from `firstNumber` up, then every
// page decoded; so a file that cannot be read is reported before any page
// that is wrong. A file that cannot be read raises common::IOFailure, one
// that is no regular file (a FIFO would never end) is a fatal error; a
// wrong page is a fatal error "PATH: " and getROMPage's message.
std::vector<NumberedPage> readROMPages(const std::string& first,
                                       const std::vector<std::string>& rest,
                                       std::int64_t firstNumber);

} // namespace vornale::tools::pendra
