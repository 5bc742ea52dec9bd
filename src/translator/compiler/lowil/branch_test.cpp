/*
 * Checks the displacement reach test with a table of edge cases, with narrow integer types and
 * with random arguments compared against bounds worked out independently. A negative width has to
 * end in the internal error. A small made-up target then fills part of a Branch record, and the
 * last test goes through it in order: an exit node gives a span and its reach test, and a span
 * with a condition gives the instructions of one style.
 */
#include "translator/compiler/lowil/branch.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vornale::translator::compiler::lowil::branch_test {
namespace {

using type_test::expectInternalError;

TEST(InRange, AcceptsExactlyTheFieldsDisplacements) {
  struct Row {
    int width;
    std::int64_t adjust;
    std::int64_t from;
    std::int64_t to;
    bool expected;
  };
  // Width 8 gives m = 127 and so accepts distances -128 to 127. With adjust 2 and from 100 the
  // distance counts from 102: target 229 is 127 away and fits, 230 is 128 away and does not, and
  // -26 is exactly -128. From width 64 on, m stays -1, so the test becomes 0 <= d <= -1 and
  // refuses even distance 0. In the last row INT64_MIN - INT64_MAX wraps to 1.
  const std::vector<Row> rows = {
      {1, 0, 0, -1, true},
      {1, 0, 0, 0, true},
      {1, 0, 0, 1, false},
      {1, 0, 0, -2, false},
      {0, 0, 0, -1, true},
      {0, 0, 0, 0, true},
      {0, 0, 0, 1, false},
      {8, 0, 0, 127, true},
      {8, 0, 0, 128, false},
      {8, 0, 0, -128, true},
      {8, 0, 0, -129, false},
      {8, 2, 100, -26, true},
      {8, 2, 100, -27, false},
      {8, 2, 100, 229, true},
      {8, 2, 100, 230, false},
      {63, 0, 0, (std::int64_t{1} << 62) - 1, true},
      {63, 0, 0, std::int64_t{1} << 62, false},
      {63, 0, 0, -(std::int64_t{1} << 62), true},
      {64, 0, 0, 0, false},
      {64, 0, 0, -1, false},
      {65, 0, 0, 0, false},
      {200, 0, 5, 5, false},
      // The distance wraps as the machine's arithmetic does.
      {8, 0, INT64_MAX, INT64_MIN, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.width << " " << row.adjust << " " << row.from << " " << row.to);
    EXPECT_EQ(inRange(row.width, row.adjust, row.from, row.to), row.expected);
  }
}

TEST(InRange, WorksOnNarrowTypes) {
  EXPECT_TRUE(inRange<std::int8_t>(7, 0, 0, 63));
  EXPECT_FALSE(inRange<std::int8_t>(7, 0, 0, 64));
  // The width limit follows the type, not 64 bits: 8 is already the full size of int8_t, so no
  // distance fits.
  EXPECT_FALSE(inRange<std::int8_t>(8, 0, 0, 0));
  // The distance is -32764 - (0 - 4) = -32760, just inside the 16-bit lower bound of -32768.
  EXPECT_TRUE(inRange<std::int32_t>(16, -4, 0, -32764));
}

TEST(InRange, RefusesANegativeWidth) {
  expectInternalError([] { inRange<std::int64_t>(-3, 0, 0, 0); },
                      "internal error: inRange: negative width -3");
}

// Random widths and addresses against bounds worked out in 128 bits.
TEST(InRange, RandomArgumentsMatchAWideComputation) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937_64 random(204);
  for (int round = 0; round < 20000; ++round) {
    const int width = std::uniform_int_distribution<int>(0, 70)(random);
    const auto wide = [&] { return static_cast<std::int64_t>(random()); };
    const auto near = [&] {
      return std::uniform_int_distribution<std::int64_t>(-300, 300)(random);
    };
    const std::int64_t adjust = near();
    const std::int64_t from = round % 2 ? wide() : near();
    // Targets near the edges of the field as well as anywhere.
    std::int64_t to = wide();
    // Purely random 64-bit targets would almost never land near the edge of a narrow field. Width
    // 0 is left out because it would shift by -1, and widths from 64 up have no edge to aim at.
    if (round % 3 == 0 && width >= 1 && width <= 63) {
      const __int128 edge = (__int128{1} << (width - 1)) * (random() % 2 ? 1 : -1);
      // near() % 3 lies between -2 and 2, so the target falls within two of either edge, on both
      // sides of it. The sum is formed in 128 bits and cut to 64 through the unsigned type, so it
      // may wrap.
      to = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(static_cast<__int128>(from) + adjust + edge + near() % 3));
    }
    // Subtracting as unsigned wraps, where signed subtraction could overflow, which is undefined.
    const auto d = static_cast<std::int64_t>(static_cast<std::uint64_t>(to) -
                                             static_cast<std::uint64_t>(from) -
                                             static_cast<std::uint64_t>(adjust));
    bool expected = false;
    if (width < 64) {
      const int w = width == 0 ? 1 : width;
      const __int128 half = __int128{1} << (w - 1);
      expected = -half <= d && d < half;
    }
    ASSERT_EQ(inRange(width, adjust, from, to), expected)
        << width << " " << adjust << " " << from << " " << to;
  }
}

TEST(AlwaysInRange, ReachesEveryAddress) {
  EXPECT_TRUE(alwaysInRange(0, 0));
  EXPECT_TRUE(alwaysInRange(INT64_MIN, INT64_MAX));
  EXPECT_TRUE(alwaysInRange(INT64_MAX, INT64_MIN));
}

// A target with instructions as a mnemonic over an operand.
template <typename O> struct Instr {
  std::string mnemonic;
  O operand;
};
struct Ctx {
  int mark = 0;
};
// The two operand types differ, so instructions of the stream and emitted ones are distinct types,
// and mixing them up in a Branch signature would not compile.
struct Target {
  using DebugContext = Ctx;
  using RegClassKey = int;
  template <typename O> using Instruction = Instr<O>;
  using Condition = char;
  using ILOperand = int;
  using AsmOperand = std::string;
  using LibRoutine = std::string;
  using Register = int;
  using FunctionDecl = std::string;
  using InstrInfo = int;
};

TEST(Branch, SelectsSpansAndBuildsStylesThroughTheTargetsFunctions) {
  using B = Branch<Target>;
  using Exit = B::Exit;
  // Value initialisation leaves every function member empty; calling one that is not assigned
  // below would throw std::bad_function_call.
  B branch{};
  // A short form of 8 bits for plain jumps, then an unlimited one.
  branch.shortestSpan = [](const int&, const Exit& node) -> B::SpanChoice {
    if (std::holds_alternative<Jump<ExitNodeTypes<Target>>>(node))
      return {0, [](std::int64_t f, std::int64_t t) { return inRange<std::int64_t>(8, 1, f, t); }};
    return {1, alwaysInRange};
  };
  branch.condJump = [](Span span, const char& c, const expr::Expr&) -> B::Style {
    // The condition is captured by value because the returned style, with this closure in it,
    // outlives the reference parameter.
    return BranchOverJump<Instr, std::string>{
        [c](const expr::Expr&) {
          return Instr<std::string>{std::string("b") + c, "over"};
        },
        Instr<std::string>{"jmp", std::to_string(span)}};
  };
  const Exit jump = Jump<ExitNodeTypes<Target>>{{}, compiler::Label{3}};
  const auto [span, reach] = branch.shortestSpan(0, jump);
  EXPECT_EQ(span, 0);
  // The adjustment of 1 moves the limit: target 128 is at distance 127 and fits in 8 bits, 129 is
  // at 128 and does not.
  EXPECT_TRUE(reach(0, 128));
  EXPECT_FALSE(reach(0, 129));
  const auto style = branch.condJump(2, 'z', expr::Value{0});
  const auto& over = std::get<BranchOverJump<Instr, std::string>>(style);
  EXPECT_EQ(over.branch(expr::Value{0}).mnemonic, "bz");
  EXPECT_EQ(over.jump.operand, "2");
}

} // namespace
} // namespace vornale::translator::compiler::lowil::branch_test
