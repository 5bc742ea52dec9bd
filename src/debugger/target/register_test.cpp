/*
 * Checks register equality and the text forms of registers and register arguments, with a plain
 * string wrapper standing in as the target's register-name type. The text cases go through
 * common::showPrec, which reaches the wrapper's own showsPrec for the name.
 */
#include "debugger/target/register.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::debugger::target {
namespace {

// A register name whose text form is its name as written.
struct Name {
  std::string text;
  friend bool operator==(const Name&, const Name&) = default;
};
// Ignores the precedence, so a name is never put in parentheses.
void showsPrec(std::string& out, int, const Name& n) { out += n.text; }

const Name pc{"PC"};

TEST(Register, EqualByNameWhateverTheWidthAndConversions) {
  const Register<Name> narrow{pc, 16, std::nullopt};
  // Differs from the first in width (56 against 16) and in having conversions, so equality can
  // only come from the name.
  const Register<Name> wide{pc, 56,
                            RegisterPrettyPrint{[](std::uint64_t) { return std::string("yes"); },
                                                [](const std::string&) { return 1u; }}};
  EXPECT_EQ(narrow, wide);
  EXPECT_NE(narrow, (Register<Name>{Name{"CY"}, 16, std::nullopt}));
}

TEST(Register, ShowsItsNameAtAnyPrecedence) {
  const Register<Name> r{pc, 16, std::nullopt};
  EXPECT_EQ(common::showPrec(11, r), "PC");
  EXPECT_EQ(common::show(std::vector{r, Register<Name>{Name{"CY"}, 1, std::nullopt}}), "[PC,CY]");
}

TEST(RegisterArgument, Texts) {
  struct Case {
    std::optional<RegisterSuffix> suffix;
    std::string expected;
  };
  // The last two cases need the empty escape \& as Haskell's show does: \SO before H would
  // otherwise read as \SOH, and \233 before 1 as \2331. The bytes c3 a9 are one UTF-8 character,
  // code point 233, and give one escape.
  const Case cases[] = {
      {std::nullopt, "PC"},
      {RegisterIndex{3}, "PC[3]"},
      {RegisterIndex{-1}, "PC[-1]"},
      {RegisterIndex{0}, "PC[0]"},
      {RegisterField{"f"}, "PC.\"f\""},
      {RegisterField{"a\"b"}, "PC.\"a\\\"b\""},
      {RegisterField{"\\\n"}, "PC.\"\\\\\\n\""},
      {RegisterField{"\x0e"
                     "H"},
       "PC.\"\\SO\\&H\""},
      {RegisterField{"\xc3\xa9"
                     "1"},
       "PC.\"\\233\\&1\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(common::showPrec(11, RegisterArgument<Name>{pc, c.suffix}), c.expected);
}

TEST(RegisterArgument, EqualityComparesNameAndSuffix) {
  using Arg = RegisterArgument<Name>;
  EXPECT_EQ((Arg{pc, RegisterIndex{2}}), (Arg{pc, RegisterIndex{2}}));
  EXPECT_EQ((Arg{pc, std::nullopt}), (Arg{pc, std::nullopt}));
  EXPECT_NE((Arg{pc, std::nullopt}), (Arg{pc, RegisterIndex{0}}));
  // An empty field name is still a suffix, distinct from having none.
  EXPECT_NE((Arg{pc, std::nullopt}), (Arg{pc, RegisterField{""}}));
  // The variant's alternative counts, not just the characters: field "0" is not index 0.
  EXPECT_NE((Arg{pc, RegisterField{"0"}}), (Arg{pc, RegisterIndex{0}}));
  EXPECT_NE((Arg{pc, RegisterIndex{1}}), (Arg{Name{"CY"}, RegisterIndex{1}}));
  EXPECT_NE((Arg{pc, RegisterField{"a"}}), (Arg{pc, RegisterField{"A"}}));
}

} // namespace
} // namespace vornale::debugger::target
