// Expressions keep C's values and types when their results meet other
// operators: a comparison and && and || give an int, a character literal
// reads as C reads it, and mixed operands take the usual arithmetic
// conversions for the target's sizes (int, long and pointers 32 bits,
// long long 64).

#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_c_rules_test {
namespace {

using test::evaluatedText;

// The expected text is the type's name, a space and the value, so a right value of the wrong type
// fails too.
struct Case {
  std::string text;
  std::string expected;
};

void expectTexts(std::span<const Case> cases) {
  // EXPECT_EQ goes on after a mismatch, so one run reports every failing row, each with its
  // expression.
  for (const Case& c : cases)
    EXPECT_EQ(evaluatedText(c.text), c.expected) << c.text;
}

// 1 OP 5 for each comparison: whether it holds.
struct Comparison {
  std::string op;
  bool holds;
};
const Comparison comparisons[] = {{"<", true},   {"<=", true},  {">", false},
                                  {">=", false}, {"==", false}, {"!=", true}};

TEST(CRules, AComparisonIsAnIntWhateverItsOperandsAre) {
  std::vector<Case> cases;
  for (const std::string five : {"5u", "5l", "5ll", "5ull", "5"})
    for (const Comparison& c : comparisons) {
      // Subtracting 2 exposes the type: 1 < 5u gives 1 - 2 = -1 as an int, but would give
      // 4294967295 if the comparison took its operands' unsigned type. The sizeof row catches a
      // result as wide as 5ll, which would be 8.
      const std::string compared = "1 " + c.op + " " + five;
      cases.push_back({"(" + compared + ") - 2", c.holds ? "int -1" : "int -2"});
      cases.push_back({"sizeof(" + compared + ")", "size_t 4"});
      cases.push_back({compared, c.holds ? "int 1" : "int 0"});
    }
  expectTexts(cases);
  // The operands still compare in their common type.
  const Case mixed[] = {
      {"(-1 < 1u) - 2", "int -2"},
      {"(-1 < 1ll) - 2", "int -1"},
      {"(-1l < 1u) - 2", "int -2"},
      {"-288 < (1ull == 2)", "int 1"},
      {"(1ull < 2) * 3000000000u", "unsigned int 3000000000"},
      {"((char *)8 < (char *)9) - 2", "int -1"},
      {"((void *)0 == 0) - 2", "int -1"},
  };
  // In -1 < 1u the -1 becomes 4294967295, so the comparison is false and 0 - 2 is -2. With 1ll it
  // stays -1 and the comparison holds. The row with 3000000000u shows the int result joining a
  // later unsigned operation.
  expectTexts(mixed);
}

// Long and long long operands stand on both sides, deciding or not, so a result that kept an
// operand's value or type would show: 5ull || 0 must be 1, not 5, and sizeof must be 4, not 8.
TEST(CRules, LogicalOperatorsAreIntsWhicheverOperandDecides) {
  const Case cases[] = {
      {"0L && 1", "int 0"},
      {"2L && 3ull", "int 1"},
      {"0ull && 1", "int 0"},
      {"1 && 0ull", "int 0"},
      {"0L || 0ull", "int 0"},
      {"5ull || 0", "int 1"},
      {"0 || 7L", "int 1"},
      {"(0L && 1) - 2", "int -2"},
      {"(5ull || 0L) - 2", "int -1"},
      {"sizeof(0L && 1)", "size_t 4"},
      {"sizeof(1ull || 0)", "size_t 4"},
  };
  expectTexts(cases);
}

// A char is signed here: '\377' is 255 as a byte and reads as -1, '\200' as -128, and a cast to
// unsigned char brings 255 back. The literal itself is an int, so sizeof is 4 and 97 * 98 gives
// 9506. The rows with ''' and '\e' hold spellings beyond standard C.
TEST(CRules, CharacterLiteralsReadAsCReadsThem) {
  const Case cases[] = {
      {"'a'", "int 97"},
      {"'\\0'", "int 0"},
      {"'\\7'", "int 7"},
      {"'\\101'", "int 65"},
      {"'\\x41'", "int 65"},
      {"'\\x7f'", "int 127"},
      {"'\\377'", "int -1"},
      {"'\\xff'", "int -1"},
      {"'\\200'", "int -128"},
      {"'\\''", "int 39"},
      {"'\\\"'", "int 34"},
      {"'\\?'", "int 63"},
      {"'\\\\'", "int 92"},
      {"'\\n'", "int 10"},
      {"'\\e'", "int 27"},
      {"'''", "int 39"},
      {"-('\\0')", "int 0"},
      {"'\\377' + 1", "int 0"},
      {"'\\x41' == 65", "int 1"},
      {"'\\200' < 0", "int 1"},
      {"(unsigned char)'\\377'", "unsigned char 255"},
      {"sizeof('a')", "size_t 4"},
      {"'a' * 'b'", "int 9506"},
  };
  expectTexts(cases);
}

// 1l + 1u is unsigned long because a 32-bit long can't hold every unsigned int, whereas long long
// can, so 1ll + 1u stays signed. Narrow operands are promoted before adding: 200 + 100 is 300, not
// 44. The conditional takes the common type of both branches, even though the 1l branch is chosen.
TEST(CRules, MixedOperandsTakeTheUsualArithmeticConversions) {
  const Case cases[] = {
      {"8 * 0x10000l", "long 524288"},
      {"0x10000l * 8", "long 524288"},
      {"1 + 2l", "long 3"},
      {"'a' + 0l", "long 97"},
      {"1 + 1u", "unsigned int 2"},
      {"1l + 1u", "unsigned long 2"},
      {"-1l + 0u", "unsigned long 4294967295"},
      {"1ll + 1u", "long long 2"},
      {"1ull + 1ll", "unsigned long long 2"},
      {"2147483647l + 1", "long -2147483648"},
      {"(short)1 + (short)2", "int 3"},
      {"(unsigned char)200 + (unsigned char)100", "int 300"},
      {"1 ? 1l : 2u", "unsigned long 1"},
      {"sizeof(1 + 2l)", "size_t 4"},
      {"sizeof(1 + 2ll)", "size_t 8"},
  };
  expectTexts(cases);
}

} // namespace
} // namespace evaluate_c_rules_test
} // namespace vornale::debugger::expression
