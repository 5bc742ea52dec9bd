#pragma once
// For the tests of the type checker's builders: operand trees as the type
// checker builds them (variables as Deref over a RefVar leaf, constants,
// register reads, address literals) and the environment of a run on the
// near/far test target with index types.

#include "common/expression/operator.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression::test {

using TreeAttr = translator::compiler::il::TreeAttribute<int, translator::target::nut::Reg, DQT,
                                                         translator::compiler::il::VarIdent>;
using TypedTree = translator::compiler::il::Tree<TreeAttr>;

inline TypedTree constant(const DQT& type, std::int64_t value) {
  return translator::compiler::il::pattern::LoadConst<TreeAttr>(type,
                                                                translator::expr::Value{value});
}

// The address of the variable numbered n, a pointer to its type.
inline TypedTree variableAddress(const DQT& type, std::int64_t n) {
  namespace il = translator::compiler::il;
  return il::pattern::RefVar<TreeAttr>(pointerTo(type), il::noRefIdent, il::VarIdent{n}, {});
}

// The variable numbered n as an lvalue.
inline TypedTree variable(const DQT& type, std::int64_t n) {
  return translator::compiler::il::pattern::Deref(type, variableAddress(type, n));
}

inline TypedTree registerRead(const DQT& type) {
  return translator::compiler::il::pattern::LoadRegister<TreeAttr>(
      type, common::RegisterArgument<translator::target::nut::Reg>{
                translator::target::nut::Reg::Reg_A, std::nullopt});
}

inline TypedTree addressLiteral(const DQT& type, std::uint64_t at) {
  return translator::compiler::il::pattern::LoadAddress<TreeAttr>(
      type, FullAddress{Address{at}, MemoryKind::Data, std::nullopt});
}

// A rule of the type checker for a binary operator, over the test trees.
using BinaryRule = std::function<std::expected<TypedTree, std::string>(
    common::expression::Op, const TypedTree&, const TypedTree&)>;

// A case the rule types, and one it refuses with the message.
struct TypedCase {
  std::string name;
  common::expression::Op op;
  TypedTree left;
  TypedTree right;
  TypedTree expected;
};
struct RefusedCase {
  std::string name;
  common::expression::Op op;
  TypedTree left;
  TypedTree right;
  std::string message;
};

inline void expectTyped(const BinaryRule& rule, const std::vector<TypedCase>& cases) {
  for (const TypedCase& each : cases) {
    const auto typed = rule(each.op, each.left, each.right);
    ASSERT_TRUE(typed) << each.name << ": " << typed.error();
    EXPECT_EQ(*typed, each.expected) << each.name;
  }
}

inline void expectRefused(const BinaryRule& rule, const std::vector<RefusedCase>& cases) {
  for (const RefusedCase& each : cases) {
    const auto typed = rule(each.op, each.left, each.right);
    ASSERT_FALSE(typed) << each.name;
    EXPECT_EQ(typed.error(), each.message) << each.name;
  }
}

// A run on nearFarIndexedTypeConfig with the basic sizes given: Near, the
// default memory, has 2-byte pointers indexed by a 16-bit short, Far 4-byte
// pointers indexed by a 32-bit long. Null debug information when none is
// given; the scope is the global one.
inline TreeBuilderEnv indexedRun(const translator::compiler::TypeConfiguration& sizes,
                                 std::shared_ptr<const kernel::ProgramDebugInfo> info = nullptr) {
  target::DebuggerConfig config;
  config.targetTypeConfig = [sizes](const kernel::ProgramDebugInfo*) {
    return nearFarIndexedTypeConfig(sizes);
  };
  return TreeBuilderEnv(
      config, newEvalContext<translator::target::nut::Reg>([](const auto&) { return true; },
                                                           std::move(info), std::nullopt));
}

// The run of the builder tests: a 2-byte int and a 4-byte long.
inline const TreeBuilderEnv& int16Run() {
  static const TreeBuilderEnv env = indexedRun(translator::compiler::typeConfig16);
  return env;
}

// Types of that run, made by the debugger.
inline const DQT intT = signedOf(16, translator::clang::IntegerKind::IntegerInt);
inline const DQT longT = signedOf(32, translator::clang::IntegerKind::IntegerLong);
inline const DQT charT = unsignedOf(8, translator::clang::IntegerKind::IntegerChar_U);
inline const DQT doubleT = floatOf(64, translator::clang::FloatKind::FloatingPointDouble);
inline const DQT voidT = made(translator::compiler::Void{});
inline const DQT boolT = made(translator::compiler::Bool{});
inline const DQT enumT = made(translator::compiler::Enum<TypeAnnotation>{
    translator::compiler::Tag{translator::compiler::TagIdent{3}, "colour"}, {}, std::nullopt});
inline const DQT structS = made(translator::compiler::Struct{
    translator::compiler::Tag{translator::compiler::TagIdent{1}, "S"}});
inline const DQT intPointer = pointerTo(intT);
// The index types of the Near and Far memories.
inline const DQT nearIndex = signedOf(16, translator::clang::IntegerKind::IntegerShort);
inline const DQT farIndex = signedOf(32, translator::clang::IntegerKind::IntegerLong);

} // namespace vornale::debugger::expression::test
