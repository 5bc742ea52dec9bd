#include "tools/loxwen/signature.hpp"

#include "tools/loxwen/board_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vornale::tools::loxwen {
namespace {

using namespace test_support;

const std::string date = "05/Mar/2024  14:07:09";

const ROM printer = attach(newROM(), "PRINTER", {{8, unbanked(1)}, {9, unbanked(2)}});

std::string filledTo256(std::string bytes) {
  bytes.resize(256, '\xFF');
  return bytes;
}

std::string repeated(const std::string& line, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += line;
  return out;
}

TEST(SignatureBytes, TitleDateModulesAndErasedBytes) {
  EXPECT_EQ(signatureBytes(date, {printer}),
            filledTo256("Diriderer Ravivo05/Mar/2024  14:07:09PRINTER in [8,9]  "));
}

TEST(SignatureBytes, NoVariantOrAnEmptyOneAddsNoSummary) {
  const std::string bare = filledTo256("Diriderer Ravivo" + date);
  EXPECT_EQ(signatureBytes(date, {}), bare);
  EXPECT_EQ(signatureBytes(date, {newROM()}), bare);
}

TEST(SignatureBytes, SeveralVariantsAreNumberedViews) {
  EXPECT_EQ(signatureBytes(date, {printer, newROM()}),
            filledTo256("Diriderer Ravivo" + date + " View 1: PRINTER in [8,9]   View 2: "));
}

TEST(SignatureBytes, PluginsInRomOrderWithMainframeAndPagelessModules) {
  ROM variant =
      attach(newROM(), file::nut::Mainframe{{}, {}}, {{0, unbanked(1)}, {1, unbanked(2)}});
  variant = attach(variant, "XMEM", {});
  variant = attach(variant, "Ωmega", {{10, unbanked(3)}});
  EXPECT_EQ(
      signatureBytes(date, {variant}),
      filledTo256("Diriderer Ravivo" + date + "Ωmega in [10]  XMEM in []  Mainframe in [0,1]  "));
}

TEST(SignatureBytes, LongSummaryIsCutAtByte256) {
  const ROM variant = attach(newROM(), std::string(300, 'T'), {{8, unbanked(1)}});
  const common::Bytes bytes = signatureBytes(date, {variant});
  EXPECT_EQ(bytes, "Diriderer Ravivo" + date + std::string(256 - 37, 'T'));
}

TEST(SignatureSource, PicSyntaxQuotesEveryChunkAsItIs) {
  EXPECT_EQ(signatureSource(true, date, {printer}),
            "       org 0xf00000\n"
            "       de \"Diridere\"\n"
            "       de \"r Ravivo\"\n"
            "       de \"05/Mar/2\"\n"
            "       de \"024  14:\"\n"
            "       de \"07:09PRI\"\n"
            "       de \"NTER in \"\n"
            "       de \"[8,9]  \xFF\"\n" +
                repeated("       de \"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\"\n", 25));
}

TEST(SignatureSource, OwnSyntaxWritesNonAsciiChunksAsDecimalBytes) {
  EXPECT_EQ(signatureSource(false, date, {printer}),
            "       .section EEPROM, rodata\n"
            "       .ascii    \"Diridere\"\n"
            "       .ascii    \"r Ravivo\"\n"
            "       .ascii    \"05/Mar/2\"\n"
            "       .ascii    \"024  14:\"\n"
            "       .ascii    \"07:09PRI\"\n"
            "       .ascii    \"NTER in \"\n"
            "       .byte    91, 56, 44, 57, 93, 32, 32, 255\n" +
                repeated("       .byte    255, 255, 255, 255, 255, 255, 255, 255\n", 25));
}

TEST(SignatureSource, TitlesThatWouldBreakTheLiteralAreWrittenAsNumbers) {
  // The title starts at byte 37: its chunk is bytes 32 to 39, "07:09" and
  // the first three bytes of the title.
  struct Case {
    std::string title;
    std::string pic;
    std::string own;
  };
  const Case cases[] = {
      {"a\"b", "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x22, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 34, 98"},
      {"a\\b", "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x5c, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 92, 98"},
      {"a\nb", "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x0a, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 10, 98"},
      {"a\rb", "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x0d, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 13, 98"},
      {std::string("a\0b", 3), "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x00, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 0, 98"},
      {"a\tb", "de 0x30, 0x37, 0x3a, 0x30, 0x39, 0x61, 0x09, 0x62",
       ".byte    48, 55, 58, 48, 57, 97, 9, 98"},
      {"aéb", "de \"07:09a\xC3\xA9\"", ".byte    48, 55, 58, 48, 57, 97, 195, 169"},
      {"a'b", "de \"07:09a'b\"", ".ascii    \"07:09a'b\""},
  };
  for (const Case& c : cases) {
    const std::vector<ROM> variants{attach(newROM(), c.title, {{8, unbanked(1)}})};
    EXPECT_NE(signatureSource(true, date, variants).find("\n       " + c.pic + "\n"),
              std::string::npos)
        << c.pic;
    EXPECT_NE(signatureSource(false, date, variants).find("\n       " + c.own + "\n"),
              std::string::npos)
        << c.own;
  }
}

TEST(SignatureSource, AlwaysAHeaderAndThirtyTwoDataLines) {
  const ROM many = attach(newROM(), std::string(400, 'M'), {{8, unbanked(1)}});
  for (const auto& variants : {std::vector<ROM>{}, std::vector<ROM>{printer}, std::vector{many}})
    for (const bool mpasm : {true, false})
      EXPECT_EQ(std::ranges::count(signatureSource(mpasm, date, variants), '\n'), 33);
}

} // namespace
} // namespace vornale::tools::loxwen
