#include "translator/compiler/failure.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::compiler::failure_test {
namespace {

TEST(NonExhaustive, RaisesAnInternalErrorNamingThePlaceAndTheConstruct) {
  type_test::expectInternalError(
      [] { nonExhaustive("A/B:(1,2)-(3,4)", "case"); },
      "internal error: A/B:(1,2)-(3,4): Non-exhaustive patterns in case\n");
}

} // namespace
} // namespace vornale::translator::compiler::failure_test
