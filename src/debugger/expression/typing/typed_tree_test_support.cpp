/*
 * Builds operand trees by hand and runs a binary typing rule over tables of them, comparing the
 * whole resulting tree or the exact message. Variables are numbered leaves, so two trees agree
 * only when number and types do. The environments come from a configuration in which just the type
 * sizes are set.
 */
#include "debugger/expression/typing/typed_tree_test_support.hpp"

#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace vornale::debugger::expression::test {

TypedTree constant(const DQT& type, std::int64_t value) {
  return translator::compiler::il::pattern::LoadConst<TreeAttr>(type,
                                                                translator::expr::Value{value});
}

TypedTree variableAddress(const DQT& type, std::int64_t n) {
  namespace il = translator::compiler::il;
  return il::pattern::RefVar<TreeAttr>(pointerTo(type), il::noRefIdent, il::VarIdent{n}, {});
}

// For an int variable 1 this gives a Deref of type int over a RefVar leaf 1 of type pointer to
// int.
TypedTree variable(const DQT& type, std::int64_t n) {
  return translator::compiler::il::pattern::Deref(type, variableAddress(type, n));
}

// The register is Reg_A each time, so reads differ only in their type.
TypedTree registerRead(const DQT& type) {
  return translator::compiler::il::pattern::LoadRegister<TreeAttr>(
      type, common::RegisterArgument<translator::target::nut::Reg>{
                translator::target::nut::Reg::Reg_A, std::nullopt});
}

TypedTree addressLiteral(const DQT& type, std::uint64_t at) {
  return translator::compiler::il::pattern::LoadAddress<TreeAttr>(
      type, FullAddress{Address{at}, MemoryKind::Data, std::nullopt});
}

void expectTyped(const BinaryRule& rule, const std::vector<TypedCase>& cases) {
  for (const TypedCase& each : cases) {
    const auto typed = rule(each.op, each.left, each.right);
    // A refusal ends the table here, as there is no tree to compare; a wrong tree is reported and
    // the next case still runs.
    ASSERT_TRUE(typed) << each.name << ": " << typed.error();
    EXPECT_EQ(*typed, each.expected) << each.name;
  }
}

void expectRefused(const BinaryRule& rule, const std::vector<RefusedCase>& cases) {
  for (const RefusedCase& each : cases) {
    const auto typed = rule(each.op, each.left, each.right);
    // The message exists only for a refusal, so an accepted case ends the table.
    ASSERT_FALSE(typed) << each.name;
    EXPECT_EQ(typed.error(), each.message) << each.name;
  }
}

TreeBuilderEnv indexedRun(const translator::compiler::TypeConfiguration& sizes,
                          std::shared_ptr<const kernel::ProgramDebugInfo> info) {
  target::DebuggerConfig config;
  // Holds its own copy of the sizes, so it does not depend on the caller's object lasting; the
  // debug information it is passed goes unused.
  config.targetTypeConfig = [sizes](const kernel::ProgramDebugInfo*) {
    return nearFarIndexedTypeConfig(sizes);
  };
  return TreeBuilderEnv(
      config, newEvalContext<translator::target::nut::Reg>([](const auto&) { return true; },
                                                           std::move(info), std::nullopt));
}

const TreeBuilderEnv& int16Run() {
  static const TreeBuilderEnv env = indexedRun(translator::compiler::typeConfig16);
  return env;
}

} // namespace vornale::debugger::expression::test
