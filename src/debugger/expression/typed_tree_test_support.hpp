#pragma once
// For the tests of the type checker's builders: operand trees as the type
// checker builds them (variables as Deref over a RefVar leaf, constants,
// register reads, address literals) and the environment of a run on the
// near/far test target with index types.

#include "debugger/expression/data.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/tree_builder.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/kernel/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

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

} // namespace vornale::debugger::expression::test
