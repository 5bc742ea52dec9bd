#include "translator/compiler/compiler_config.hpp"

#include "translator/compiler/test_target_setup.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::compiler::compiler_config_test {
namespace {

using namespace test_target;

TEST(CompilerConfigSetup, TheTestDescriptionFillsEveryField) {
  const TestSetup setup = testTargetSetup();
  EXPECT_TRUE(setup.setupTargetTypeConfig);
}

} // namespace
} // namespace vornale::translator::compiler::compiler_config_test
