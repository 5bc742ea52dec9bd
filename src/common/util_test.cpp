#include "common/util.hpp"

#include "common/enum.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vornale::common {
namespace {

using I64s = std::vector<std::int64_t>;
using U64s = std::vector<std::uint64_t>;

TEST(Util, HexPadsToWidthAndNeverCuts) {
  EXPECT_EQ(hex(4, 0x1ab), "01ab");
  EXPECT_EQ(hex(2, 0x1ab), "1ab");
  EXPECT_EQ(hex(0, 0), "0");
  EXPECT_EQ(hex(0, 0xDEADBEEF), "deadbeef");
  EXPECT_EQ(hex(16, ~std::uint64_t{0}), "ffffffffffffffff");
  EXPECT_EQ(hex(-1, 0x1ab), "1ab");
  EXPECT_EQ(hex(-5, 0x1ab), "1ab  ");
}

TEST(Util, FixedWidthHexKeepsOnlyItsDigits) {
  EXPECT_EQ(hex4(-1), "ffff");
  EXPECT_EQ(hex2(0x1ff), "ff");
  EXPECT_EQ(hex8(0), "00000000");
  EXPECT_EQ(hex1(10), "a");
  EXPECT_EQ(hex3(0x1234), "234");
  EXPECT_EQ(hex5(std::int8_t{-1}), "fffff");
  EXPECT_EQ(hex6(0xabcdef12u), "cdef12");
  EXPECT_EQ(hex8(std::int64_t{-2}), "fffffffe");
  EXPECT_EQ(hex4(Integer("123456789abcdef0123", 16)), "0123");
  EXPECT_EQ(hex2(Integer(-1)), "ff");
}

TEST(Util, NibbleWidthRoundsUpTowardsMinusInfinity) {
  const std::pair<int, int> cases[] = {{0, 0},  {1, 1},  {4, 1},   {5, 2},
                                       {10, 3}, {32, 8}, {-4, -1}, {-1, 0}};
  for (auto [bits, digits] : cases)
    EXPECT_EQ(nibbleWidth(bits), digits) << bits;
}

TEST(Util, SplitsBytesLittleEndian) {
  EXPECT_EQ(usplitBytesLE(2, 0x1234), (U64s{0x34, 0x12}));
  EXPECT_EQ(usplitBytesLE(3, ~std::uint64_t{0}), (U64s{255, 255, 255}));
  EXPECT_EQ(usplitBytesLE(10, 0x0102), (U64s{2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(usplitBytesLE(0, 0x12), U64s{});
  EXPECT_EQ(splitBytesLE(2, 0x1234), (I64s{0x34, 0x12}));
  EXPECT_EQ(splitBytesLE(2, -2), (I64s{-2, -1}));
  EXPECT_EQ(splitBytesLE(1, 0x80), (I64s{-128}));
  EXPECT_EQ(splitBytesLE(3, -1), (I64s{-1, -1, -1}));
  EXPECT_EQ(splitBytesLE(0, -5), I64s{});
  EXPECT_EQ(splitBytesLE(10, std::int64_t{-0x7f} << 56).back(), -1);
  EXPECT_EQ(splitBytesLE(10, 0x7f).back(), 0);
}

TEST(Util, CombinesBytesWithoutMaskingOrSignExtension) {
  EXPECT_EQ(combineBytesLE({}), 0);
  EXPECT_EQ(combineBytesLE({0x34, 0x12}), 0x1234);
  EXPECT_EQ(combineBytesLE({0xff}), 255);
  EXPECT_EQ(combineBytesLE({1, 0, 0, 0, 0, 0, 0, 0, 0x55}), 1);
  EXPECT_EQ(combineBytesLE({0, 0, 0, 0, 0, 0, 0, 0x80}), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(combineBytesLE({0x100}), 0x100);
  EXPECT_EQ(combineBytesLE({-1}), -1);
}

TEST(Util, SignExtendsFromTheGivenBit) {
  EXPECT_EQ(signExtend(8, std::int64_t{0x80}), -128);
  EXPECT_EQ(signExtend(8, std::int64_t{0x7f}), 0x7f);
  EXPECT_EQ(signExtend(8, std::int64_t{0x17f}), 0x17f);
  EXPECT_EQ(signExtend(12, std::int64_t{0x800}), -2048);
  EXPECT_EQ(signExtend(64, std::int64_t{0x1234}), 0x1234);
  EXPECT_EQ(signExtend(64, std::numeric_limits<std::int64_t>::min()),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(signExtend(8, std::uint16_t{0x80}), 0xff80);
  EXPECT_THROW(signExtend(0, std::int64_t{1}), ProgramError);
}

TEST(Util, PowerOf2IsTheIndexOfTheOnlySetBit) {
  EXPECT_EQ(powerOf2(1), 0);
  EXPECT_EQ(powerOf2(8), 3);
  EXPECT_EQ(powerOf2(6), std::nullopt);
  EXPECT_EQ(powerOf2(std::int64_t{0}), 64);
  EXPECT_EQ(powerOf2(std::uint32_t{0}), 32);
  EXPECT_EQ(powerOf2(std::numeric_limits<std::int64_t>::min()), 63);
  EXPECT_EQ(powerOf2(std::int64_t{-4}), std::nullopt);
}

TEST(Util, TickifyAndSurround) {
  EXPECT_EQ(tickify("abc"), "'abc'");
  EXPECT_EQ(tickify(""), "''");
  EXPECT_EQ(surround(0, std::vector<int>{1, 2}), (std::vector<int>{0, 1, 2, 0}));
}

TEST(Util, JoinsWordListsWithoutSerialComma) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(intercalateCommaAnd({}), "");
  EXPECT_EQ(intercalateCommaAnd({"a"}), "a");
  EXPECT_EQ(intercalateCommaAnd({"a", "b"}), "a and b");
  EXPECT_EQ(intercalateCommaAnd({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(intercalateCommaOr({"a", "b", "c", "d"}), "a, b, c or d");
  EXPECT_EQ(intersperseCommaAnd({"a", "b", "c"}), (Words{"a", ", ", "b", " and ", "c"}));
  EXPECT_EQ(intersperseCommaOr({"a", "b"}), (Words{"a", " or ", "b"}));
  EXPECT_EQ(intersperse2(std::pair{0, 9}, std::vector<int>{1, 2, 3}),
            (std::vector<int>{1, 0, 2, 9, 3}));
}

TEST(Util, MultisplitCutsOnePiecePerLength) {
  struct Case {
    std::vector<int> lengths;
    std::string items;
    std::vector<std::string> pieces;
    std::string rest;
  };
  const Case cases[] = {
      {{2, 3}, "abcdefg", {"ab", "cde"}, "fg"},
      {{2, 3}, "abc", {"ab", "c"}, ""},
      {{0, -1, 2}, "abc", {"", "", "ab"}, "c"},
      {{}, "abc", {}, "abc"},
      {{1, 1}, "", {"", ""}, ""},
  };
  for (const auto& c : cases) {
    const auto [pieces, rest] = multisplit(c.lengths, c.items);
    EXPECT_EQ(pieces, c.pieces) << c.items;
    EXPECT_EQ(rest, c.rest) << c.items;
  }
  const auto [pieces, rest] = multisplit({1}, std::vector<int>{7, 8});
  EXPECT_EQ(pieces, (std::vector<std::vector<int>>{{7}}));
  EXPECT_EQ(rest, std::vector<int>{8});
}

TEST(Util, NewlineAppendsOneLineFeed) {
  ByteBuilder b;
  newline(b);
  EXPECT_EQ(b.bytes(), "\n");
  ByteBuilder text("ab");
  EXPECT_EQ(newline(text).bytes(), "ab\n");
}

TEST(Util, SwapAndUncurry3) {
  EXPECT_EQ(swap(std::pair<int, std::string>{1, "x"}), (std::pair<std::string, int>{"x", 1}));
  EXPECT_EQ(uncurry3([](int a, int b, int c) { return a * 100 + b * 10 + c; },
                     std::tuple<int, int, int>{1, 2, 3}),
            123);
}

TEST(UtilPath, ExpandsOnlyTildeSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"~/src", "/home/u/src"}, {"~/", "/home/u"},  {"~", "~"}, {"~bob/x", "~bob/x"},
      {"~//x", "/x"},           {"a/~/b", "a/~/b"}, {"", ""},
  };
  for (const auto& [path, expanded] : cases)
    EXPECT_EQ(expandHomePath("/home/u", path), expanded) << path;
}

TEST(UtilPath, WithoutAHomeDirectoryTildeSlashStays) {
  EXPECT_EQ(expandHomePath("", "~/src"), "~/src");
  EXPECT_EQ(canonicalize("/w", "", "~/src"), "/w/~/src");
}

TEST(UtilPath, CanonicalizesWithoutTheFileSystem) {
  struct Case {
    std::string cwd;
    std::string path;
    std::string canonical;
  };
  const Case cases[] = {
      {"/w", "a/./b/../c", "/w/a/c"},
      {"/w", "~/x/..", "/h"},
      {"/w", "/x/", "/x"},
      {"/w", "/x//", "/x/"},
      {"/w", "/usr//lib", "/usr/lib"},
      {"/w", "/a/b/../../c", "/c"},
      {"/w", "/..", "/"},
      {"/w", "/../x", "/x"},
      {"/w", ".", "/w"},
      {"/w", "//a/./b", "//a/b"},
      {"/w", "~", "/w/~"},
      {"", "../../x", "../../x"},
      {"", "a/../../x", "../x"},
      {"", "", ""},
      {"/w/", "b", "/w/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(canonicalize(c.cwd, "/h", c.path), c.canonical) << c.cwd << " " << c.path;
}

TEST(UtilPath, FileNameHelpers) {
  EXPECT_EQ(makeValidFilename("a/b/c"), "a_b_c");
  EXPECT_EQ(normalizeCaseMapFilePath("A/b.S"), "A/b.S");
}

class SearchFile : public ::testing::Test {
protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() /
           ("vornale-search-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root / "d1" / "f.x");
    std::filesystem::create_directories(root / "d2");
    std::filesystem::create_directories(root / "d3");
    std::ofstream(root / "d2" / "f.x") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string dir(const char* name) const { return (root / name).string(); }
  std::filesystem::path root;
};

TEST_F(SearchFile, TakesTheFirstDirectoryHoldingAFile) {
  EXPECT_EQ(searchFile({dir("d3"), dir("d2")}, "f.x"), dir("d2") + "/f.x");
  EXPECT_EQ(searchFile({dir("d1"), dir("d2")}, "f.x"), dir("d2") + "/f.x");
  EXPECT_EQ(searchFile({dir("d1"), dir("d3")}, "f.x"), std::nullopt);
  EXPECT_EQ(searchFile({}, "f.x"), std::nullopt);
  EXPECT_EQ(searchFile({dir("nowhere/at/all")}, "f.x"), std::nullopt);
}

TEST_F(SearchFile, AbsoluteAndCurrentDirectoryNames) {
  const std::string absolute = dir("d2") + "/f.x";
  EXPECT_EQ(searchFile({dir("d3")}, absolute), absolute);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(root / "d2");
  EXPECT_EQ(searchFile({""}, "f.x"), "f.x");
  std::filesystem::current_path(cwd);
}

TEST(UtilTime, DatetimeTextIsEnglishWhateverTheLocale) {
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // Pick any installed locale with other month names; the text must not follow it.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
    if (std::setlocale(LC_ALL, name))
      break;
  // 2026-03-07 09:05:03 UTC.
  EXPECT_EQ(datetimeTextAt(1772874303), "07/Mar/2026  09:05:03");
  EXPECT_EQ(datetimeTextAt(0), "01/Jan/1970  00:00:00");
  EXPECT_EQ(datetimeTextAt(1767225599), "31/Dec/2025  23:59:59");
  EXPECT_EQ(datetimeText().size(), std::string("07/Mar/2026  09:05:03").size());
  std::setlocale(LC_ALL, "C");
  if (oldTz)
    ::setenv("TZ", savedTz.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(UtilCompute, FixpointReturnsTheValueReportedUnchanged) {
  int calls = 0;
  EXPECT_EQ(fixpointp(
                [&](int x) {
                  ++calls;
                  return std::pair{false, x + 1};
                },
                5),
            6);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fixpointp([](int x) { return std::pair{x < 10, x * 2}; }, 1), 32);
}

TEST(UtilCompute, MapAccumThreadsTheAccumulatorInOrder) {
  const auto [total, prefixes] = mapAccumM(
      [](int acc, int x) {
        return std::pair{acc + x, acc};
      },
      0, std::vector<int>{1, 2, 3});
  EXPECT_EQ(total, 6);
  EXPECT_EQ(prefixes, (std::vector<int>{0, 1, 3}));

  std::vector<int> seen;
  const auto failing = [&](int acc, int x) -> std::expected<std::pair<int, int>, std::string> {
    seen.push_back(x);
    if (x == 2)
      return std::unexpected("two");
    return std::pair{acc + 1, x};
  };
  const auto failed = mapAccumM(failing, 0, std::vector<int>{1, 2, 3});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "two");
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
  const auto ok = mapAccumM(failing, 0, std::vector<int>{1, 3});
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, (std::pair<int, std::vector<int>>{2, {1, 3}}));
}

TEST(UtilCompute, StateComputationsRunInOrderStateFirst) {
  using Counter = StateM<int, std::string>;
  const Counter tick{[](int s) { return std::pair{s + 1, std::to_string(s)}; }};
  const auto both = liftA2StateM([](std::string a, std::string b) { return a + b; }, tick, tick);
  EXPECT_EQ(runStateM(both, 4), (std::pair<int, std::string>{6, "45"}));
  EXPECT_EQ(
      runStateM(thenFirstStateM(tick, mapStateM([](std::string s) { return s.size(); }, tick)), 7),
      (std::pair<int, std::string>{9, "7"}));
  EXPECT_EQ(runStateM(thenSecondStateM(tick, tick), 7), (std::pair<int, std::string>{9, "8"}));
  EXPECT_EQ(runStateM(pureStateM<int>(std::string("v")), 3), (std::pair<int, std::string>{3, "v"}));
  const StateM<int, std::function<std::string(std::string)>> prefix{[](int s) {
    return std::pair{s * 10, std::function([s](std::string x) { return std::to_string(s) + x; })};
  }};
  EXPECT_EQ(runStateM(apStateM(prefix, tick), 2), (std::pair<int, std::string>{21, "220"}));
}

TEST(UtilCompute, LiftEitherAndPara) {
  const std::expected<int, std::string> good = 2, bad = std::unexpected("e");
  EXPECT_EQ(liftEither([](int x) { return x * 3; }, good), 6);
  EXPECT_EQ(liftEither([](int x) { return x * 3; }, bad).error(), "e");

  const auto rests = [](int x, std::span<const int> rest, std::string acc) {
    return std::to_string(x) + ":" + std::to_string(rest.size()) + " " + acc;
  };
  EXPECT_EQ(para(rests, std::string("end"), std::vector<int>{}), "end");
  EXPECT_EQ(para(rests, std::string("end"), std::vector<int>{7, 8, 9}), "7:2 8:1 9:0 end");
}

} // namespace
} // namespace vornale::common
