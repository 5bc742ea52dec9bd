#include "common/coercion.hpp"
#include "common/language.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vornale::common {
namespace {

TEST(Coercion, ReinterpretsTheBitsInTwosComplement) {
  static_assert(std::is_same_v<decltype(toSigned(std::uint8_t{0xFF})), std::int8_t>);
  EXPECT_EQ(toSigned(std::uint8_t{0xFF}), -1);
  EXPECT_EQ(toSigned(std::uint8_t{0x7F}), 127);
  EXPECT_EQ(toUnsigned(std::int16_t{-2}), 0xFFFE);
  EXPECT_EQ(toUnsigned(std::int64_t{-1}), UINT64_MAX);
  EXPECT_EQ(toSigned(toUnsigned(std::int32_t{-123456})), -123456);
}

TEST(Language, ShowsItsTextAndIsChosenByItsLowerCaseName) {
  EXPECT_EQ(languageText(Language::Assembly), "asm");
  EXPECT_EQ(languageText(Language::CPP), "C++");
  EXPECT_EQ(languageText(Language::RPN), std::nullopt);
  EXPECT_EQ(languages[2].first, "c++");
  EXPECT_EQ(languages[2].second, Language::CPP);
  EXPECT_EQ(languages.size(), 3u);
}

} // namespace
} // namespace vornale::common
