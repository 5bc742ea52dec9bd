#include "common/show.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vornale::common {
namespace {

struct Point {
  std::int64_t x;
  std::optional<std::int64_t> y;
};
void showsPrec(std::string& out, int prec, const Point& p) {
  showRecord(out, prec, "Point", field("x", p.x), field("y", p.y));
}

TEST(Show, RecordsTakeParenthesesOnlyAsConstructorArguments) {
  const Point p{-3, 4};
  EXPECT_EQ(show(p), "Point {x = -3, y = Just 4}");
  EXPECT_EQ(showPrec(11, p), "(Point {x = -3, y = Just 4})");
  EXPECT_EQ(show(std::vector<Point>{p, {1, std::nullopt}}),
            "[Point {x = -3, y = Just 4},Point {x = 1, y = Nothing}]");
}

TEST(Show, NegativeNumbersAreParenthesisedAboveSix) {
  EXPECT_EQ(showPrec(6, std::int64_t{-1}), "-1");
  EXPECT_EQ(showPrec(7, std::int64_t{-1}), "(-1)");
  EXPECT_EQ(show(std::optional<int>{-1}), "Just (-1)");
  EXPECT_EQ(showPrec(11, Integer(-5)), "(-5)");
  EXPECT_EQ(showPrec(11, std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

TEST(Show, ConstructorsAndContainers) {
  std::string out;
  showConstructor(out, 11, "ENROM", std::int64_t{-1});
  EXPECT_EQ(out, "(ENROM (-1))");
  out.clear();
  showConstructor(out, 11, "NOP");
  EXPECT_EQ(out, "NOP");
  EXPECT_EQ(show(std::pair<int, std::string>{1, "a"}), "(1,\"a\")");
  EXPECT_EQ(showPrec(11, std::map<int, bool>{{1, true}}), "(fromList [(1,True)])");
  EXPECT_EQ(show(std::tuple<int, int, int>{1, -2, 3}), "(1,-2,3)");
}

TEST(Show, QuotedLiteralsEscapeAsDesigned) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\NUL\SOH\ESC\US")"},
      {"\x7f", R"("\DEL")"},
      {"\x0eH", R"("\SO\&H")"},
      {"\x0eI", R"("\SOI")"},
      {"\xc3\xa9" "1", R"("\233\&1")"},
      {"\xc3\xa9x", R"("\233x")"},
      {"\x01" "2", R"("\SOH2")"},
      {"\xff", R"("\65533")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(c.text), c.shown) << c.shown;
  EXPECT_EQ(show('\''), R"('\'')");
  EXPECT_EQ(show('"'), R"('"')");
  std::string bytes;
  showBytesLiteral(bytes, "\xe9");
  EXPECT_EQ(bytes, R"("\233")");
}

} // namespace
} // namespace vornale::common
