#include "tools/pendra/rom_page_files.hpp"

#include <gtest/gtest.h>

namespace vornale::tools::pendra {
namespace {

std::string pageOf(std::uint16_t word) {
  std::string out;
  for (std::size_t k = 0; k < 4096; ++k) {
    out += static_cast<char>(word >> 8);
    out += static_cast<char>(word & 0xFF);
  }
  return out;
}

TEST(GetROMPage, WordsAreHighByteFirst) {
  std::string bytes = pageOf(0);
  bytes[0] = 0x01, bytes[1] = 0x23;
  bytes[8190] = 0x03, bytes[8191] = static_cast<char>(0xFF);
  const auto page = getROMPage(bytes);
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->size(), 4096u);
  EXPECT_EQ(page->front(), 0x0123);
  EXPECT_EQ(page->back(), 0x03FF);
}

TEST(GetROMPage, KeepsAllSixteenBitsOfEveryWord) {
  for (const std::uint16_t word : {0x0400, 0x1234, 0xFFFF}) {
    const auto page = getROMPage(pageOf(word));
    ASSERT_TRUE(page) << page.error();
    EXPECT_EQ(page->at(1280), word);
  }
}

TEST(GetROMPage, RefusesEverythingButOnePage) {
  const std::string page = pageOf(0x3FF);
  const std::pair<std::string, std::string> cases[] = {
      {"", "offset 0: not enough bytes"},
      {page.substr(0, 8191), "offset 8190: not enough bytes"},
      {page.substr(0, 8190), "offset 8190: not enough bytes"},
      {page.substr(0, 1), "offset 0: not enough bytes"},
      {page + std::string(8, '\0'), "offset 8192: more bytes than one ROM page"},
  };
  for (const auto& [bytes, message] : cases)
    EXPECT_EQ(getROMPage(bytes).error(), message) << bytes.size();
}

} // namespace
} // namespace vornale::tools::pendra
