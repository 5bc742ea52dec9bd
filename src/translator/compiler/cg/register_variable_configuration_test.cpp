// The selection, the classification and the back-off read the compiler
// configuration by field names; this instantiates them with the real
// record, so that a change of its fields breaks the build here.

#include "translator/compiler/cg/register_variable_backoff.hpp"
#include "translator/compiler/cg/register_variable_selection.hpp"
#include "translator/compiler/test_target_setup.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace vornale::translator::compiler::cg {
namespace {

using test_target::Target;
using test_target::TestConfig;
using test_targets::PairClass;
using test_targets::PairReg;
using Body = ConfigTypes<Target>::Body;
using Classifier = std::function<il::ClassifiedVariable(il::VarIdentSSA)>;
using D = Target::DebugContext;
using T = TreeQT<PairReg, il::VarIdentSSA>;

struct ShowRegister {
  std::string operator()(const PairClass& k) const { return common::show(k); }
};

TEST(RegisterVariableConfiguration, TheOperationsReadTheCompilerConfigurationsFields) {
  static_assert(std::is_same_v<Body, Function<GenCFG<il::Node<D, il::VarIdentSSA, T>>,
                                              il::VariablesSSA, std::string, PairReg, PairReg>>);
  const auto select = &regVarSelect<TestConfig, Classifier, PairClass, PairReg, D, T, std::string,
                                    PairReg, PairReg>;
  const auto classify = &classifyVariable<TestConfig, GenCFG<il::Node<D, il::VarIdentSSA, T>>,
                                          std::string, PairReg, PairReg>;
  const auto backOff =
      &backOffRegVars<ShowRegister, std::equal_to<>, std::equal_to<>, TestConfig, PairClass,
                      PairReg, std::pair<int, PairClass>, Body, PairClass, PairClass>;
  EXPECT_NE(select, nullptr);
  EXPECT_NE(classify, nullptr);
  EXPECT_NE(backOff, nullptr);
}

} // namespace
} // namespace vornale::translator::compiler::cg
