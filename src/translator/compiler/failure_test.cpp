/*
 * Fixes the wording of the two back-end failures. Each test wraps the call in a callable, since
 * the call never returns normally, and gives the text to expect. That text starts with "internal
 * error: ", which neither function writes itself.
 */
#include "translator/compiler/failure.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vornale::translator::compiler::failure_test {
namespace {

TEST(NonExhaustive, RaisesAnInternalErrorNamingThePlaceAndTheConstruct) {
  type_test::expectInternalError(
      [] { nonExhaustive("A/B:(1,2)-(3,4)", "case"); },
      "internal error: A/B:(1,2)-(3,4): Non-exhaustive patterns in case");
}

// The expected text stops right after the construct, as nonExhaustive appends nothing behind it.
TEST(NonExhaustive, EndsWithoutALineBreak) {
  type_test::expectInternalError(
      [] { nonExhaustive("Translator/Compiler/CG/Spill:(128,14)-(130,54)", "case"); },
      "internal error: Translator/Compiler/CG/Spill:(128,14)-(130,54): Non-exhaustive patterns in "
      "case");
}

TEST(PatternFailure, RaisesAnInternalErrorNamingThePlaceAndThePattern) {
  struct Case {
    std::string location, pattern, text;
  };
  // The second location carries no line or column: patternFailure copies the location as it stands
  // and does not parse it, and the same holds for the brackets and colons in the pattern.
  const Case cases[] = {
      {"Translator/Compiler/CG/RegisterVariable:77:7-33", "Just r",
       "internal error: Translator/Compiler/CG/RegisterVariable:77:7-33: Irrefutable pattern "
       "failed for pattern Just r"},
      {"Translator/Compiler/CG/Register", "rckeys@(rckey0 : _)",
       "internal error: Translator/Compiler/CG/Register: Irrefutable pattern failed for pattern "
       "rckeys@(rckey0 : _)"},
  };
  for (const auto& c : cases)
    type_test::expectInternalError([&] { patternFailure(c.location, c.pattern); }, c.text);
}

} // namespace
} // namespace vornale::translator::compiler::failure_test
